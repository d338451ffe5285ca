#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "serial/Clock.h"
#include "serial/Timer.h"

namespace velq {

// Hand-driven time for tests: a clock that only moves when told to, and a
// timer scheduler that fires due ticks, in time order, as it moves. Timers due
// at the same moment fire in the order they were armed.
class VirtualTime final : public Clock, public TimerScheduler {
  public:
    explicit VirtualTime(std::uint32_t start = 0) : m_now(start) {}

    std::uint32_t TickCount() const override { return m_now; }
    void Rearm(Timer& timer) override;
    void Forget(Timer& timer) override;

    // Moves the clock forward by ms, firing every tick that falls due on the way.
    void Advance(std::uint32_t ms);
    // Moves to the next due tick (if it is at most maxMs away) and fires it.
    // Returns false if none was due within maxMs; the clock then moved maxMs.
    bool AdvanceToNextTick(std::uint32_t maxMs);
    // Milliseconds until the next due tick, or -1 when none is armed.
    long long NextDueIn() const;

    // Runs before each tick fires, after the clock has moved to the tick's time.
    std::function<void()> beforeTick;

  private:
    struct Armed {
        Timer* timer;
        std::uint64_t due;
        std::uint64_t seq;
    };
    bool FireNext(std::uint64_t limit);

    std::uint32_t m_now;
    std::uint64_t m_abs = 0;  // unwrapped time since construction
    std::uint64_t m_seq = 0;
    std::vector<Armed> m_armed;
};

}  // namespace velq
