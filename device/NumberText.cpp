#include "device/NumberText.h"

#include <cstdlib>

namespace velq {

std::string TenthsText(std::int32_t value) {
    // Integer arithmetic: a register holds whole tenths, so the text is exact
    // and never shows a float artefact such as 12.300000190734863.
    const std::int64_t v = value;
    const std::int64_t magnitude = v < 0 ? -v : v;
    std::string text = v < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        text += '.';
        text += static_cast<char>('0' + magnitude % 10);
    }
    return text;
}

std::string WholeText(std::int32_t value) {
    return std::to_string(value);
}

std::string ChannelValueText(std::int16_t raw) {
    if (raw == kErrorMark)
        return "错误";
    return TenthsText(raw);
}

std::string UnsignedText(std::uint16_t value) {
    return std::to_string(value);
}

}  // namespace velq
