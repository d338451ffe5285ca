#pragma once

#include "config/SystemSettings.h"
#include "modbus/RequestCycle.h"
#include "modbus/WindowHooks.h"

namespace Ui {
class frmMain;
}

namespace velq {

// The read and write buttons of the main window: each sets RequestCode,
// checks what the operator chose, clears the fields the reply will fill and
// hands one request to the request cycle. The constructor connects them all.
class DeviceCommands {
public:
    DeviceCommands(Ui::frmMain& ui, RequestCycle& cycle, WindowHooks hooks,
                   const SystemSettings& settings);
    ~DeviceCommands();
    DeviceCommands(const DeviceCommands&) = delete;
    DeviceCommands& operator=(const DeviceCommands&) = delete;

private:
    Ui::frmMain& m_ui;
    RequestCycle& m_cycle;
    WindowHooks m_hooks;
    SystemSettings m_settings;
};

}  // namespace velq
