#pragma once

#include <cstdint>
#include <optional>

namespace velq::sim {

// Analog input type codes the module takes, as kept in its type registers.
namespace type {
inline constexpr std::uint16_t V0_5 = 0x2A;
inline constexpr std::uint16_t V1_5 = 0x2C;
inline constexpr std::uint16_t V0_10 = 0x2D;
inline constexpr std::uint16_t V2_10 = 0x2F;
inline constexpr std::uint16_t mA0_20 = 0x40;
inline constexpr std::uint16_t mA4_20 = 0x42;
}  // namespace type

// The span of an input type in volts or milliamperes. A live-zero input
// (1~5V, 2~10V, 4~20mA) can tell a broken wire from a low reading.
struct InputRange {
    double lo = 0;
    double hi = 0;
    bool liveZero = false;
    double Span() const { return hi - lo; }
};
std::optional<InputRange> RangeOfType(std::uint16_t typeCode);

// What the bench wiring does to an input, on request.
enum class ForcedInput { None, Open, OverRange };

// Below an eighth of the span under its live zero an input counts as open;
// an eighth above full scale as over-range.
bool IsOpen(const InputRange& range, double x);
bool IsOverRange(const InputRange& range, double x);
// The input a forced state puts on the terminals: nothing at all for a broken
// wire, a quarter of the span above full scale for an over-range.
double ForcedValue(const InputRange& range, ForcedInput forced);

// Raw converter values of an input x for the channel's type, in the three
// layouts the module reads out: protocol 1 and 2 unsigned, Kestra signed.
// These are the exact inverse of how the PC converts them back, rounded to
// the nearest step and held at the ends of the 16-bit range.
std::uint16_t RawProtocol1(std::uint16_t typeCode, double x);
std::uint16_t RawProtocol2(std::uint16_t typeCode, double x);
// In the Kestra layout a live-zero input reads 0x7FF0 when open and 0x7FFF
// when over-range, or when its value would not fit below those marks.
std::uint16_t RawKestra(std::uint16_t typeCode, double x);
inline constexpr std::uint16_t kKestraOpen = 0x7FF0;
inline constexpr std::uint16_t kKestraOverRange = 0x7FFF;

// The module's mark for a value it cannot measure.
inline constexpr std::uint16_t kErrorMark = 0xF800;

// Physical value in tenths: the input's place in its span mapped through the
// lower and upper conversion limits (tenths as well). A value that cannot be
// measured (open, over-range) reads the error mark.
std::uint16_t PhysicalValue(std::uint16_t typeCode, double x, std::int16_t lower,
                            std::int16_t upper);

}  // namespace velq::sim
