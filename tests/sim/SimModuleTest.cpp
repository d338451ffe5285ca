/*
 * Drives one simulated module through complete Modbus frames and checks its register map, write
 * rules, line settings and live values. The helpers build requests with a CRC, the fixture passes
 * them to the module with a time and an observed line, and ExceptionOf and Value take the outcome
 * apart. Time is a plain argument in milliseconds, so boot delay and the reset window are tested
 * without waiting. Line settings live in two sets: writes change the stored one, and a power-up
 * makes it the active one that decides which frames are answered.
 */
#include <gtest/gtest.h>

#include <set>

#include "modbus/FrameCodec.h"
#include "sim/SimModule.h"

namespace velq::sim {
namespace {

// Both keys reach the module through Config, so the tests depend on these values only and not on
// the defaults of ModuleConfig.
constexpr std::uint16_t kReboot = 0x55AA;
constexpr std::uint16_t kReset = 0xA55A;
const ObservedLine k9600{9600, false};

// A boot time of 200 ms keeps the module silent for that long after PowerUp, and the fixed seed
// makes the random ID repeatable from run to run.
ModuleConfig Config() {
    ModuleConfig c;
    c.rebootKey = kReboot;
    c.resetKey = kReset;
    c.bootMs = 200;
    c.seed = 7;
    return c;
}

// Address and count go high byte first. The function code is not checked, so the same layout also
// serves to send codes the module refuses.
Bytes Read(std::uint8_t station, std::uint8_t fn, std::uint16_t address, std::uint16_t count) {
    return WithCRC({station, fn, static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(count >> 8),
                    static_cast<std::uint8_t>(count)});
}

// An accepted write is answered with the same bytes, so tests keep this frame to compare it with
// the reply.
Bytes Write(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
    return WithCRC({station, 0x06, static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value)});
}

// The register count takes two bytes and the byte count one: twelve registers give 0x000C and 24.
// An empty list still makes a well-formed frame with both counts at 0, which one test uses on
// purpose.
Bytes WriteBlock(std::uint8_t station, std::uint16_t address, const std::vector<std::uint16_t>& v) {
    Bytes f{station,
            0x10,
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(v.size() >> 8),
            static_cast<std::uint8_t>(v.size()),
            static_cast<std::uint8_t>(2 * v.size())};
    for (std::uint16_t x : v) {
        f.push_back(static_cast<std::uint8_t>(x >> 8));
        f.push_back(static_cast<std::uint8_t>(x));
    }
    return WithCRC(f);
}

// The exception code of a reply, 0 for a normal one; the reply must carry a
// correct CRC either way.
int ExceptionOf(const SimModule::Outcome& o) {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so works
    // only in void functions. The -1 below keeps a missing reply apart from 0, the normal case.
    EXPECT_TRUE(o.reply.has_value()) << o.note;
    if (!o.reply)
        return -1;
    EXPECT_TRUE(CheckCRC(*o.reply, static_cast<std::int16_t>(o.reply->size())));
    // An exception reply sets the top bit of the function code and carries its code in the next
    // byte: station, function, code and two CRC bytes make 5.
    if ((*o.reply)[1] & 0x80) {
        EXPECT_EQ(o.reply->size(), 5u);
        return (*o.reply)[2];
    }
    return 0;
}

std::uint16_t Value(const SimModule::Outcome& o, int index = 0) {
    EXPECT_TRUE(o.reply.has_value()) << o.note;
    // The reply must hold 3 header bytes, the registers up to index and 2 CRC bytes, so index 0
    // needs 7. An exception reply has 5 and gives 0xDEAD without failing here; the mismatch shows
    // up in the caller's comparison.
    if (!o.reply || o.reply->size() < 5u + 2 * index + 2)
        return 0xDEAD;
    return static_cast<std::uint16_t>((*o.reply)[3 + 2 * index] << 8 | (*o.reply)[4 + 2 * index]);
}

// Each test gets a newly built module. It answers at 10 ms despite the 200 ms boot time, because
// that delay is tested only after an explicit PowerUp.
struct ModuleTest : ::testing::Test {
    SimModule m{Config()};

