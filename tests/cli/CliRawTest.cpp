// velq-cli raw: any register read or written as it stands, each frame traced,
// and the module's answer the same as mbpoll's.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

// One table row. The meaning of `request` depends on `code`: for 2 it is text expected on stderr,
// for 0 or 1 it is bytes expected in the simulator's log.
struct RawCase {
    const char* name;
    std::vector<std::string> args;  // after --port COM7
    int code;
    std::string out;      // in stdout
    std::string request;  // as the simulator logs it ("rx ..."), or in stderr for code 2
};

// googletest finds this operator by argument lookup and uses it to print the parameter when a row
// fails; without it the failure would show a dump of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const RawCase& r) {
    return os << r.name;
}

// Adds the row parameter to the shared fixture. The tests below that need no row stay on CliSim
// itself, since a parameterised fixture can't be used with TEST_F.
class CliRaw : public CliSim, public ::testing::WithParamInterface<RawCase> {};

TEST_P(CliRaw, SendsTheFrameAndSaysTheOutcome) {
    const RawCase& t = GetParam();
    // Started for the refused rows too, so that the check for an empty log has a listening module
    // behind it.
    SimProcess& sim = Sim(7);
    std::vector<std::string> args{"--port", "COM7"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    const CliRun run = Cli(args);
    EXPECT_RUN(run, t.code);
    EXPECT_NE(run.out.find(t.out), std::string::npos) << run.out;
    // Exit code 1 belongs with 0 here: the request did go out and the run failed afterwards, so
    // its bytes must still be in the log. With 2 the command line was turned down first.
    if (t.code == 2) {
        EXPECT_NE(run.err.find(t.request), std::string::npos) << run.err;
        EXPECT_EQ(Count(sim.Log(), "rx "), 0) << "a refused command line sends nothing";
    } else {
        // A substring search, so a row may give just the start of a frame. write_several_is_10
        // stops after the first value: 00 0C is 12 registers, 18 is their 24 bytes, 00 02 the
        // first 2.
        EXPECT_NE(sim.Log().find("rx " + t.request), std::string::npos) << sim.Log();
    }
}

// Rows pair up around the limits: a count of 125 (00 7D) is sent while 126 is refused, and 65535
// with a count of 2 would run past 0xFFFF. Negative values travel as two's complement, so -5 is FF
// FB, and -32769 no longer fits 16 bits. The lambda turns `name` into the test's suffix, so names
// must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRaw,
    ::testing::Values(
        RawCase{
            "read_holding", {"raw", "read", "30", "2"}, 0, "30  1\n31  5\n", "01 03 00 1E 00 02"},
        RawCase{"read_hex_register_and_values",
                {"raw", "read", "0x1E", "2", "--hex"},
                0,
                "30  0x0001\n31  0x0005\n",
                "01 03 00 1E 00 02"},
        RawCase{"read_one_by_default", {"raw", "read", "60"}, 0, "60  1000\n", "01 03 00 3C 00 01"},
        RawCase{"read_input", {"raw", "read", "0", "3", "--input"}, 0, "2  ", "01 04 00 00 00 03"},
        RawCase{"read_125", {"raw", "read", "0x28", "125"}, 1, "", "01 03 00 28 00 7D"},
        RawCase{"write_one_is_06",
                {"raw", "write", "60", "200"},
                0,
                "written: 1 register from 60",
                "01 06 00 3C 00 C8"},
        RawCase{"write_negative", {"raw", "write", "62", "-5"}, 0, "", "01 06 00 3E FF FB"},
        RawCase{"write_hex_value", {"raw", "write", "0x25", "0x1234"}, 1, "", "01 06 00 25 12 34"},
        RawCase{
            "write_several_is_10",
            {"raw", "write", "0x258", "2", "2", "2", "2", "2", "2", "2", "2", "2", "2", "2", "2"},
            0,
            "written: 12 registers from 600 (function 10)",
            "01 10 02 58 00 0C 18 00 02"},
        RawCase{"exception_is_named", {"raw", "read", "36"}, 1, "", "01 03 00 24 00 01"},
        RawCase{"count_126", {"raw", "read", "40", "126"}, 2, "", "COUNT of 1 to 125"},
        RawCase{"count_0", {"raw", "read", "40", "0"}, 2, "", "COUNT of 1 to 125"},
        RawCase{"past_the_last_register", {"raw", "read", "65535", "2"}, 2, "", "within 0xFFFF"},
        RawCase{"register_too_large", {"raw", "read", "0x10000"}, 2, "", "REG (0 to 65535"},
        RawCase{"value_too_large", {"raw", "write", "60", "70000"}, 2, "", "\"70000\" is not"},
        RawCase{"value_too_negative", {"raw", "write", "60", "-32769"}, 2, "", "\"-32769\" is not"},
        RawCase{"value_not_a_number", {"raw", "write", "60", "2x"}, 2, "", "\"2x\" is not"},
        RawCase{"write_without_value", {"raw", "write", "60"}, 2, "", "one or more VALUEs"},
        RawCase{"write_input", {"raw", "write", "60", "1", "--input"}, 2, "", "--input is for"},
        RawCase{"no_verb", {"raw", "peek", "60"}, 2, "", "raw takes read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliSim, RawExceptionsAreNamedAsEverywhere) {
    Sim(7);
    const CliRun address = Cli({"--port", "COM7", "raw", "read", "36"});
    EXPECT_RUN(address, 1);
    // The register typed as decimal 36 comes back in the message as four hex digits, 0x0024;
    // likewise 200 below is 0x00C8.
    EXPECT_NE(address.err.find("read of register 0x0024: exception 02 非法数据地址"),
              std::string::npos)
        << address.err;
    const CliRun value = Cli({"--port", "COM7", "raw", "write", "200", "65"});
    EXPECT_RUN(value, 1);
    EXPECT_NE(value.err.find("write of register 0x00C8: exception 03 非法数据值"),
              std::string::npos)
        << value.err;
}

// The trace shows every frame as it went on the line: the same bytes the
// simulator logged, each with a time.
TEST_F(CliSim, TraceShowsEachFrameSentAndReceived) {
    SimProcess& sim = Sim(7);
    const CliRun run = Cli({"--port", "COM7", "--trace", "read", "config"});
    EXPECT_RUN(run, 0);
    // Group 1 is the time, 2 the direction, 3 the whole run of bytes.
    const std::regex frame(R"((\d\d:\d\d:\d\d\.\d{3}) (tx|rx) ([0-9A-F]{2}( [0-9A-F]{2})+)\n)");
    std::vector<std::string> traced;
    // Directions are swapped because the log is written from the other end: what velq-cli sends
    // (tx) is what the simulator receives (rx).
    for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), frame);
         it != std::sregex_iterator(); ++it)
        traced.push_back(((*it)[2] == "tx" ? "rx " : "tx ") + (*it)[3].str());
    ASSERT_EQ(traced.size(), 14u) << run.err;  // seven reads and their replies
    const std::string log = sim.Log();
    std::size_t at = 0;
    for (const std::string& t : traced) {
        // Searching on from the previous match enforces the order, and the added newline makes the
        // frame reach the end of its log line, so a cut-off trace would not pass.
        at = log.find(t + "\n", at);
        // Must stop the test here, as `at` would otherwise carry npos into the next search.
        ASSERT_NE(at, std::string::npos) << t << " not in order in\n" << log;
    }
    // Without --trace, no frame on stderr.
    EXPECT_EQ(Cli({"--port", "COM7", "read", "config"}).err, "");

    // -v and --verbose: the same frames in the monitor's words, before or after --port.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "--port", "COM7", "read", "config"},
          std::vector<std::string>{"--port", "COM7", "--verbose", "read", "config"}}) {
        const CliRun verbose = Cli(args);
        EXPECT_RUN(verbose, 0);
        // No time in this form, so the direction is group 1 and the bytes are group 2.
        const std::regex line("(发送|接收): ([0-9A-F]{2}( [0-9A-F]{2})+)\n");
        std::vector<std::string> shown;
        for (auto it = std::sregex_iterator(verbose.err.begin(), verbose.err.end(), line);
             it != std::sregex_iterator(); ++it)
            shown.push_back(((*it)[1] == "发送" ? "rx " : "tx ") + (*it)[2].str());
        ASSERT_EQ(shown.size(), 14u) << verbose.err;
        // Each request as it left, each reply as it came.
        for (std::size_t k = 0; k < shown.size(); ++k)
            EXPECT_EQ(shown[k].substr(0, 2), k % 2 == 0 ? "rx" : "tx") << verbose.err;
        // Compared with a plain run, which shows that the frames leave stdout untouched.
        EXPECT_EQ(verbose.out, Cli({"--port", "COM7", "read", "config"}).out);
    }
}

