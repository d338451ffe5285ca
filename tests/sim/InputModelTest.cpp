/*
 * Checks how an input in volts or milliamperes becomes the raw words of three layouts and a scaled
 * physical value. The decoders are written out here apart from the encoders, so a round trip shows
 * a mistake in scale or zero on either side. One test sweeps the ranges in kTypes through both
 * directions; the others pin known words, the marks for open and over-range inputs, and the
 * mapping onto a pair of limits.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/InputModel.h"

namespace velq::sim {
namespace {

// How the PC turns the three layouts back into volts or milliamperes.
double FromProtocol1(int index, double u) {
    switch (index) {
        case 0:
            // Zero sits at word 32767, so 65535 gives exactly 5 while word 0 gives about -4.99985,
            // not quite -5.
            return 5 * (u - 32767) / 32768;
        case 1:
            return 4 * u / 65535 + 1;
        case 2:
            return 10 * (u - 32767) / 32768;
        case 3:
            return 8 * u / 65535 + 2;
        case 4:
            return 20 * (u - 32767) / 32768;
        default:
            return 16 * u / 65535 + 4;
    }
}
double FromProtocol2(int index, double u) {
    static const double kScale[] = {5, 4, 10, 8, 20, 16};
    static const double kZero[] = {0, 1, 0, 2, 0, 4};
    return kScale[index] * u / 65535 + kZero[index];
}
double FromKestra(int index, double s) {
    switch (index) {
        case 0:
            // At 10000 counts per volt, 5 V would need 50000, more than a signed word holds.
            return s / 10000;
        case 1:
            return 4 * s / 50000 + 1;
        case 2:
            return s / 1000;
        case 3:
            return 8 * s / 10000 + 2;
        case 4:
            return s / 1000;
        default:
            return 16 * s / 20000 + 4;
    }
}

// The order must match the cases of the decoders, because one loop index picks both the row here
// and the formula there.
const struct {
    std::uint16_t code;
    double lo, hi;
} kTypes[] = {{type::V0_5, 0, 5},   {type::V1_5, 1, 5},    {type::V0_10, 0, 10},
              {type::V2_10, 2, 10}, {type::mA0_20, 0, 20}, {type::mA4_20, 4, 20}};

TEST(RawLayouts, DecodeBackToTheInputWithinOneStep) {
    for (int index = 0; index < 6; ++index) {
        const auto& t = kTypes[index];
        const double span = t.hi - t.lo;
        for (int i = 0; i <= 100; ++i) {
            const double x = t.lo + span * i / 100.0;
            SCOPED_TRACE(testing::Message() << "type " << t.code << " x " << x);
            const double step1 = FromProtocol1(index, 1) - FromProtocol1(index, 0);
            const double step2 = FromProtocol2(index, 1) - FromProtocol2(index, 0);
            // Rounding to the nearest word misses by half a step at most; the 1e-12 leaves room
            // for floating-point error.
            EXPECT_NEAR(FromProtocol1(index, RawProtocol1(t.code, x)), x, step1 / 2 + 1e-12);
            EXPECT_NEAR(FromProtocol2(index, RawProtocol2(t.code, x)), x, step2 / 2 + 1e-12);

            const auto s = static_cast<std::int16_t>(RawKestra(t.code, x));
            const double stepK = FromKestra(index, 1) - FromKestra(index, 0);
            // 0x7FEF is 32751, or 3.2751 V on the 0 to 5 V input: 3.25 V is still decoded, while
            // 3.30 V takes the other branch.
            if (std::abs(FromKestra(index, 0x7FEF)) >= x) {
                EXPECT_NEAR(FromKestra(index, s), x, stepK / 2 + 1e-12);
            } else {
                // Beyond what the signed word holds: held at the top, which a
                // live-zero input reads as over-range; never the open mark.
                EXPECT_EQ(s, 0x7FFF);
            }
        }
    }
}

TEST(RawLayouts, KnownWords) {
    // Full scale, zero and the ends of the offset-binary layout.
    EXPECT_EQ(RawProtocol1(type::V0_5, 0.0), 32767);
    EXPECT_EQ(RawProtocol1(type::V0_5, 5.0), 65535);
    // The layout puts -5 V at 32767 - 32768 = -1, which has no unsigned word, so 0 is expected.
    EXPECT_EQ(RawProtocol1(type::V0_5, -5.0), 0);
    EXPECT_EQ(RawProtocol1(type::mA4_20, 4.0), 0);
    EXPECT_EQ(RawProtocol1(type::mA4_20, 20.0), 65535);
    EXPECT_EQ(RawProtocol2(type::V0_10, 10.0), 65535);
    // Half of 65535 is 32767.5, and the expected word is the one rounded up.
    EXPECT_EQ(RawProtocol2(type::V0_5, 2.5), 32768);
    EXPECT_EQ(RawKestra(type::mA4_20, 20.0), 20000);
    EXPECT_EQ(RawKestra(type::V0_10, -0.2), 0xFF38);
    // (1.84 - 2) / 8 * 10000 = -200, the same word as the row above through another scale and
    // zero.
    EXPECT_EQ(RawKestra(type::V2_10, 1.84), 0xFF38);
    // Held at the ends rather than wrapping around.
    EXPECT_EQ(RawProtocol1(type::mA4_20, 30.0), 65535);
    EXPECT_EQ(RawProtocol2(type::mA4_20, 0.0), 0);
    EXPECT_EQ(RawKestra(type::V0_5, 4.0), 0x7FFF);
    EXPECT_EQ(RawKestra(type::V0_10, -40.0), 0x8000);
}

TEST(RawLayouts, KestraMarksOnlyForLiveZeroInputs) {
    for (const auto& t : kTypes) {
        const InputRange range = *RangeOfType(t.code);
        // The forced value is an input level fed through the normal encoder, so the marks must
        // come out of the conversion itself.
        const std::uint16_t open = RawKestra(t.code, ForcedValue(range, ForcedInput::Open));
        const std::uint16_t over = RawKestra(t.code, ForcedValue(range, ForcedInput::OverRange));
        if (range.liveZero) {
            EXPECT_EQ(open, kKestraOpen) << t.code;
            EXPECT_EQ(over, kKestraOverRange) << t.code;
            // A little under the live zero is still a reading.
            EXPECT_LT(static_cast<std::int16_t>(RawKestra(t.code, t.lo - 0.1)), 0) << t.code;
        } else {
            EXPECT_EQ(open, 0) << t.code;
        }
    }
    EXPECT_FALSE(RangeOfType(0x41).has_value());
}

TEST(PhysicalValues, InputPlaceMappedThroughTheLimits) {
    // A result is lower + place * (upper - lower): 12 mA lies halfway between 4 and 20, so -500 +
    // 0.5 * 2000 = 500. The row from -32768 to 32767 has a span of 65535, which 16-bit signed
    // arithmetic could not hold.
    const struct {
        std::uint16_t code;
        double x;
        std::int16_t lower, upper;
        std::uint16_t expected;
    } rows[] = {
        {type::mA4_20, 4.0, 0, 1000, 0},
        {type::mA4_20, 20.0, 0, 1000, 1000},
        {type::mA4_20, 12.0, -500, 1500, 500},
        {type::V0_10, 2.5, 0, 200, 50},
        {type::V0_10, 2.5, 200, 0, 150},  // limits the other way round
        {type::V1_5, 3.0, -1000, -200, static_cast<std::uint16_t>(-600)},
        {type::V0_5, 5.0, -32768, 32767, 32767},
        {type::mA4_20, 1.0, 0, 1000, kErrorMark},   // broken wire
        {type::mA4_20, 23.0, 0, 1000, kErrorMark},  // over full scale
        {0x41, 1.0, 0, 1000, kErrorMark},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PhysicalValue(r.code, r.x, r.lower, r.upper), r.expected) << r.code << " " << r.x;
}

}  // namespace
}  // namespace velq::sim