    SimModule::Outcome Ask(const Bytes& frame, Millis now = 10, const ObservedLine& seen = k9600) {
        return m.Handle(frame, seen, now);
    }
    // Asks station 1 at 9600 with one stop bit, so it is of use only while the module's active
    // line still has those settings.
    std::uint16_t Register(std::uint16_t address, Millis now = 10) {
        return Value(Ask(Read(1, 0x03, address, 1), now));
    }
};

TEST_F(ModuleTest, DefaultsOfTheStoredSettings) {
    EXPECT_EQ(Register(reg::Station), 1);
    EXPECT_EQ(Register(reg::Baud), 5);
    EXPECT_EQ(Register(reg::StopBits), 0);
    EXPECT_EQ(Register(reg::Parity), 0);
    EXPECT_EQ(Register(reg::SensorType), 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        EXPECT_EQ(Register(reg::InputType + ch), 0x2A);
        EXPECT_GE(Register(reg::Enable + ch), 1);  // every input on
        EXPECT_EQ(Register(reg::Calibration + ch), 0);
        // Limits are signed, so they are cast before comparing; as unsigned words a negative lower
        // limit would look larger than the upper one.
        EXPECT_GT(static_cast<std::int16_t>(Register(reg::UpperLimit + ch)),
                  static_cast<std::int16_t>(Register(reg::LowerLimit + ch)));
    }
    const auto t = static_cast<std::int16_t>(Register(reg::Temperature));
    EXPECT_GT(t, 150);  // a room, in tenths of a degree
    EXPECT_LT(t, 350);
}

// The rows sit on both sides of each block's edges, so a block that is one register too long or
// too short is noticed. Function 4 reaches only the live values at 0x0000 to 0x000B, while
// function 3 reads the other blocks too.
TEST_F(ModuleTest, WhatEachAddressAnswersToReads) {
    struct Row {
        std::uint16_t address;
        std::uint8_t fn;
        bool readable;
    };
    const Row rows[] = {
        {0x0000, 0x03, true},  {0x000B, 0x03, true},  {0x000C, 0x03, false}, {0x0000, 0x04, true},
        {0x000B, 0x04, true},  {0x000C, 0x04, false}, {0x0028, 0x04, false}, {0x001E, 0x04, false},
        {0x001D, 0x03, false}, {0x001E, 0x03, true},  {0x0023, 0x03, true},  {0x0024, 0x03, false},
        {0x0025, 0x03, false},  // the restart register takes only the key
        {0x0026, 0x03, false}, {0x0028, 0x03, true},  {0x0033, 0x03, true},  {0x0034, 0x03, false},
        {0x003C, 0x03, true},  {0x0047, 0x03, true},  {0x0048, 0x03, false}, {0x0050, 0x03, true},
        {0x005B, 0x03, true},  {0x005C, 0x03, false}, {0x00C8, 0x03, true},  {0x00D3, 0x03, true},
        {0x00D4, 0x03, false}, {0x00DC, 0x03, true},  {0x0109, 0x03, false}, {0x017C, 0x03, true},
        {0x0187, 0x03, true},  {0x0188, 0x03, false}, {0x0190, 0x03, true},  {0x019B, 0x03, true},
        {0x019C, 0x03, false}, {0x0258, 0x03, true},  {0x0263, 0x03, true},  {0x0264, 0x03, false},
        {0xFFFF, 0x03, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "address " << r.address << " fn " << int(r.fn));
        const auto o = Ask(Read(1, r.fn, r.address, 1));
        EXPECT_EQ(ExceptionOf(o), r.readable ? 0 : ex::IllegalAddress);
        if (r.readable) {
            // One register makes 3 header bytes, 2 data bytes and 2 CRC bytes.
            ASSERT_EQ(o.reply->size(), 7u);
            EXPECT_EQ((*o.reply)[0], 1);
            EXPECT_EQ((*o.reply)[1], r.fn);
            EXPECT_EQ((*o.reply)[2], 2);
        }
    }
}

TEST_F(ModuleTest, BlockReadsMatchSingleReadsAndStopAtHoles) {
    // The block and the single reads below use the same time, 1000 ms, because the live values
    // move with time and would not match otherwise.
    const auto all = Ask(Read(1, 0x03, reg::Physical, 12), 1000);
    ASSERT_EQ(ExceptionOf(all), 0);
    ASSERT_EQ(all.reply->size(), 3u + 24 + 2);
    EXPECT_EQ((*all.reply)[2], 24);
    for (int ch = 0; ch < kChannels; ++ch)
        EXPECT_EQ(Value(all, ch), Register(reg::Physical + ch, 1000)) << "CH" << ch + 1;

    // The line registers read together; the block that runs into 0x0024 does not.
    const auto line = Ask(Read(1, 0x03, reg::Station, 6));
    ASSERT_EQ(ExceptionOf(line), 0);
    EXPECT_EQ(Value(line, 0), 1);
    EXPECT_EQ(Value(line, 1), 5);
    // Seven registers from 0x001E end at 0x0024, which is a hole, so the whole read is refused
    // rather than cut short.
    EXPECT_EQ(ExceptionOf(Ask(Read(1, 0x03, reg::Station, 7))), ex::IllegalAddress);
    EXPECT_EQ(ExceptionOf(Ask(Read(1, 0x03, reg::Physical, 13))), ex::IllegalAddress);
    // The second register would be at 0x10000; the address must not wrap round to 0x0000, which is
    // readable.
    EXPECT_EQ(ExceptionOf(Ask(Read(1, 0x03, 0xFFFF, 2))), ex::IllegalAddress);
}

TEST_F(ModuleTest, DetectionProbeToStationZeroIsAnswered) {
    // The bytes are written out, CRC included, so this frame does not rest on the WithCRC helper.
    const Bytes probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    const auto o = Ask(probe);
    ASSERT_EQ(ExceptionOf(o), 0);
    EXPECT_EQ(o.reply->size(), 3u + 10 + 2);
    EXPECT_EQ((*o.reply)[0], 1);  // the reply names the module's own station
}

TEST_F(ModuleTest, CountsAndFunctionsItDoesNotTake) {
    EXPECT_EQ(ExceptionOf(Ask(Read(1, 0x03, reg::Physical, 0))), ex::IllegalValue);
    // One reply carries at most 125 registers. 126 from here also runs off the map, yet the count
    // is what gets reported, so it is checked before the addresses.
    EXPECT_EQ(ExceptionOf(Ask(Read(1, 0x03, reg::Physical, 126))), ex::IllegalValue);
    EXPECT_EQ(ExceptionOf(Ask(Read(1, 0x04, 0, 126))), ex::IllegalValue);
    for (std::uint8_t fn : {0x01, 0x02, 0x05, 0x0F, 0x17, 0x2B}) {
        const auto o = Ask(Read(1, fn, 0, 1));
        EXPECT_EQ(ExceptionOf(o), ex::IllegalFunction) << int(fn);
        // A refused function still comes back with its own code and the top bit set, so 0x17
        // returns as 0x97.
        EXPECT_EQ((*o.reply)[1], fn | 0x80);
    }
}

// A frame that is damaged, has the wrong length for its function, is for another station or was
// sent with other line settings gets no reply at all, not even an exception. The note must say
// why, since silence alone tells nothing.
TEST_F(ModuleTest, StaysSilentForFramesNotMeantForIt) {
    Bytes badCrc = Read(1, 0x03, reg::Physical, 1);
    // Only the CRC is touched, so the rest of the frame would be acceptable.
    badCrc.back() ^= 0x01;
    // The CRC of this and the next two frames is correct, so only their length can be the reason
    // for silence.
    Bytes shortRead = WithCRC({1, 0x03, 0x00, 0x28, 0x00});
    Bytes longWrite = WithCRC({1, 0x06, 0x00, 0x3C, 0x00, 0x10, 0x00});
    // Four value bytes announced, five sent.
    Bytes blockLength = WithCRC({1, 0x10, 0x02, 0x58, 0x00, 0x02, 0x04, 0, 1, 0, 1, 0});
    const struct {
        const char* what;
        Bytes frame;
        ObservedLine seen;
    } rows[] = {
        {"bad CRC", badCrc, k9600},
        {"other station", Read(2, 0x03, reg::Physical, 1), k9600},
        {"too short", Bytes{0x01, 0x03}, k9600},
        {"short read", shortRead, k9600},
        {"long write", longWrite, k9600},
        {"block length", blockLength, k9600},
        {"line at 19200", Read(1, 0x03, reg::Physical, 1), {19200, false}},
        {"line with 2 stop bits", Read(1, 0x03, reg::Physical, 1), {9600, true}},
    };
    for (const auto& r : rows) {
        const auto o = Ask(r.frame, 10, r.seen);
        EXPECT_FALSE(o.reply.has_value()) << r.what;
        EXPECT_FALSE(o.note.empty()) << r.what;
    }
}

// The module can tell only speed and stop bits from what it hears; parity and station play no part
// in this comparison. A speed of 0 matches no setting.
TEST(LineMatch, SpeedAndStopBitsMustAgree) {
    const struct {
        std::uint16_t baudIndex, stopIndex;
        ObservedLine seen;
        bool matches;
    } rows[] = {
        {5, 0, {9600, false}, true},   {5, 0, {9600, true}, false},
        {5, 0, {19200, false}, false}, {5, 2, {9600, true}, true},
        {5, 2, {9600, false}, false},  {5, 1, {9600, true}, true},  // 1.5 heard with 2
        {5, 1, {9600, false}, false},  {8, 0, {43000, false}, true},
        {9, 0, {56000, false}, true},  {11, 0, {115200, false}, true},
        {11, 0, {0, false}, false},
    };
    for (const auto& r : rows) {
        LineSettings line;
        line.baudIndex = r.baudIndex;
        line.stopIndex = r.stopIndex;
        EXPECT_EQ(LineMatches(line, r.seen), r.matches)
            << Describe(line) << " vs " << Describe(r.seen);
    }
}

TEST(LineTiming, CharacterTimeAndRequestGap) {
    LineSettings l;  // 9600 8N1: 10 bits
    // A character is 1 start bit, 8 data bits, the parity bit if there is one, and the stop bits.
    // At 9600 baud that is 10 / 9.6, about 1.04 ms, and a gap of 3.5 characters is about 3.65 ms.
    EXPECT_NEAR(CharTimeMs(l), 10.0 / 9.6, 1e-9);
    EXPECT_NEAR(RequestGapMs(l), 3.5 * 10.0 / 9.6, 1e-9);
    l.parityIndex = 2;
    l.stopIndex = 2;  // 8E2: 12 bits
    EXPECT_NEAR(CharTimeMs(l), 12.0 / 9.6, 1e-9);
    // Back to 10 bits; otherwise parity and the second stop bit set above would go into the gaps
    // below.
    l = LineSettings{};
    l.baudIndex = 0;  // 300 baud
    EXPECT_NEAR(RequestGapMs(l), 3.5 * 10.0 / 0.3, 1e-9);
    l.baudIndex = 6;  // 19200 keeps 3.5 characters
    EXPECT_NEAR(RequestGapMs(l), 3.5 * 10.0 / 19.2, 1e-9);
    // Above 19200 baud the gap is a fixed 1.75 ms and no longer shrinks with the character time.
    for (std::uint16_t i : {7, 8, 9, 10, 11}) {
        l.baudIndex = i;
        EXPECT_DOUBLE_EQ(RequestGapMs(l), 1.75) << BaudRate(l);
    }
    EXPECT_EQ(Describe(LineSettings{}), "9600 8N1, station 1");
    // The fields are station, speed index, stop bits index and parity index, in that order.
    EXPECT_EQ(Describe(LineSettings{7, 8, 1, 1}), "43000 8O1.5, station 7");
}

// The exception column holds 0 for accepted, 3 for a bad value and 2 for an address that takes no
// writes. The rows stay close to the limits: calibration runs from -128 (0xFF80) to 127, so
// 0xFF7F, which is -129, is refused. Station 0x012C is 300; cut to its low byte it would pass as
// 44.
TEST_F(ModuleTest, SingleWritesCheckedAndEchoed) {
    const struct {
        std::uint16_t address, value;
        int exception;
    } rows[] = {
        {reg::Station, 1, 0},
        {reg::Station, 255, 0},
        {reg::Station, 0, 3},
        {reg::Station, 256, 3},
        {reg::Station, 0x012C, 3},
        {reg::Baud, 0, 0},
        {reg::Baud, 11, 0},
        {reg::Baud, 12, 3},
        {reg::StopBits, 2, 0},
        {reg::StopBits, 3, 3},
        {reg::Parity, 2, 0},
        {reg::Parity, 3, 3},
        {reg::SensorType, 0x17, 0},
        {reg::SensorType, 0x01, 0},
        {reg::SensorType, 0x18, 3},
        {reg::SensorType, 0x02, 3},
        {reg::InputType, 0x42, 0},
        {reg::InputType + 11, 0x2C, 0},
        {reg::InputType, 0x41, 3},
        {reg::InputType, 0x00, 3},
        {reg::Enable, 0, 0},
        {reg::Enable + 11, 2, 0},
        {reg::Enable, 3, 3},
        {reg::Enable, 0x00FF, 3},
        {reg::UpperLimit, 0x7FF8, 0},
        {reg::UpperLimit + 11, 0x8008, 0},
        {reg::LowerLimit, 0xFF88, 0},
        {reg::Calibration, 0x000D, 0},
        {reg::Calibration, 0xFFF3, 0},
        {reg::Calibration, 127, 0},
        {reg::Calibration, 0xFF80, 0},
        {reg::Calibration, 128, 3},
        {reg::Calibration, 0xFF7F, 3},
        {reg::Reboot, kReboot ^ 1, 3},
        {reg::ResetComm, kReset ^ 1, 3},
        // live values, the ID, the temperature and holes in the map
        {reg::RawValue, 0, 2},
        {reg::Physical, 0, 2},
        {reg::RawKestra, 0, 2},
        {reg::RandomId, 0, 2},
        {reg::Temperature, 0, 2},
        {0x0024, 0, 2},
        {0x0034, 0, 2},
        {0x0264, 0, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address << " = " << r.value);
        // The registers that take only a key cannot be read, so Register gives 0xDEAD before and
        // after and the comparison below still holds.
        const std::uint16_t before = Register(r.address);
        const Bytes request = Write(1, r.address, r.value);
        // Accepted rows for station and speed change only the stored settings, so the next request
        // to station 1 at 9600 is still answered.
        const auto o = Ask(request);
        ASSERT_EQ(ExceptionOf(o), r.exception);
        // Only the right key in the restart register may ask for a restart.
        EXPECT_FALSE(o.restart);
        if (r.exception == 0) {
            EXPECT_EQ(*o.reply, request);
            EXPECT_EQ(Register(r.address), r.value);
        } else if (r.exception == ex::IllegalValue) {
            EXPECT_EQ(Register(r.address), before);
        }
    }
}

TEST_F(ModuleTest, TwelveRegisterBlocks) {
    // The confirmation the program expects for "all inputs fast".
    const auto enable = Ask(WriteBlock(1, reg::Enable, std::vector<std::uint16_t>(12, 2)));
    ASSERT_EQ(ExceptionOf(enable), 0);
    // The reply repeats address and count but not the values: 12 registers from 0x0258, then the
    // CRC.
    EXPECT_EQ(*enable.reply, (Bytes{0x01, 0x10, 0x02, 0x58, 0x00, 0x0C, 0x40, 0x67}));
    const auto types = Ask(WriteBlock(1, reg::InputType, std::vector<std::uint16_t>(12, 0x42)));
    ASSERT_EQ(ExceptionOf(types), 0);
    for (int ch = 0; ch < kChannels; ++ch) {
        EXPECT_EQ(Register(reg::Enable + ch), 2);
        EXPECT_EQ(Register(reg::InputType + ch), 0x42);
    }

    // One bad value refuses the whole block.
    std::vector<std::uint16_t> mixed(12, 0x2D);
    // The bad value comes after seven good ones, so this also shows that the values are all
    // checked before the first is stored.
    mixed[7] = 0x41;
    EXPECT_EQ(ExceptionOf(Ask(WriteBlock(1, reg::InputType, mixed))), ex::IllegalValue);
    EXPECT_EQ(Register(reg::InputType), 0x42);
    // Thirteen registers from 0x0258 would end at 0x0264, just past the block, and nothing is
    // written.
    EXPECT_EQ(ExceptionOf(Ask(WriteBlock(1, reg::Enable, std::vector<std::uint16_t>(13, 1)))),
              ex::IllegalAddress);
    EXPECT_EQ(Register(reg::Enable + 11), 2);
    // Twelve registers announced with 22 value bytes.
    Bytes shortBlock{1, 0x10, 0x02, 0x58, 0x00, 0x0C, 22};
    shortBlock.resize(shortBlock.size() + 22, 0x00);
    // The 22 bytes sent agree with the byte count, so the frame is whole and gets an exception. A
    // frame whose length contradicts its own byte count gets silence instead.
    EXPECT_EQ(ExceptionOf(Ask(WithCRC(shortBlock))), ex::IllegalValue);
    EXPECT_EQ(ExceptionOf(Ask(WriteBlock(1, reg::Enable, {}))), ex::IllegalValue);
    EXPECT_EQ(Register(reg::Enable), 2);
}

TEST_F(ModuleTest, LineSettingsTakeEffectAtRestart) {
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::Station, 5))), 0);
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::Baud, 6))), 0);
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::StopBits, 2))), 0);
    // Stored, read back, but the module still answers as before.
    EXPECT_EQ(m.Active(), LineSettings{});
    EXPECT_EQ(Register(reg::Station), 5);
    EXPECT_EQ(Register(reg::Baud), 6);

    // The module only reports that it wants a restart. The caller has to carry it out with
    // PowerUp, which is why the old settings still apply to this reply.
    const Bytes reboot = Write(1, reg::Reboot, kReboot);
    const auto o = Ask(reboot, 100);
    ASSERT_EQ(ExceptionOf(o), 0);
    EXPECT_EQ(*o.reply, reboot);
    EXPECT_TRUE(o.restart);

    // Power-up at 110 ms plus 200 ms of boot time means the first answer can come at 310 ms and
    // not at 309.
    m.PowerUp(110);
    const LineSettings now{5, 6, 2, 0};
    EXPECT_EQ(m.Active(), now);
    // The module now runs at speed index 6 with stop bits index 2, which is heard as 19200 with
    // two stop bits.
    const ObservedLine seen{19200, true};
    EXPECT_FALSE(Ask(Read(5, 0x03, reg::Station, 1), 309, seen).reply) << "still booting";
    EXPECT_EQ(ExceptionOf(Ask(Read(5, 0x03, reg::Station, 1), 310, seen)), 0);
    EXPECT_FALSE(Ask(Read(1, 0x03, reg::Station, 1), 310, seen).reply) << "old station";
    EXPECT_FALSE(Ask(Read(5, 0x03, reg::Station, 1), 310, k9600).reply) << "old speed";
}

