/*
 * Checks the translation between list positions and the type codes held in registers, in both
 * directions, for six analog types and ten sensor types. The functions answer through an out
 * parameter, so each test first fills it with a known value to tell a written result from an
 * untouched one.
 */
#include <gtest/gtest.h>

#include "device/RegisterMap.h"

using namespace velq;

namespace {

TEST(AnalogTypeCodes, MapBothWaysForEveryEntry) {
    const std::uint8_t codes[] = {0x2A, 0x2C, 0x2D, 0x2F, 0x40, 0x42};
    for (std::uint8_t i = 0; i < 6; ++i) {
        // 0xEE is in neither table and 99 is no valid index, so a function that wrote nothing
        // would fail here.
        std::uint8_t code = 0xEE;
        Analog_ListIndex_to_type(i, code);
        EXPECT_EQ(code, codes[i]) << int(i);
        std::int16_t index = 99;
        Analog_type_to_ListIndex(codes[i], index);
        EXPECT_EQ(index, i) << int(i);
    }
}

TEST(SensorTypeCodes, MapBothWaysForEveryEntry) {
    const std::uint8_t codes[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    for (std::uint8_t i = 0; i < 10; ++i) {
        std::uint8_t code = 0xEE;
        ListIndex_to_type(i, code);
        EXPECT_EQ(code, codes[i]) << int(i);
        std::uint8_t index = 99;
        type_to_ListIndex(codes[i], index);
        EXPECT_EQ(index, i) << int(i);
    }
}

// Outside the tables: the analog reverse map clears the selection, the other
// three leave what the caller had.
TEST(TypeCodes, OutsideTheTablesFollowTheirOutParameterRules) {
    for (std::uint8_t code : {0x00, 0x2B, 0x41, 0x43, 0xFF}) {
        // Signed because an unknown code is reported as -1, which the unsigned sensor index could
        // not hold.
        std::int16_t index = 3;
        Analog_type_to_ListIndex(code, index);
        EXPECT_EQ(index, -1) << int(code);
    }
    for (std::uint8_t code : {0x02, 0x0F, 0x18, 0x2A, 0xFF}) {
        std::uint8_t index = 7;
        type_to_ListIndex(code, index);
        EXPECT_EQ(index, 7) << int(code);
    }
    // 6 is the first index past the analog table, and 255 the largest a uint8_t can hold.
    for (std::uint8_t i : {6, 7, 255}) {
        std::uint8_t analog = 0x5A;
        Analog_ListIndex_to_type(i, analog);
        EXPECT_EQ(analog, 0x5A) << int(i);
    }
    for (std::uint8_t i : {10, 11, 255}) {
        std::uint8_t sensor = 0x5A;
        ListIndex_to_type(i, sensor);
        EXPECT_EQ(sensor, 0x5A) << int(i);
    }
}

}  // namespace
