#pragma once

#include <memory>

#include "serial/Event.h"

namespace velq {

class Timer;

// Decides when a timer's ticks come. The real one runs on QTimer; tests use
// VirtualTime and fire ticks by advancing a hand-driven clock.
class TimerScheduler {
  public:
    virtual ~TimerScheduler() = default;
    // The timer was switched on or off or got a new interval: the next tick is
    // due one interval from now, or never (off, or interval 0).
    virtual void Rearm(Timer& timer) = 0;
    // The timer is being destroyed.
    virtual void Forget(Timer& timer) = 0;
};

// A timer control: an enabled flag, an interval in ms (0 never ticks), and a
// tick delivered to its listeners in the order they were attached. Restart is
// off, set interval, on. A listener may switch the timer, detach itself, or
// destroy the timer from inside its tick.
class Timer {
  public:
    explicit Timer(TimerScheduler& scheduler);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    int Interval() const { return m_interval; }
    // A new interval while enabled starts the countdown anew.
    void SetInterval(int ms);
    void Restart(int ms) {
        SetEnabled(false);
        SetInterval(ms);
        SetEnabled(true);
    }

    Event<>& Ticked() { return m_tick; }
    const Event<>& Ticked() const { return m_tick; }
    // Where its ticks come from, so an owner can make timers that keep the same time.
    TimerScheduler& Scheduler() const { return m_scheduler; }

    // Called by the scheduler when a tick is due.
    void Tick() { m_tick.Raise(); }

  private:
    TimerScheduler& m_scheduler;
    bool m_enabled = false;
    int m_interval = 0;
    Event<> m_tick;
};

}  // namespace velq
