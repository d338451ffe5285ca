#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/SystemSettings.h"
#include "device/NumberInput.h"
#include "device/RequestCode.h"
#include "device/RequestText.h"
#include "modbus/RequestCycle.h"
#include "modbus/WindowHooks.h"

class QComboBox;
class QLineEdit;
class QObject;

namespace Ui {
class frmMain;
}

namespace velq {

// The read and write buttons of the main window: each sets RequestCode,
// checks what the operator chose, clears the fields the reply will fill and
// hands one request to the request cycle. The constructor connects them all,
// and keeps the module's baud list off 43000.
class DeviceCommands {
  public:
    DeviceCommands(Ui::frmMain& ui, RequestCycle& cycle, WindowHooks hooks,
                   const SystemSettings& settings);
    ~DeviceCommands();
    DeviceCommands(const DeviceCommands&) = delete;
    DeviceCommands& operator=(const DeviceCommands&) = delete;

  private:
    void ConnectReads();
    void ConnectWrites();

    // A read of one register that needs no channel.
    void FixedRead(RequestCode code, std::uint16_t reg, const std::function<void()>& clear);
    // A read of base + channel; clearBefore runs before the channel check.
    void ChannelRead(RequestCode code, std::uint8_t function, std::uint16_t base,
                     const std::function<void()>& clearBefore,
                     const std::function<void()>& clearAfter);
    // The reboot and reset writes: a key the module acts on, sent at once.
    void KeyWrite(RequestCode code, std::uint16_t reg, std::uint16_t key);
    // The word a list's chosen index stands for; nothing when it stands for none.
    using ListWord = std::optional<std::uint16_t> (*)(int index);
    static std::optional<std::uint16_t> IndexWord(int index);

    // Station check, the chosen entry's word or a refusal, RequestCode 0, then
    // the request built from station and word.
    void ChosenWrite(
        QComboBox* list, int entries, ListWord word,
        const std::function<std::string(std::uint8_t station, std::uint16_t value)>& request);
    // A write of the chosen list word to a register that needs no channel.
    void ListWrite(std::uint16_t reg, QComboBox* list, int entries, ListWord word = IndexWord);
    // The same for one register group of all twelve channels (function 10).
    void AllChannelsWrite(AllChannels group, QComboBox* list, int entries, ListWord word);
    // A write of base + channel from a number box, RequestCode set before the channel check.
    void NumberWrite(std::uint16_t base, QLineEdit* box, const NumberField& field);
    // A write of base + channel from a list index, RequestCode set before the channel check.
    void EnableWrite(QComboBox* list, int entries);

    // Each returns nothing after telling the operator why.
    std::optional<std::uint8_t> Station();
    std::optional<std::int64_t> Number(QLineEdit* box, const NumberField& field);
    std::optional<std::uint8_t> Channel();
    void RefuseChoice();
    void Send(const std::string& text);

    Ui::frmMain& m_ui;
    RequestCycle& m_cycle;
    WindowHooks m_hooks;
    SystemSettings m_settings;
    // Holds every connection and the baud-list guard; destroying it disconnects them.
    std::unique_ptr<QObject> m_context;
};

// The selected index of a list, or -1 when nothing counts as chosen: no
// selection, an index beyond the entries the commands know, or text typed
// into an editable list that is not the selected entry.
int ChosenIndex(const QComboBox& list, int entries);

}  // namespace velq
