#include "cli/Signals.h"

#include <algorithm>
#include <csignal>
#include <thread>

namespace velq::cli {

namespace {

volatile std::sig_atomic_t g_caught = 0;

void OnSignal(int signal) {
    g_caught = signal;
}

}  // namespace

SignalGuard::SignalGuard() {
    g_caught = 0;
    // No SA_RESTART: a sleep ends early; the event loop takes up its wait
    // for the reply again on its own.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &m_oldInterrupt);
    ::sigaction(SIGTERM, &sa, &m_oldTerminate);
}

SignalGuard::~SignalGuard() {
    ::sigaction(SIGINT, &m_oldInterrupt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerminate, nullptr);
}

bool SignalGuard::Interrupted() {
    return g_caught != 0;
}

int SignalGuard::ExitCode() {
    return g_caught ? 128 + g_caught : 0;
}

void SleepUntil(Clock::time_point until) {
    while (!SignalGuard::Interrupted()) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

}  // namespace velq::cli
