#pragma once

// How to use the request cycle
// ----------------------------
// Submit a request and keep the handle it gives back:
//
//     const auto s = cycle.Submit(request, {.lane = Lane::Fast});
//     if (!s.handle) ... s.result says why it was refused (port closed, queue full,
//                        detection runs); the caller words it
//     s.handle->Finished().Attach([](const Outcome& o) { ... });
//
// A handle ends exactly once, with one Outcome: the matched answer (kind
// Answer, or Exception for the module's exception reply), or the fault
// (Rejected with its ReplyFault, NoAnswer, Unfinished, SendFailed, PortLost,
// Dropped when the window closed the port or a scan began).
//
// Lanes. Lane::Button keeps the main window's timing: a reply is the burst the
// port object announces after its silence, taken Timer1's quiet period later.
// Lane::Fast is for everything else: a reply is complete as soon as the length
// the request asks for (or an exception frame) has arrived, and the next request
// goes out after the line's inter-frame gap.
//
// Listeners that want every request, not only their own, attach to Finished()
// on the cycle: it is raised for every outcome, before the handle's own event.
// device/ModuleCycle decodes each outcome once into a typed reading for the
// window's listeners (readings view, trend, recording, statistics).
//
// Outcome::replyMs is the time from the request's last byte on the line to the
// reply's first byte, for statistics: where the port says what it still holds
// (cComm::UnsentBytes), from when it had let the last byte go; elsewhere from
// the frame's line time after the write.
//
// Detection is a mode: BeginDetection drops every request (Dropped) and refuses
// new ones until EndDetection; the detector runs on its own timer meanwhile.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"
#include "serial/Bytes.h"
#include "serial/Event.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq {

enum class Lane {
    Button,  // the silence rule and Timer1's quiet period
    Fast,    // complete by length, next request after the inter-frame gap
};

// How frames go on the line: RTU (station, PDU, CRC), or Modbus TCP to a
// gateway (MBAP header with a transaction number, unit id, PDU, no CRC).
enum class Framing { Rtu, ModbusTcp };

enum class OutcomeKind {
    Answer,      // the reply that answers the request
    Exception,   // the module's exception reply to it
    Rejected,    // a reply that does not answer it: fault says why
    NoAnswer,    // no byte within the reply time-out
    Unfinished,  // a reply still coming kUnfinishedMs after its first byte
    SendFailed,  // the library did not take the whole frame
    PortLost,    // the device went away while the request was pending or waiting
    Dropped,     // the port was closed or a scan began: no word for it
};

struct Outcome {
    OutcomeKind kind = OutcomeKind::Dropped;
    ReplyFault fault = ReplyFault::None;  // Rejected: why
    ModbusRequest request;
    // False for hex text of no known shape: the CRC alone decided.
    bool shaped = true;
    Lane lane = Lane::Button;
    // The submitter's own number for the request, handed back unchanged.
    std::int32_t tag = 0;
    std::uint64_t serial = 0;
    Bytes frame;  // the request as sent, CRC included
    Bytes reply;  // Answer, Exception, Rejected: the whole frame taken
    // Modbus TCP: the reply as it came, header and all; `reply` then holds it
    // as an RTU frame (station, PDU, CRC), which is what decoders read.
    Bytes wire;
    std::size_t dropped = 0;  // Unfinished: the bytes given up
    // From the request's last byte on the line to the reply's first byte.
    std::optional<std::uint32_t> replyMs;

    bool Answered() const { return kind == OutcomeKind::Answer || kind == OutcomeKind::Exception; }
    // The exception code of an Exception outcome; 0 otherwise.
    std::uint8_t ExceptionCode() const {
        return kind == OutcomeKind::Exception && reply.size() >= 3 ? reply[2] : 0;
    }
};

// One request in the cycle. It ends once; Result() is its outcome from then on.
class PendingRequest {
  public:
    const ModbusRequest& Request() const { return m_outcome.request; }
    bool Done() const { return m_done; }
    const Outcome& Result() const { return m_outcome; }
    Event<const Outcome&>& Finished() { return m_finished; }

  private:
    friend class RequestCycle;
    Outcome m_outcome;
    bool m_done = false;
    Event<const Outcome&> m_finished;
    int m_replyTimeoutMs = -1;
    int m_lateWindowMs = -1;
};

