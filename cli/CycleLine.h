#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <variant>

#include "cli/ModuleLink.h"
#include "modbus/RequestCycle.h"
#include "serial/Clock.h"
#include "serial/NetworkPorts.h"
#include "serial/PComm.h"
#include "serial/QtTimerScheduler.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq {
class LineStatistics;
}

namespace velq::cli {

// The line as the window has it: the port object over the serial or network
// backend, the request cycle on it, timers on Qt's event loop, which Run
// turns until the work is done. For commands that run on the core's own
// features (the bus scan) while the others still go through ModuleLink.
class CycleLine {
  public:
    // Refusals are worded as ModuleLink words them.
    static std::variant<std::unique_ptr<CycleLine>, OpenFailure> Open(const LineOptions& options);
    ~CycleLine();
    CycleLine(const CycleLine&) = delete;
    CycleLine& operator=(const CycleLine&) = delete;

    cComm& Comm() { return *m_comm; }
    RequestCycle& Cycle() { return *m_cycle; }
    TimerScheduler& Timers() { return m_timers; }

    // Turns the event loop until done() holds; a signal calls interrupted()
    // once and the loop goes on until done() holds after all.
    void Run(const std::function<bool()>& done, const std::function<void()>& interrupted);

    // Every frame sent and every reply taken, as ModuleLink traces them.
    void SetTrace(std::FILE* to, ModuleLink::TraceStyle style);
    // Every request from now on is counted there (nullptr: nowhere).
    void SetStatistics(LineStatistics* stats) { m_stats = stats; }

  private:
    CycleLine() = default;
    void Trace(const char* direction, const Bytes& frame) const;
    void Count(const Outcome& o) const;

    SteadyClock m_clock;
    QtTimerScheduler m_timers;
    QTemporaryDir m_links;  // COM1 -> the device, for the port map
    NetworkPorts m_network;
    std::unique_ptr<PComm> m_library;
    std::unique_ptr<Timer> m_poll;
    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<cComm> m_comm;
    std::unique_ptr<RequestCycle> m_cycle;
    std::FILE* m_trace = nullptr;
    ModuleLink::TraceStyle m_traceStyle = ModuleLink::TraceStyle::Timed;
    LineStatistics* m_stats = nullptr;
};

}  // namespace velq::cli
