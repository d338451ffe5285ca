#include "modbus/RequestCycle.h"

#include <algorithm>

#include "modbus/FrameCodec.h"
#include "modbus/MbapFrame.h"
#include "serial/BaudRates.h"
#include "serial/Global.h"
#include "serial/PComm.h"

namespace velq {

namespace {

// Bits a character takes on the line at the port's settings.
int CharBits(const cComm& comm) {
    return 1 + 5 + (comm.DataBitsCode() & 0x03) +
           (comm.ParityCode() != PComm::kParityNone ? 1 : 0) +
           (comm.StopBitsCode() == PComm::kStopBits2 ? 2 : 1);
}

}  // namespace

// How long the frame takes on the line at the port's settings. The library
// takes the bytes long before the last of them has left: at 300 baud a
// twelve-register write is on the line for over a second.
int RequestCycle::LineTimeMs(const cComm& comm, std::size_t bytes) {
    return velq::LineTimeMs(BaudRateOfCode(comm.BaudCode()), CharBits(comm), bytes);
}

int RequestCycle::ReplyTimeoutFor(const RequestHandle& handle) const {
    return handle && handle->m_replyTimeoutMs >= 0 ? handle->m_replyTimeoutMs : m_replyTimeoutMs;
}

int RequestCycle::InterFrameGapMs(const cComm& comm) {
    // 3.5 characters: at 9600 baud and 10 bits a character, 3.65 ms. Above
    // 19200 the line's fixed 1.75 ms applies; 2 ms keeps clear of the timer's grain.
    const std::int32_t rate = BaudRateOfCode(comm.BaudCode());
    if (rate <= 0)
        return 2;
    const std::int64_t bits = static_cast<std::int64_t>(CharBits(comm)) * 7;  // 3.5 x 2
    const int ms = static_cast<int>((bits * 1000 + 2 * rate - 1) / (2 * rate));
    return std::max(2, ms);
}

RequestCycle::RequestCycle(cComm& comm, Timer& timer1)
    : m_comm(comm),
      m_timer1(timer1),
      m_watch(timer1.Scheduler()),
      m_gap(timer1.Scheduler()),
      m_late(timer1.Scheduler()) {
    m_onCommId = m_comm.OnComm().Attach([this] { OnCommHandler(); });
    m_tickId = m_timer1.Ticked().Attach([this] { Timer1Handler(); });
    m_receiveId = m_comm.OnReceive().Attach([this] { OnReceive(); });
    m_lostId = m_comm.OnPortLost().Attach([this] { OnPortLost(); });
    // Requests made while the port was being opened go once it is open, and
    // end with it when it does not open.
    m_stateId = m_comm.OnPortState().Attach([this](cComm::PortState state) {
        if (state == cComm::PortState::Opened)
            SendNext();
    });
    m_openFailedId = m_comm.OnOpenFailed().Attach([this] {
        if (m_pending)
            return;
        const std::size_t waited = m_queue.size();
        EndAll(OutcomeKind::Dropped);
        if (waited > 0 && !m_comm.OpenGivenUp())
            m_unopenedDropped.Raise(waited);
    });
    m_watchId = m_watch.Ticked().Attach([this] { OnWatch(); });
    m_gapId = m_gap.Ticked().Attach([this] { OnGapOver(); });
    m_lateId = m_late.Ticked().Attach([this] { OnLateOver(); });
}

RequestCycle::~RequestCycle() {
    m_comm.SetPromptReads(false);
    m_comm.OnComm().Detach(m_onCommId);
    m_timer1.Ticked().Detach(m_tickId);
    m_comm.OnReceive().Detach(m_receiveId);
    m_comm.OnPortLost().Detach(m_lostId);
    m_comm.OnPortState().Detach(m_stateId);
    m_comm.OnOpenFailed().Detach(m_openFailedId);
    m_watch.Ticked().Detach(m_watchId);
    m_gap.Ticked().Detach(m_gapId);
    m_late.Ticked().Detach(m_lateId);
}

RequestHandle RequestCycle::NewHandle(const ModbusRequest& request, bool shaped, Bytes frame,
                                      SubmitOptions options) {
    auto handle = std::make_shared<PendingRequest>();
    Outcome& o = handle->m_outcome;
    o.request = request;
    o.shaped = shaped;
    o.lane = options.lane;
    o.tag = options.tag;
    handle->m_replyTimeoutMs = options.replyTimeoutMs;
    handle->m_lateWindowMs = options.lateWindowMs;
    o.serial = ++m_lastSerial;
    o.frame = std::move(frame);
    return handle;
}

RequestCycle::Submitted RequestCycle::Refused(SubmitResult result) {
    return Submitted{result, nullptr};
}

RequestCycle::Submitted RequestCycle::SendHexCommand(std::string_view text, SubmitOptions options) {
    std::optional<Bytes> parsed = GetByteArrForHexString(text, " ");
    if (!parsed)
        return Refused(SubmitResult::BadText);
    if (m_detecting)
        return Refused(SubmitResult::Detecting);
    if (!m_comm.PortOpen() && !m_comm.Opening()) {
        DropRequests();
        return Refused(SubmitResult::PortClosed);
    }
    const std::optional<ModbusRequest> request = ParseRequest(*parsed);
    // The parser never yields more than 32767 bytes, so the CRC covers them all.
    Bytes frame = WithCRC(std::move(*parsed));
    Transaction t;
    t.handle = NewHandle(request.value_or(ModbusRequest{}), request.has_value(), frame, options);
    t.frame = std::move(frame);
    return Enqueue(std::move(t));
}

RequestCycle::Submitted RequestCycle::Submit(const ModbusRequest& request, SubmitOptions options) {
    if (m_detecting)
        return Refused(SubmitResult::Detecting);
    if (!m_comm.PortOpen() && !m_comm.Opening()) {
        DropRequests();
        return Refused(SubmitResult::PortClosed);
    }
    Bytes frame = WithCRC(RequestBytes(request));
    Transaction t;
    t.handle = NewHandle(request, true, frame, options);
    t.frame = std::move(frame);
    return Enqueue(std::move(t));
}

RequestCycle::Submitted RequestCycle::Enqueue(Transaction t) {
    RequestHandle handle = t.handle;
    if (m_pending || !m_queue.empty() || Held() || m_comm.Opening()) {
        if (m_queue.size() >= kMaxWaiting)
            return Refused(SubmitResult::QueueFull);
        m_queue.push_back(std::move(t));
        return Submitted{SubmitResult::Queued, std::move(handle)};
    }
    Start(std::move(t));
    return Submitted{SubmitResult::Sent, std::move(handle)};
}

void RequestCycle::ClearStray() {
    // Not only what the port object has collected: what waits unread in the
    // device came before the request too, and would be taken for its answer.
    const Bytes stray = m_comm.DiscardInput();
    if (!stray.empty())
        m_stray.Raise(stray);
}

bool RequestCycle::FastPending() const {
    return m_pending && m_pending->handle->m_outcome.lane == Lane::Fast;
}

void RequestCycle::Start(Transaction t) {
    // Whatever came in unasked would be taken for the answer, and a quiet
    // period still running is theirs, not the answer's.
    ClearStray();
    m_timer1.SetEnabled(false);
    if (m_framing == Framing::ModbusTcp && t.frame.size() >= 2) {
        // The header goes on at the send, so that numbers go out in order.
        m_transaction = static_cast<std::uint16_t>(m_transaction + 1);
        t.mbap = true;
        t.transaction = m_transaction;
        t.frame = MbapFrame(m_transaction, Bytes(t.frame.begin(), t.frame.end() - 2));
        t.handle->m_outcome.frame = t.frame;
    }
    const RequestHandle handle = t.handle;
    const Bytes frame = t.frame;
    const bool fast = handle->m_outcome.lane == Lane::Fast;
    m_pending = std::move(t);
    m_firstByte = false;
    m_heldForWrite = false;
    m_started.Raise(*handle);
    // A listener may have dropped it.
    if (!m_pending || m_pending->handle != handle)
        return;
    m_comm.SetPromptReads(fast);
    m_sending = true;
    m_pending->handedAt = m_comm.TickCount();
    // The write goes on without waiting; over a library that writes at once
    // it has ended when this returns.
    m_comm.SendDataQueued(frame,
                          [this, alive = std::weak_ptr<bool>(m_alive), handle](bool written) {
                              if (alive.lock())
                                  OnWritten(handle, written);
                          });
}

void RequestCycle::OnWritten(const RequestHandle& handle, bool written) {
    // The port went away under the write, or the request was dropped: that
    // was said and everything ended.
    if (!m_pending || m_pending->handle != handle)
        return;
    m_sending = false;
    const Bytes frame = m_pending->frame;
    if (!written) {
        Transaction failed = std::move(*m_pending);
        m_pending.reset();
        Finish(std::move(failed), OutcomeKind::SendFailed);
        SendNext();
        return;
    }
    // The wait for an answer begins when the last byte is on the line.
    const int lineMs = LineTimeMs(m_comm, frame.size());
    // The reply time counts from when the last byte left, where the system
    // says what is still queued: bytes a UART still holds take their line
    // time from now; a queue already empty (a pseudo-terminal has no line to
    // spend time on) let the frame go when it was handed over. Where the
    // system cannot tell (a network port), the frame's line time after the
    // write.
    const int unsent = m_comm.UnsentBytes();
    if (unsent == 0)
        m_pending->onLineAt = m_pending->handedAt;
    else
        m_pending->onLineAt =
            m_comm.TickCount() +
            static_cast<std::uint32_t>(
                unsent < 0 ? lineMs : LineTimeMs(m_comm, static_cast<std::size_t>(unsent)));
    // A reply may already be coming: its own limit runs then.
    if (!m_firstByte)
        m_watch.Restart(ReplyTimeoutFor(handle) + lineMs);
    m_sent.Raise(frame);
    // A listener may have dropped it.
    if (!m_pending || m_pending->handle != handle)
        return;
    // What came while the write was not yet confirmed is judged now.
    const bool held = m_heldForWrite;
    m_heldForWrite = false;
    if (FastPending()) {
        if (held && m_comm.DataLen() > 0)
            TakeFastReply();
        else
            TakeFastReplyIfComplete();
    } else if (held) {
        ProcessReply();
    }
}

void RequestCycle::Finish(Transaction t, OutcomeKind kind, ReplyFault fault, Bytes reply,
                          std::size_t dropped) {
    const RequestHandle handle = std::move(t.handle);
    if (!handle || handle->m_done)
        return;
    Outcome& o = handle->m_outcome;
    o.kind = kind;
    o.fault = fault;
    o.reply = std::move(reply);
    o.dropped = dropped;
    if (m_firstByte && (kind == OutcomeKind::Answer || kind == OutcomeKind::Exception ||
                        kind == OutcomeKind::Rejected || kind == OutcomeKind::Unfinished)) {
        const auto since = static_cast<std::int32_t>(m_firstByteAt - t.onLineAt);
        o.replyMs = static_cast<std::uint32_t>(std::max(0, since));
    }
    handle->m_done = true;
    m_firstByte = false;
    // The outcome is a copy: a listener may submit, drop or end the cycle.
    const Outcome outcome = o;
    m_finished.Raise(outcome);
    handle->m_finished.Raise(outcome);
}

void RequestCycle::SendNext() {
    if (m_pending || m_queue.empty() || Held() || m_comm.Opening())
        return;
    if (!m_comm.PortOpen() || m_detecting) {
        EndAll(OutcomeKind::Dropped);
        return;
    }
    Transaction next = std::move(m_queue.front());
    m_queue.pop_front();
    Start(std::move(next));
}

void RequestCycle::OnGapOver() {
    m_gap.SetEnabled(false);
    SendNext();
}

void RequestCycle::OnLateOver() {
    m_late.SetEnabled(false);
    // Whatever came late and is still unclaimed goes as stray when the next
    // request starts.
    SendNext();
}

void RequestCycle::EndAll(OutcomeKind kind) {
    m_sending = false;
    m_heldForWrite = false;
    m_watch.SetEnabled(false);
    m_gap.SetEnabled(false);
    m_late.SetEnabled(false);
    m_comm.SetPromptReads(false);
    std::optional<Transaction> pending = std::move(m_pending);
    m_pending.reset();
    std::deque<Transaction> waiting = std::move(m_queue);
    m_queue.clear();
    if (pending)
        Finish(std::move(*pending), kind);
    m_firstByte = false;
    for (Transaction& t : waiting)
        Finish(std::move(t), kind);
}

void RequestCycle::DropRequests() {
    EndAll(OutcomeKind::Dropped);
}

void RequestCycle::BeginDetection() {
    m_detecting = true;
    EndAll(OutcomeKind::Dropped);
    m_detectionChanged.Raise(true);
}

void RequestCycle::EndDetection() {
    m_detecting = false;
    m_detectionChanged.Raise(false);
}

void RequestCycle::OnReceive() {
    if (!m_pending) {
        // Bytes in the late window push it on: the line is not quiet yet. A
        // line that never goes quiet holds the requests no longer than an
        // unfinished reply would.
        if (m_late.Enabled() && m_comm.TickCount() - m_lateSince < kUnfinishedMs)
            m_late.Restart(m_lateRunMs);
        return;
    }
    if (!m_firstByte) {
        m_firstByte = true;
        m_firstByteAt = m_comm.FirstByteTick();
        m_watch.Restart(kUnfinishedMs);
    }
    // Nothing is judged before its request is said to be on its way: the
    // answer is taken once the write is confirmed (the event loop of a loaded
    // machine may tell of the write after the answer has come).
    if (m_sending)
        return;
    TakeFastReplyIfComplete();
}

void RequestCycle::TakeFastReplyIfComplete() {
    if (!FastPending() || !m_pending->handle->m_outcome.shaped)
        return;
    const Bytes sofar = m_comm.PeekData();
    if (m_pending->mbap) {
        if (MbapReplyComplete(sofar))
            TakeFastReply();
        return;
    }
    const std::optional<std::size_t> length =
        ExpectedReplyLength(m_pending->handle->m_outcome.request, sofar);
    if (length && sofar.size() >= *length)
        TakeFastReply();
}

void RequestCycle::TakeFastReply() {
    m_comm.SetPromptReads(false);
    const Bytes reply = m_comm.TakeBurst();
    m_lastReply = reply;
    Transaction t = std::move(*m_pending);
    m_pending.reset();
    m_watch.SetEnabled(false);
    // The next request keeps the line's gap behind this reply.
    m_gap.Restart(InterFrameGapMs(m_comm));
    Judge(std::move(t), reply);
    SendNext();
}

void RequestCycle::OnWatch() {
    m_watch.SetEnabled(false);
    if (!m_pending)
        return;
    Transaction t = std::move(*m_pending);
    m_pending.reset();
    m_comm.SetPromptReads(false);
    if (!m_firstByte) {
        m_lateRunMs =
            t.handle && t.handle->m_lateWindowMs >= 0 ? t.handle->m_lateWindowMs : m_lateWindowMs;
        if (m_lateRunMs > 0) {
            m_lateSince = m_comm.TickCount();
            m_late.Restart(m_lateRunMs);
        }
        Finish(std::move(t), OutcomeKind::NoAnswer);
    } else {
        const std::size_t dropped = m_comm.DataLen() > 0 ? m_comm.GetData().size() : std::size_t{0};
        Finish(std::move(t), OutcomeKind::Unfinished, ReplyFault::None, {}, dropped);
    }
    SendNext();
}

void RequestCycle::OnPortLost() {
    if (m_sending && m_pending) {
        Transaction t = std::move(*m_pending);
        m_pending.reset();
        Finish(std::move(t), OutcomeKind::SendFailed);
    }
    EndAll(OutcomeKind::PortLost);
}

void RequestCycle::OnCommHandler() {
    if (m_detecting)
        return;
    // A fast-lane reply shorter than asked for ends with its burst.
    if (FastPending()) {
        if (m_sending)
            m_heldForWrite = true;
        else if (m_comm.DataLen() > 0)
            TakeFastReply();
        return;
    }
    m_timer1.SetEnabled(false);
    m_timer1.SetEnabled(true);
}

void RequestCycle::Timer1Handler() {
    m_timer1.SetEnabled(false);
    if (!m_detecting)
        ProcessReply();
}

void RequestCycle::ProcessReply() {
    if (FastPending())
        return;
    if (m_pending && m_sending && m_comm.DataLen() > 0) {
        m_heldForWrite = true;
        return;
    }
    const bool collected = m_comm.DataLen() > 0;
    const Bytes reply = m_comm.GetData();
    m_lastReply = reply;
    if (!collected)
        return;
    if (!m_pending) {
        m_stray.Raise(reply);
        return;
    }
    Transaction t = std::move(*m_pending);
    m_pending.reset();
    m_watch.SetEnabled(false);
    Judge(std::move(t), reply);
    SendNext();
}

bool RequestCycle::MbapReplyComplete(const Bytes& sofar) const {
    Bytes rest = sofar;
    while (true) {
        const MbapCut cut = CutMbapFrame(rest);
        if (cut.bad)
            return true;
        if (cut.length == 0 || rest.size() < cut.length)
            return false;
        if (ReadMbapHeader(rest)->transaction == m_pending->transaction)
            return true;
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut.length));
        // Whole frames for other transactions and nothing after them: judged
        // now, so that the request's own wait runs on from its send.
        if (rest.empty())
            return true;
    }
}

