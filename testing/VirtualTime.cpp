/*
 * Keeps a list of armed timers with absolute due times and fires them one by one as the caller
 * moves time on. Advance and AdvanceToNextTick both go through FireNext, which sets the clock to a
 * tick's due time before its handler runs. Due times count in 64 bits, so the 32-bit tick count
 * may wrap without disturbing the order.
 */
#include "testing/VirtualTime.h"

#include <algorithm>

namespace velq {

void VirtualTime::Rearm(Timer& timer) {
    // Dropping the old entry first keeps at most one per timer.
    Forget(timer);
    if (timer.Enabled() && timer.Interval() > 0)
        m_armed.push_back({&timer, m_abs + static_cast<std::uint64_t>(timer.Interval()), ++m_seq});
}

void VirtualTime::Forget(Timer& timer) {
    std::erase_if(m_armed, [&](const Armed& a) { return a.timer == &timer; });
}

long long VirtualTime::NextDueIn() const {
    long long best = -1;
    for (const auto& a : m_armed) {
        const long long in = static_cast<long long>(a.due - m_abs);
        if (best < 0 || in < best)
            best = in;
    }
    return best;
}

bool VirtualTime::FireNext(std::uint64_t limit) {
    auto it = std::min_element(m_armed.begin(), m_armed.end(), [](const Armed& x, const Armed& y) {
        return x.due != y.due ? x.due < y.due : x.seq < y.seq;
    });
    if (it == m_armed.end() || it->due > limit)
        return false;
    Timer* timer = it->timer;
    const std::uint64_t due = it->due;
    m_now += static_cast<std::uint32_t>(due - m_abs);
    m_abs = due;
    // Periodic: the next tick is one interval after this one, unless the
    // listeners rearm or stop the timer.
    it->due = due + static_cast<std::uint64_t>(timer->Interval());
    // A fresh seq puts the timer behind others already due at the same moment. Both writes come
    // before Tick, whose handlers may change the list and invalidate the iterator.
    it->seq = ++m_seq;
    if (beforeTick)
        beforeTick();
    timer->Tick();
    return true;
}

void VirtualTime::Advance(std::uint32_t ms) {
    const std::uint64_t target = m_abs + ms;
    while (FireNext(target)) {
    }
    // A tick handler may itself have advanced past our target: never go back.
    if (target > m_abs) {
        m_now += static_cast<std::uint32_t>(target - m_abs);
        m_abs = target;
    }
}

bool VirtualTime::AdvanceToNextTick(std::uint32_t maxMs) {
    const std::uint64_t target = m_abs + maxMs;
    if (FireNext(target))
        return true;
    if (target > m_abs) {
        m_now += static_cast<std::uint32_t>(target - m_abs);
        m_abs = target;
    }
    return false;
}

}  // namespace velq
