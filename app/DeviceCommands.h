#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/WindowHooks.h"
#include "config/SystemSettings.h"
#include "device/ModuleCycle.h"
#include "device/NumberInput.h"
#include "device/RequestCode.h"
#include "device/Requests.h"
#include "modbus/RequestCycle.h"

class QComboBox;
class QLineEdit;
class QObject;
class QPushButton;

namespace Ui {
class frmMain;
}

namespace velq {

// The read and write buttons of the main window: each checks what the
// operator chose (its refusal boxes come at the click), clears the fields the
// reply will fill, asks the core for the request and hands it to the request
// cycle, then says why the cycle did not take it. The constructor connects
// them all, and keeps the module's baud list off 43000.
class DeviceCommands {
  public:
    DeviceCommands(Ui::frmMain& ui, ModuleCycle& module, WindowHooks hooks,
                   const SystemSettings& settings);
    ~DeviceCommands();
    DeviceCommands(const DeviceCommands&) = delete;
    DeviceCommands& operator=(const DeviceCommands&) = delete;

    // 读取所有 with its checks and boxes, its request on lane: Command12's
    // click on the button lane, continuous reading on the fast one.
    void ReadAll(Lane lane);
    // The station 读取所有 reads, its box checked (a refusal is said), and
    // the twelve value boxes blanked for the reply; nothing after a refusal.
    std::optional<std::uint8_t> ReadAllStation();

  private:
    void ConnectReads();
    void ConnectWrites();
    void OnClick(QPushButton* button, std::function<void()> handler);

    // A read that needs no channel.
    void FixedRead(const std::function<DeviceRequest(std::uint8_t station)>& request,
                   const std::function<void()>& clear);
    // A read of one channel; RequestCode is set and clearBefore runs before the channel check.
    void ChannelRead(
        RequestCode code,
        const std::function<std::optional<DeviceRequest>(std::uint8_t station, int ch)>& request,
        const std::function<void()>& clearBefore, const std::function<void()>& clearAfter);
    // The reboot and reset writes: a key the module acts on, sent at once.
    void KeyWrite(DeviceRequest (*request)(std::uint8_t station, std::uint16_t key),
                  std::uint16_t key);
    // The word a list's chosen index stands for; nothing when it stands for none.
    using ListWord = std::optional<std::uint16_t> (*)(int index);
    static std::optional<std::uint16_t> IndexWord(int index);
    // Station check, the chosen entry's word or a refusal, then the request.
    void ChosenWrite(QComboBox* list, int entries, ListWord word,
                     DeviceRequest (*request)(std::uint8_t station, std::uint16_t value));
    // A write of one channel from a number box, RequestCode set before the channel check.
    void NumberWrite(QLineEdit* box, const NumberField& field,
                     std::optional<DeviceRequest> (*request)(std::uint8_t station, int ch,
                                                             std::int32_t value));
    // A write of one channel from a list index, RequestCode set before the channel check.
    void EnableWrite(QComboBox* list, int entries,
                     std::optional<DeviceRequest> (*request)(std::uint8_t station, int ch,
                                                             std::uint16_t value));

    // Each returns nothing after telling the operator why.
    std::optional<std::uint8_t> Station();
    std::optional<std::int64_t> Number(QLineEdit* box, const NumberField& field);
    std::optional<int> Channel();
    void RefuseChoice();
    void Submit(const DeviceRequest& request);

    Ui::frmMain& m_ui;
    ModuleCycle& m_module;
    WindowHooks m_hooks;
    SystemSettings m_settings;
    // Holds every connection and the baud-list guard; destroying it disconnects them.
    std::unique_ptr<QObject> m_context;
};

// The selected index of a list, or -1 when nothing counts as chosen: no
// selection, an index beyond the entries the commands know, or text typed
// into an editable list that is not the selected entry.
int ChosenIndex(const QComboBox& list, int entries);

// The operator's word for a request the cycle did not take: a box for a closed
// port, a monitor line for a full queue or a running scan, nothing otherwise.
void TellSubmitResult(RequestCycle::SubmitResult result, const WindowHooks& hooks);

}  // namespace velq