void RequestCycle::JudgeMbap(Transaction t, const Bytes& reply) {
    // Replies to older transactions come first, if at all: each is said and
    // dropped, and what follows is judged.
    Bytes rest = reply;
    while (true) {
        const MbapCut cut = CutMbapFrame(rest);
        if (cut.bad || cut.length == 0 || rest.size() < cut.length)
            break;
        const std::uint16_t number = ReadMbapHeader(rest)->transaction;
        // Older: sent before this one, counting round the 16 bits.
        const auto behind = static_cast<std::uint16_t>(t.transaction - number);
        if (behind == 0 || behind > 0x7FFF)
            break;
        ++t.olderAnswers;
        m_olderReply.Raise(
            Bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut.length)));
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut.length));
    }
    if (rest.empty()) {
        // Nothing of its own yet: the request waits on for its answer, but no
        // longer than its own time-out from its send, and not past a run of
        // older answers.
        const auto waited = static_cast<std::int32_t>(m_comm.TickCount() - t.onLineAt);
        const int left = ReplyTimeoutFor(t.handle) - waited;
        if (left <= 0 || t.olderAnswers >= kMaxOlderAnswers) {
            m_firstByte = false;
            Finish(std::move(t), OutcomeKind::NoAnswer);
            return;
        }
        m_pending = std::move(t);
        m_firstByte = false;
        m_watch.Restart(left);
        return;
    }
    const Outcome& o = t.handle->m_outcome;
    Bytes rtu;
    const ReplyFault fault = MatchMbapReply(o.request, t.transaction, rest, rtu, o.shaped);
    t.handle->m_outcome.wire = rest;
    if (fault != ReplyFault::None) {
        Finish(std::move(t), OutcomeKind::Rejected, fault, rest);
        return;
    }
    const bool exception = rtu.size() >= 2 && (rtu[1] & 0x80) != 0;
    Finish(std::move(t), exception ? OutcomeKind::Exception : OutcomeKind::Answer, ReplyFault::None,
           rtu);
}

void RequestCycle::Judge(Transaction t, const Bytes& reply) {
    if (t.mbap)
        return JudgeMbap(std::move(t), reply);
    const Outcome& o = t.handle->m_outcome;
    ReplyFault fault = ReplyFault::None;
    if (o.shaped)
        fault = MatchReply(o.request, reply);
    else if (reply.size() < 3 || reply.size() > 32767 ||
             !CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        fault = ReplyFault::Crc;

    if (fault != ReplyFault::None) {
        Finish(std::move(t), OutcomeKind::Rejected, fault, reply);
        return;
    }
    const bool exception = reply.size() >= 2 && (reply[1] & 0x80) != 0 &&
                           (!o.shaped || IsExceptionTo(o.request, reply));
    Finish(std::move(t), exception ? OutcomeKind::Exception : OutcomeKind::Answer, ReplyFault::None,
           reply);
}

}  // namespace velq
