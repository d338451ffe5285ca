#pragma once

// The request cycle, blocking, for a command-line program
// --------------------------------------------------------
// The cycle is event-driven: a request is submitted, and its handle ends later
// from a timer or from bytes on the line. A command line wants to wait for it.
// CycleDriver waits by running the program's events (a Qt event loop, or
// hand-driven time in tests) until the handle has ended:
//
//     CycleDriver driver(cycle, timers, CycleDriver::QtEvents());
//     const Outcome o = driver.Run(request, {.lane = Lane::Fast}, retries);
//     if (o.Answered()) ... o.reply; else o.kind says why (NoAnswer, Rejected ...)
//
// Run goes again on a time-out (NoAnswer, Unfinished) or a damaged reply (a
// bad CRC) as often as `retries` says; any other outcome is final. Every try
// is the cycle's own: the reply judge, the older-transaction rule, the late
// window, the stray flush and the inter-frame gap all apply, and listeners
// on the cycle see each try end.
//
// RunUntil runs the events until a condition holds or a time has passed:
// for callers that drive the cycle themselves (a bus scan that submits and
// listens), or to keep the line quiet for a while (Pause).
//
// Tests give the driver hand-driven time instead of Qt's events:
//
//     CycleDriver driver(cycle, vt, [&vt] { return vt.AdvanceToNextTick(60000); });

#include <functional>

#include "modbus/RequestCycle.h"
#include "serial/Timer.h"

namespace velq::cli {

class CycleDriver {
  public:
    // Waits for the next thing to happen (a timer, bytes, a write's end) and
    // lets it run; false when nothing ever will.
    using WaitForEvents = std::function<bool()>;
    // The program's Qt event loop: blocks until events come and runs them.
    static WaitForEvents QtEvents();

    CycleDriver(RequestCycle& cycle, TimerScheduler& timers, WaitForEvents wait);
    CycleDriver(const CycleDriver&) = delete;
    CycleDriver& operator=(const CycleDriver&) = delete;

    // Submits request and waits until it has ended, again after a time-out or
    // a damaged reply up to `retries` more times. The last try's outcome; a
    // refused submit ends as Dropped (PortLost when the port is not open).
    Outcome Run(const ModbusRequest& request, SubmitOptions options = {}, int retries = 0);
    // Waits until handle has ended (or nothing more can happen): its outcome.
    Outcome Wait(const RequestHandle& handle);
    // Runs the events until done() holds (true), or limitMs has passed or
    // nothing more can happen (false). limitMs < 0: no limit.
    bool RunUntil(const std::function<bool()>& done, int limitMs = -1);
    // Runs the events for ms: the cycle goes on meanwhile.
    void Pause(int ms) {
        RunUntil([] { return false; }, ms);
    }

    RequestCycle& Cycle() { return m_cycle; }

  private:
    RequestCycle& m_cycle;
    TimerScheduler& m_timers;
    WaitForEvents m_wait;
};

// Whether another try may get a better outcome: no answer, a reply that
// never ended, or one with a bad CRC.
bool WorthRetrying(const Outcome& outcome);

}  // namespace velq::cli
