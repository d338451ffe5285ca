/*
 * Translates the module's stored line indexes into rates, times and text, and compares them with
 * what the far side applied. Timing, description and matching all take the rate from BaudRate, so
 * a baud index outside the list counts as 9600 in each of them.
 */
#include "sim/LineSettings.h"

#include <algorithm>
#include <cstdint>

namespace velq::sim {

namespace {

const char* const kStopNames[] = {"1", "1.5", "2"};
const char kParityLetters[] = {'N', 'O', 'E'};

}  // namespace

std::int32_t BaudRate(const LineSettings& line) {
    return line.baudIndex < kModuleBauds.size() ? kModuleBauds[line.baudIndex]
                                                : kModuleBauds[kBaudIndex9600];
}

std::optional<std::uint16_t> BaudIndexOf(std::int64_t rate) {
    // Checked before the narrowing cast: 4294976896 would otherwise wrap to 9600 and be looked up
    // as that rate.
    if (rate < 0 || rate > INT32_MAX)
        return std::nullopt;
    const int index = ModuleBaudIndexOf(static_cast<std::int32_t>(rate));
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(index);
}

double CharTimeMs(const LineSettings& line) {
    static const double kStopBits[] = {1.0, 1.5, 2.0};
    // An index above 2 counts as 2, which keeps the read inside the table.
    const double stop = kStopBits[std::min<std::uint16_t>(line.stopIndex, 2)];
    const double parity = line.parityIndex == 0 ? 0.0 : 1.0;
    return (1.0 + 8.0 + parity + stop) * 1000.0 / BaudRate(line);
}

double RequestGapMs(const LineSettings& line) {
    if (BaudRate(line) > 19200)
        return 1.75;
    // At 9600 8N1 a character is 10 bits or 1.04 ms, so the gap is about 3.65 ms.
    return 3.5 * CharTimeMs(line);
}

std::string Describe(const LineSettings& line) {
    std::string out = std::to_string(BaudRate(line)) + " 8";
    out += kParityLetters[std::min<std::uint16_t>(line.parityIndex, 2)];
    out += kStopNames[std::min<std::uint16_t>(line.stopIndex, 2)];
    out += ", station " + std::to_string(line.station);
    return out;
}

bool LineMatches(const LineSettings& module, const ObservedLine& seen) {
    if (seen.baud != BaudRate(module))
        return false;
    const bool moduleTwo = module.stopIndex != 0;
    return moduleTwo == seen.twoStopBits;
}

std::string Describe(const ObservedLine& seen) {
    return std::to_string(seen.baud) + " baud, " +
           (seen.twoStopBits ? "2 stop bits" : "1 stop bit");
}

}  // namespace velq::sim
