/*
 * Repeats a full read on a timer for as long as the port is open and the reads are accepted. Each
 * tick either skips, submits one read or ends the run, so a slow module makes reads rarer instead
 * of piling them up.
 */
#include "session/ContinuousReading.h"

#include <algorithm>

#include "session/Session.h"

namespace velq {

ContinuousReading::ContinuousReading(Session& session)
    : m_session(session), m_timer(session.Timers()) {
    m_tickId = m_timer.Ticked().Attach([this] { Tick(); });
}

ContinuousReading::~ContinuousReading() {
    m_timer.SetEnabled(false);
    m_timer.Ticked().Detach(m_tickId);
}

// An interval of 50 becomes 100. Started is raised before the first Tick, since that tick may
// already refuse and stop; listeners then see the events in order.
void ContinuousReading::Start(int intervalMs) {
    m_intervalMs = std::clamp(intervalMs, kMinIntervalMs, kMaxIntervalMs);
    m_running = true;
    m_timer.Restart(m_intervalMs);
    m_started.Raise(m_intervalMs);
    Tick();
}

// Raises Stopped only if a run was on, so repeated calls are harmless.
void ContinuousReading::Stop() {
    const bool was = m_running;
    m_running = false;
    m_timer.SetEnabled(false);
    if (was)
        m_stoppedEvent.Raise(false);
}

void ContinuousReading::StopBySelf() {
    m_running = false;
    m_timer.SetEnabled(false);
    m_stoppedEvent.Raise(true);
}

void ContinuousReading::Tick() {
    if (!m_running)
        return;
    if (!m_session.PortOpen())
        return StopBySelf();
    const RequestCycle& cycle = m_session.cycle();
    // The last read, or other requests, are still on their way.
    if (cycle.Pending() || cycle.Waiting() > 0 || (m_held && m_held()))
        return;
    if (cycle.Detecting()) {
        m_refused.Raise(RequestCycle::SubmitResult::Detecting);
        return StopBySelf();
    }
    const std::optional<std::uint8_t> station = m_station ? m_station() : std::uint8_t{1};
    if (!station)
        return StopBySelf();
    const RequestCycle::SubmitResult result = m_session.ReadAll(*station, Lane::Fast).result;
    if (result != RequestCycle::SubmitResult::Sent && result != RequestCycle::SubmitResult::Queued)
        m_refused.Raise(result);
    // Nothing pending or waiting after the submit means the read was not taken, so the run ends.
    if (!cycle.Pending() && cycle.Waiting() == 0)
        return StopBySelf();
}

}  // namespace velq
