#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "cli/ModuleLink.h"
#include "serial/Clock.h"
#include "serial/Timer.h"

namespace velq::cli {

// A line that stays open for as long as the program runs: the module link
// every command opens (the window's port object and request cycle), which
// reopens itself every 2 s after its device went away, saying so on the notes.
class ServeLine {
  public:
    static constexpr int kReopenMs = 2000;

    // Nothing and a reason (worded as the window words it) when it does not open.
    static std::unique_ptr<ServeLine> Open(const LineOptions& options, OpenFailure& failure);
    ~ServeLine();
    ServeLine(const ServeLine&) = delete;
    ServeLine& operator=(const ServeLine&) = delete;

    ModuleLink& Link() { return *m_link; }
    RequestCycle& Cycle() { return m_link->Cycle(); }
    TimerScheduler& Timers() { return m_link->Timers(); }
    const Clock& TheClock() const { return m_clock; }

    // Called when the device went away, and once the line is back.
    std::function<void()> onLost;
    std::function<void()> onReopened;
    // A line for stderr.
    std::function<void(const QString&)> note;

  private:
    ServeLine(const LineOptions& options, std::unique_ptr<ModuleLink> link);
    void Lost();
    void TryReopen();

    LineOptions m_options;
    std::unique_ptr<ModuleLink> m_link;
    SteadyClock m_clock;
    std::unique_ptr<Timer> m_reopen;
    bool m_lost = false;
};

}  // namespace velq::cli
