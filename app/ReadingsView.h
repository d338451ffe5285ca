#pragma once

#include <cstdint>

#include "device/Readings.h"
#include "device/RequestCode.h"
#include "modbus/ModbusRequest.h"
#include "modbus/WindowHooks.h"
#include "serial/Bytes.h"
#include "serial/Event.h"

namespace Ui {
class frmMain;
}

namespace velq {

class RequestCycle;

// The window's side of every reply the request cycle accepts: the reading
// into the fields, then the "接收: " echo, then the name of an exception. A
// field whose value the reply does not hold keeps what the read button left.
class ReadingsView {
  public:
    // Listens to cycle's accepted replies until destroyed; cycle must outlive it.
    ReadingsView(Ui::frmMain& ui, RequestCycle& cycle, WindowHooks hooks);
    ~ReadingsView();
    ReadingsView(const ReadingsView&) = delete;
    ReadingsView& operator=(const ReadingsView&) = delete;

    void OnAccepted(std::int32_t requestCode, const ModbusRequest& request, const Bytes& reply);
    // A reading into the fields that code reads into.
    void Apply(RequestCode code, const ParsedReply& reading);

  private:
    void ExceptionLine(const ExceptionReading& exception);

    Ui::frmMain& m_ui;
    RequestCycle& m_cycle;
    WindowHooks m_hooks;
    Event<std::int32_t, const ModbusRequest&, const Bytes&>::Id m_acceptedId = 0;
};

}  // namespace velq
