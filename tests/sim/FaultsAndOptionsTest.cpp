/*
 * Tests the simulator's reply faults, its rule for the length of a request and its command line,
 * all by plain calls without a line or a clock. Faults are made certain with a share of 1 or drawn
 * from a fixed seed, and the pieces that come back are checked for their bytes and pauses. Command
 * lines go through ParseSimOptions, which returns either the options or a message. The tests
 * establish which of the two it is before they read it, since std::get throws on the wrong one.
 */
#include <gtest/gtest.h>

#include "config/SystemSettings.h"
#include "modbus/FrameCodec.h"
#include "sim/FaultInjector.h"
#include "sim/RequestFramer.h"
#include "sim/SimOptions.h"

namespace velq::sim {
namespace {

// A well-formed answer of seven bytes: station 1, function 3, two data bytes holding 0x007B (123),
// and the CRC.
const Bytes kReply = WithCRC({0x01, 0x03, 0x02, 0x00, 0x7B});

// Puts the pieces together in sending order and ignores their pauses, to show that splitting loses
// no byte.
Bytes Joined(const std::vector<ReplyPiece>& pieces) {
    Bytes out;
    for (const auto& p : pieces)
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

TEST(Faults, NoneAsked) {
    FaultInjector f(FaultOptions{}, 1);
    std::string note;
    const auto pieces = f.Shape(kReply, note);
    ASSERT_EQ(pieces.size(), 1u);
    // Without faults the reply passes as one whole piece, with no pause and nothing noted.
    EXPECT_EQ(pieces[0].bytes, kReply);
    EXPECT_EQ(pieces[0].pauseMs, 0);
    EXPECT_TRUE(note.empty());
}

TEST(Faults, EachOneWhenCertain) {
    std::string note;
    {
        FaultOptions o;
        o.drop = 1;
        // A dropped reply is an empty list of pieces, not a piece without bytes.
        EXPECT_TRUE(FaultInjector(o, 1).Shape(kReply, note).empty());
        EXPECT_EQ(note, "dropped");
    }
    {
        FaultOptions o;
        o.badCrc = 1;
        const auto p = FaultInjector(o, 1).Shape(kReply, note);
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].bytes.size(), kReply.size());
        EXPECT_FALSE(CheckCRC(p[0].bytes, static_cast<std::int16_t>(kReply.size())));
        // The damage is confined to the two CRC bytes at the end; the rest of the reply must be
        // unchanged.
        EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 2, p[0].bytes.begin()));
    }
    {
        FaultOptions o;
        o.split = 1;
        o.splitPauseMs = 120;
        const auto p = FaultInjector(o, 1).Shape(kReply, note);
        ASSERT_EQ(p.size(), 2u);
        // The pause belongs to the piece it comes before, so it sits on the second half.
        EXPECT_EQ(p[1].pauseMs, 120);
        EXPECT_FALSE(p[0].bytes.empty());
        EXPECT_FALSE(p[1].bytes.empty());
        EXPECT_EQ(Joined(p), kReply);
    }
    {
        FaultOptions o;
        o.late = 1;
        o.lateMs = 700;
        const auto p = FaultInjector(o, 1).Shape(kReply, note);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].pauseMs, 700);
        EXPECT_EQ(p[0].bytes, kReply);
    }
    {
        FaultOptions o;
        o.noise = 1;
        o.late = 1;
        const auto p = FaultInjector(o, 1).Shape(kReply, note);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].pauseMs, o.lateMs);  // the noise comes when the reply would have
        EXPECT_GE(p[0].bytes.size(), 1u);
        EXPECT_EQ(p[1].bytes, kReply);
        // With both faults the delay moves to the noise, and the reply follows with no pause of
        // its own.
        EXPECT_EQ(p[1].pauseMs, 0);
    }
    {
        FaultOptions o;
        // The code alone is enough here: the share is left at its default, under which the
        // exception still comes on this single reply.
        o.exceptionCode = 4;
        const auto p = FaultInjector(o, 1).Shape(kReply, note);
        ASSERT_EQ(p.size(), 1u);
        // An exception reply has the top bit of the function set, 0x03 | 0x80 = 0x83, followed by
        // the code.
        EXPECT_EQ(p[0].bytes, WithCRC({0x01, 0x83, 0x04}));
    }
}

