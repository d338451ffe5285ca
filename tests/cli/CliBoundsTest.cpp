// velq-cli at the edges of what it takes: each option's largest value and the
// one past it, ranges of one, and the tries a damaged reply gets.
#include <gtest/gtest.h>

#include "modbus/FrameCodec.h"
#include "tests/support/CliSimRig.h"
#include "tests/support/FaultGateway.h"

namespace velq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Bound {
    std::vector<std::string> args;  // after the port
    int code;                       // 2: refused; 3: taken, and the port did not open
    const char* says;               // on stderr
};

// COM100 has no device unless linked, so a run whose options were all taken
// ends at the open (exit 3) and one that refused them never gets there.
TEST_F(CliSim, EachOptionTakesItsLargestValueAndRefusesTheNext) {
    const char* refusedPort = "打开COM100失败: 串口不存在";
    const std::vector<Bound> rows = {
        {{"--timeout", "60000", "read", "id"}, 3, refusedPort},
        {{"--timeout", "60001", "read", "id"}, 2, "--timeout takes 1 to 60000 ms"},
        {{"--timeout", "1", "read", "id"}, 3, refusedPort},
        {{"--timeout", "0", "read", "id"}, 2, "--timeout takes 1 to 60000 ms"},
        {{"--retries", "100", "read", "id"}, 3, refusedPort},
        {{"--retries", "101", "read", "id"}, 2, "--retries takes 0 to 100"},
        {{"--retries", "-1", "read", "id"}, 2, "--retries takes 0 to 100"},
        {{"--station", "255", "read", "id"}, 3, refusedPort},
        {{"--station", "5-5", "read", "id"}, 3, refusedPort},
        {{"--station", "255-255", "read", "id"}, 3, refusedPort},
        {{"--station", "1-255", "read", "id"}, 3, refusedPort},
        {{"--station", "1-256", "read", "id"}, 2, "(0 to 255)"},
        {{"read", "ch", "12"}, 3, refusedPort},
        {{"read", "ch", "13"}, 2, "velq-cli"},
        {{"read", "ch", "0"}, 2, "velq-cli"},
        {{"set", "upper", "--ch", "12", "1"}, 3, refusedPort},
        {{"set", "upper", "--ch", "13", "1"}, 2, "--ch takes 1 to 12 or all"},
        {{"set", "upper", "--ch", "12-12", "1"}, 3, refusedPort},
        {{"scan", "--stations", "247"}, 3, refusedPort},
        {{"scan", "--stations", "248"}, 2, "--stations takes stations 1 to 247"},
        {{"scan", "--stations", "5-5"}, 3, refusedPort},
        {{"scan", "--stations", "1-247"}, 3, refusedPort},
        {{"scan", "--stations", "1-248"}, 2, "--stations takes stations 1 to 247"},
        {{"scan", "--wait", "5000"}, 3, refusedPort},
        {{"scan", "--wait", "5001"}, 2, "--wait takes 10 to 5000 ms"},
        {{"scan", "--wait", "10"}, 3, refusedPort},
        {{"scan", "--wait", "9"}, 2, "--wait takes 10 to 5000 ms"},
        {{"watch", "--interval", "86400000", "--count", "1"}, 3, refusedPort},
        {{"watch", "--interval", "86400001", "--count", "1"}, 2, "--interval takes milliseconds"},
        {{"watch", "--interval", "1", "--count", "1"}, 3, refusedPort},
        {{"watch", "--interval", "0", "--count", "1"}, 2, "--interval takes milliseconds"},
        {{"watch", "--count", "1000000000"}, 3, refusedPort},
        {{"watch", "--count", "1000000001"}, 2, "--count a number of rows"},
    };
    for (const Bound& row : rows) {
        std::vector<std::string> args{"--port", "COM100"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string name;
        for (const std::string& a : row.args)
            name += a + " ";
        SCOPED_TRACE(name);
        const CliRun run = Cli(args);
        EXPECT_RUN(run, row.code);
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
}

// Detection over a network port tries stations 1 to 247; the port refuses
// the connection (exit 3) once the list is taken.
TEST_F(CliSim, DetectOverANetworkTakesStationsUpTo247) {
    const struct {
        const char* stations;
        int code;
    } rows[] = {{"247", 3}, {"5-5", 3}, {"1-247", 3}, {"248", 2}, {"0", 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stations);
        const CliRun run =
            Cli({"--port", "tcp://127.0.0.1:1", "detect", "--stations", row.stations});
        EXPECT_RUN(run, row.code);
    }
}

// A range of one station asks that station once, and only it.
TEST_F(CliSim, ARangeOfOneStationAsksThatStationOnce) {
    SimProcess& sim = Sim(7, {"--stations", "5,247"});
    const CliRun read = Cli({"--port", "COM7", "--station", "5-5", "read", "id"});
    EXPECT_RUN(read, 0);
    EXPECT_EQ(Count(sim.Log(), "rx 05 03 00 21 00 01"), 1) << sim.Log();
    const CliRun scan = Cli({"--port", "COM7", "scan", "--stations", "247-247"});
    EXPECT_RUN(scan, 0);
    EXPECT_EQ(Count(scan.out, "station [0-9]+:"), 1) << scan.out;
    EXPECT_EQ(Count(scan.out, "station 247:"), 1) << scan.out;
    EXPECT_EQ(Count(sim.Log(), "rx F7 "), 1) << sim.Log();
    EXPECT_EQ(Count(sim.Log(), "rx "), 2) << sim.Log();
}

// A reply with a damaged CRC is tried again --retries times: N retries are
// N+1 requests, and the last failure is the one said.
TEST_F(CliSim, ADamagedReplyIsTriedAgainAsOftenAsTheRetriesSay) {
    SimProcess& sim = Sim(7, {"--bad-crc", "1"});
    int before = 0;
    for (int retries : {0, 1, 3}) {
        SCOPED_TRACE(retries);
        const CliRun run = Cli({"--port", "COM7", "--timeout", "2000", "--retries",
                                std::to_string(retries), "read", "id"});
        EXPECT_RUN(run, 1);
        EXPECT_NE(run.err.find("reply with a wrong CRC"), std::string::npos) << run.err;
        const int requests = Count(sim.Log(), "rx 01 03 00 21 00 01");
        EXPECT_EQ(requests - before, retries + 1) << sim.Log();
        before = requests;
    }
}

// A damaged reply followed by a good one: the retry's answer is taken, and
// nothing of the damaged one is left to spoil it. Without a retry the damaged
// reply is the result.
TEST_F(CliSim, TheAnswerToTheRetryAfterADamagedReplyIsTaken) {
    for (int retries : {0, 1}) {
        SCOPED_TRACE(retries);
        int heard = 0;
        FaultGateway gateway({[&heard](const Bytes&) {
            Bytes reply = WithCRC({0x01, 0x03, 0x02, 0xF1, 0x3C});
            if (heard++ == 0)
                reply.back() ^= 0xFF;
            return reply;
        }});
        const CliRun run =
            Cli({"--port", "tcp://127.0.0.1:" + std::to_string(gateway.Port()), "--timeout", "2000",
                 "--retries", std::to_string(retries), "read", "id"});
        if (retries == 0) {
            EXPECT_RUN(run, 1);
            EXPECT_NE(run.err.find("reply with a wrong CRC"), std::string::npos) << run.err;
        } else {
            EXPECT_RUN(run, 0);
            EXPECT_EQ(run.out, "61756\n");
        }
        EXPECT_EQ(gateway.Requests(), retries + 1);
    }
}

}  // namespace
}  // namespace velq::test
