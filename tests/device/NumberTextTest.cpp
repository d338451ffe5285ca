/*
 * Checks how register numbers turn into text: signed tenths without a trailing zero, whole signed
 * and unsigned numbers, the channel text with its one error mark, and the names of exception
 * codes. Literal strings serve as the reference, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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
    // Word 0xF800 is 63488, which as a signed 16-bit number is 63488 - 65536 = -2048. Its
    // neighbours lie one tenth away and must still print as numbers.
    const TextCase cases[] = {
        {-2048, "错误"}, {-2047, "-204.7"},   {-2049, "-204.9"}, {123, "12.3"},
        {0, "0"},        {-32768, "-3276.8"}, {32767, "3276.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelValueText(static_cast<std::int16_t>(c.value)), c.text) << c.value;
}

TEST(NumberText, ExceptionNamesOfEveryCode) {
    const std::map<int, std::string> named = {
        {0x01, "非法功能"},           {0x02, "非法数据地址"},     {0x03, "非法数据值"},
        {0x04, "从站设备故障"},       {0x05, "已确认, 正在处理"}, {0x06, "从站设备忙"},
        {0x07, "否定确认"},           {0x08, "存储奇偶校验错误"}, {0x0A, "网关路径不可用"},
        {0x0B, "网关目标设备无响应"},
    };
    // Runs through all 256 byte values, so codes without a name, such as 0x09, must give the
    // fallback text. The counter is an int because a uint8_t would wrap before passing 0xFF.
    for (int code = 0; code <= 0xFF; ++code) {
        const auto it = named.find(code);
        EXPECT_EQ(ExceptionName(static_cast<std::uint8_t>(code)),
                  it == named.end() ? "未定义的异常码" : it->second)
            << code;
    }
}

}  // namespace
