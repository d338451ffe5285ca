// Our frames against libmodbus's RTU backend, a second implementation that
// shares no code with ours.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "modbus/FrameCodec.h"
#include "tests/modbus/CrcVectors.h"
#include "tests/modbus/LibmodbusRtuPeer.h"
#include "tests/modbus/RequestCycleFixture.h"

namespace velq {
namespace {

using test::LibmodbusRtuPeer;

// Returns the bytes followed by their CRC, low byte first as RTU sends it. GetCRC fills lo and hi
// through references.
Bytes OurFrame(const Bytes& data) {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(data, static_cast<std::int16_t>(data.size()), lo, hi);
    Bytes frame = data;
    frame.push_back(lo);
    frame.push_back(hi);
    return frame;
}

TEST(CrcCrossCheck, VectorTableAgreesWithLibmodbus) {
    LibmodbusRtuPeer peer;
    // A machine without a pseudo-terminal skips the test instead of failing it, since there is
    // then no second opinion to compare with.
    if (!peer.Ready())
        GTEST_SKIP() << "no pseudo-terminal for libmodbus";
    for (const auto& v : test::CrcVectors()) {
        SCOPED_TRACE(v.name);
        Bytes expected = v.data;
        expected.push_back(v.crcL);
        expected.push_back(v.crcH);
        // The peer is given the bytes without their CRC, and its frame comes back with it.
        const auto theirs = peer.Frame(v.data);
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(GetHEXString(*theirs), GetHEXString(expected));
    }
}

TEST(CrcCrossCheck, RandomFramesAgreeWithLibmodbus) {
    LibmodbusRtuPeer peer;
    if (!peer.Ready())
        GTEST_SKIP() << "no pseudo-terminal for libmodbus";
    const unsigned seed = 7331;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    // The peer sets the limits on length, so the random sizes must stay inside them.
    std::uniform_int_distribution<std::size_t> length(LibmodbusRtuPeer::kMinRaw,
                                                      LibmodbusRtuPeer::kMaxRaw);
    for (int i = 0; i < 300; ++i) {
        Bytes data(length(rng));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(byte(rng));
        // Names the seed and the round, so that a failing frame can be built again.
        SCOPED_TRACE("seed " + std::to_string(seed) + " frame " + std::to_string(i));
        const auto theirs = peer.Frame(data);
        ASSERT_TRUE(theirs.has_value());
        ASSERT_EQ(GetHEXString(OurFrame(data)), GetHEXString(*theirs));
        // The other direction: a frame made by libmodbus must pass our check, not just equal our
        // frame.
        ASSERT_TRUE(CheckCRC(*theirs, static_cast<std::int16_t>(theirs->size())));
    }
}

class SentFrameCrossCheck : public test::RequestCycleFixture {};

// What SendHexCommand writes for a hex text is what libmodbus would put on
// the line for the same bytes.
TEST_F(SentFrameCrossCheck, SendHexCommandWritesTheFrameLibmodbusBuilds) {
    LibmodbusRtuPeer peer;
    if (!peer.Ready())
        GTEST_SKIP() << "no pseudo-terminal for libmodbus";
    Open();
    const unsigned seed = 4242;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(LibmodbusRtuPeer::kMinRaw, 40);
    for (int i = 0; i < 100; ++i) {
        Bytes data(length(rng));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(byte(rng));
        SCOPED_TRACE("seed " + std::to_string(seed) + " frame " + std::to_string(i));
        // Each round must start with an empty log, as the check below wants exactly one write and
        // takes the first as this round's.
        lib.ClearLog();
        // The text holds no CRC; the comparison with libmodbus's frame shows that sending adds it.
        SendHexCommand(GetHEXString(data));
        ASSERT_EQ(lib.Writes().size(), 1u);
        const auto theirs = peer.Frame(data);
        ASSERT_TRUE(theirs.has_value());
        ASSERT_EQ(GetHEXString(lib.Writes()[0].bytes), GetHEXString(*theirs));
        cycle->DropRequests();  // the next goes out at once, not after a time-out
    }
}

}  // namespace
}  // namespace velq
