#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "device/ExceptionName.h"
#include "device/NumberText.h"

using namespace velq;

namespace {

struct TextCase {
    std::int32_t value;
    std::string text;
};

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
    EXPECT_EQ(UnsignedText(65535), "65535");
    EXPECT_EQ(UnsignedText(0), "0");
    EXPECT_EQ(UnsignedText(300), "300");
}

// Only the module's own mark (0xF800) reads as the error; its neighbours are values.
TEST(NumberText, ChannelValueShowsTheErrorMarkOrTenths) {
    const TextCase cases[] = {
        {-2048, "错误"}, {-2047, "-204.7"},   {-2049, "-204.9"}, {123, "12.3"},
        {0, "0"},        {-32768, "-3276.8"}, {32767, "3276.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelValueText(static_cast<std::int16_t>(c.value)), c.text) << c.value;
}

TEST(NumberText, ExceptionNamesOfTheStandardCodes) {
    EXPECT_EQ(ExceptionName(0x01), "非法功能");
    EXPECT_EQ(ExceptionName(0x02), "非法数据地址");
    EXPECT_EQ(ExceptionName(0x03), "非法数据值");
    EXPECT_EQ(ExceptionName(0x04), "从站设备故障");
    for (int code : {0x00, 0x05, 0x0B, 0x80, 0xFF})
        EXPECT_EQ(ExceptionName(static_cast<std::uint8_t>(code)), "") << code;
}

}  // namespace
