#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "modbus/ModbusRequest.h"
#include "modbus/WindowHooks.h"
#include "serial/Bytes.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq {

// The window's side of a request: send a frame, wait for the end of the
// reply burst plus a quiet period on Timer1, then check the CRC and raise the
// reply as accepted under the RequestCode that holds; its listeners read and
// echo it.
class RequestCycle {
  public:
    RequestCycle(cComm& comm, Timer& timer1, WindowHooks hooks);
    ~RequestCycle();
    RequestCycle(const RequestCycle&) = delete;
    RequestCycle& operator=(const RequestCycle&) = delete;

    // The kind of reply awaited: -1 during detection, 0 for writes, the read codes otherwise.
    std::int32_t RequestCode = 0;
    // The bytes taken by the latest ProcessReply.
    Bytes ReplyBuf;
    // Echo sent frames to the monitor box; the window echoes accepted ones by it too.
    bool AllowMonitor = false;

    // Request without its CRC, as hex text ("01 03 00 28 00 01").
    void SendHexCommand(std::string_view text);

    enum class SubmitResult { Sent, Queued, PortClosed, QueueFull, Detecting };
    // Hands one request to the cycle; requestCode names the kind of reply it
    // awaits. The caller words every result but Sent and Queued.
    SubmitResult Submit(const ModbusRequest& request, std::int32_t requestCode);
    // A reply taken as the answer to the pending request: its RequestCode,
    // the request, and the whole frame, CRC included.
    Event<std::int32_t, const ModbusRequest&, const Bytes&>& Accepted() { return m_accepted; }

    // Wired to oComm.OnComm and Timer1's tick by the constructor.
    void OnCommHandler();
    void Timer1Handler();
    void ProcessReply();

  private:
    cComm& m_comm;
    Timer& m_timer1;
    WindowHooks m_hooks;
    Event<>::Id m_onCommId = 0;
    Event<>::Id m_tickId = 0;
    ModbusRequest m_pending;
    Event<std::int32_t, const ModbusRequest&, const Bytes&> m_accepted;
};

}  // namespace velq
