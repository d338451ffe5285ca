// velq-cli over network ports: velq-sim's two TCP servers, and gateways that
// misbehave (played by the test). Loopback only, in real time.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "modbus/FrameCodec.h"
#include "tests/support/CliSimRig.h"
#include "tests/support/FaultGateway.h"

namespace velq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct CliNetwork : CliSim {
    SimProcess* sim = nullptr;
    std::string tcp, mbap;

    void StartSim(std::vector<std::string> args = {}) {
        sims.push_back(std::make_unique<SimProcess>(Home()));
        args.insert(args.end(), {"--listen", "tcp:0", "--listen", "mbap:0"});
        std::string error;
        ASSERT_TRUE(sims.back()->Start(VELQ_SIM_PATH, args, error)) << error;
        sim = sims.back().get();
        tcp = "tcp://127.0.0.1:" + std::to_string(sim->TcpPort());
        mbap = "mbap://127.0.0.1:" + std::to_string(sim->MbapPort());
    }
};

TEST_F(CliNetwork, EveryCommandOverBothKinds) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--station", "3"}));
    for (const std::string& port : {tcp, mbap}) {
        SCOPED_TRACE(port);
        const CliRun channels = Cli({"--port", port, "--station", "3", "read", "channels"});
        EXPECT_RUN(channels, 0);
        EXPECT_EQ(Count(channels.out, "CH[0-9]+ "), 12);
        EXPECT_RUN(Cli({"--port", port, "--station", "3", "set", "upper", "--ch", "2", "55.5"}), 0);
        const CliRun back = Cli({"--port", port, "--station", "3", "read", "config"});
        EXPECT_RUN(back, 0);
        EXPECT_NE(back.out.find("55.5"), std::string::npos) << back.out;
        const std::string file = File("m.json");
        EXPECT_RUN(Cli({"--port", port, "--station", "3", "backup", file}), 0);
        EXPECT_RUN(Cli({"--port", port, "--station", "3", "verify", file}), 0);
        // Another station is silent behind the gateway as on the line.
        const CliRun absent = Cli({"--port", port, "--timeout", "200", "read", "id"});
        EXPECT_RUN(absent, 1);
        EXPECT_NE(absent.err.find("no answer within 200 ms"), std::string::npos) << absent.err;
        // detect tries stations, not rates.
        const CliRun found = Cli({"--port", port, "detect", "--stations", "1-5"});
        EXPECT_RUN(found, 0);
        EXPECT_NE(found.out.find(port + " station 3 answers: 03 03 0A"), std::string::npos)
            << found.out;
        EXPECT_NE(found.err.find("station 2: 通讯超时"), std::string::npos) << found.err;
    }
}

// scan behind a gateway: exactly the stations on the bus. A transparent
// gateway passes two modules' overlapping bytes on, so the clash shows as on
// the line; a Modbus TCP gateway cannot check them and answers nothing. A
// silent station costs its line time and --wait, not the 1 s reply time-out.
TEST_F(CliNetwork, ScanFindsTheStationsBehindEitherKindOfGateway) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--stations", "1,5,17", "--clash", "5"}));
    struct Row {
        std::string port;
        std::vector<std::pair<int, bool>> found;  // station, clash
    };
    const std::vector<Row> rows = {{tcp, {{1, false}, {5, true}, {17, false}}},
                                   {mbap, {{1, false}, {17, false}}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.port);
        QElapsedTimer t;
        t.start();
        const CliRun run =
            Cli({"--port", r.port, "--json", "scan", "--stations", "1-24", "--wait", "150"});
        const qint64 elapsed = t.elapsed();
        EXPECT_RUN(run, 0);
        const QJsonArray stations = QJsonDocument::fromJson(QByteArray::fromStdString(run.out))
                                        .object()["stations"]
                                        .toArray();
        ASSERT_EQ(stations.size(), static_cast<qsizetype>(r.found.size())) << run.out;
        for (std::size_t i = 0; i < r.found.size(); ++i) {
            const QJsonObject s = stations[static_cast<qsizetype>(i)].toObject();
            EXPECT_EQ(s["station"].toInt(), r.found[i].first) << run.out;
            EXPECT_EQ(s["clash"].toBool(), r.found[i].second) << run.out;
            if (r.found[i].second)
                EXPECT_EQ(s["status"].toString(), QStringLiteral("数据冲突 (可能有重复站号)"));
            else
                EXPECT_TRUE(s["id"].isDouble()) << run.out;
        }
        // 21 silent stations at 168 ms each (a wait that a loaded machine's
        // simulator still answers in); at the reply time-out they alone would
        // take 21 s.
        EXPECT_LT(elapsed, 12000) << run.err;
    }
    const CliRun none = Cli({"--port", tcp, "scan", "--stations", "2-4"});
    EXPECT_RUN(none, 1);
    EXPECT_NE(none.out.find("no station answered"), std::string::npos) << none.out;
}

