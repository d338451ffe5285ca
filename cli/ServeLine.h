#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "cli/ModuleLink.h"
#include "modbus/RequestCycle.h"
#include "serial/Clock.h"
#include "serial/NetworkPorts.h"
#include "serial/PComm.h"
#include "serial/QtTimerScheduler.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq::cli {

// A line that stays open for as long as the program runs, under the same
// port object and request cycle as the window's: COMn, a device path, or a
// gateway (tcp://, mbap://). It reopens itself every 2 s after the device
// went away, saying so on the notes.
class ServeLine {
  public:
    static constexpr int kReopenMs = 2000;

    // Nothing and a reason (worded as the window words it) when it does not open.
    static std::unique_ptr<ServeLine> Open(const LineOptions& options, QString& failure);
    ~ServeLine();
    ServeLine(const ServeLine&) = delete;
    ServeLine& operator=(const ServeLine&) = delete;

    RequestCycle& Cycle() { return *m_cycle; }
    cComm& Comm() { return *m_comm; }
    TimerScheduler& Timers() { return m_timers; }
    const Clock& TheClock() const { return m_clock; }
    bool Open() const { return m_comm->PortOpen() && !m_lost; }

    // Called when the device went away, and once the line is back.
    std::function<void()> onLost;
    std::function<void()> onReopened;
    // A line for stderr.
    std::function<void(const QString&)> note;

  private:
    explicit ServeLine(const LineOptions& options);
    bool OpenPort(QString& failure);
    void Lost();
    void TryReopen();

    LineOptions m_options;
    SteadyClock m_clock;
    QtTimerScheduler m_timers;
    std::unique_ptr<QTemporaryDir> m_links;  // a device path given as such
    NetworkPorts m_networkPorts;
    std::unique_ptr<PComm> m_library;
    int m_port = 1;
    std::unique_ptr<Timer> m_poll;
    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<Timer> m_reopen;
    std::unique_ptr<cComm> m_comm;
    std::unique_ptr<RequestCycle> m_cycle;
    bool m_lost = false;
};

}  // namespace velq::cli
