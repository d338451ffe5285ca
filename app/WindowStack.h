#pragma once

#include "app/DetectionHandlers.h"
#include "app/DeviceCommands.h"
#include "app/ReadingsView.h"
#include "app/TransactionMonitor.h"
#include "app/WindowHooks.h"
#include "session/Session.h"

namespace Ui {
class frmMain;
}

namespace velq {

// The adapters between the window's controls and the session: the monitor
// lines, the readings, the commands and the detection handlers. Destroyed in
// reverse, so nothing outlives what it listens to. The window, the test rigs
// and the fuzzer all build it here.
//
// The caller keeps ui and the session alive for the stack's life.
struct WindowStack {
    WindowStack(Ui::frmMain& ui, Session& session, const WindowHooks& hooks)
        : transactions(session.cycle(), hooks.AddMonitorLine),
          readings(ui, session.module(), transactions, hooks),
          commands(ui, session.module(), hooks, session.Settings()),
          detection(ui, session, hooks) {}

    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    TransactionMonitor transactions;
    ReadingsView readings;
    DeviceCommands commands;
    DetectionHandlers detection;
};

}  // namespace velq