TEST(Faults, SharesAreDrawnFromTheSeed) {
    FaultOptions o;
    o.drop = 0.3;
    const auto run = [&](std::uint32_t seed) {
        // A new injector for each run, so the pattern depends on the seed and not on draws made
        // earlier.
        FaultInjector f(o, seed);
        std::string note, pattern;
        for (int i = 0; i < 1000; ++i)
            pattern += f.Shape(kReply, note).empty() ? 'x' : '.';
        return pattern;
    };
    const std::string a = run(5);
    EXPECT_EQ(a, run(5));
    EXPECT_NE(a, run(6));
    const auto dropped = std::count(a.begin(), a.end(), 'x');
    // A share of 0.3 over 1000 replies gives 300 on average with a standard deviation of about
    // 14.5, so 230 and 370 lie nearly five deviations out. The seed is fixed, so the outcome is
    // the same on each run.
    EXPECT_GT(dropped, 230);
    EXPECT_LT(dropped, 370);
}

TEST(RequestFramer, LengthKnownFromTheFirstBytes) {
    // A length of 0 means it cannot be told from these bytes. Functions 3, 4 and 6 have fixed
    // requests of 8 bytes, known from the second byte on. Function 0x10 needs its byte count, the
    // seventh byte: 0x18 gives 7 + 24 + 2 = 33, and 0xFE gives 7 + 254 + 2 = 263.
    const struct {
        Bytes start;
        std::size_t length;
    } rows[] = {
        {{}, 0},
        {{0x01}, 0},
        {{0x01, 0x03}, 8},
        {{0x01, 0x04, 0x00}, 8},
        {{0x01, 0x06}, 8},
        {{0x01, 0x10, 0x02, 0x58, 0x00, 0x0C}, 0},
        {{0x01, 0x10, 0x02, 0x58, 0x00, 0x0C, 0x18}, 33},
        {{0x01, 0x10, 0x00, 0x00, 0x00, 0x7F, 0xFE}, 263},
        {{0x01, 0x01, 0x00, 0x00, 0x00, 0x01}, 0},  // ends by silence
    };
    for (const auto& r : rows)
        EXPECT_EQ(ExpectedRequestLength(r.start), r.length);
}

// Passes two fixed keys, reboot then reset, as the defaults for when the command line names none.
std::variant<SimOptions, std::string> Parse(std::vector<std::string> args) {
    return ParseSimOptions(args, 0x1234, 0x4321);
}

TEST(Options, DefaultsAndTheProgramsKeys) {
    const SystemSettings program{};
    const auto parsed = ParseSimOptions({}, program.RebootKey, program.ResetKey);
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed));
    const SimOptions& o = std::get<SimOptions>(parsed);
    EXPECT_EQ(o.module.rebootKey, program.RebootKey);
    EXPECT_EQ(o.module.resetKey, program.ResetKey);
    EXPECT_EQ(o.module.line, LineSettings{});
    EXPECT_EQ(o.com, 0);
    EXPECT_FALSE(o.quiet);
    // The default delay must be above zero but stay under 20 ms; its exact value is left open.
    EXPECT_GT(o.responseDelayMs, 0);
    EXPECT_LT(o.responseDelayMs, 20);
    EXPECT_EQ(o.idleMs, 60000);
}

TEST(Options, Accepted) {
    // Mixes the two ways of giving a value, as the next argument and after an equals sign.
    const auto parsed = Parse({"--com",
                               "7",
                               "--station=17",
                               "--baud",
                               "19200",
                               "--stop",
                               "1.5",
                               "--parity",
                               "even",
                               "--reboot-key",
                               "0xBEEF",
                               "--reset-key=4660",
                               "--response-delay",
                               "0",
                               "--seed",
                               "9",
                               "--open",
                               "1,12",
                               "--over=3",
                               "--drop",
                               "0.25",
                               "--bad-crc",
                               "1",
                               "--split",
                               "0.5",
                               "--split-pause",
                               "80",
                               "--late",
                               "0",
                               "--late-ms",
                               "900",
                               "--noise",
                               "0.1",
                               "--exception",
                               "4",
                               "--exception-share",
                               "0.5",
                               "--vanish-after",
                               "3000",
                               "--quiet",
                               "--force",
                               "--boot-ms",
                               "50",
                               "--idle-ms",
                               "0"});
    // The message is fetched only if the assertion fails; on a success this std::get would throw.
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<std::string>(parsed);
    const SimOptions& o = std::get<SimOptions>(parsed);
    EXPECT_EQ(o.com, 7);
    // Station 17, then the settings as indexes: 19200 is 6, 1.5 stop bits is 1 and even parity is
    // 2.
    EXPECT_EQ(o.module.line, (LineSettings{17, 6, 1, 2}));
    // Keys may be given in hexadecimal, as here, or in decimal, as on the next line.
    EXPECT_EQ(o.module.rebootKey, 0xBEEF);
    EXPECT_EQ(o.module.resetKey, 4660);
    EXPECT_EQ(o.responseDelayMs, 0);
    EXPECT_EQ(o.module.seed, 9u);
    EXPECT_EQ(o.module.bootMs, 50);
    // Channels count from 1 on the command line and from 0 in the array: 1,12 sets places 0 and
    // 11, and 3 sets place 2.
    EXPECT_EQ(o.module.forced[0], ForcedInput::Open);
    EXPECT_EQ(o.module.forced[11], ForcedInput::Open);
    EXPECT_EQ(o.module.forced[2], ForcedInput::OverRange);
    EXPECT_EQ(o.module.forced[1], ForcedInput::None);
    EXPECT_DOUBLE_EQ(o.faults.drop, 0.25);
    EXPECT_DOUBLE_EQ(o.faults.badCrc, 1);
    EXPECT_DOUBLE_EQ(o.faults.split, 0.5);
    EXPECT_EQ(o.faults.splitPauseMs, 80);
    EXPECT_EQ(o.faults.lateMs, 900);
    EXPECT_DOUBLE_EQ(o.faults.noise, 0.1);
    EXPECT_EQ(o.faults.exceptionCode, 4);
    EXPECT_DOUBLE_EQ(o.faults.exceptionShare, 0.5);
    EXPECT_EQ(o.faults.vanishAfterMs, 3000);
    EXPECT_EQ(o.idleMs, 0);  // never
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.force);
}

