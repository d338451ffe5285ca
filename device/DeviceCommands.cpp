#include "device/DeviceCommands.h"

#include "ui_frmMain.h"

namespace velq {

DeviceCommands::DeviceCommands(Ui::frmMain& ui, RequestCycle& cycle, WindowHooks hooks,
                               const SystemSettings& settings)
    : m_ui(ui), m_cycle(cycle), m_hooks(std::move(hooks)), m_settings(settings) {}

DeviceCommands::~DeviceCommands() = default;

}  // namespace velq
