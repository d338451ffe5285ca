/*
 * Reads the steady clock in wrapping milliseconds.
 */
#include "serial/Clock.h"

#include <chrono>

namespace velq {

std::uint32_t SteadyClock::TickCount() const {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits: 4294967296 ms gives 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace velq