TEST(Options, TapAsComOrNumber) {
    for (const char* tap : {"COM8", "com8", "8"}) {
        const auto parsed = Parse({"--com", "7", "--tap", tap, "--tap-bunch", "16"});
        ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << tap;
        EXPECT_EQ(std::get<SimOptions>(parsed).tap, 8);
        EXPECT_EQ(std::get<SimOptions>(parsed).tapBunchMs, 16);
    }
    const auto plain = Parse({});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(plain));
    // Zero stands for no tap, which is why COM0 is refused as a tap.
    EXPECT_EQ(std::get<SimOptions>(plain).tap, 0);
    EXPECT_EQ(std::get<SimOptions>(plain).tapBunchMs, 0);
}

TEST(Options, RefusedWithAMessage) {
    // Many rows sit just past a limit: 256 for a station, 13 for a channel, 0x10000 for a 16-bit
    // key, 65536 for a TCP port and 4294967296 (2 to the 32nd) for the seed. Others are badly
    // formed, such as a trailing comma or space, an exponent in a whole number, or a value on a
    // flag that takes none. The rest clash with one another, such as the same port for line and
    // tap, or a station listed twice.
    const std::vector<std::vector<std::string>> rows = {
        {"--com", "0"},
        {"--com", "101"},
        {"--com", "x"},
        {"--tap", "COM0"},
        {"--tap", "COMx"},
        {"--tap", "101"},
        {"--com", "7", "--tap", "COM7"},
        {"--tap-bunch", "-1"},
        {"--com"},
        {"--station", "0"},
        {"--station", "256"},
        {"--baud", "9601"},
        {"--baud", "-9600"},
        {"--stop", "3"},
        {"--parity", "mark"},
        {"--reboot-key", "0x10000"},
        {"--reset-key", "-1"},
        {"--drop", "1.5"},
        {"--drop", "-0.1"},
        {"--drop", "nan"},
        {"--open", "0"},
        {"--open", "13"},
        {"--open", "1,"},
        {"--over", ""},
        {"--exception", "0"},
        {"--quiet=1"},
        {"--frobnicate"},
        {"-x"},
        {"--seed", "4294967296"},
        {"--com", "7 "},
        {"--late-ms", "1e3"},
        {"--exception-share", "2"},
        {"--version=1"},
        {"--com", "7", "stray"},
        {"--listen", "tcp:65536"},
        {"--listen", "tcp:-1"},
        {"--listen", "udp:502"},
        {"--listen", "502"},
        {"--listen", "mbap:"},
        {"--listen", "mbap:0x10"},
        {"--bind", "localhost"},
        {"--bind", "0.0.0.0.0"},
        {"--bind", "[::1]"},
        {"--idle-ms", "-1"},
        {"--idle-ms", "1e3"},
        {"--stations", "0"},
        {"--stations", "1,256"},
        {"--stations", "1,5,1"},
        {"--stations", "1,"},
        {"--clash", "5"},
        {"--clash", "x"},
        {"--station", "3", "--stations", "1,2"},
    };
    for (const auto& args : rows) {
        const auto parsed = Parse(args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << args[0];
        // The message names what it refuses: the option, or the stray argument.
        const std::string& message = std::get<std::string>(parsed);
        // The row with three arguments is the one with a stray at its end; in the others the first
        // option is looked for. A new refused row of three arguments must therefore also have its
        // culprit last.
        const std::string& culprit = args.size() == 3 ? args[2] : args[0];
        const std::string name = culprit.substr(0, culprit.find('='));
        // The name is compared without its dashes and without a value after an equals sign, so
        // --quiet=1 is looked for as quiet.
        EXPECT_NE(message.find(name.substr(name.find_first_not_of('-'))), std::string::npos)
            << message;
    }
    // Where the value is at fault, the option comes first, as the operator typed it.
    for (const char* option : {"--drop", "--late", "--open", "--over"}) {
        // The value 13 is out of range for all four: a share ends at 1 and the channels end at 12.
        const auto parsed = Parse({option, "13"});
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << option;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix such as --drop: in the message.
        EXPECT_EQ(std::get<std::string>(parsed).rfind(std::string(option) + ":", 0), 0u)
            << std::get<std::string>(parsed);
    }
}

TEST(Options, TcpPortsAndTheirAddress) {
    const auto none = Parse({});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(none));
    EXPECT_TRUE(std::get<SimOptions>(none).listen.empty());
    EXPECT_EQ(std::get<SimOptions>(none).bind, "127.0.0.1");
    EXPECT_TRUE(std::get<SimOptions>(none).WantsTerminal());

    const auto both = Parse({"--listen", "tcp:5020", "--listen=mbap:0", "--bind", "::1"});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(both)) << std::get<std::string>(both);
    const SimOptions& o = std::get<SimOptions>(both);
    // The option may be repeated, and the ports keep the order they were given in. Port 0 is
    // accepted here, unlike 0 for --com.
    const std::vector<ListenPort> expected = {{ListenPort::Kind::RtuOverTcp, 5020},
                                              {ListenPort::Kind::ModbusTcp, 0}};
    EXPECT_EQ(o.listen, expected);
    EXPECT_EQ(o.bind, "::1");
    EXPECT_FALSE(o.WantsTerminal());  // TCP instead of the terminal

    const auto beside = Parse({"--listen", "mbap:502", "--com", "7"});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(beside));
    // Naming a COM port beside the TCP port brings the terminal back.
    EXPECT_TRUE(std::get<SimOptions>(beside).WantsTerminal());
}

