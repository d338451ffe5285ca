#pragma once

#include "app/DetectionHandlers.h"
#include "app/DeviceCommands.h"
#include "app/ReadingsView.h"
#include "app/TransactionMonitor.h"
#include "config/SystemSettings.h"
#include "modbus/RequestCycle.h"
#include "modbus/WindowHooks.h"
#include "serial/Clock.h"
#include "serial/PComm.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace Ui {
class frmMain;
}

namespace velq {

// Everything between the window's controls and the serial library, built in
// the one order that works: the port object, then the request cycle (its
// handlers come first on OnComm and on Timer1's tick), the monitor lines of
// its events, the readings and the commands, and the detection handlers last, since the detector's
// tick handler has to run after the cycle's. Destroyed in reverse, so nothing outlives what it
// listens to. The window, the test rigs and the fuzzer all build it here.
//
// The caller keeps ui, serial, clock and timer1 alive for the stack's life,
// and lends the port object its poll timer (comm.InitObject) when it loads.
struct WindowStack {
    WindowStack(Ui::frmMain& ui, PComm& serial, const Clock& clock, Timer& timer1,
                const WindowHooks& hooks, const SystemSettings& settings)
        : comm(serial, clock),
          cycle(comm, timer1, hooks),
          transactions(cycle, hooks.AddMonitorLine),
          readings(ui, cycle, hooks),
          commands(ui, cycle, hooks, settings),
          detection(ui, comm, timer1, cycle, hooks) {
        cycle.ReplyTimeoutMs = settings.ReplyTimeoutMs;
    }

    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    cComm comm;
    RequestCycle cycle;
    TransactionMonitor transactions;
    ReadingsView readings;
    DeviceCommands commands;
    DetectionHandlers detection;
};

}  // namespace velq
