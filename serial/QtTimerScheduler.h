#pragma once

#include <QObject>
#include <map>

#include "serial/Timer.h"

class QTimer;

namespace velq {

// Runs our timers on QTimer, on the thread that owns this scheduler.
class QtTimerScheduler final : public QObject, public TimerScheduler {
  public:
    explicit QtTimerScheduler(QObject* parent = nullptr);
    ~QtTimerScheduler() override;

    void Rearm(Timer& timer) override;
    void Forget(Timer& timer) override;

  private:
    std::map<Timer*, QTimer*> m_timers;
};

}  // namespace velq
