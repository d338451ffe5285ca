/*
 * Turns each finished request into one line of text for the status bar. The constructor subscribes
 * to the cycle's Finished event; the handler drops bus scan requests, has Text() word the outcome
 * and passes the result on unless it is empty or the cycle is detecting. The static functions need
 * no instance and can word an outcome on their own. Cycle and bar are held by reference and must
 * outlive the feed.
 */
#include "app/StatusFeed.h"

#include <QCoreApplication>

#include "app/OutcomeText.h"
#include "app/StatusBar.h"
#include "device/ExceptionName.h"
#include "device/HeardText.h"
#include "device/RegisterMap.h"
#include "modbus/RequestCycle.h"
#include "session/BusScan.h"

namespace velq {

QString StatusFeed::Accepted(const ModbusRequest& request, const Bytes& reply) {
    const QString subject = RegisterSubject(request);
    // The top bit of the function byte marks an exception: a reply to function 0x03 then carries
    // 0x83, with the exception code in the byte after it. The size check comes first because that
    // third byte is read below.
    if (reply.size() >= 3 && (reply[1] & 0x80)) {
        const QString name = QString::fromUtf8(ExceptionName(reply[2]));
        // A code without a name is shown as its decimal number.
        if (name.isEmpty())
            return QCoreApplication::translate("StatusFeed", "%1 异常响应: 异常码 %2")
                .arg(subject, QString::number(reply[2]));
        return QCoreApplication::translate("StatusFeed", "%1 异常响应: %2").arg(subject, name);
    }
    // Any function other than these two reads is worded as a write.
    const bool read = request.function == fn::ReadHolding || request.function == fn::ReadInput;
    return (read ? QCoreApplication::translate("StatusFeed", "%1 已读取")
                 : QCoreApplication::translate("StatusFeed", "%1 已写入"))
        .arg(subject);
}

QString StatusFeed::Rejected(ReplyFault fault) {
    return FaultText(fault);
}

StatusFeed::StatusFeed(RequestCycle& cycle, StatusBar& bar) : m_cycle(cycle), m_bar(bar) {
    m_finishedId = cycle.Finished().Attach([this](const Outcome& o) { Finished(o); });
}

// The handler captures this, so it must be detached before the object goes.
StatusFeed::~StatusFeed() {
    m_cycle.Finished().Detach(m_finishedId);
}

QString StatusFeed::Text(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Answer:
        case OutcomeKind::Exception:
            return Accepted(outcome.request, outcome.reply);
        case OutcomeKind::PortLost:
        case OutcomeKind::Dropped:
            // The port's own text says what happened.
            return {};
        case OutcomeKind::Rejected:
        case OutcomeKind::NoAnswer:
        case OutcomeKind::Unfinished:
        case OutcomeKind::SendFailed:
            // These kinds leave the switch and get their wording from OutcomeReason.
            break;
    }
    return OutcomeReason(outcome);
}

void StatusFeed::Finished(const Outcome& outcome) {
    // A scan's stations are its window's list; its result comes at its end.
    if (BusScan::IsScanRequest(outcome))
        return;
    const QString text = Text(outcome);
    // An empty text is not passed on, so after a lost port or a dropped request the bar keeps the
    // previous outcome.
    if (!text.isEmpty() && !m_cycle.Detecting())
        m_bar.SetLastOutcome(text);
}

}  // namespace velq
