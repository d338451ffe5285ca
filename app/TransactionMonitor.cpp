/*
 * Writes monitor lines for what a request cycle reports, through the callback given to the
 * constructor. Five subscriptions feed it: Started notes whether the request belongs to a bus
 * scan, Sent echoes the frame, Finished words the failures, and Stray and OlderReply report
 * discarded bytes. AllowMonitor governs only the echo of sent frames; the other lines are written
 * whatever its setting. The cycle is held by reference and must outlive this object.
 */
#include "app/TransactionMonitor.h"

#include <QCoreApplication>
#include <utility>

#include "app/OutcomeText.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/OpenFailureText.h"
#include "session/BusScan.h"

namespace velq {

TransactionMonitor::TransactionMonitor(RequestCycle& cycle,
                                       std::function<void(const QString&)> addMonitorLine)
    : m_cycle(cycle), m_addMonitorLine(std::move(addMonitorLine)) {
    // A bus scan's requests are its window's list: the monitor gets its
    // result once, not a frame and a 无应答 for every silent station.
    m_startedId = m_cycle.Started().Attach(
        [this](const PendingRequest& r) { m_scanRequest = BusScan::IsScanRequest(r.Result()); });
    // Sent hands over only the bytes, so whether they belong to a scan is known from the flag that
    // Started set. This relies on Started being raised before Sent for each request.
    m_sentId = m_cycle.Sent().Attach([this](const Bytes& frame) {
        if (m_allowMonitor && !m_scanRequest)
            Line(QCoreApplication::translate("TransactionMonitor", "发送: "), frame);
    });
    m_finishedId = m_cycle.Finished().Attach([this](const Outcome& o) {
        // The outcome itself tells whether it is a scan's, so the flag is not needed here.
        if (BusScan::IsScanRequest(o))
            return;
        switch (o.kind) {
            case OutcomeKind::Rejected:
                // The line shows the wire bytes when the outcome has them, else the reply.
                Line(RejectionText(o.fault), o.wire.empty() ? o.reply : o.wire);
                break;
            case OutcomeKind::NoAnswer:
                Line(QCoreApplication::translate("TransactionMonitor", "无应答: "), o.frame);
                break;
            case OutcomeKind::Unfinished:
                // Only the number of dropped bytes is reported, so this line has no hex dump and
                // bypasses Line().
                m_addMonitorLine(
                    QCoreApplication::translate("TransactionMonitor", "应答未结束, 已丢弃 %1 字节")
                        .arg(o.dropped));
                break;
            case OutcomeKind::SendFailed:
                Line(QCoreApplication::translate("TransactionMonitor", "发送失败: "), o.frame);
                break;
            case OutcomeKind::Answer:
            case OutcomeKind::Exception:
            case OutcomeKind::PortLost:
            case OutcomeKind::Dropped:
                break;
        }
    });
    m_strayId = m_cycle.Stray().Attach([this](const Bytes& bytes) {
        Line(QCoreApplication::translate("TransactionMonitor", "多余数据, 已丢弃: "), bytes);
    });
    // A reply to an earlier request gets the same heading as a rejection for a transaction
    // mismatch.
    m_olderId = m_cycle.OlderReply().Attach(
        [this](const Bytes& bytes) { Line(RejectionText(ReplyFault::Transaction), bytes); });
}

// Each handler captures this; one left attached would call into a destroyed object at the next
// event.
TransactionMonitor::~TransactionMonitor() {
    m_cycle.Started().Detach(m_startedId);
    m_cycle.Sent().Detach(m_sentId);
    m_cycle.Finished().Detach(m_finishedId);
    m_cycle.Stray().Detach(m_strayId);
    m_cycle.OlderReply().Detach(m_olderId);
}

// Hands over heading and hex dump in one call, split by a line break, so no other line can come
// between them.
void TransactionMonitor::Line(const QString& heading, const Bytes& frame) {
    m_addMonitorLine(heading + QStringLiteral("\r\n") + QString::fromLatin1(GetHEXString(frame)));
}

QString TransactionMonitor::RejectionText(ReplyFault fault) {
    return QCoreApplication::translate("TransactionMonitor", "%1, 已丢弃: ").arg(FaultText(fault));
}

QString TransactionMonitor::OpenFailureText(cComm::OpenFault fault, const QString& baudText) {
    // The velq:: is needed: inside the class the bare name finds this member first, and the call
    // would recurse without end.
    return velq::OpenFailureText(fault, baudText);
}

}  // namespace velq