TEST_F(ModuleTest, ResetKeyOnlyInTheFirstTwoSeconds) {
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::Baud, 0))), 0);
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::Station, 9))), 0);

    // Within the window: echoed at once, and the line is back to 9600 8N1
    // station 1 now and after the next restart; pending writes are gone.
    const Bytes reset = Write(1, reg::ResetComm, kReset);
    // The window is 2000 ms from the start at 0, so 1999 is the last millisecond inside it and
    // 2000 the first one outside.
    const auto o = Ask(reset, 1999);
    ASSERT_EQ(ExceptionOf(o), 0);
    EXPECT_EQ(*o.reply, reset);
    EXPECT_FALSE(o.restart);
    EXPECT_EQ(m.Active(), LineSettings{});
    EXPECT_EQ(m.Stored(), LineSettings{});

    EXPECT_EQ(ExceptionOf(Ask(reset, 2000)), ex::DeviceFailure);
    // A wrong key is a bad value even inside the window; a right key that comes too late is a
    // device failure.
    EXPECT_EQ(ExceptionOf(Ask(Write(1, reg::ResetComm, kReset ^ 0x0100), 10)), ex::IllegalValue);

    // A power cycle opens the window again, counted from power-up.
    m.PowerUp(5000);
    EXPECT_EQ(ExceptionOf(Ask(reset, 6999)), 0);
    m.PowerUp(8000);
    EXPECT_EQ(ExceptionOf(Ask(reset, 10000)), ex::DeviceFailure);
}

