#pragma once

#include <cstdint>
#include <string>

namespace velq {

// The module's three register layouts for the raw converter value of a channel.
enum class RawLayout {
    Protocol1,  // function 03, unsigned, zero of the bipolar ranges at 32767
    Protocol2,  // function 04, unsigned, 0 .. 65535 over the full range
    Kestra,     // signed, in fixed steps, with marks for a broken live-zero input
};

// What MAV shows for a raw value.
struct RawReading {
    enum class Kind {
        None,   // no input type chosen: MAV keeps its text
        Value,  // a converted voltage or current
        Mark,   // open circuit, over range or short circuit
    };
    Kind kind = Kind::None;
    // UTF-8: the value rounded to three decimals followed by its unit
    // ("5.000V", "12.000mA"), or the mark; empty for Kind::None.
    std::string text;
};

// The raw value its register word stands for: the two protocols read it
// unsigned, the Kestra layout signed.
constexpr std::int32_t RawValueOfWord(RawLayout layout, std::uint16_t word) {
    return layout == RawLayout::Kestra ? std::int32_t{static_cast<std::int16_t>(word)}
                                       : std::int32_t{word};
}

// Converts a raw value by the analog input type index of Analog_type1 (0 "0~5V"
// .. 5 "4~20mA"; any other index converts nothing). raw is 0 .. 65535 for the
// two protocols and -32768 .. 32767 for the Kestra layout.
RawReading ConvertRaw(RawLayout layout, std::int32_t raw, int typeIndex);

// num / den in thousandths, rounded to the nearest; a value exactly halfway
// goes to the even neighbour. den must be positive.
std::int64_t RoundedThousandths(std::int64_t num, std::int64_t den);

// Thousandths as a decimal text with three places: 5000 -> "5.000",
// -200 -> "-0.200", 0 -> "0.000" (no sign on zero).
std::string ThousandthsText(std::int64_t thousandths);

}  // namespace velq
