#pragma once

#include <cstdint>

#include "config/SystemSettings.h"
#include "modbus/WindowHooks.h"
#include "serial/Bytes.h"

namespace Ui {
class frmMain;
}

namespace velq {

// Turns a reply that passed the CRC check into the window's fields, by the
// RequestCode that was current when it was processed.
class ReplyDecoder {
public:
    ReplyDecoder(Ui::frmMain& ui, WindowHooks hooks, const SystemSettings& settings);
    ~ReplyDecoder();
    ReplyDecoder(const ReplyDecoder&) = delete;
    ReplyDecoder& operator=(const ReplyDecoder&) = delete;

    // Codes 2..57: channel values, line settings, ID, limits, lists, reset.
    void Decode(std::int32_t requestCode, const Bytes& reply);
    // Codes 60..62: the raw converter value in its three layouts.
    void DecodeRaw(std::int32_t requestCode, const Bytes& reply);

private:
    Ui::frmMain& m_ui;
    WindowHooks m_hooks;
    SystemSettings m_settings;
};

}  // namespace velq