TEST_F(ModuleTest, ResetEchoCarriesTheOldStation) {
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::Station, 9))), 0);
    m.PowerUp(100);
    // Station 0 reaches the module whatever its station is, and 400 ms lies after the boot delay,
    // which ends at 300, and inside the reset window.
    const auto o = Ask(Write(0, reg::ResetComm, kReset), 400);
    ASSERT_EQ(ExceptionOf(o), 0);
    // The reply still names station 9 although the module is already station 1, so a program
    // waiting for the answer must accept the old number.
    EXPECT_EQ((*o.reply)[0], 9);
    EXPECT_EQ(m.Active().station, 1);
}

// Two modules with the same seed must draw the same series of IDs. The first read comes before any
// PowerUp, so building the module already draws one. Read is called directly and needs no frame,
// so boot time does not matter here.
TEST(ModulePowerUp, RandomIdDrawnAtEachPowerUpFromTheSeed) {
    SimModule a(Config()), b(Config());
    std::set<std::uint16_t> ids;
    for (int i = 0; i < 8; ++i) {
        const Millis t = 1000 * (i + 1);
        const auto ra = a.Read(reg::RandomId, 0x03, t), rb = b.Read(reg::RandomId, 0x03, t);
        EXPECT_EQ(ra, rb);
        ids.insert(*ra);
        a.PowerUp(t);
        b.PowerUp(t);
    }
    // Eight draws may repeat a value by chance, so six different ones are enough.
    EXPECT_GE(ids.size(), 6u);
    ModuleConfig other = Config();
    other.seed = 8;
    EXPECT_NE(SimModule(other).Read(reg::RandomId, 0x03, 0),
              SimModule(Config()).Read(reg::RandomId, 0x03, 0));
}

