#include "app/OutcomeText.h"

#include "device/ExceptionName.h"

namespace velq {

QString FaultText(ReplyFault fault) {
    switch (fault) {
        case ReplyFault::Station:
            return QStringLiteral("应答不符 (站号)");
        case ReplyFault::Function:
            return QStringLiteral("应答不符 (功能码)");
        case ReplyFault::Length:
            return QStringLiteral("应答不符 (长度)");
        case ReplyFault::Register:
            return QStringLiteral("应答不符 (寄存器)");
        case ReplyFault::Transaction:
            return QStringLiteral("应答不符 (事务号)");
        case ReplyFault::Crc:
        case ReplyFault::None:
            break;
    }
    return QStringLiteral("校验错误");
}

QString OutcomeReason(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Answer:
        case OutcomeKind::Dropped:
            return {};
        case OutcomeKind::Exception: {
            const std::uint8_t code = outcome.ExceptionCode();
            const QString name = QString::fromStdString(ExceptionName(code));
            return QStringLiteral("模块拒绝 (异常码 %1%2)")
                .arg(code)
                .arg(name.isEmpty() ? QString() : QStringLiteral(": ") + name);
        }
        case OutcomeKind::Rejected:
            return FaultText(outcome.fault);
        case OutcomeKind::NoAnswer:
            return QStringLiteral("无应答");
        case OutcomeKind::Unfinished:
            return QStringLiteral("应答未结束");
        case OutcomeKind::SendFailed:
            return QStringLiteral("发送失败");
        case OutcomeKind::PortLost:
            return QStringLiteral("串口已断开");
    }
    return {};
}

}  // namespace velq
