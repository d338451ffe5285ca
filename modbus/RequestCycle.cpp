#include "modbus/RequestCycle.h"

#include "modbus/FrameCodec.h"
#include "serial/Global.h"
#include "serial/PComm.h"

namespace velq {

namespace {

// How long the frame takes on the line at the port's settings. The library
// takes the bytes long before the last of them has left: at 300 baud a
// twelve-register write is on the line for over a second.
int LineTimeMs(const cComm& comm, std::size_t bytes) {
    const std::int32_t rate = BaudRateOfCode(comm.BaudCode());
    if (rate <= 0)
        return 0;
    const int bits = 1 + 5 + (comm.DataBitsCode() & 0x03) +
                     (comm.ParityCode() != PComm::kParityNone ? 1 : 0) +
                     (comm.StopBitsCode() == PComm::kStopBits2 ? 2 : 1);
    const std::int64_t bitsTotal = static_cast<std::int64_t>(bytes) * bits;
    return static_cast<int>((bitsTotal * 1000 + rate - 1) / rate);
}

}  // namespace

RequestCycle::RequestCycle(cComm& comm, Timer& timer1, WindowHooks hooks)
    : m_comm(comm), m_timer1(timer1), m_hooks(std::move(hooks)), m_watch(timer1.Scheduler()) {
    m_onCommId = m_comm.OnComm().Attach([this] { OnCommHandler(); });
    m_tickId = m_timer1.Ticked().Attach([this] { Timer1Handler(); });
    m_receiveId = m_comm.OnReceive().Attach([this] { OnReceive(); });
    m_lostId = m_comm.OnPortLost().Attach([this] { OnPortLost(); });
    m_watchId = m_watch.Ticked().Attach([this] { OnWatch(); });
}

RequestCycle::~RequestCycle() {
    m_comm.OnComm().Detach(m_onCommId);
    m_timer1.Ticked().Detach(m_tickId);
    m_comm.OnReceive().Detach(m_receiveId);
    m_comm.OnPortLost().Detach(m_lostId);
    m_watch.Ticked().Detach(m_watchId);
}

void RequestCycle::AddMonitorLine(const QString& text) {
    if (m_hooks.AddMonitorLine)
        m_hooks.AddMonitorLine(text);
}

void RequestCycle::SendHexCommand(std::string_view text) {
    std::optional<Bytes> parsed = GetByteArrForHexString(text, " ");
    if (!parsed)
        return;
    if (m_detecting) {
        AddMonitorLine(QStringLiteral("正在自动查找, 已忽略"));
        return;
    }
    const std::optional<ModbusRequest> request = ParseRequest(*parsed);
    // The parser never yields more than 32767 bytes, so the CRC covers them all.
    Transaction t;
    t.frame = WithCRC(std::move(*parsed));
    if (!m_comm.PortOpen()) {
        DropRequests();
        if (m_hooks.MessageBox)
            m_hooks.MessageBox(QStringLiteral("串口未打开!"), QString(), MsgIcon::Information);
        return;
    }
    t.request = request.value_or(ModbusRequest{});
    t.shaped = request.has_value();
    t.code = RequestCode;
    if (Enqueue(std::move(t)) == SubmitResult::QueueFull)
        AddMonitorLine(QStringLiteral("请求过多, 已忽略"));
}

RequestCycle::SubmitResult RequestCycle::Submit(const ModbusRequest& request,
                                                std::int32_t requestCode) {
    if (m_detecting)
        return SubmitResult::Detecting;
    if (!m_comm.PortOpen()) {
        DropRequests();
        RequestCode = requestCode;
        return SubmitResult::PortClosed;
    }
    Transaction t;
    t.request = request;
    t.code = requestCode;
    t.frame = WithCRC(RequestBytes(request));
    return Enqueue(std::move(t));
}

RequestCycle::SubmitResult RequestCycle::Enqueue(Transaction t) {
    t.serial = ++m_lastSerial;
    if (m_pending || !m_queue.empty()) {
        if (m_queue.size() >= kMaxWaiting)
            return SubmitResult::QueueFull;
        m_queue.push_back(std::move(t));
        return SubmitResult::Queued;
    }
    Start(std::move(t));
    return SubmitResult::Sent;
}

void RequestCycle::ClearStray() {
    if (m_comm.DataLen() <= 0)
        return;
    const Bytes stray = m_comm.GetData();
    m_stray.Raise(stray);
}

void RequestCycle::Start(Transaction t) {
    // Whatever came in unasked would be taken for the answer, and a quiet
    // period still running is theirs, not the answer's.
    ClearStray();
    m_timer1.SetEnabled(false);
    RequestCode = t.code;
    const std::uint64_t serial = t.serial;
    const Bytes frame = t.frame;
    m_pending = std::move(t);
    m_firstByte = false;
    m_sending = true;
    const bool written = m_comm.SendData(frame);
    m_sending = false;
    // The port went away under the write: that was said and everything dropped.
    if (!m_pending || m_pending->serial != serial)
        return;
    if (!written) {
        m_sendFailed.Raise(frame);
        End();
        return;
    }
    // The wait for an answer begins when the last byte is on the line.
    m_watch.Restart(ReplyTimeoutMs + LineTimeMs(m_comm, frame.size()));
    m_sent.Raise(frame);
}

void RequestCycle::End() {
    m_pending.reset();
    m_watch.SetEnabled(false);
    SendNext();
}

void RequestCycle::SendNext() {
    if (m_pending || m_queue.empty())
        return;
    if (!m_comm.PortOpen() || m_detecting) {
        m_queue.clear();
        return;
    }
    Transaction next = std::move(m_queue.front());
    m_queue.pop_front();
    Start(std::move(next));
}

void RequestCycle::DropRequests() {
    m_pending.reset();
    m_queue.clear();
    m_watch.SetEnabled(false);
    m_firstByte = false;
}

void RequestCycle::SetDetecting(bool on) {
    if (on)
        DropRequests();
    m_detecting = on;
}

void RequestCycle::OnReceive() {
    if (!m_pending || m_firstByte)
        return;
    m_firstByte = true;
    m_watch.Restart(kUnfinishedMs);
}

void RequestCycle::OnWatch() {
    m_watch.SetEnabled(false);
    if (!m_pending)
        return;
    const Transaction t = std::move(*m_pending);
    m_pending.reset();
    if (!m_firstByte) {
        m_noAnswer.Raise(t.frame);
    } else {
        const std::size_t dropped = m_comm.DataLen() > 0 ? m_comm.GetData().size() : std::size_t{0};
        m_unfinished.Raise(dropped);
    }
    SendNext();
}

void RequestCycle::OnPortLost() {
    if (m_sending && m_pending)
        m_sendFailed.Raise(m_pending->frame);
    DropRequests();
}

void RequestCycle::OnCommHandler() {
    if (RequestCode == -1)
        return;
    m_timer1.SetEnabled(false);
    m_timer1.SetEnabled(true);
}

void RequestCycle::Timer1Handler() {
    m_timer1.SetEnabled(false);
    if (RequestCode != -1)
        ProcessReply();
}

void RequestCycle::ProcessReply() {
    if (RequestCode == -1)
        return;
    const bool collected = m_comm.DataLen() > 0;
    ReplyBuf = m_comm.GetData();
    if (!collected)
        return;
    // A listener may open a modal box; timers and the poll go on meanwhile and a
    // later reply can run through here and replace ReplyBuf. This run works on
    // the frame it took.
    const Bytes reply = ReplyBuf;
    if (!m_pending) {
        m_stray.Raise(reply);
        return;
    }
    const Transaction t = std::move(*m_pending);
    m_pending.reset();
    m_watch.SetEnabled(false);

    ReplyFault fault = ReplyFault::None;
    if (t.shaped)
        fault = MatchReply(t.request, reply);
    else if (reply.size() < 3 || reply.size() > 32767 ||
             !CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        fault = ReplyFault::Crc;

    if (fault != ReplyFault::None) {
        m_rejected.Raise(fault, reply);
    } else {
        m_accepted.Raise(t.code, t.request, reply);
    }
    SendNext();
}

}  // namespace velq
