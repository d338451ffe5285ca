/*
 * Keeps a timer's enabled flag and interval, and calls the scheduler only for a change that
 * matters: a new interval while off waits for SetEnabled(true).
 */
#include "serial/Timer.h"

namespace velq {

Timer::Timer(TimerScheduler& scheduler) : m_scheduler(scheduler) {}

Timer::~Timer() {
    m_scheduler.Forget(*this);
}

void Timer::SetEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    m_scheduler.Rearm(*this);
}

void Timer::SetInterval(int ms) {
    if (ms < 0)
        ms = 0;
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        m_scheduler.Rearm(*this);
}

}  // namespace velq
