#pragma once

#include <signal.h>

#include <chrono>

namespace velq::cli {

// SIGINT and SIGTERM while a command runs: the request on the line is
// finished (the event loop goes back to its wait when a signal cuts it short), the
// command sees Interrupted() between requests, reports what it did, and the
// port is let go before the program exits with 128 + the signal.
class SignalGuard {
  public:
    SignalGuard();
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    static bool Interrupted();
    // The exit code for the signal that came: 130 for SIGINT, 143 for SIGTERM.
    static int ExitCode();

  private:
    struct sigaction m_oldInterrupt {};
    struct sigaction m_oldTerminate {};
};

using Clock = std::chrono::steady_clock;

// Sleeps until `until`, waking early when a signal has come.
void SleepUntil(Clock::time_point until);

}  // namespace velq::cli
