#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "serial/BaudRates.h"

namespace velq::sim {

// Milliseconds since the simulator started; the module's own sense of time.
using Millis = std::int64_t;

// The module's baud list, by the index it keeps in its baud register.
inline constexpr std::array<std::int32_t, kModuleBaudCount> kModuleBauds = ModuleBaudRates();
inline constexpr std::uint16_t kBaudIndex9600 = ModuleBaudIndexOf(9600);

// Line settings as the module keeps them: station address and the indexes of
// its baud, stop-bit (1, 1.5, 2) and parity (none, odd, even) lists.
struct LineSettings {
    std::uint16_t station = 1;
    std::uint16_t baudIndex = kBaudIndex9600;
    std::uint16_t stopIndex = 0;
    std::uint16_t parityIndex = 0;

    bool operator==(const LineSettings&) const = default;
};

std::int32_t BaudRate(const LineSettings& line);
std::optional<std::uint16_t> BaudIndexOf(std::int64_t rate);

// One character on the line: start bit, 8 data bits, parity, stop bits.
double CharTimeMs(const LineSettings& line);
// Silence that ends a request: 3.5 characters, but never below 1.75 ms, which
// is what the gap comes to at 19200; faster lines keep that floor.
double RequestGapMs(const LineSettings& line);

// "9600 8N1, station 1"
std::string Describe(const LineSettings& line);

// What a pseudo-terminal shows of the settings its user applied. The kernel
// keeps no parity there, so only speed and stop bits can be compared.
struct ObservedLine {
    std::int64_t baud = 0;
    bool twoStopBits = false;
};

// A module at another rate or frame length hears only garbage. The PC side
// has no 1.5 stop bits; a module at 1.5 takes a sender at 2 (the receiver
// needs only the first stop bit), so 1.5 matches two stop bits.
bool LineMatches(const LineSettings& module, const ObservedLine& seen);
std::string Describe(const ObservedLine& seen);

}  // namespace velq::sim
