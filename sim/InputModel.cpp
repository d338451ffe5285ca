/*
 * Converts an input level in volts or milliamperes into the 16-bit words the module reports for
 * it. RangeOfType gives the span of a type, and IsOpen and IsOverRange mark off readings too far
 * outside it. The two protocol layouts hold such readings at the ends of the word, while
 * RawKestra, with its own scale per type, and PhysicalValue can return a mark instead.
 */
#include "sim/InputModel.h"

#include <algorithm>
#include <cmath>

namespace velq::sim {

namespace {

std::uint16_t Unsigned16(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

std::uint16_t Signed16(double v) {
    const long s = std::clamp(std::lround(v), -32768L, 32767L);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
}

}  // namespace

std::optional<InputRange> RangeOfType(std::uint16_t typeCode) {
    switch (typeCode) {
        case type::V0_5:
            return InputRange{0, 5, false};
        case type::V1_5:
            return InputRange{1, 5, true};
        case type::V0_10:
            return InputRange{0, 10, false};
        case type::V2_10:
            return InputRange{2, 10, true};
        case type::mA0_20:
            return InputRange{0, 20, false};
        case type::mA4_20:
            return InputRange{4, 20, true};
        default:
            return std::nullopt;
    }
}

// For 4~20 mA the limit is 4 - 16 / 8 = 2 mA: 1.9 is open, while exactly 2 is still a low reading.
bool IsOpen(const InputRange& range, double x) {
    return range.liveZero && x < range.lo - range.Span() / 8;
}

bool IsOverRange(const InputRange& range, double x) {
    return x > range.hi + range.Span() / 8;
}

// An over-range on 4~20 mA gives 24 mA, past the 22 mA limit of IsOverRange.
double ForcedValue(const InputRange& range, ForcedInput forced) {
    return forced == ForcedInput::Open ? 0.0 : range.hi + range.Span() / 4;
}

std::uint16_t RawProtocol1(std::uint16_t typeCode, double x) {
    const auto range = RangeOfType(typeCode);
    if (!range)
        return 0;
    // Without a live zero the word is offset binary around 32767, full scale
    // 32768 steps either side; with one, 0..65535 covers the span.
    if (!range->liveZero)
        return Unsigned16(x * 32768.0 / range->hi + 32767.0);
    return Unsigned16((x - range->lo) * 65535.0 / range->Span());
}

std::uint16_t RawProtocol2(std::uint16_t typeCode, double x) {
    const auto range = RangeOfType(typeCode);
    if (!range)
        return 0;
    if (!range->liveZero)
        return Unsigned16(x * 65535.0 / range->hi);
    return Unsigned16((x - range->lo) * 65535.0 / range->Span());
}

std::uint16_t RawKestra(std::uint16_t typeCode, double x) {
    double s = 0;
    switch (typeCode) {
        case type::V0_5:
            s = x * 10000.0;
            break;
        case type::V1_5:
            s = (x - 1.0) * 50000.0 / 4.0;
            break;
        case type::V0_10:
            s = x * 1000.0;
            break;
        case type::V2_10:
            s = (x - 2.0) * 10000.0 / 8.0;
            break;
        case type::mA0_20:
            s = x * 1000.0;
            break;
        case type::mA4_20:
            s = (x - 4.0) * 20000.0 / 16.0;
            break;
        default:
            return 0;
    }
    // The switch has returned for types it does not list, so the optional holds a value; a type
    // added there needs an entry in RangeOfType too.
    const InputRange range = *RangeOfType(typeCode);
    if (range.liveZero) {
        if (IsOpen(range, x))
            return kKestraOpen;
        // On 1~5 V an input of 4 V scales to 37500, above the open mark (32752), so it reads as
        // over-range although it lies within the span.
        if (IsOverRange(range, x) || std::lround(s) >= kKestraOpen)
            return kKestraOverRange;
    }
    return Signed16(s);
}

std::uint16_t PhysicalValue(std::uint16_t typeCode, double x, std::int16_t lower,
                            std::int16_t upper) {
    const auto range = RangeOfType(typeCode);
    if (!range || IsOpen(*range, x) || IsOverRange(*range, x))
        return kErrorMark;
    // With limits 0 and 1000 on 4~20 mA, 12 mA gives f = 0.5 and reads 500; 3 mA is not yet open
    // and reads -63.
    const double f = (x - range->lo) / range->Span();
    return Signed16(lower + f * (static_cast<double>(upper) - lower));
}

}  // namespace velq::sim