TEST_F(CliNetwork, AddressesRefusedBeforeAnythingConnectsAndConnectFailuresNamed) {
    FaultGateway gateway({});
    struct Row {
        std::string port;
        int code;
        std::string said;
    };
    const std::vector<Row> rows = {
        {"tcp://127.0.0.1", 2, "--port tcp://127.0.0.1: 缺少端口号"},
        {"mbap://127.0.0.1:70000", 2, "端口号无效: 70000"},
        {"tcp://::1:502", 2, "方括号"},
        {"tcp://127.0.0.1:" + std::to_string(gateway.Port() == 1 ? 2 : 1), 3, "拒绝连接"},
    };
    for (const Row& r : rows) {
        const CliRun run = Cli({"--port", r.port, "read", "id"});
        EXPECT_RUN(run, r.code);
        EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
    }
    EXPECT_EQ(gateway.Connections(), 0);
    const CliRun refused = Cli({"--port", "mbap://127.0.0.1:1", "read", "id"});
    EXPECT_RUN(refused, 3);
    EXPECT_NE(refused.err.find("连接失败: 127.0.0.1:1: 拒绝连接"), std::string::npos)
        << refused.err;
}

// The answer to `read id` (one register at 0x0021) from a gateway that
// shapes it as told.
Bytes MbapAnswer(const Bytes& request, std::uint16_t protocol, std::uint16_t length,
                 int transactionShift = 0) {
    const int tid = (request.size() >= 2 ? request[0] << 8 | request[1] : 0) + transactionShift;
    return {static_cast<std::uint8_t>(tid >> 8),
            static_cast<std::uint8_t>(tid),
            static_cast<std::uint8_t>(protocol >> 8),
            static_cast<std::uint8_t>(protocol),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0x01,
            0x03,
            0x02,
            0xF1,
            0x3C};
}

TEST_F(CliNetwork, GatewaysThatMisbehave) {
    const auto rtu = [](const Bytes&) { return WithCRC({0x01, 0x03, 0x02, 0xF1, 0x3C}); };
    struct Row {
        const char* what;
        bool mbap;
        FaultGateway::Behaviour behaviour;
        int code;
        const char* said;  // on stdout for 0, stderr otherwise
        int withinMs;      // the run ends this soon
    };
    const std::vector<Row> rows = {
        {"accepts and never answers", false, {}, 1, "no answer within 300 ms", 5000},
        {"accepts and never answers (Modbus TCP)", true, {}, 1, "no answer within 300 ms", 5000},
        {"closes right after accepting", false, {nullptr, true}, 1, "连接已断开", 5000},
        {"closes right after accepting (Modbus TCP)", true, {nullptr, true}, 1, "连接已断开", 5000},
        {"one byte every 50 ms", false, {rtu, false, 1, 50}, 0, "61756", 5000},
        {"one byte every 50 ms (Modbus TCP)",
         true,
         {[](const Bytes& r) { return MbapAnswer(r, 0, 5); }, false, 1, 50},
         0,
         "61756",
         5000},
        {"wrong protocol id",
         true,
         {[](const Bytes& r) { return MbapAnswer(r, 1, 5); }},
         1,
         "does not fit",
         5000},
        {"a length that disagrees",
         true,
         {[](const Bytes& r) { return MbapAnswer(r, 0, 4); }},
         1,
         "does not fit",
         5000},
        {"another transaction's reply",
         true,
         {[](const Bytes& r) { return MbapAnswer(r, 0, 5, -1); }},
         1,
         "应答不符 (事务号), 已丢弃: 00 00 00 00 00 05",
         5000},
        // Refused at the header, without waiting for 64 KB that never come
        // (nor for the time-out).
        {"a length of 65535",
         true,
         {[](const Bytes& r) { return MbapAnswer(r, 0, 0xFFFF); }},
         1,
         "does not fit",
         250},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FaultGateway gateway(r.behaviour);
        const std::string port =
            (r.mbap ? "mbap://127.0.0.1:" : "tcp://127.0.0.1:") + std::to_string(gateway.Port());
        QElapsedTimer t;
        t.start();
        const CliRun run = Cli({"--port", port, "--timeout", "300", "read", "id"});
        EXPECT_RUN(run, r.code);
        EXPECT_NE((r.code == 0 ? run.out : run.err).find(r.said), std::string::npos)
            << run.out << run.err;
        EXPECT_LT(t.elapsed(), r.withinMs + 2000);
    }
}

}  // namespace
}  // namespace velq::test

namespace velq::test {
namespace {

TEST_F(CliNetwork, AnOlderTransactionsReplyIsPassedOver) {
    // The first request goes unanswered; its late reply comes just before
    // the answer to the retry.
    Bytes first;
    FaultGateway gateway({[&first](const Bytes& request) {
        if (first.empty()) {
            first = request;
            return Bytes{};
        }
        Bytes both = MbapAnswer(first, 0, 5);
        const Bytes now = MbapAnswer(request, 0, 5);
        both.back() = 0x3D;  // the older one carries another value
        both.insert(both.end(), now.begin(), now.end());
        return both;
    }});
    const CliRun run = Cli({"--port", "mbap://127.0.0.1:" + std::to_string(gateway.Port()),
                            "--timeout", "300", "--retries", "1", "read", "id"});
    EXPECT_RUN(run, 0);
    EXPECT_EQ(run.out, "61756\n");
    EXPECT_NE(run.err.find("应答不符 (事务号), 已丢弃: 00 01 00 00 00 05 01 03 02 F1 3D"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace velq::test
