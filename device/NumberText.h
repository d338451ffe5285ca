#pragma once

#include <cstdint>
#include <string>

namespace velq {

// The texts the window shows for register values. All are plain ASCII with a
// point as decimal separator and a "-" before negative values.

// value / 10 in its shortest form: 123 -> "12.3", -5 -> "-0.5", 1000 -> "100".
std::string TenthsText(std::int32_t value);
// The value itself: -12 -> "-12".
std::string WholeText(std::int32_t value);
// A register read as 0 .. 65535.
std::string UnsignedText(std::uint16_t value);

// The module's mark for a channel or temperature it cannot measure (0xF800).
inline constexpr std::int16_t kErrorMark = -2048;

// What a channel value shows: "错误" (UTF-8) for the error mark, the tenths
// text otherwise.
std::string ChannelValueText(std::int16_t raw);

}  // namespace velq
