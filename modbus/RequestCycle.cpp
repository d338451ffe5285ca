#include "modbus/RequestCycle.h"

#include "modbus/FrameCodec.h"

namespace velq {

RequestCycle::RequestCycle(cComm& comm, Timer& timer1, WindowHooks hooks)
    : m_comm(comm), m_timer1(timer1), m_hooks(std::move(hooks)) {
    m_onCommId = m_comm.OnComm().Attach([this] { OnCommHandler(); });
    m_tickId = m_timer1.Ticked().Attach([this] { Timer1Handler(); });
}

RequestCycle::~RequestCycle() {
    m_comm.OnComm().Detach(m_onCommId);
    m_timer1.Ticked().Detach(m_tickId);
}

void RequestCycle::SendHexCommand(std::string_view text) {
    std::optional<Bytes> parsed = GetByteArrForHexString(text, " ");
    if (!parsed)
        return;
    // The parser never yields more than 32767 bytes, so the CRC covers them all.
    const Bytes frame = WithCRC(std::move(*parsed));
    if (m_comm.PortOpen()) {
        m_comm.SendData(frame);
        if (AllowMonitor && m_hooks.AddMonitorLine)
            m_hooks.AddMonitorLine(QStringLiteral("发送: \r\n") +
                                   QString::fromLatin1(GetHEXString(frame)));
    } else if (m_hooks.MessageBox) {
        m_hooks.MessageBox(QStringLiteral("串口未打开!"), QString(), MsgIcon::Information);
    }
}

RequestCycle::SubmitResult RequestCycle::Submit(const ModbusRequest& request,
                                                std::int32_t requestCode) {
    RequestCode = requestCode;
    m_pending = request;
    if (!m_comm.PortOpen())
        return SubmitResult::PortClosed;
    const Bytes frame = WithCRC(RequestBytes(request));
    m_comm.SendData(frame);
    if (AllowMonitor && m_hooks.AddMonitorLine)
        m_hooks.AddMonitorLine(QStringLiteral("发送: \r\n") +
                               QString::fromLatin1(GetHEXString(frame)));
    return SubmitResult::Sent;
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
    ReplyBuf = m_comm.GetData();
    if (ReplyBuf.size() < 2)
        return;
    // CheckCRC takes a 16-bit count; a longer run of bytes is no frame of ours.
    if (ReplyBuf.size() > 32767)
        return;
    if (!CheckCRC(ReplyBuf, static_cast<std::int16_t>(ReplyBuf.size())))
        return;
    // A listener may open a modal box; timers and the poll go on meanwhile and a
    // later reply can run through here and replace ReplyBuf. This run raises
    // the frame it took.
    const Bytes reply = ReplyBuf;
    const std::int32_t code = RequestCode;
    const ModbusRequest pending = m_pending;
    m_accepted.Raise(code, pending, reply);
}

}  // namespace velq
