#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"
#include "modbus/WindowHooks.h"
#include "serial/Bytes.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq {

// The window's side of a request, one transaction at a time. A request is
// pending from its send until it ends: its reply accepted or rejected, no
// answer in time, a reply that never ends, a failed write, or the port lost.
// Requests handed in meanwhile wait in order and go out one by one.
//
// A reply is the burst the port object announces, taken a quiet period of
// Timer1 later; it is accepted only when it answers the pending request.
// Everything the cycle sees is raised as an event; the window words it.
class RequestCycle {
  public:
    RequestCycle(cComm& comm, Timer& timer1, WindowHooks hooks);
    ~RequestCycle();
    RequestCycle(const RequestCycle&) = delete;
    RequestCycle& operator=(const RequestCycle&) = delete;

    // The kind of reply awaited: -1 during detection, 0 for writes, the read
    // codes otherwise. Set when a request goes out.
    std::int32_t RequestCode = 0;
    // The bytes taken by the latest ProcessReply.
    Bytes ReplyBuf;
    // Echo sent and accepted frames to the monitor box (the window's listeners
    // write both echoes).
    bool AllowMonitor = false;
    // How long after its last byte left a request waits for a first byte.
    int ReplyTimeoutMs = 1000;
    // How long after its first byte a reply may go on before it is given up.
    static constexpr int kUnfinishedMs = 5000;
    // Requests that may wait behind the pending one.
    static constexpr std::size_t kMaxWaiting = 16;

    enum class SubmitResult { Sent, Queued, PortClosed, QueueFull, Detecting };
    // Hands one request to the cycle; requestCode names the kind of reply it
    // awaits. The caller words every result but Sent and Queued. A closed port
    // still takes the code as RequestCode.
    SubmitResult Submit(const ModbusRequest& request, std::int32_t requestCode);
    // Request without its CRC, as hex text ("01 03 00 28 00 01"), under the
    // current RequestCode; says itself why it was not taken. Text that is no
    // request of a known shape is sent all the same, and any reply with a
    // right CRC answers it.
    void SendHexCommand(std::string_view text);

    // While a detection scan runs the cycle refuses requests; starting one
    // drops what is pending or waiting.
    void SetDetecting(bool on);
    bool Detecting() const { return m_detecting; }
    // Forgets the pending request and the waiting ones, without a word: the
    // port was closed.
    void DropRequests();
    bool Pending() const { return m_pending.has_value(); }
    std::size_t Waiting() const { return m_queue.size(); }

    // A frame has left: the whole frame, CRC included.
    Event<const Bytes&>& Sent() { return m_sent; }
    // A reply taken as the answer to the pending request (or its exception
    // reply): its RequestCode, the request, and the whole frame.
    Event<std::int32_t, const ModbusRequest&, const Bytes&>& Accepted() { return m_accepted; }
    // A reply that does not answer the pending request, and why; nothing is decoded.
    Event<ReplyFault, const Bytes&>& Rejected() { return m_rejected; }
    // No byte came within ReplyTimeoutMs of the request's send: the request's frame.
    Event<const Bytes&>& NoAnswer() { return m_noAnswer; }
    // A reply still coming kUnfinishedMs after its first byte: the bytes dropped.
    Event<std::size_t>& Unfinished() { return m_unfinished; }
    // The library did not take the whole frame: the request's frame.
    Event<const Bytes&>& SendFailed() { return m_sendFailed; }
    // Bytes that came while nothing was pending, at their end of burst or
    // when they are cleared away before a send.
    Event<const Bytes&>& Stray() { return m_stray; }

    // Wired to oComm.OnComm and Timer1's tick by the constructor.
    void OnCommHandler();
    void Timer1Handler();
    void ProcessReply();

  private:
    struct Transaction {
        std::uint64_t serial = 0;
        ModbusRequest request;
        bool shaped = true;  // false: raw text of no known shape, the CRC alone decides
        std::int32_t code = 0;
        Bytes frame;
    };

    SubmitResult Enqueue(Transaction t);
    void Start(Transaction t);
    void End();
    void SendNext();
    void ClearStray();
    void OnReceive();
    void OnWatch();
    void OnPortLost();
    void AddMonitorLine(const QString& text);

    cComm& m_comm;
    Timer& m_timer1;
    WindowHooks m_hooks;
    // Runs the reply time-out and the limit on an unfinished reply.
    Timer m_watch;
    Event<>::Id m_onCommId = 0;
    Event<>::Id m_tickId = 0;
    Event<>::Id m_receiveId = 0;
    Event<>::Id m_lostId = 0;
    Event<>::Id m_watchId = 0;

    std::optional<Transaction> m_pending;
    std::deque<Transaction> m_queue;
    bool m_firstByte = false;  // the pending request's reply has begun
    bool m_sending = false;    // inside SendData
    bool m_detecting = false;
    std::uint64_t m_lastSerial = 0;

    Event<const Bytes&> m_sent;
    Event<std::int32_t, const ModbusRequest&, const Bytes&> m_accepted;
    Event<ReplyFault, const Bytes&> m_rejected;
    Event<const Bytes&> m_noAnswer;
    Event<std::size_t> m_unfinished;
    Event<const Bytes&> m_sendFailed;
    Event<const Bytes&> m_stray;
};

}  // namespace velq