// The limits -500 and 1500 give a span of 2000 for the 16 mA between 4 and 20, so 12 mA must read
// 500.
TEST_F(ModuleTest, LiveValuesFollowTheLimitsAndVarySlowly) {
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::LowerLimit + 3, static_cast<std::uint16_t>(-500)))), 0);
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::UpperLimit + 3, 1500))), 0);
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::InputType + 3, 0x42))), 0);
    std::set<std::uint16_t> seen;
    for (Millis t = 0; t < 120000; t += 1000) {
        // Input and register are taken at the same time t, so they describe the same moment of a
        // moving value.
        const double x = m.InputValue(3, t);
        EXPECT_GE(x, 4.0);
        EXPECT_LE(x, 20.0);
        const auto v = static_cast<std::int16_t>(Register(reg::Physical + 3, t));
        // The register holds a whole number, so rounding may put it up to 0.5 away from the exact
        // result.
        EXPECT_NEAR(v, -500 + (x - 4.0) / 16.0 * 2000, 0.5) << t;
        seen.insert(static_cast<std::uint16_t>(v));
        // Slow: a tenth of a second moves it by a fraction of the span at most.
        const auto next = static_cast<std::int16_t>(Register(reg::Physical + 3, t + 100));
        // 40 is 2 percent of the span of 2000.
        EXPECT_LE(std::abs(next - v), 40) << t;
    }
    // Guards against a value that stands still, which would pass the checks in the loop: more than
    // 50 of the 120 samples must differ.
    EXPECT_GT(seen.size(), 50u);
}