// mbpoll, a master that is not ours, reads what raw wrote, and raw reads what mbpoll wrote.
TEST_F(CliSim, RawAndMbpollAgree) {
    SimProcess& sim = Sim(7);
    const std::string device = sim.TerminalPath();
    const auto mbpoll = [&](std::vector<std::string> args) {
        // -0 makes mbpoll count registers from 0 as raw does; without it, reference 60 would
        // address register 59.
        std::vector<std::string> all{"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-0"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/mbpoll", all, Home(), 10000);
    };
    EXPECT_RUN(Cli({"--port", "COM7", "raw", "write", "60", "123", "-45", "0x7FFF"}), 0);
    // -1 polls once; otherwise mbpoll would keep polling and not exit by itself.
    const CliRun peer = mbpoll({"-r", "60", "-c", "3", "-1", device});
    EXPECT_RUN(peer, 0);
    // mbpoll shows a register above 32767 both ways: -45 is stored as 65536 - 45 = 65491. 0x7FFF
    // is 32767, the largest value with a single reading.
    EXPECT_NE(peer.out.find("[60]: \t123\n[61]: \t65491 (-45)\n[62]: \t32767\n"), std::string::npos)
        << peer.out;

    // A value after the device turns the mbpoll call into a write. The simulator keeps it after
    // mbpoll exits, for raw to read.
    EXPECT_RUN(mbpoll({"-r", "70", device, "321"}), 0);
    const CliRun back = Cli({"--port", "COM7", "raw", "read", "70"});
    EXPECT_RUN(back, 0);
    EXPECT_EQ(back.out, "70  321\n");
}

}  // namespace
}  // namespace velq::test
