/*
 * Checks the number-to-text helpers for tenths, whole and unsigned values against literal texts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decode/NumberText.h"

using namespace velq;

namespace {

struct TextCase {
    std::int32_t value;
    std::string text;
};

// -5 must keep its minus although its whole part, -5 / 10, is 0 in integers. A zero tenth is
// dropped: 1000 gives 100.
TEST(NumberText, TenthsAreShortestDecimalOfValueOverTen) {
    const TextCase cases[] = {
        {123, "12.3"},     {-5, "-0.5"},      {1000, "100"}, {0, "0"},  {-32768, "-3276.8"},
        {32767, "3276.7"}, {-2048, "-204.8"}, {5, "0.5"},    {10, "1"}, {-10, "-1"},
        {-1, "-0.1"},      {-120, "-12"},     {101, "10.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TenthsText(c.value), c.text) << c.value;
}

TEST(NumberText, WholeAndUnsigned) {
    EXPECT_EQ(WholeText(-12), "-12");
    EXPECT_EQ(WholeText(-2048), "-2048");
    EXPECT_EQ(WholeText(0), "0");
    EXPECT_EQ(WholeText(32767), "32767");
    // Must not turn into -1, its signed 16-bit reading.
    EXPECT_EQ(UnsignedText(65535), "65535");
    EXPECT_EQ(UnsignedText(0), "0");
    EXPECT_EQ(UnsignedText(300), "300");
}

}  // namespace
