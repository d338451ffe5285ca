/*
 * Sends a list of Modbus requests one after another through a RequestCycle, passes the replies to
 * a handler and reports a Result at the end. SubmitNext submits m_requests[m_next]; the listeners
 * attached in the constructor then lead to Answered, which moves on, or to Failed, which ends the
 * run through Finish. m_waiting holds from submission until the outcome, and m_onLine from the
 * moment the frame is sent; together they filter out events of other traffic. Follow-up steps go
 * through zero timers, so the handlers run outside the cycle's own notifications.
 */
#include "app/RequestSequence.h"

#include <QTimer>

#include "device/ExceptionName.h"
#include "modbus/FrameCodec.h"
#include "modbus/ReplyMatch.h"
#include "modbus/RequestCycle.h"
#include "serial/cComm.h"

namespace velq {

namespace {

QString RejectionReason(ReplyFault fault) {
    switch (fault) {
        case ReplyFault::Station:
            return QStringLiteral("应答不符 (站号)");
        case ReplyFault::Function:
            return QStringLiteral("应答不符 (功能码)");
        case ReplyFault::Length:
            return QStringLiteral("应答不符 (长度)");
        case ReplyFault::Register:
            return QStringLiteral("应答不符 (寄存器)");
        case ReplyFault::Crc:
        case ReplyFault::None:
            break;
    }
    return QStringLiteral("校验错误");
}

}  // namespace

RequestSequence::RequestSequence(RequestCycle& cycle, cComm& comm, QObject* parent)
    : QObject(parent), m_cycle(cycle), m_comm(comm) {
    m_ids.push_back(m_cycle.Sent().Attach([this](const Bytes& frame) {
        if (m_waiting && IsCurrent(frame))
            m_onLine = true;
    }));
    m_ids.push_back(m_cycle.Accepted().Attach(
        [this](std::int32_t, const ModbusRequest& request, const Bytes& reply) {
            // m_onLine rules out a reply that arrives before the awaited frame was sent, and the
            // comparison rules out one that answers a different request.
            if (!m_waiting || !m_onLine || request != m_requests[m_next])
                return;
            if (IsExceptionTo(request, reply) && reply.size() >= 3) {
                const QString name = QString::fromStdString(ExceptionName(reply[2]));
                Failed(QStringLiteral("模块拒绝 (异常码 %1%2)")
                           .arg(reply[2])
                           .arg(name.isEmpty() ? QString() : QStringLiteral(": ") + name));
            } else {
                Answered(reply);
            }
        }));
    // A rejection does not say which request it concerns, so m_onLine is what ties it to this
    // sequence.
    m_ids.push_back(m_cycle.Rejected().Attach([this](ReplyFault fault, const Bytes&) {
        if (m_waiting && m_onLine)
            Failed(RejectionReason(fault));
    }));
    m_ids.push_back(m_cycle.NoAnswer().Attach([this](const Bytes& frame) {
        if (m_waiting && IsCurrent(frame))
            Failed(QStringLiteral("无应答"));
    }));
    m_ids.push_back(m_cycle.Unfinished().Attach([this](std::size_t) {
        if (m_waiting && m_onLine)
            Failed(QStringLiteral("应答未结束"));
    }));
    m_ids.push_back(m_cycle.SendFailed().Attach([this](const Bytes& frame) {
        if (m_waiting && IsCurrent(frame))
            Failed(QStringLiteral("发送失败"));
    }));
    // A lost port ends the wait even for a request still in the queue, so m_onLine is not asked
    // for.
    m_ids.push_back(m_comm.OnPortLost().Attach([this] {
        if (m_waiting)
            Failed(QStringLiteral("串口已断开"));
    }));
}

// The listeners capture this and must be detached before it goes. The indexes follow the order of
// the Attach calls in the constructor; inserting one there shifts those after it.
RequestSequence::~RequestSequence() {
    m_cycle.Sent().Detach(m_ids[0]);
    m_cycle.Accepted().Detach(m_ids[1]);
    m_cycle.Rejected().Detach(m_ids[2]);
    m_cycle.NoAnswer().Detach(m_ids[3]);
    m_cycle.Unfinished().Detach(m_ids[4]);
    m_cycle.SendFailed().Detach(m_ids[5]);
    m_comm.OnPortLost().Detach(m_ids[6]);
}

// Compares the whole frame with its CRC. The bounds test matters before the first Start and after
// the last answer, when m_next points past the list.
bool RequestSequence::IsCurrent(const Bytes& frame) const {
    return m_next < m_requests.size() && frame == WithCRC(RequestBytes(m_requests[m_next]));
}

void RequestSequence::Start(std::vector<ModbusRequest> requests, ReplyHandler onReply,
                            std::function<void(const Result&)> onDone) {
    m_requests = std::move(requests);
    m_onReply = std::move(onReply);
    m_onDone = std::move(onDone);
    m_result = Result{};
    m_next = 0;
    m_running = true;
    // Start returns before any handler can run. With this as context, the timer is dropped if the
    // object is destroyed first.
    QTimer::singleShot(0, this, [this] { SubmitNext(); });
}

void RequestSequence::Cancel() {
    if (!m_running)
        return;
    // While a request is waiting, the flag takes effect in SubmitNext, after its reply has been
    // handled.
    m_result.cancelled = true;
    // What is on the line finishes; the end comes with its answer.
    if (!m_waiting)
        QTimer::singleShot(0, this, [this] { Finish(); });
}

void RequestSequence::Abort(const QString& reason) {
    // A request that has already ended says why itself.
    if (m_running && m_waiting)
        Failed(reason);
}

void RequestSequence::SubmitNext() {
    if (!m_running)
        return;
    if (m_result.cancelled || m_next >= m_requests.size())
        return Finish();
    // The flags are set before Submit so that an event raised during the call would already be
    // matched.
    m_onLine = false;
    m_waiting = true;
    switch (m_cycle.Submit(m_requests[m_next], 0)) {
        case RequestCycle::SubmitResult::Sent:
        case RequestCycle::SubmitResult::Queued:
            break;
        case RequestCycle::SubmitResult::PortClosed:
            return Failed(QStringLiteral("串口未打开"));
        case RequestCycle::SubmitResult::QueueFull:
            return Failed(QStringLiteral("请求过多"));
        case RequestCycle::SubmitResult::Detecting:
            return Failed(QStringLiteral("正在自动查找"));
    }
}

void RequestSequence::Answered(const Bytes& reply) {
    // Clearing the flags at once makes later events for this request fall through. The index and
    // the reply are copied into the timer because the reference need not last that long.
    m_waiting = false;
    m_onLine = false;
    const std::size_t index = m_next;
    QTimer::singleShot(0, this, [this, index, reply] {
        if (!m_running)
            return;
        // A non-empty text from the handler refuses the reply and ends the run. If the second of
        // three is refused, answered is 1 and failedAt is 1.
        const QString refused = m_onReply ? m_onReply(index, reply) : QString();
        if (!refused.isEmpty()) {
            m_result.failedAt = index;
            m_result.reason = refused;
            return Finish();
        }
        ++m_result.answered;
        ++m_next;
        SubmitNext();
    });
}

void RequestSequence::Failed(const QString& reason) {
    m_waiting = false;
    m_onLine = false;
    m_result.failedAt = m_next;
    m_result.reason = reason;
    QTimer::singleShot(0, this, [this] { Finish(); });
}

void RequestSequence::Finish() {
    if (!m_running)
        return;
    // Cleared before the callback, so another Finish still queued, for example by Cancel, returns
    // at the check above.
    m_running = false;
    m_waiting = false;
    const Result result = m_result;
    if (m_onDone)
        m_onDone(result);
}

}  // namespace velq
