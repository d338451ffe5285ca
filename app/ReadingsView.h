#pragma once

#include <cstdint>

#include "app/WindowHooks.h"
#include "device/Readings.h"
#include "device/RequestCode.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"
#include "serial/Event.h"

namespace Ui {
class frmMain;
}

namespace velq {

class ModuleCycle;
class TransactionMonitor;
struct DecodedOutcome;

// The window's side of every reply the request cycle accepts: the reading
// into the fields, then the "接收: " echo, then the name of an exception. A
// field whose value the reply does not hold keeps what the read button left.
class ReadingsView {
  public:
    // Listens to the module's decoded outcomes until destroyed; module and
    // monitor (whose echo switch it follows) must outlive it.
    ReadingsView(Ui::frmMain& ui, ModuleCycle& module, const TransactionMonitor& monitor,
                 WindowHooks hooks);
    ~ReadingsView();
    ReadingsView(const ReadingsView&) = delete;
    ReadingsView& operator=(const ReadingsView&) = delete;

    // An answer or exception reply: the reading, the echo, the exception's name.
    void OnFinished(const DecodedOutcome& decoded);
    // A reading into the fields that code reads into.
    void Apply(RequestCode code, const ParsedReply& reading);

  private:
    void ExceptionLine(const ExceptionReading& exception);

    Ui::frmMain& m_ui;
    ModuleCycle& m_module;
    const TransactionMonitor& m_monitor;
    WindowHooks m_hooks;
    std::size_t m_finishedId = 0;
};

}  // namespace velq
