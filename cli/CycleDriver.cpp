#include "cli/CycleDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <utility>

namespace velq::cli {

CycleDriver::WaitForEvents CycleDriver::QtEvents() {
    return [] {
        // Something is always due while a request is pending or a limit runs:
        // the cycle's own timers, the port's wakes, the driver's limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return true;
    };
}

CycleDriver::CycleDriver(RequestCycle& cycle, TimerScheduler& timers, WaitForEvents wait)
    : m_cycle(cycle), m_timers(timers), m_wait(std::move(wait)) {}

bool WorthRetrying(const Outcome& o) {
    return o.kind == OutcomeKind::NoAnswer || o.kind == OutcomeKind::Unfinished ||
           (o.kind == OutcomeKind::Rejected && o.fault == ReplyFault::Crc);
}

Outcome CycleDriver::Run(const ModbusRequest& request, SubmitOptions options, int retries) {
    Outcome outcome;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        const RequestCycle::Submitted s = m_cycle.Submit(request, options);
        if (!s.handle) {
            outcome = Outcome{};
            outcome.request = request;
            outcome.kind = s.result == RequestCycle::SubmitResult::PortClosed
                               ? OutcomeKind::PortLost
                               : OutcomeKind::Dropped;
            return outcome;
        }
        outcome = Wait(s.handle);
        if (!WorthRetrying(outcome))
            break;
    }
    return outcome;
}

Outcome CycleDriver::Wait(const RequestHandle& handle) {
    if (!RunUntil([&handle] { return handle->Done(); })) {
        // Nothing more can happen (hand-driven time with nothing armed): the
        // request is let go rather than waited for in vain.
        m_cycle.DropRequests();
    }
    return handle->Result();
}

bool CycleDriver::RunUntil(const std::function<bool()>& done, int limitMs) {
    bool over = false;
    Timer limit(m_timers);
    const auto id = limit.Ticked().Attach([&over, &limit] {
        over = true;
        limit.SetEnabled(false);
    });
    if (limitMs >= 0)
        limit.Restart(std::max(1, limitMs));
    bool held = true;
    while (!(held = done())) {
        if (over || !m_wait())
            break;
    }
    limit.Ticked().Detach(id);
    return held;
}

}  // namespace velq::cli
