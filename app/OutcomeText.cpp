/*
 * Puts the result of a Modbus request into words for the operator. OutcomeReason chooses a text by
 * the outcome's kind and passes a rejected reply on to FaultText, which says what did not match.
 * The texts are looked up through Qt's translation at the time of the call, so they follow the
 * translator installed then.
 */
#include "app/OutcomeText.h"

#include <QCoreApplication>

#include "device/ExceptionName.h"

namespace velq {

QString FaultText(ReplyFault fault) {
    switch (fault) {
        case ReplyFault::Station:
            return QCoreApplication::translate("OutcomeText", "应答不符 (站号)");
        case ReplyFault::Function:
            return QCoreApplication::translate("OutcomeText", "应答不符 (功能码)");
        case ReplyFault::Length:
            return QCoreApplication::translate("OutcomeText", "应答不符 (长度)");
        case ReplyFault::Register:
            return QCoreApplication::translate("OutcomeText", "应答不符 (寄存器)");
        case ReplyFault::Transaction:
            return QCoreApplication::translate("OutcomeText", "应答不符 (事务号)");
        case ReplyFault::Crc:
        // None ends in the checksum text as well, so the result cannot tell a caller that there
        // was no fault; ask only for a reply that was refused.
        case ReplyFault::None:
            break;
    }
    return QCoreApplication::translate("OutcomeText", "校验错误");
}

QString OutcomeReason(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Answer:
        case OutcomeKind::Dropped:
            return {};
        case OutcomeKind::Exception: {
            const std::uint8_t code = outcome.ExceptionCode();
            const QString name = QString::fromStdString(ExceptionName(code));
            if (name.isEmpty())
                return QCoreApplication::translate("OutcomeText", "模块拒绝 (异常码 %1)").arg(code);
            return QCoreApplication::translate("OutcomeText", "模块拒绝 (异常码 %1: %2)")
                .arg(QString::number(code), name);
        }
        case OutcomeKind::Rejected:
            return FaultText(outcome.fault);
        case OutcomeKind::NoAnswer:
            return QCoreApplication::translate("OutcomeText", "无应答");
        case OutcomeKind::Unfinished:
            return QCoreApplication::translate("OutcomeText", "应答未结束");
        case OutcomeKind::SendFailed:
            return QCoreApplication::translate("OutcomeText", "发送失败");
        case OutcomeKind::PortLost:
            return QCoreApplication::translate("OutcomeText", "串口已断开");
    }
    // Reached only by a value that is none of the kinds above. With no default label, a compiler
    // can warn when a new kind lacks its case here.
    return {};
}

}  // namespace velq
