/*
 * Checks the conversion of a raw register word into a voltage or current label with three
 * decimals, for three register layouts and six input types. Hand-worked tables pin the range ends,
 * the fault marks, ties and signs. A final sweep then compares the converter with floating-point
 * formulas over the full raw range of each layout. A conversion yields a value, a mark or nothing,
 * and the tests check that kind as well as the text.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "device/RawValues.h"

using namespace velq;

namespace {

constexpr auto P1 = RawLayout::Protocol1;
constexpr auto P2 = RawLayout::Protocol2;
constexpr auto K = RawLayout::Kestra;

const char* Name(RawLayout layout) {
    switch (layout) {
        case RawLayout::Protocol1:
            return "protocol 1";
        case RawLayout::Protocol2:
            return "protocol 2";
        case RawLayout::Kestra:
            return "Kestra";
    }
    return "?";
}

struct RawCase {
    RawLayout layout;
    std::int32_t raw;
    int type;  // index of Analog_type1
    // Expected text with its unit; for a fault mark it is the mark word instead.
    std::string mav;
};

TEST(RawValues, ConversionsByLayoutAndInputType) {
    // The same word means different things by layout: 32767 on type 0 is the zero point in
    // Protocol 1, but 5 * 32767 / 65535 = 2.49996, so 2.500V, in Protocol 2. One step above the
    // centre on type 4 gives 20 / 32768 = 0.00061, which rounds up to 0.001mA. Kestra type 3 can
    // fall below its 2V start: 8 * -200 / 10000 + 2 = 1.84.
    const RawCase cases[] = {
        // Protocol 1 centres the bipolar ranges on 32767.
        {P1, 65535, 0, "5.000V"},
        {P1, 32767, 0, "0.000V"},
        {P1, 0, 0, "-5.000V"},
        {P1, 32768, 4, "0.001mA"},
        {P1, 0, 5, "4.000mA"},
        {P1, 65535, 5, "20.000mA"},
        {P1, 0, 1, "1.000V"},
        {P1, 65535, 3, "10.000V"},
        {P1, 0, 2, "-10.000V"},
        // Protocol 2 runs from 0 over the whole range.
        {P2, 32767, 0, "2.500V"},
        {P2, 65535, 2, "10.000V"},
        {P2, 0x7FFF, 5, "12.000mA"},  // no marks in this layout
        {P2, 0x7FF0, 1, "2.999V"},
        {P2, 65535, 4, "20.000mA"},
        // Kestra: signed, in fixed steps.
        {K, 20000, 5, "20.000mA"},
        {K, -200, 2, "-0.200V"},
        {K, -200, 3, "1.840V"},
        {K, 0x7FFF, 0, "3.277V"},
        {K, 0x7FF0, 2, "32.752V"},  // marks only on the live-zero ranges
        {K, 0x7FFF, 4, "32.767mA"},
        {K, -32768, 0, "-3.277V"},
        {K, 12500, 1, "2.000V"},
        {K, 0, 5, "4.000mA"},
    };
    for (const auto& c : cases) {
        const RawReading r = ConvertRaw(c.layout, c.raw, c.type);
        EXPECT_EQ(r.kind, RawReading::Kind::Value) << Name(c.layout) << " " << c.raw;
        EXPECT_EQ(r.text, c.mav) << Name(c.layout) << " " << c.raw << " type " << c.type;
    }
}

TEST(RawValues, KestraMarksOnLiveZeroRangesOnly) {
    // 0x7FF0 reads as an open circuit on types 1, 3 and 5. 0x7FFF depends on the type: over limit
    // on the two voltage ranges, short circuit on the current range.
    const RawCase cases[] = {
        {K, 0x7FF0, 1, "开路"}, {K, 0x7FF0, 3, "开路"}, {K, 0x7FF0, 5, "开路"},
        {K, 0x7FFF, 1, "超限"}, {K, 0x7FFF, 3, "超限"}, {K, 0x7FFF, 5, "短路"},
    };
    for (const auto& c : cases) {
        const RawReading r = ConvertRaw(c.layout, c.raw, c.type);
        EXPECT_EQ(r.kind, RawReading::Kind::Mark) << c.raw << " type " << c.type;
        EXPECT_EQ(r.text, c.mav) << c.raw << " type " << c.type;
    }
    // Neighbours of the marks are plain values.
    EXPECT_EQ(ConvertRaw(K, 0x7FF1, 5).text, "30.202mA");
    // 0x7FFE is 32766, and 4 * 32766 / 50000 + 1 = 3.62128. The marks are exact words, not
    // thresholds, so even the word right below 0x7FFF converts.
    EXPECT_EQ(ConvertRaw(K, 0x7FFE, 1).text, "3.621V");
}

TEST(RawValues, NoInputTypeConvertsNothing) {
    // The valid types are 0 to 5, so -1 and 6 are the nearest misses. The raw word is one that
    // Kestra treats as a mark on some types, which shows that an unknown type yields neither a
    // value nor a mark.
    for (const int type : {-1, 6, 100}) {
        for (const RawLayout layout : {P1, P2, K}) {
            const RawReading r = ConvertRaw(layout, 0x7FF0, type);
            EXPECT_EQ(r.kind, RawReading::Kind::None) << Name(layout) << " type " << type;
            EXPECT_TRUE(r.text.empty());
        }
    }
}

// "0~5V" in the Kestra layout is s / 10000: every raw value ending in 5 lies
// exactly halfway between two thousandths.
TEST(RawValues, ExactHalvesGoToTheEvenThousandth) {
    // Raw 15 is 1.5 thousandths and goes up to 2, while raw 25 is 2.5 and goes down to 2. Negative
    // values mirror this. In Protocol 1, 312.5 becomes 312 and 937.5 becomes 938.
    const RawCase cases[] = {
        {K, 5, 0, "0.000V"},
        {K, 15, 0, "0.002V"},
        {K, 25, 0, "0.002V"},
        {K, 35, 0, "0.004V"},
        {K, 9995, 0, "1.000V"},
        {K, 32765, 0, "3.276V"},
        {K, -15, 0, "-0.002V"},
        {K, -25, 0, "-0.002V"},
        {K, -32765, 0, "-3.276V"},
        // Protocol 1 has exact halves too: 5 * 2048 / 32768 = 0.3125.
        {P1, 32767 + 2048, 0, "0.312V"},
        {P1, 32767 + 6144, 0, "0.938V"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertRaw(c.layout, c.raw, c.type).text, c.mav)
            << Name(c.layout) << " " << c.raw;
}

TEST(RawValues, NegativeValuesThatRoundToZeroHaveNoSign) {
    // Raw -1 is -0.1 thousandths and raw -5 is the tie -0.5, which goes to the even 0; both must
    // print without a minus. Raw -6 is -0.6, rounds to -1 and keeps its sign.
    EXPECT_EQ(ConvertRaw(K, -1, 0).text, "0.000V");
    EXPECT_EQ(ConvertRaw(K, -5, 0).text, "0.000V");
    EXPECT_EQ(ConvertRaw(P1, 32766, 0).text, "0.000V");
    EXPECT_EQ(ConvertRaw(K, -6, 0).text, "-0.001V");
}

TEST(RawValues, RoundedThousandths) {
    struct Case {
        std::int64_t num, den, thousandths;
    };
    // num / den is scaled by 1000 before rounding: 3 / 2000 is 1.5 and gives 2, 5 / 2000 is 2.5
    // and also gives 2. The pairs 1 / 1999 and 1 / 2001 lie just above and just below half a
    // thousandth, so they must part ways.
    const Case cases[] = {
        {1, 2000, 0},         {3, 2000, 2}, {5, 2000, 2}, {7, 2000, 4},  {-1, 2000, 0},
        {-3, 2000, -2},       {1, 3, 333},  {2, 3, 667},  {-2, 3, -667}, {0, 7, 0},
        {65535, 65535, 1000}, {1, 1999, 1}, {1, 2001, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundedThousandths(c.num, c.den), c.thousandths) << c.num << "/" << c.den;
    // -200 has a whole part of 0, so the minus cannot come from the integer division -200 / 1000
    // and must be written separately.
    EXPECT_EQ(ThousandthsText(-200), "-0.200");
    EXPECT_EQ(ThousandthsText(5000), "5.000");
    EXPECT_EQ(ThousandthsText(-32768), "-32.768");
    EXPECT_EQ(ThousandthsText(7), "0.007");
}

// The conversions as the plain double formulas, independent of the exact
// ratios the converter rounds from.
double Reference(RawLayout layout, double v, int type) {
    // v is a double, so none of these divisions truncates. The default branches stand for type 5,
    // which means a caller must keep type within 0 to 5.
    switch (layout) {
        case RawLayout::Protocol1:
            switch (type) {
                case 0:
                    return 5 * (v - 32767) / 32768;
                case 1:
                    return 4 * v / 65535 + 1;
                case 2:
                    return 10 * (v - 32767) / 32768;
                case 3:
                    return 8 * v / 65535 + 2;
                case 4:
                    return 20 * (v - 32767) / 32768;
                default:
                    return 16 * v / 65535 + 4;
            }
        case RawLayout::Protocol2:
            switch (type) {
                case 0:
                    return 5 * v / 65535;
                case 1:
                    return 4 * v / 65535 + 1;
                case 2:
                    return 10 * v / 65535;
                case 3:
                    return 8 * v / 65535 + 2;
                case 4:
                    return 20 * v / 65535;
                default:
                    return 16 * v / 65535 + 4;
            }
        case RawLayout::Kestra:
            switch (type) {
                case 0:
                    return v / 10000;
                case 1:
                    return 4 * v / 50000 + 1;
                case 2:
                    return v / 1000;
                case 3:
                    return 8 * v / 10000 + 2;
                case 4:
                    return v / 1000;
                default:
                    return 16 * v / 20000 + 4;
            }
    }
    return 0.0;
}

// The label is rounded from the exact ratio; the double the same formula gives
// must print the same text wherever the value is not an exact half. This holds
// the converter against the reference formulas over every raw value.
TEST(RawValues, LabelAgreesWithTheDoubleForEveryRawValue) {
    int halves = 0;
    for (const RawLayout layout : {P1, P2, K}) {
        // Kestra words are signed and the other two layouts unsigned, so each sweep covers all
        // 65536 words of its layout.
        const std::int32_t lo = layout == K ? -32768 : 0;
        const std::int32_t hi = layout == K ? 32767 : 65535;
        for (int type = 0; type <= 5; ++type) {
            for (std::int32_t raw = lo; raw <= hi; ++raw) {
                const RawReading r = ConvertRaw(layout, raw, type);
                // Fault marks carry no number to compare.
                if (r.kind != RawReading::Kind::Value)
                    continue;
                // Cuts the label at the first unit letter, which is V for volts and m for mA.
                const std::string number = r.text.substr(0, r.text.find_first_of("Vm"));
                const double value = Reference(layout, raw, type);
                const double scaled = value * 1000;
                const double frac = scaled - std::floor(scaled);
                // A double may land slightly beside an exact half, hence the tolerance. It cannot
                // swallow other values: with the largest divisor, 65535, the closest a non-half
                // comes to one half is 1 / 131070, about 7.6e-6.
                if (std::fabs(frac - 0.5) < 1e-6) {
                    ++halves;
                    // At a tie the double may print either neighbour, so the test checks just the
                    // rule itself: the last digit must be even.
                    const int last = number.back() - '0';
                    ASSERT_EQ(last % 2, 0) << Name(layout) << " " << raw << " type " << type;
                    continue;
                }
                char buf[32];
                const auto res =
                    std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
                std::string expected(buf, res.ptr);
                // to_chars keeps the sign of a small negative double, while the converter drops it
                // once the value rounds to zero.
                if (expected == "-0.000")
                    expected = "0.000";
                ASSERT_EQ(number, expected)
                    << Name(layout) << " " << raw << " type " << type << " value " << value;
            }
        }
    }
    // Proves that the tie branch was reached; without it, a sweep that met no halves would pass
    // unnoticed.
    EXPECT_GT(halves, 0);
}

}  // namespace
