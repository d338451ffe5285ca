#include <gtest/gtest.h>

#include <QString>
#include <ostream>

#include "device/NumberInput.h"

using namespace velq;

namespace {

struct ParseRow {
    const char* text;  // UTF-8
    const NumberField* field;
    NumberStatus status;
    std::int64_t value;  // when Ok
};

std::ostream& operator<<(std::ostream& os, const ParseRow& r) {
    return os << '"' << r.text << "\" as " << r.field->name;
}

constexpr NumberStatus Ok = NumberStatus::Ok;
constexpr NumberStatus Empty = NumberStatus::Empty;
constexpr NumberStatus Nan = NumberStatus::NotANumber;
constexpr NumberStatus Out = NumberStatus::OutOfRange;
const NumberField* const kLimit = &kUpperLimitField;
const NumberField* const kStation = &kStationField;
const NumberField* const kCalib = &kCalibrationField;
const NumberField* const kAddr = &kStationValueField;

class ParseScaled : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParseScaled, GivesTheExactRoundedValueOrRefuses) {
    const ParseRow& r = GetParam();
    const ScaledNumber n = ParseField(QString::fromUtf8(r.text), *r.field);
    EXPECT_EQ(n.status, r.status);
    if (r.status == Ok) {
        EXPECT_EQ(n.value, r.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ParseScaled,
    ::testing::Values(
        // tenths kept, halves to even on the exact decimal value
        ParseRow{"12.3", kLimit, Ok, 123}, ParseRow{"12.25", kLimit, Ok, 122},
        ParseRow{"12.35", kLimit, Ok, 124}, ParseRow{"12.250000000000000001", kLimit, Ok, 123},
        ParseRow{"0.15", kLimit, Ok, 2}, ParseRow{"0.05", kLimit, Ok, 0},
        ParseRow{"-0.15", kLimit, Ok, -2}, ParseRow{"-12.25", kLimit, Ok, -122},
        ParseRow{"20", kLimit, Ok, 200}, ParseRow{"-0", kLimit, Ok, 0},
        ParseRow{"+7", kLimit, Ok, 70}, ParseRow{"000000000000000000000000012.3", kLimit, Ok, 123},
        // the ends of the register and just past them
        ParseRow{"3276.7", kLimit, Ok, 32767}, ParseRow{"-3276.8", kLimit, Ok, -32768},
        ParseRow{"3276.74", kLimit, Ok, 32767}, ParseRow{"3276.75", kLimit, Out, 0},
        ParseRow{"3276.8", kLimit, Out, 0}, ParseRow{"-3276.9", kLimit, Out, 0},
        ParseRow{"99999999999999999999999999", kLimit, Out, 0},
        // full-width forms as a Chinese input method types them, and spaces around
        ParseRow{"０．１５", kLimit, Ok, 2}, ParseRow{"－１２．３", kLimit, Ok, -123},
        ParseRow{"＋２０", kLimit, Ok, 200}, ParseRow{"1。5", kLimit, Ok, 15},
        ParseRow{"1。2。3", kLimit, Nan, 0}, ParseRow{" 5 ", kLimit, Ok, 50},
        ParseRow{"\u3000"
                 "5\u3000",
                 kLimit, Ok, 50},
        // not a number as a whole: nothing is taken from a prefix
        ParseRow{"", kLimit, Empty, 0}, ParseRow{"   ", kLimit, Empty, 0},
        ParseRow{"1e3", kLimit, Nan, 0}, ParseRow{"0x10", kLimit, Nan, 0},
        ParseRow{"--1", kLimit, Nan, 0}, ParseRow{"+-1", kLimit, Nan, 0},
        ParseRow{"1.2.3", kLimit, Nan, 0}, ParseRow{"1.", kLimit, Nan, 0},
        ParseRow{".5", kLimit, Nan, 0}, ParseRow{"-", kLimit, Nan, 0},
        ParseRow{"- 1", kLimit, Nan, 0}, ParseRow{"1 2", kLimit, Nan, 0},
        ParseRow{"1,5", kLimit, Nan, 0}, ParseRow{"12abc", kLimit, Nan, 0},
        ParseRow{"١٢", kLimit, Nan, 0}));

INSTANTIATE_TEST_SUITE_P(
    WholeUnits, ParseScaled,
    ::testing::Values(ParseRow{"1", kStation, Ok, 1}, ParseRow{"2.5", kStation, Ok, 2},
                      ParseRow{"3.5", kStation, Ok, 4}, ParseRow{"255", kStation, Ok, 255},
                      ParseRow{"255.4", kStation, Ok, 255}, ParseRow{"-0.4", kStation, Ok, 0},
                      ParseRow{"0.5", kStation, Ok, 0}, ParseRow{"１７", kStation, Ok, 17},
                      ParseRow{"255.5", kStation, Out, 0}, ParseRow{"256", kStation, Out, 0},
                      ParseRow{"300", kStation, Out, 0}, ParseRow{"-1", kStation, Out, 0},
                      ParseRow{"-0.6", kStation, Out, 0},
                      // the calibration is written rounded and unscaled
                      ParseRow{"12.7", kCalib, Ok, 13}, ParseRow{"-12.8", kCalib, Ok, -13},
                      ParseRow{"32767.4", kCalib, Ok, 32767},
                      ParseRow{"-32768.5", kCalib, Ok, -32768}, ParseRow{"32767.5", kCalib, Out, 0},
                      ParseRow{"-32769", kCalib, Out, 0}, ParseRow{"5", kAddr, Ok, 5},
                      ParseRow{"300", kAddr, Ok, 300}, ParseRow{"65535", kAddr, Ok, 65535},
                      ParseRow{"65536", kAddr, Out, 0}, ParseRow{"-1", kAddr, Out, 0},
                      ParseRow{" ", kAddr, Empty, 0}));

TEST(NumberRefusal, NamesTheFieldAndWhatItAccepts) {
    struct Row {
        const NumberField* field;
        NumberStatus status;
        const char* text;
    };
    const Row rows[] = {
        {&kStationField, Out, "站地址超出范围，请输入0~255之间的数"},
        {&kStationField, Empty, "站地址不能为空，请输入0~255之间的数"},
        {&kStationField, Nan, "站地址不是有效的数字，请输入0~255之间的数"},
        {&kUpperLimitField, Out, "物理量上限超出范围，请输入-3276.8~3276.7之间的数"},
        {&kLowerLimitField, Nan, "物理量下限不是有效的数字，请输入-3276.8~3276.7之间的数"},
        {&kCalibrationField, Out, "满量程校准超出范围，请输入-32768~32767之间的数"},
        {&kStationValueField, Empty, "站地址设置不能为空，请输入0~65535之间的数"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NumberRefusal(*r.field, r.status), QString::fromUtf8(r.text));
}

}  // namespace