using RequestHandle = std::shared_ptr<PendingRequest>;

struct SubmitOptions {
    Lane lane = Lane::Button;
    std::int32_t tag = 0;
    // This request's own wait for a first byte, in ms; -1 for the cycle's.
    // A bus scan waits only as long as a module needs to answer.
    int replyTimeoutMs = -1;
    // The quiet time after this request got no answer; -1 for the cycle's.
    int lateWindowMs = -1;
};

// The cycle, one transaction at a time. A request is pending from its send
// until it ends; requests handed in meanwhile wait in order.
class RequestCycle {
  public:
    RequestCycle(cComm& comm, Timer& timer1);
    ~RequestCycle();
    RequestCycle(const RequestCycle&) = delete;
    RequestCycle& operator=(const RequestCycle&) = delete;

    // How long a reply may go on after its first byte before it is given up.
    static constexpr int kUnfinishedMs = 5000;
    // Requests that may wait behind the pending one.
    static constexpr std::size_t kMaxWaiting = 16;
    // Modbus TCP: answers to older transactions a request lets pass before
    // it ends as NoAnswer, so that a gateway replaying old answers cannot
    // hold it for ever.
    static constexpr int kMaxOlderAnswers = 16;

    enum class SubmitResult { Sent, Queued, PortClosed, QueueFull, Detecting, BadText };
    struct Submitted {
        SubmitResult result = SubmitResult::PortClosed;
        RequestHandle handle;  // empty when refused
    };

    Submitted Submit(const ModbusRequest& request, SubmitOptions options = {});
    // A request without its CRC as hex text ("01 03 00 28 00 01"). Text that is
    // no request of a known shape is sent all the same, and any reply with a
    // right CRC answers it; text that is no hex at all is BadText.
    Submitted SendHexCommand(std::string_view text, SubmitOptions options = {});

    // How long after its last byte left a request waits for a first byte.
    void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // The port's framing; set when a port opens. Requests waiting keep theirs
    // until they go out.
    void SetFraming(Framing framing) { m_framing = framing; }
    Framing CurrentFraming() const { return m_framing; }
    int ReplyTimeout() const { return m_replyTimeoutMs; }
    // After a request got no answer, the next one waits until the line has
    // been quiet this long (0: it goes at once). RTU has no transaction
    // number: a reply that comes late would be taken for the next request's
    // answer, or merge with it and both be lost. What comes meanwhile is stray.
    void SetLateWindow(int ms) { m_lateWindowMs = ms; }
    int LateWindow() const { return m_lateWindowMs; }
    // The late window is running: requests wait.
    bool HoldingForLateReply() const { return m_late.Enabled(); }

    void BeginDetection();
    void EndDetection();
    bool Detecting() const { return m_detecting; }
    // Ends the pending request and the waiting ones as Dropped: the port was closed.
    void DropRequests();
    bool Pending() const { return m_pending.has_value(); }
    std::size_t Waiting() const { return m_queue.size(); }
    // The bytes of the latest reply taken (for diagnostics and tests).
    const Bytes& LastReply() const { return m_lastReply; }

    // A request is about to go on the line.
    Event<const PendingRequest&>& Started() { return m_started; }
    // A frame has left: the whole frame, CRC included.
    Event<const Bytes&>& Sent() { return m_sent; }
    // Every outcome, before the handle's own Finished.
    Event<const Outcome&>& Finished() { return m_finished; }
    // Bytes that came while nothing was pending, at their end of burst or
    // when they are cleared away before a send.
    Event<const Bytes&>& Stray() { return m_stray; }
    // Modbus TCP: a reply to an older transaction (1..0x7FFF behind the
    // pending one, counting round the 16 bits; one that went unanswered in
    // time), dropped while the pending request waits on for its own, within
    // its own time-out.
    Event<const Bytes&>& OlderReply() { return m_olderReply; }
    // A scan began (true) or ended (false).
    Event<bool>& DetectionChanged() { return m_detectionChanged; }
    // Requests that waited for the port to open (a click while a connection
    // or a reconnect's attempt was under way) ended unsent because it failed
    // (not because the attempt was given up by a close): how many. Their outcomes are Dropped,
    // which nobody words; this is for telling whoever asked for them.
    Event<std::size_t>& UnopenedDropped() { return m_unopenedDropped; }

