// velq-cli listen on velq-sim's tap while another velq-cli polls the line:
// every request and reply the simulator logs is a row, paired right, with the
// values the poller read; nothing is ever written to the tap.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <array>
#include <chrono>
#include <csignal>
#include <map>
#include <regex>
#include <thread>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

std::vector<QJsonObject> Rows(const std::string& out) {
    std::vector<QJsonObject> rows;
    for (const QByteArray& line : QByteArray::fromStdString(out).split('\n'))
        if (!line.trimmed().isEmpty())
            rows.push_back(QJsonDocument::fromJson(line).object());
    return rows;
}

struct TapCase {
    const char* name;
    std::vector<std::string> simArgs;
};

class CliListen : public CliSim, public ::testing::WithParamInterface<TapCase> {};

TEST_P(CliListen, EveryRequestOnTheTapIsARowPairedRight) {
    std::vector<std::string> args{"--tap", "COM32", "--stations", "1,5,17"};
    args.insert(args.end(), GetParam().simArgs.begin(), GetParam().simArgs.end());
    SimProcess& sim = Sim(31, args);
    const std::string pcap = File("line.pcap");
    auto listen = Start({"--port", "COM32", "listen", "--format", "json", "--pcap", pcap});
    ASSERT_TRUE(listen->WaitFor("不发送", 10000, true)) << listen->Err();

    // What the poller read, in order: the station and the texts.
    std::vector<std::pair<int, QString>> read;
    for (int round = 0; round < 2; ++round)
        for (const int station : {1, 5, 17}) {
            const CliRun run = Cli({"--port", "COM31", "--station", std::to_string(station),
                                    "--json", "read", "channels"});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const QJsonArray channels =
                QJsonDocument::fromJson(QByteArray::fromStdString(run.out))["channels"].toArray();
            QStringList words;
            for (const auto& ch : channels)
                words << ch.toObject()["text"].toString();
            ASSERT_EQ(words.size(), 12) << run.out;
            read.push_back({station, words.join(QLatin1Char(' '))});
        }
    EXPECT_RUN(Cli({"--port", "COM31", "--station", "5", "set", "upper", "--ch", "3", "80"}), 0);
    EXPECT_EQ(Cli({"--port", "COM31", "--station", "99", "--timeout", "200", "read", "channels"})
                  .exitCode,
              1);
    // The no-reply row comes once listen's own time-out has passed.
    ASSERT_TRUE(listen->WaitFor("no-reply", 10000)) << listen->Out();
    ASSERT_TRUE(listen->Signal(SIGINT));
    const CliRun heard = listen->Finish(10000);
    EXPECT_EQ(heard.exitCode, 0) << heard.err;

    const std::vector<QJsonObject> rows = Rows(heard.out);
    std::vector<QJsonObject> reads;
    int written = 0;
    for (const QJsonObject& row : rows) {
        EXPECT_NE(row["kind"].toString(), QStringLiteral("noise")) << heard.out;
        EXPECT_NE(row["kind"].toString(), QStringLiteral("orphan")) << heard.out;
        if (row["kind"] == QLatin1String("reply") &&
            row["asked"] == QStringLiteral("读取 CH1–CH12"))
            reads.push_back(row);
        if (row["asked"] == QStringLiteral("写 CH3 上限")) {
            ++written;
            EXPECT_EQ(row["station"].toInt(), 5);
            EXPECT_EQ(row["answered"].toString(), QStringLiteral("80.0"));
        }
    }
    EXPECT_EQ(written, 1) << heard.out;
    ASSERT_EQ(reads.size(), read.size()) << heard.out;
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(reads[i]["station"].toInt(), read[i].first);
        EXPECT_EQ(reads[i]["answered"].toString(), read[i].second);
    }
    ASSERT_EQ(rows.back()["kind"].toString(), QStringLiteral("no-reply"));
    EXPECT_EQ(rows.back()["station"].toInt(), 99);

    // One row for every request the simulator heard, one packet for each
    // request and each reply; nothing written to the tap.
    const std::string log = sim.Log();
    const int requests = Count(log, R"( rx [0-9A-F]{2} )");
    EXPECT_EQ(static_cast<int>(rows.size()), requests) << heard.out << log;
    EXPECT_EQ(log.find("written to the tap"), std::string::npos) << log;
    EXPECT_NE(heard.err.find("pcap: " + std::to_string(2 * requests - 1) + " "), std::string::npos)
        << heard.err;
    EXPECT_GT(ReadFile(pcap).size(), 24);
}

