#pragma once

#include "app/DetectionHandlers.h"
#include "app/DeviceCommands.h"
#include "app/ReadingsView.h"
#include "app/TransactionMonitor.h"
#include "app/WindowHooks.h"
#include "config/SystemSettings.h"
#include "device/ModuleCycle.h"
#include "modbus/RequestCycle.h"
#include "serial/Clock.h"
#include "serial/PComm.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace Ui {
class frmMain;
}

namespace velq {

// Everything between the window's controls and the serial library: the port
// object, the request cycle, the module's decoding of its outcomes, the
// monitor lines, the readings, the commands and the detection handlers.
// Destroyed in reverse, so nothing outlives what it listens to. The window,
// the test rigs and the fuzzer all build it here.
//
// The caller keeps ui, serial, clock and timer1 alive for the stack's life,
// and lends the port object its poll timer (comm.InitObject) when it loads.
struct WindowStack {
    WindowStack(Ui::frmMain& ui, PComm& serial, const Clock& clock, Timer& timer1,
                const WindowHooks& hooks, const SystemSettings& settings)
        : comm(serial, clock),
          cycle(comm, timer1),
          module(cycle),
          transactions(cycle, hooks.AddMonitorLine),
          readings(ui, module, transactions, hooks),
          commands(ui, module, hooks, settings),
          detection(ui, comm, timer1, module, hooks) {
        cycle.SetReplyTimeout(settings.ReplyTimeoutMs);
        cycle.SetLateWindow(settings.LateWindowMs);
    }

    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    cComm comm;
    RequestCycle cycle;
    ModuleCycle module;
    TransactionMonitor transactions;
    ReadingsView readings;
    DeviceCommands commands;
    DetectionHandlers detection;
};

}  // namespace velq