    // The line's inter-frame gap at the port's settings: 3.5 characters, at least 2 ms.
    static int InterFrameGapMs(const cComm& comm);
    // How long `bytes` take on the line at the port's settings, rounded up.
    static int LineTimeMs(const cComm& comm, std::size_t bytes);

  private:
    struct Transaction {
        RequestHandle handle;
        Bytes frame;
        std::uint32_t handedAt = 0;     // tick count when the frame went to the port
        std::uint32_t onLineAt = 0;     // tick count of the request's last byte on the line
        bool mbap = false;              // went out as Modbus TCP
        std::uint16_t transaction = 0;  // and with this number
        int olderAnswers = 0;           // answers to older transactions dropped meanwhile
    };

    Submitted Enqueue(Transaction t);
    Submitted Refused(SubmitResult result);
    RequestHandle NewHandle(const ModbusRequest& request, bool shaped, Bytes frame,
                            SubmitOptions options);
    void Start(Transaction t);
    void OnWritten(const RequestHandle& handle, bool written);
    void SendNext();
    void ClearStray();
    void OnCommHandler();
    void Timer1Handler();
    void ProcessReply();
    void TakeFastReply();
    // Takes the fast lane's reply once the length its request asks for has come.
    void TakeFastReplyIfComplete();
    void OnReceive();
    void OnWatch();
    void OnPortLost();
    void OnGapOver();
    void OnLateOver();
    // The request's own reply time-out, or the cycle's.
    int ReplyTimeoutFor(const RequestHandle& handle) const;
    // Requests may not go on the line yet: a reply's gap or the late window.
    bool Held() const { return m_gap.Enabled() || m_late.Enabled(); }
    // Ends t with kind; the cycle's Finished first, then the handle's.
    void Finish(Transaction t, OutcomeKind kind, ReplyFault fault = ReplyFault::None,
                Bytes reply = {}, std::size_t dropped = 0);
    void Judge(Transaction t, const Bytes& reply);
    void JudgeMbap(Transaction t, const Bytes& reply);
    // Modbus TCP: whether the bytes so far hold the pending request's reply
    // (or a header that cannot be one), past any replies to older ones, or
    // end with a whole reply to another transaction.
    bool MbapReplyComplete(const Bytes& sofar) const;
    void EndAll(OutcomeKind kind);
    bool FastPending() const;

    cComm& m_comm;
    Timer& m_timer1;
    // Runs the reply time-out and the limit on an unfinished reply.
    Timer m_watch;
    // Holds the next request for the inter-frame gap after a fast-lane reply.
    Timer m_gap;
    // Holds the next request after a no-answer until the line is quiet.
    Timer m_late;
    std::uint32_t m_lateSince = 0;
    int m_lateRunMs = 0;  // the length of the late window now running
    Event<>::Id m_onCommId = 0;
    Event<>::Id m_tickId = 0;
    Event<>::Id m_receiveId = 0;
    Event<>::Id m_lostId = 0;
    Event<>::Id m_stateId = 0;
    Event<>::Id m_openFailedId = 0;
    Event<>::Id m_watchId = 0;
    Event<>::Id m_gapId = 0;
    Event<>::Id m_lateId = 0;

    std::optional<Transaction> m_pending;
    std::deque<Transaction> m_queue;
    bool m_firstByte = false;  // the pending request's reply has begun
    std::uint32_t m_firstByteAt = 0;
    bool m_sending = false;  // the pending request's write has not ended
    // A reply came while its request's write was not yet confirmed: taken then.
    bool m_heldForWrite = false;
    bool m_detecting = false;
    int m_replyTimeoutMs = 1000;
    int m_lateWindowMs = 0;
    Framing m_framing = Framing::Rtu;
    std::uint16_t m_transaction = 0;  // the last one sent
    std::uint64_t m_lastSerial = 0;
    Bytes m_lastReply;
    // A write that ends after the cycle has gone finds it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Event<const PendingRequest&> m_started;
    Event<const Bytes&> m_sent;
    Event<const Outcome&> m_finished;
    Event<const Bytes&> m_stray;
    Event<const Bytes&> m_olderReply;
    Event<bool> m_detectionChanged;
    Event<std::size_t> m_unopenedDropped;
};

}  // namespace velq