TEST(Options, BusOfStations) {
    struct Row {
        std::vector<std::string> args;
        std::vector<std::uint16_t> stations;
        std::vector<std::uint16_t> clashes;
    };
    // The lists keep the order as typed, so 17,5 makes 17 the first module. The last row names the
    // clashes before the stations, so whether a clash is on the bus can be judged only after the
    // whole line has been read; --clash 5 alone is refused, because the default bus holds just
    // station 1.
    const std::vector<Row> rows = {
        {{}, {1}, {}},
        {{"--station", "9"}, {9}, {}},
        {{"--stations", "1,5,17"}, {1, 5, 17}, {}},
        {{"--stations=17,5", "--clash", "5"}, {17, 5}, {5}},
        {{"--clash", "5,1", "--stations", "1,5"}, {1, 5}, {5, 1}},
    };
    for (const Row& row : rows) {
        const auto parsed = Parse(row.args);
        ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<std::string>(parsed);
        const SimOptions& o = std::get<SimOptions>(parsed);
        EXPECT_EQ(o.stations, row.stations);
        EXPECT_EQ(o.clashes, row.clashes);
        // The first module's station is the one a single-module user reads.
        EXPECT_EQ(o.module.line.station, row.stations.front());
    }
}

TEST(Options, HelpAndVersion) {
    for (const char* arg : {"-h", "--help"}) {
        const auto parsed = Parse({arg});
        ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << arg;
        EXPECT_TRUE(std::get<SimOptions>(parsed).help);
    }
    for (const char* arg : {"-V", "--version"}) {
        // The option before it shows that the version request is found when it is not the first
        // argument.
        const auto parsed = Parse({"--quiet", arg});
        ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << arg;
        EXPECT_TRUE(std::get<SimOptions>(parsed).version);
        EXPECT_FALSE(std::get<SimOptions>(parsed).help);
    }
    EXPECT_NE(UsageText().find("-V, --version"), std::string::npos);
    // -v is no option of the simulator: velq-cli's -v is --verbose.
    EXPECT_TRUE(std::holds_alternative<std::string>(Parse({"-v"})));
}

TEST(Options, LaterForcedInputWins) {
    // Taken from left to right: all channels open, then channel 2 over range, then channel 2 open
    // again. Place 1 therefore ends as Open, and place 0 keeps what all gave it.
    const auto parsed = Parse({"--open", "all", "--over", "2", "--open=2"});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<std::string>(parsed);
    const SimOptions& o = std::get<SimOptions>(parsed);
    EXPECT_EQ(o.module.forced[1], ForcedInput::Open);
    EXPECT_EQ(o.module.forced[0], ForcedInput::Open);
}

}  // namespace
}  // namespace velq::sim
