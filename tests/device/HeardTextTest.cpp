#include "device/HeardText.h"

#include <gtest/gtest.h>

#include "device/ExceptionName.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "tests/support/Frames.h"

namespace velq {
namespace {

ModbusRequest Read(std::uint16_t address, std::uint16_t count, std::uint8_t function = 0x03) {
    return {5, function, address, count, {}};
}

ModbusRequest Write(std::uint16_t address, std::uint16_t value) {
    return {5, 0x06, address, 1, {value}};
}

Bytes Echo(const ModbusRequest& r) {
    return WithCRC(RequestBytes(r));
}

struct WordsCase {
    const char* name;
    ModbusRequest request;
    Bytes reply;
    const char* asked;
    const char* answered;
};

class HeardWords : public testing::TestWithParam<WordsCase> {};

TEST_P(HeardWords, InTheModulesWords) {
    const auto& c = GetParam();
    EXPECT_EQ(AskedText(c.request).toStdString(), c.asked);
    EXPECT_EQ(AnsweredText(c.request, c.reply).toStdString(), c.answered);
}

const ModbusRequest kWriteAllEnable{5, 0x10, reg::InputEnable, 12,
                                    std::vector<std::uint16_t>(12, 2)};

INSTANTIATE_TEST_SUITE_P(
    Cases, HeardWords,
    testing::Values(
        WordsCase{"all_channels", Read(reg::ChannelValue, 12),
                  ReadReply(5, 0x03, {412, 733, 560, 0xF800, 0xFFFB, 0, 1, 2, 3, 4, 5, 6}),
                  "读取 CH1–CH12", "41.2 73.3 56 错误 -0.5 0 0.1 0.2 0.3 0.4 0.5 0.6"},
        WordsCase{"upper_limit_write", Write(reg::UpperLimit + 2, 800),
                  Echo(Write(reg::UpperLimit + 2, 800)), "写 CH3 上限", "80.0"},
        WordsCase{"negative_lower_limit", Read(reg::LowerLimit, 1), ReadReply(5, 0x03, {0xFFF1}),
                  "读取 CH1 下限", "-1.5"},
        WordsCase{"station_address", Read(reg::StationAddress, 1), ReadReply(5, 0x03, {5}),
                  "读取 站地址", "5"},
        WordsCase{
            "line_block", Read(reg::StationAddress, 6),
            ReadReply(5, 0x03, {5, static_cast<std::uint16_t>(kBaudIndex9600), 245, 0x1234, 0, 2}),
            "读取 寄存器 0x001E–0x0023", "5 9600 24.5 4660 1.0 EVEN"},
        WordsCase{"analog_type", Read(reg::AnalogType + 11, 1), ReadReply(5, 0x03, {0x42}),
                  "读取 CH12 输入类型", "4~20mA"},
        WordsCase{"unknown_analog_code_is_raw", Read(reg::AnalogType, 1),
                  ReadReply(5, 0x03, {0x99}), "读取 CH1 输入类型", "0x0099"},
        WordsCase{"sensor_type", Read(reg::SensorType, 1), ReadReply(5, 0x03, {0x10}),
                  "读取 传感器输入类型", "K"},
        WordsCase{"unknown_registers_raw", Read(0x1000, 2), ReadReply(5, 0x03, {1, 0xABCD}),
                  "读取 寄存器 0x1000–0x1001", "0x0001 0xABCD"},
        WordsCase{"raw_values_04", Read(reg::RawValue, 2, 0x04), ReadReply(5, 0x04, {40000, 7}),
                  "读取 CH1–CH2 AD值", "40000 7"},
        WordsCase{"write_all_enable", kWriteAllEnable, WithCRC({5, 0x10, 0x02, 0x58, 0x00, 0x0C}),
                  "写 CH1–CH12 使能",
                  "快速 快速 快速 快速 快速 快速 快速 快速 快速 快速 快速 快速"}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

TEST(HeardWords, ExceptionByName) {
    const ModbusRequest r = Write(reg::UpperLimit, 800);
    const QString text = AnsweredText(r, WithCRC({5, 0x86, 0x02}));
    EXPECT_EQ(text, QStringLiteral("异常 02: ") + QString::fromUtf8(ExceptionName(2)));
    EXPECT_FALSE(QString::fromUtf8(ExceptionName(2)).isEmpty());
}

TEST(HeardRows, EachKindOfEvent) {
    HeardEvent pair;
    pair.kind = HeardEvent::Kind::Pair;
    pair.request = Read(reg::StationAddress, 1);
    pair.requestFrame = {Echo(*pair.request), 1000, 2000, false};
    pair.replyFrame = {ReadReply(5, 0x03, {5}), 9000, 10000, true};
    const HeardRow row = RowOf(pair);
    EXPECT_EQ(row.atUs, 1000);
    EXPECT_EQ(row.station, 5);
    EXPECT_EQ(row.asked.toStdString(), "读取 站地址");
    EXPECT_EQ(row.answered.toStdString(), "5");
    ASSERT_TRUE(row.replyMs);
    EXPECT_DOUBLE_EQ(*row.replyMs, 7.0);
    EXPECT_TRUE(row.split);

    HeardEvent lost = pair;
    lost.kind = HeardEvent::Kind::NoReply;
    lost.replyFrame = {};
    EXPECT_EQ(RowOf(lost).kind.toStdString(), "无应答");
    EXPECT_FALSE(RowOf(lost).replyMs);

    HeardEvent noise;
    noise.kind = HeardEvent::Kind::Noise;
    noise.replyFrame = {{0xFF, 0x00}, 500, 600, false};
    const HeardRow n = RowOf(noise);
    EXPECT_FALSE(n.station);
    EXPECT_EQ(n.atUs, 500);
    EXPECT_EQ(n.answered.toStdString(), "噪声 2 字节: FF 00");
}

}  // namespace
}  // namespace velq
