#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velq {

// Every rate the program knows, lowest first: the serial library's line code
// for it (-1 where the PC side cannot set it) and its index in the module's
// baud list, the word of its baud register (-1 where the module has none).
// The line-setting table, the window's baud list, detection's rates and the
// simulated module all come from here.
struct BaudRateRow {
    std::int32_t rate;
    std::string_view text;
    std::int16_t lineCode;
    std::int16_t moduleIndex;
};

// clang-format off
inline constexpr std::array<BaudRateRow, 22> kBaudRates = {{
    {50,      "50",      0,   -1},
    {75,      "75",      1,   -1},
    {110,     "110",     2,   -1},
    {134,     "134",     3,   -1},
    {150,     "150",     4,   -1},
    {300,     "300",     5,    0},
    {600,     "600",     6,    1},
    {1200,    "1200",    7,    2},
    {1800,    "1800",    8,   -1},
    {2400,    "2400",    9,    3},
    {4800,    "4800",    10,   4},
    {7200,    "7200",    11,  -1},
    {9600,    "9600",    12,   5},
    {19200,   "19200",   13,   6},
    {38400,   "38400",   14,   7},
    {43000,   "43000",   -1,   8},
    {56000,   "56000",   -1,   9},
    {57600,   "57600",   15,  10},
    {115200,  "115200",  16,  11},
    {230400,  "230400",  17,  -1},
    {460800,  "460800",  18,  -1},
    {921600,  "921600",  19,  -1},
}};
// clang-format on

// The module's rate that the PC side never offers: the window's list turns it
// into 9600 and detection does not try it. 56000 has no line code either but
// stays in detection's list: its try never opens and so ends the port.
inline constexpr std::int32_t kRateThePcSkips = 43000;

namespace baud_detail {

// Rows that have a number in slot (a line code or a module index), by it.
constexpr std::size_t CountBy(std::int16_t BaudRateRow::*slot) {
    std::size_t n = 0;
    for (const BaudRateRow& row : kBaudRates)
        if (row.*slot >= 0)
            ++n;
    return n;
}
template <std::size_t N>
constexpr std::array<BaudRateRow, N> RowsBy(std::int16_t BaudRateRow::*slot) {
    std::array<BaudRateRow, N> out{};
    for (const BaudRateRow& row : kBaudRates)
        if (row.*slot >= 0)
            out[static_cast<std::size_t>(row.*slot)] = row;
    return out;
}

}  // namespace baud_detail

inline constexpr std::size_t kModuleBaudCount = baud_detail::CountBy(&BaudRateRow::moduleIndex);
inline constexpr std::size_t kLineBaudCount = baud_detail::CountBy(&BaudRateRow::lineCode);

// The module's baud list by the index its register holds.
constexpr std::array<BaudRateRow, kModuleBaudCount> ModuleBaudRows() {
    return baud_detail::RowsBy<kModuleBaudCount>(&BaudRateRow::moduleIndex);
}
// The serial library's rates by line code.
constexpr std::array<BaudRateRow, kLineBaudCount> LineBaudRows() {
    return baud_detail::RowsBy<kLineBaudCount>(&BaudRateRow::lineCode);
}

// The module's list as its entries read and as rates.
constexpr std::array<std::string_view, kModuleBaudCount> ModuleBaudTexts() {
    std::array<std::string_view, kModuleBaudCount> texts{};
    for (std::size_t i = 0; i < kModuleBaudCount; ++i)
        texts[i] = ModuleBaudRows()[i].text;
    return texts;
}
constexpr std::array<std::int32_t, kModuleBaudCount> ModuleBaudRates() {
    std::array<std::int32_t, kModuleBaudCount> rates{};
    for (std::size_t i = 0; i < kModuleBaudCount; ++i)
        rates[i] = ModuleBaudRows()[i].rate;
    return rates;
}

// The module's index of a rate, or -1.
constexpr int ModuleBaudIndexOf(std::int32_t rate) {
    for (const BaudRateRow& row : kBaudRates)
        if (row.rate == rate)
            return row.moduleIndex;
    return -1;
}

// How long `bytes` characters of `charBits` bits each take on a line at
// `rate`, in whole milliseconds rounded up; 0 for a rate that is not one.
constexpr int LineTimeMs(std::int32_t rate, int charBits, std::size_t bytes) {
    if (rate <= 0)
        return 0;
    const std::int64_t bits = static_cast<std::int64_t>(bytes) * charBits;
    return static_cast<int>((bits * 1000 + rate - 1) / rate);
}

}  // namespace velq