TEST_F(ModuleTest, DisabledChannelReadsTheErrorMark) {
    ASSERT_EQ(ExceptionOf(Ask(Write(1, reg::Enable + 4, 0))), 0);
    // The raw words of a switched-off channel are plain 0, which can also be a real reading, so
    // only the physical value tells that it is off.
    EXPECT_EQ(Register(reg::Physical + 4), 0xF800);
    EXPECT_EQ(Register(reg::RawValue + 4), 0);
    EXPECT_EQ(Register(reg::RawKestra + 4), 0);
    // The neighbour must stay untouched by the switch.
    EXPECT_NE(Register(reg::Physical + 5), 0xF800);
}

TEST(ModuleForcedInputs, OpenAndOverRangeAsTheBenchWiresThem) {
    ModuleConfig c = Config();
    c.forced[0] = ForcedInput::Open;
    c.forced[1] = ForcedInput::OverRange;
    SimModule m(c);
    const auto kestra = [&](int ch) { return *m.Read(reg::RawKestra + ch, 0x03, 0); };
    const auto physical = [&](int ch) { return *m.Read(reg::Physical + ch, 0x03, 0); };
    // The lambda returns nothing, as ASSERT needs. A failure there leaves only the lambda, and the
    // test goes on.
    const auto setType = [&](std::uint16_t code) {
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(ExceptionOf(m.Handle(Write(1, reg::InputType + ch, code), k9600, 0)), 0);
    };
    // These three types start above zero, so a broken wire falls below their range and can be told
    // from a real reading.
    for (std::uint16_t code : {type::V1_5, type::V2_10, type::mA4_20}) {
        setType(code);
        EXPECT_EQ(kestra(0), kKestraOpen) << code;
        EXPECT_EQ(kestra(1), kKestraOverRange) << code;
        EXPECT_EQ(physical(0), kErrorMark) << code;
        EXPECT_EQ(physical(1), kErrorMark) << code;
    }
    // Without a live zero a broken wire is just nothing on the input.
    setType(type::mA0_20);
    EXPECT_EQ(kestra(0), 0);
    EXPECT_EQ(physical(0), 0);  // the lower limit
    // Over-range stays an error without a live zero too, because it lies above full scale and not
    // at the bottom.
    EXPECT_EQ(physical(1), kErrorMark);
}

}  // namespace
}  // namespace velq::sim
