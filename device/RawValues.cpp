#include "device/RawValues.h"

#include <QCoreApplication>

namespace velq {

namespace {

// Every conversion is a ratio of whole numbers, x = num / den. The label is
// rounded from that exact ratio rather than from the double: the double of a
// value such as 0.0005 lies a hair above or below the half, so rounding it
// would make "exactly halfway" depend on binary representation. Away from an
// exact half the two roundings agree, the double being far closer to the
// ratio than any rounding boundary.
struct Ratio {
    std::int64_t num;
    std::int64_t den;
    const char* unit;
};

// Protocol 1 centres the bipolar ranges on this raw value.
constexpr std::int64_t kProtocol1Zero = 32767;
constexpr std::int32_t kKestraOpen = 0x7FF0;
constexpr std::int32_t kKestraTop = 0x7FFF;

bool LiveZero(int typeIndex) {
    return typeIndex == 1 || typeIndex == 3 || typeIndex == 5;
}

Ratio Exact(RawLayout layout, std::int64_t v, int typeIndex) {
    const std::int64_t fromZero = v - kProtocol1Zero;
    switch (layout) {
        case RawLayout::Protocol1:
            switch (typeIndex) {
                case 0:
                    return {5 * fromZero, 32768, "V"};
                case 1:
                    return {4 * v + 65535, 65535, "V"};
                case 2:
                    return {10 * fromZero, 32768, "V"};
                case 3:
                    return {8 * v + 2 * 65535, 65535, "V"};
                case 4:
                    return {20 * fromZero, 32768, "mA"};
                default:
                    return {16 * v + 4 * 65535, 65535, "mA"};
            }
        case RawLayout::Protocol2:
            switch (typeIndex) {
                case 0:
                    return {5 * v, 65535, "V"};
                case 1:
                    return {4 * v + 65535, 65535, "V"};
                case 2:
                    return {10 * v, 65535, "V"};
                case 3:
                    return {8 * v + 2 * 65535, 65535, "V"};
                case 4:
                    return {20 * v, 65535, "mA"};
                default:
                    return {16 * v + 4 * 65535, 65535, "mA"};
            }
        case RawLayout::Kestra:
            switch (typeIndex) {
                case 0:
                    return {v, 10000, "V"};
                case 1:
                    return {4 * v + 50000, 50000, "V"};
                case 2:
                    return {v, 1000, "V"};
                case 3:
                    return {8 * v + 2 * 10000, 10000, "V"};
                case 4:
                    return {v, 1000, "mA"};
                default:
                    return {16 * v + 4 * 20000, 20000, "mA"};
            }
    }
    return {0, 1, ""};
}

// A wiring fault's mark, in the chosen language.
RawReading Mark(const char* source) {
    RawReading reading;
    reading.kind = RawReading::Kind::Mark;
    reading.text = QCoreApplication::translate("RawValues", source).toStdString();
    return reading;
}

}  // namespace

std::int64_t RoundedThousandths(std::int64_t num, std::int64_t den) {
    const bool negative = num < 0;
    const std::int64_t scaled = (negative ? -num : num) * 1000;
    std::int64_t q = scaled / den;
    const std::int64_t twiceRest = 2 * (scaled % den);
    if (twiceRest > den || (twiceRest == den && q % 2 != 0))
        ++q;
    return negative ? -q : q;
}

std::string ThousandthsText(std::int64_t thousandths) {
    const std::int64_t magnitude = thousandths < 0 ? -thousandths : thousandths;
    std::string text = thousandths < 0 ? "-" : "";
    text += std::to_string(magnitude / 1000);
    text += '.';
    const std::int64_t frac = magnitude % 1000;
    text += static_cast<char>('0' + frac / 100);
    text += static_cast<char>('0' + frac / 10 % 10);
    text += static_cast<char>('0' + frac % 10);
    return text;
}

RawReading ConvertRaw(RawLayout layout, std::int32_t raw, int typeIndex) {
    if (typeIndex < 0 || typeIndex > 5)
        return {};
    // A live-zero input reports its wiring faults through two reserved values.
    if (layout == RawLayout::Kestra && LiveZero(typeIndex)) {
        if (raw == kKestraOpen)
            return Mark(QT_TRANSLATE_NOOP("RawValues", "开路"));
        if (raw == kKestraTop)
            return Mark(typeIndex == 5 ? QT_TRANSLATE_NOOP("RawValues", "短路")
                                       : QT_TRANSLATE_NOOP("RawValues", "超限"));
    }
    const Ratio exact = Exact(layout, raw, typeIndex);
    RawReading reading;
    reading.kind = RawReading::Kind::Value;
    // A negative value that rounds to zero has lost its sign with it.
    reading.text = ThousandthsText(RoundedThousandths(exact.num, exact.den)) + exact.unit;
    return reading;
}

}  // namespace velq
