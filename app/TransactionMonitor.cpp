#include "app/TransactionMonitor.h"

#include <utility>

#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/OpenFailureText.h"

namespace velq {

TransactionMonitor::TransactionMonitor(RequestCycle& cycle,
                                       std::function<void(const QString&)> addMonitorLine)
    : m_cycle(cycle), m_addMonitorLine(std::move(addMonitorLine)) {
    m_sentId = m_cycle.Sent().Attach([this](const Bytes& frame) {
        if (m_cycle.AllowMonitor)
            Line(QStringLiteral("发送: "), frame);
    });
    m_rejectedId = m_cycle.Rejected().Attach(
        [this](ReplyFault fault, const Bytes& reply) { Line(RejectionText(fault), reply); });
    m_noAnswerId = m_cycle.NoAnswer().Attach(
        [this](const Bytes& request) { Line(QStringLiteral("无应答: "), request); });
    m_unfinishedId = m_cycle.Unfinished().Attach([this](std::size_t dropped) {
        m_addMonitorLine(QStringLiteral("应答未结束, 已丢弃 %1 字节").arg(dropped));
    });
    m_sendFailedId = m_cycle.SendFailed().Attach(
        [this](const Bytes& request) { Line(QStringLiteral("发送失败: "), request); });
    m_strayId = m_cycle.Stray().Attach(
        [this](const Bytes& bytes) { Line(QStringLiteral("多余数据, 已丢弃: "), bytes); });
}

TransactionMonitor::~TransactionMonitor() {
    m_cycle.Sent().Detach(m_sentId);
    m_cycle.Rejected().Detach(m_rejectedId);
    m_cycle.NoAnswer().Detach(m_noAnswerId);
    m_cycle.Unfinished().Detach(m_unfinishedId);
    m_cycle.SendFailed().Detach(m_sendFailedId);
    m_cycle.Stray().Detach(m_strayId);
}

void TransactionMonitor::Line(const QString& heading, const Bytes& frame) {
    m_addMonitorLine(heading + QStringLiteral("\r\n") + QString::fromLatin1(GetHEXString(frame)));
}

QString TransactionMonitor::RejectionText(ReplyFault fault) {
    switch (fault) {
        case ReplyFault::Station:
            return QStringLiteral("应答不符 (站号), 已丢弃: ");
        case ReplyFault::Function:
            return QStringLiteral("应答不符 (功能码), 已丢弃: ");
        case ReplyFault::Length:
            return QStringLiteral("应答不符 (长度), 已丢弃: ");
        case ReplyFault::Register:
            return QStringLiteral("应答不符 (寄存器), 已丢弃: ");
        case ReplyFault::Crc:
        case ReplyFault::None:
            break;
    }
    return QStringLiteral("校验错误, 已丢弃: ");
}

QString TransactionMonitor::OpenFailureText(cComm::OpenFault fault, const QString& baudText) {
    return velq::OpenFailureText(fault, baudText);
}

}  // namespace velq