INSTANTIATE_TEST_SUITE_P(Taps, CliListen,
                         ::testing::Values(TapCase{"at_once", {}},
                                           TapCase{"bunched_16_ms", {"--tap-bunch", "16"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// mbpoll and velq-cli take turns as the master, with faults on the line,
// while listen reads the tap: each poll is a row of its own, in order, for
// the station asked; where mbpoll took the reply the row holds the words it
// printed, where velq-cli did the texts it printed; the damaged replies are
// counted as such, and nothing is invented.
struct MastersCase {
    const char* name;
    bool faults;
    std::vector<std::string> simArgs;
};

class CliListenMasters : public CliSim, public ::testing::WithParamInterface<MastersCase> {};

TEST_P(CliListenMasters, MbpollAndVelqCliPollingAreHeardAsTheyRead) {
    const std::string mbpoll = "/usr/bin/mbpoll";
    if (!QFile::exists(QString::fromStdString(mbpoll)))
        GTEST_SKIP() << "mbpoll is not installed (scripts/setup.sh installs it)";
    std::vector<std::string> args{"--tap", "COM38", "--stations", "1,5,17", "--seed", "7"};
    if (GetParam().faults)
        args.insert(args.end(),
                    {"--noise", "0.1", "--bad-crc", "0.1", "--drop", "0.1", "--split", "0.2"});
    args.insert(args.end(), GetParam().simArgs.begin(), GetParam().simArgs.end());
    SimProcess& sim = Sim(37, args);
    // On a clean line every poll is answered: the time-outs only bound a
    // hang, and listen waits as long as the masters so that a reply a busy
    // machine hands over late is still the reply to its request. With
    // faults, a dropped reply costs the masters their time-out.
    const int masterMs = GetParam().faults ? 600 : 3000;
    const int listenMs = GetParam().faults ? 400 : 3000;
    auto listen = Start({"--port", "COM38", "--timeout", std::to_string(listenMs), "--stats",
                         "listen", "--format", "json"});
    ASSERT_TRUE(listen->WaitFor("不发送", 10000, true)) << listen->Err();

    struct Poll {
        bool mbpoll = false;
        int station = 0;
        bool ok = false;
        std::vector<int> words;  // what mbpoll printed
        QString texts;           // what velq-cli printed
    };
    std::vector<Poll> polls;
    const std::string line = sim.PortLinkFolder() + "/COM37";
    const std::regex printed(R"(\[(\d+)\]:\s+(-?\d+))");
    for (int i = 0; i < 24; ++i) {
        Poll p;
        p.mbpoll = i % 2 == 0;
        p.station = std::array<int, 3>{1, 5, 17}[i % 3];
        if (p.mbpoll) {
            const CliRun run = RunProgram(
                mbpoll,
                {"-m", "rtu", "-b", "9600", "-P", "none", "-a", std::to_string(p.station), "-r",
                 "41", "-c", "12", "-o", std::to_string(masterMs / 1000.0), "-1", "-q", line},
                Home());
            p.ok = run.exitCode == 0;
            for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), printed);
                 it != std::sregex_iterator(); ++it)
                p.words.push_back(std::stoi((*it)[2].str()) & 0xFFFF);
            if (p.ok) {
                EXPECT_EQ(p.words.size(), 12u) << run.out;
            }
        } else {
            const CliRun run =
                Cli({"--port", "COM37", "--station", std::to_string(p.station), "--timeout",
                     std::to_string(masterMs), "--json", "read", "channels"});
            p.ok = run.exitCode == 0;
            QStringList texts;
            for (const auto& ch : QJsonDocument::fromJson(QByteArray::fromStdString(run.out))
                                      .object()["channels"]
                                      .toArray())
                texts << ch.toObject()["text"].toString();
            p.texts = texts.join(QLatin1Char(' '));
        }
        polls.push_back(std::move(p));
    }
    // Every poll's row has come (the last one's after listen's time-out, if
    // it had no reply), however late the tap and listen were.
    const auto askedRows = [](const std::string& out) {
        std::size_t n = 0;
        for (const QJsonObject& row : Rows(out))
            n += row.contains("request");
        return n;
    };
    EXPECT_TRUE(listen->WaitUntil(
        [&](const std::string& out) { return askedRows(out) >= polls.size(); }, 20000))
        << listen->Out();
    ASSERT_TRUE(listen->Signal(SIGINT));
    const CliRun heard = listen->Finish(10000);
    EXPECT_EQ(heard.exitCode, 0) << heard.err;

    std::vector<QJsonObject> asked;
    std::map<QString, int> kinds;
    for (const QJsonObject& row : Rows(heard.out)) {
        ++kinds[row["kind"].toString()];
        if (row.contains("request"))
            asked.push_back(row);
    }
    const std::string log = sim.Log();
    EXPECT_EQ(Count(log, R"( rx [0-9A-F]{2} )"), static_cast<int>(polls.size())) << log;
    ASSERT_EQ(asked.size(), polls.size()) << heard.out << log;
    int tookMbpoll = 0;
    int tookCli = 0;
    for (std::size_t i = 0; i < polls.size(); ++i) {
        const Poll& p = polls[i];
        const QJsonObject& row = asked[i];
        EXPECT_EQ(row["station"].toInt(), p.station) << i;
        EXPECT_EQ(row["asked"].toString(), QStringLiteral("读取 CH1–CH12")) << i;
        if (!p.ok)
            continue;
        ++(p.mbpoll ? tookMbpoll : tookCli);
        // What the master took is what the listener heard as its reply.
        ASSERT_EQ(row["kind"].toString(), QStringLiteral("reply")) << i << heard.out;
        if (p.mbpoll) {
            const QStringList bytes = row["reply"].toString().split(QLatin1Char(' '));
            ASSERT_EQ(bytes.size(), 5 + 24) << i;
            std::vector<int> words;
            for (int w = 0; w < 12; ++w)
                words.push_back(bytes[3 + 2 * w].toInt(nullptr, 16) << 8 |
                                bytes[4 + 2 * w].toInt(nullptr, 16));
            EXPECT_EQ(words, p.words) << i;
        } else {
            EXPECT_EQ(row["answered"].toString(), p.texts) << i;
        }
    }
    // On a clean line every reply is heard whole and paired, even one a
    // busy machine kept its master from taking (a master rightly drops a
    // reply that stalls midway). Both masters took replies, whatever the
    // faults did to the rest.
    if (!GetParam().faults) {
        EXPECT_EQ(kinds["reply"], static_cast<int>(polls.size())) << heard.out;
    }
    EXPECT_GT(tookMbpoll, 0) << heard.out;
    EXPECT_GT(tookCli, 0) << heard.out;
    EXPECT_EQ(kinds["crc-error"], Count(log, R"(tx (01|05|11) 03 18 [^\n]*bad CRC)"))
        << heard.out << log;
    EXPECT_EQ(kinds["no-reply"], Count(log, R"(tx dropped)")) << heard.out << log;
    EXPECT_EQ(kinds["orphan"], 0) << heard.out;
    EXPECT_EQ(kinds["broadcast"], 0) << heard.out;
    EXPECT_EQ(log.find("written to the tap"), std::string::npos) << log;

    // --stats: each station's requests counted from what was heard.
    std::map<int, std::array<int, 4>> rowsOf;  // requests, answered, no answer, crc
    for (const QJsonObject& row : asked) {
        auto& n = rowsOf[row["station"].toInt()];
        ++n[0];
        const QString kind = row["kind"].toString();
        n[1] += kind == QLatin1String("reply") || kind == QLatin1String("exception");
        n[2] += kind == QLatin1String("no-reply");
        n[3] += kind == QLatin1String("crc-error");
    }
    std::map<int, std::array<int, 4>> counted;
    const std::regex statsLine(
        R"(stats: station (\d+): requests (\d+), answered (\d+), no answer (\d+), crc (\d+), )"
        R"(mismatch station 0 )");
    for (auto it = std::sregex_iterator(heard.err.begin(), heard.err.end(), statsLine);
         it != std::sregex_iterator(); ++it)
        counted[std::stoi((*it)[1].str())] = {std::stoi((*it)[2].str()), std::stoi((*it)[3].str()),
                                              std::stoi((*it)[4].str()), std::stoi((*it)[5].str())};
    EXPECT_EQ(counted, rowsOf) << heard.err;
}

INSTANTIATE_TEST_SUITE_P(
    Taps, CliListenMasters,
    ::testing::Values(MastersCase{"at_once", false, {}},
                      MastersCase{"bunched_16_ms", false, {"--tap-bunch", "16"}},
                      MastersCase{"faults_at_once", true, {}},
                      MastersCase{"faults_bunched_16_ms", true, {"--tap-bunch", "16"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults on the line: each request is still a row of its own, whatever
// became of its reply, and nothing is invented.
TEST_F(CliSim, ListenCountsFaultsWithoutInventingFrames) {
    SimProcess& sim = Sim(33, {"--tap", "COM34", "--stations", "1,5,17", "--seed", "4", "--noise",
                               "0.3", "--bad-crc", "0.2", "--split", "0.3", "--drop", "0.15"});
    auto listen = Start({"--port", "COM34", "--timeout", "400", "listen", "--format", "json"});
    ASSERT_TRUE(listen->WaitFor("不发送", 10000, true)) << listen->Err();
    const int polls = 24;
    for (int i = 0; i < polls; ++i) {
        const int station = std::array<int, 3>{1, 5, 17}[i % 3];
        Cli({"--port", "COM33", "--station", std::to_string(station), "--timeout", "600", "read",
             "channels"});
    }
    // The last request's time-out, if it had no reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(listen->Signal(SIGINT));
    const CliRun heard = listen->Finish(10000);
    EXPECT_EQ(heard.exitCode, 0) << heard.err;

    std::map<QString, int> kinds;
    for (const QJsonObject& row : Rows(heard.out)) {
        ++kinds[row["kind"].toString()];
        if (row.contains("request")) {
            EXPECT_EQ(row["asked"].toString(), QStringLiteral("读取 CH1–CH12")) << heard.out;
        }
    }
    const int withRequest = kinds["reply"] + kinds["no-reply"] + kinds["crc-error"];
    const std::string log = sim.Log();
    EXPECT_EQ(withRequest, Count(log, R"( rx [0-9A-F]{2} )")) << heard.out << log;
    EXPECT_EQ(withRequest, polls);
    EXPECT_EQ(kinds["orphan"], 0) << heard.out;
    EXPECT_EQ(kinds["broadcast"], 0) << heard.out;
    // The replies sent damaged (the first piece of each, noise aside).
    EXPECT_EQ(kinds["crc-error"], Count(log, R"(tx (01|05|11) 03 18 [^\n]*bad CRC)"))
        << heard.out << log;
    EXPECT_GT(kinds["no-reply"], 0);
    EXPECT_GT(kinds["noise"], 0);
}

// Wireshark's reading of the capture: every packet a Modbus RTU frame with
// the station and function of the request it belongs to, and a good CRC.
TEST_F(CliSim, ListenPcapDecodesAsModbusRtu) {
    const std::string tshark = "/usr/bin/tshark";
    if (!QFile::exists(QString::fromStdString(tshark)))
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    SimProcess& sim = Sim(35, {"--tap", "COM36", "--stations", "1,5,17", "--tap-bunch", "16"});
    const std::string pcap = File("line.pcap");
    auto listen = Start({"--port", "COM36", "listen", "--pcap", pcap});
    ASSERT_TRUE(listen->WaitFor("不发送", 10000, true)) << listen->Err();
    for (const int station : {1, 5, 17})
        EXPECT_RUN(
            Cli({"--port", "COM35", "--station", std::to_string(station), "read", "channels"}), 0);
    EXPECT_RUN(Cli({"--port", "COM35", "--station", "17", "set", "upper", "--ch", "1", "50"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(listen->Signal(SIGINT));
    EXPECT_EQ(listen->Finish(10000).exitCode, 0);

    const CliRun decoded =
        RunProgram(tshark,
                   {"-o", R"x(uat:user_dlts:"User 0 (DLT=147)","mbrtu","0","","0","")x", "-o",
                    "mbrtu.crc_verification:TRUE", "-r", pcap, "-T", "fields", "-e",
                    "mbrtu.unit_id", "-e", "modbus.func_code", "-e", "mbrtu.crc16.status"},
                   Home());
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    // What the simulator heard, request by request: station and function.
    std::vector<std::string> expected;
    const std::string log = sim.Log();
    const std::regex rx(R"( rx ([0-9A-F]{2}) ([0-9A-F]{2}) )");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), rx); it != std::sregex_iterator();
         ++it) {
        const std::string line = std::to_string(std::stoi((*it)[1].str(), nullptr, 16)) + "\t" +
                                 std::to_string(std::stoi((*it)[2].str(), nullptr, 16)) + "\t1";
        expected.push_back(line);  // the request
        expected.push_back(line);  // and its reply
    }
    std::vector<std::string> got;
    std::string line;
    for (const char ch : decoded.out) {
        if (ch != '\n') {
            line += ch;
            continue;
        }
        got.push_back(line);
        line.clear();
    }
    EXPECT_EQ(got, expected) << decoded.out << log;
    EXPECT_GE(got.size(), 8u);
}

}  // namespace
}  // namespace velq::test
