/*
 * Repeats the window's ReadAll on a timer while the port stays open. Start sets the timer and
 * calls Tick at once; from then on each tick skips, asks for one read, or ends the run through
 * StopBySelf, which also tells the owner. A plain Stop does not run that callback.
 */
#include "app/ContinuousReading.h"

#include <QSettings>
#include <algorithm>

#include "app/StatusBar.h"
#include "app/frmMain.h"
#include "modbus/RequestCycle.h"
#include "serial/cComm.h"
#include "session/Session.h"

namespace velq {

ContinuousReading::ContinuousReading(frmMain& window, std::function<void()> stopped,
                                     std::function<bool()> held)
    : m_window(window),
      m_stopped(std::move(stopped)),
      m_held(std::move(held)),
      m_timer(*window.services().timers) {
    m_tickId = m_timer.Ticked().Attach([this] { Tick(); });
}

ContinuousReading::~ContinuousReading() {
    m_timer.SetEnabled(false);
    m_timer.Ticked().Detach(m_tickId);
}

int ContinuousReading::StoredInterval(const AppServices& services) {
    const QSettings* store = services.store;
    if (!store)
        return kDefaultIntervalMs;
    bool ok = false;
    const int ms =
        store->value(QLatin1String(kConfigReadIntervalKey)).toString().trimmed().toInt(&ok);
    // A bad stored value falls back to the default and is not moved to the nearest limit: a stored
    // 50 gives 1000, while Start(50) clamps to 100.
    return ok && ms >= kMinIntervalMs && ms <= kMaxIntervalMs ? ms : kDefaultIntervalMs;
}

void ContinuousReading::Start(int intervalMs) {
    m_intervalMs = std::clamp(intervalMs, kMinIntervalMs, kMaxIntervalMs);
    m_running = true;
    m_timer.SetEnabled(false);
    m_timer.SetInterval(m_intervalMs);
    m_timer.SetEnabled(true);
    m_window.Status().SetActivity(QLatin1String(kStatusKey),
                                  QStringLiteral("连续读取 每 %1 ms").arg(m_intervalMs));
    // Comes last, because this first Tick may already stop the run, and Stop then has to clear the
    // timer and the status entry set above.
    Tick();
}

void ContinuousReading::Stop() {
    m_running = false;
    m_timer.SetEnabled(false);
    m_window.Status().SetActivity(QLatin1String(kStatusKey), QString());
}

void ContinuousReading::StopBySelf() {
    Stop();
    if (m_stopped)
        m_stopped();
}

void ContinuousReading::Tick() {
    if (!m_running)
        return;
    if (!m_window.session().comm().PortOpen())
        return StopBySelf();
    RequestCycle& cycle = m_window.session().cycle();
    // The last read, or the operator's own requests, are still on their way.
    if (cycle.Pending() || cycle.Waiting() > 0 || (m_held && m_held()))
        return;
    // The button's own checks and boxes, its request on the fast lane.
    m_window.ReadAll(Lane::Fast);
    // An idle cycle right after ReadAll means that no request is under way, so the run ends here
    // instead of repeating the refusal at each tick.
    if (!cycle.Pending() && cycle.Waiting() == 0)
        return StopBySelf();
}

}  // namespace velq
