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
    if (!parsed) return;
    Bytes frame = std::move(*parsed);
    const auto n = static_cast<std::int16_t>(frame.size());
    frame.resize(frame.size() + 2);
    GetCRC(frame, n, frame[frame.size() - 2], frame[frame.size() - 1]);
    if (m_comm.PortOpen()) {
        m_comm.SendData(frame);
        if (AllowMonitor && m_hooks.AddMonitorLine)
            m_hooks.AddMonitorLine(QStringLiteral("发送: \r\n") +
                                   QString::fromLatin1(GetHEXString(frame)));
    } else if (m_hooks.MessageBox) {
        m_hooks.MessageBox(QStringLiteral("串口未打开!"), QString(), MsgIcon::Information);
    }
}

void RequestCycle::OnCommHandler() {
    if (RequestCode == -1) return;
    m_timer1.SetEnabled(false);
    m_timer1.SetEnabled(true);
}

void RequestCycle::Timer1Handler() {
    m_timer1.SetEnabled(false);
    if (RequestCode != -1) ProcessReply();
}

void RequestCycle::ProcessReply() {
    if (RequestCode == -1) return;
    ReplyBuf = m_comm.GetData();
    if (ReplyBuf.size() < 2) return;
    // CheckCRC takes a 16-bit count; a longer run of bytes is no frame of ours.
    if (ReplyBuf.size() > 32767) return;
    if (!CheckCRC(ReplyBuf, static_cast<std::int16_t>(ReplyBuf.size()))) return;
    const std::int32_t code = RequestCode;
    if (code >= 60 && code <= 62) {
        if (DecodeRaw) DecodeRaw(code, ReplyBuf);
    } else if (code != 0) {
        if (DecodeReply) DecodeReply(code, ReplyBuf);
    }
    if (AllowMonitor && m_hooks.AddMonitorLine)
        m_hooks.AddMonitorLine(QStringLiteral("接收: \r\n") +
                               QString::fromLatin1(GetHEXString(ReplyBuf)));
}

}  // namespace velq
