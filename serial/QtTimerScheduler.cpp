/*
 * Gives each Timer its own QTimer, made on the first Rearm and found by the Timer's address, so
 * Forget has to run before that address is reused.
 */
#include "serial/QtTimerScheduler.h"

#include <QTimer>

namespace velq {

QtTimerScheduler::QtTimerScheduler(QObject* parent) : QObject(parent) {}

QtTimerScheduler::~QtTimerScheduler() = default;  // QTimers are our children

void QtTimerScheduler::Rearm(Timer& timer) {
    QTimer*& qt = m_timers[&timer];
    if (!qt) {
        qt = new QTimer(this);
        qt->setTimerType(Qt::PreciseTimer);
        Timer* t = &timer;
        connect(qt, &QTimer::timeout, this, [t] { t->Tick(); });
    }
    if (timer.Enabled() && timer.Interval() > 0)
        qt->start(timer.Interval());
    else
        qt->stop();
}

void QtTimerScheduler::Forget(Timer& timer) {
    auto it = m_timers.find(&timer);
    if (it == m_timers.end())
        return;
    it->second->stop();
    // Forget may run inside this QTimer's own timeout signal, so the deletion waits for the event
    // loop.
    it->second->deleteLater();
    m_timers.erase(it);
}

}  // namespace velq
