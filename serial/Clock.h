#pragma once

#include <cstdint>

namespace velq {

// The millisecond tick count: a 32-bit counter that wraps, like the system
// tick count of the platform the module's tools grew up on. Differences are
// taken in unsigned arithmetic so that they stay right across the wrap.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint32_t TickCount() const = 0;
};

// The real clock: std::chrono::steady_clock folded to 32 bits.
class SteadyClock final : public Clock {
  public:
    std::uint32_t TickCount() const override;
};

}  // namespace velq
