#pragma once

#include <cstdint>
#include <optional>

#include "config/SystemSettings.h"
#include "modbus/WindowHooks.h"
#include "serial/Bytes.h"

class QComboBox;
class QLineEdit;

namespace Ui {
class frmMain;
}

namespace velq {

class RequestCycle;

// Turns a reply that passed the CRC check into the window's fields, by the
// RequestCode that was current when it was processed. A reply is the whole
// frame as checked, CRC last; the two CRC bytes never stand for a value, and a
// field whose bytes the reply does not hold keeps what the read button left.
class ReplyDecoder {
  public:
    ReplyDecoder(Ui::frmMain& ui, WindowHooks hooks, const SystemSettings& settings);
    ~ReplyDecoder();
    ReplyDecoder(const ReplyDecoder&) = delete;
    ReplyDecoder& operator=(const ReplyDecoder&) = delete;

    // Hands cycle's decoding steps to this decoder, which must outlive its use
    // of them.
    void Serve(RequestCycle& cycle);

    // Codes 2..57: channel values, line settings, ID, limits, lists, reset.
    void Decode(std::int32_t requestCode, const Bytes& reply);
    // Codes 60..62: the raw converter value in its three layouts.
    void DecodeRaw(std::int32_t requestCode, const Bytes& reply);
    // After the reply's echo: names a Modbus exception reply in the monitor box.
    void AfterEcho(std::int32_t requestCode, const Bytes& reply);

    // Reads a high and a low byte as a signed 16-bit value, through ReplyWord.
    void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);

    // The signed value decoded last.
    float ReplyValue = 0.0f;
    // Working value of the word decodings; kept from one reply to the next.
    std::int32_t ReplyWord = 0;

  private:
    // A signed value in tenths into box; -2048 shows the error mark where marked.
    void SignedTenths(QLineEdit* box, const Bytes& reply, std::size_t high, bool errorMark);
    void SignedWhole(QLineEdit* box, const Bytes& reply);
    void UnsignedWord(QLineEdit* box, const Bytes& reply);
    void ListEntry(QComboBox* list, const Bytes& reply);
    void ResetConfirmation(const Bytes& reply);

    Ui::frmMain& m_ui;
    WindowHooks m_hooks;
    SystemSettings m_settings;
};

// A reply byte by index, or nothing when the frame does not hold it: the last
// two bytes are the CRC.
std::optional<std::uint8_t> ReplyByte(const Bytes& reply, std::size_t index);

// A Modbus exception reply: the function byte has its high bit set.
bool IsExceptionReply(const Bytes& reply);

}  // namespace velq
