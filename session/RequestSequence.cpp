/*
 * Sends a list of requests one after another through a shared cycle. SubmitNext puts in the
 * request at m_next, Ended sorts its outcome, and Answered hands the reply to onReply and moves
 * on; Failed and Refused note the reason and lead to Finish, which calls onDone. Zero-length
 * timers carry these steps to the event loop, and m_running and m_waiting turn away those that
 * come too late.
 */
#include "session/RequestSequence.h"

#include <QTimer>

namespace velq {

RequestSequence::RequestSequence(RequestCycle& cycle, QObject* parent)
    : QObject(parent), m_cycle(cycle) {
    // The cycle is shared, so the address tells whether the started request is ours. One that was
    // queued counts as on the line only from here.
    m_startedId = m_cycle.Started().Attach([this](const PendingRequest& started) {
        if (m_handle && &started == m_handle.get())
            m_onLine = true;
    });
}

RequestSequence::~RequestSequence() {
    Release();
    m_cycle.Started().Detach(m_startedId);
}

void RequestSequence::Release() {
    if (m_handle)
        m_handle->Finished().Detach(m_handleId);
    m_handle.reset();
}

void RequestSequence::Start(std::vector<ModbusRequest> requests, ReplyHandler onReply,
                            std::function<void(const Result&)> onDone) {
    m_requests = std::move(requests);
    m_onReply = std::move(onReply);
    m_onDone = std::move(onDone);
    m_result = Result{};
    m_next = 0;
    m_running = true;
    QTimer::singleShot(0, this, [this] { SubmitNext(); });
}

void RequestSequence::Cancel() {
    if (!m_running)
        return;
    // Between two requests there is no answer to wait for, so Finish is queued below. If a reply
    // step already queued runs first, its SubmitNext ends the run and the second Finish does
    // nothing.
    m_result.cancelled = true;
    // What is on the line finishes; the end comes with its answer.
    if (!m_waiting)
        QTimer::singleShot(0, this, [this] { Finish(); });
}

void RequestSequence::Abort(const Outcome& ended) {
    // A request that has already ended says why itself.
    if (m_running && m_waiting)
        Failed(ended, m_onLine);
}

void RequestSequence::SubmitNext() {
    if (!m_running)
        return;
    if (m_result.cancelled || m_next >= m_requests.size())
        return Finish();
    m_waiting = true;
    m_onLine = false;
    const RequestCycle::Submitted s = m_cycle.Submit(m_requests[m_next], {.lane = Lane::Fast});
    switch (s.result) {
        case RequestCycle::SubmitResult::Sent:
        case RequestCycle::SubmitResult::Queued:
            break;
        case RequestCycle::SubmitResult::BadText:
        case RequestCycle::SubmitResult::PortClosed:
        case RequestCycle::SubmitResult::QueueFull:
        case RequestCycle::SubmitResult::Detecting:
            return Refused(s.result);
    }
    Release();
    m_handle = s.handle;
    // Sent at once: its start came before the handle was ours.
    m_onLine = s.result == RequestCycle::SubmitResult::Sent;
    // It may have ended inside Submit, before anything was attached to Finished.
    if (m_handle->Done())
        return Ended(m_handle->Result());
    m_handleId = m_handle->Finished().Attach([this](const Outcome& o) { Ended(o); });
}

void RequestSequence::Ended(const Outcome& outcome) {
    if (!m_waiting)
        return;
    switch (outcome.kind) {
        case OutcomeKind::Answer:
            return Answered(outcome.reply);
        case OutcomeKind::Dropped:
            // The window closed the port; the transfer hears of it and aborts.
            return;
        case OutcomeKind::NoAnswer:
        case OutcomeKind::Rejected:
        case OutcomeKind::Unfinished:
            return Failed(outcome, true);
        case OutcomeKind::PortLost:
            // A request still queued when the port went has never left, so a write in it cannot
            // have taken.
            return Failed(outcome, m_onLine);
        default:
            return Failed(outcome, false);
    }
}

void RequestSequence::Answered(const Bytes& reply) {
    m_waiting = false;
    Release();
    const std::size_t index = m_next;
    // The reply is captured by value, as the outcome it belongs to may be gone when the event loop
    // gets here.
    QTimer::singleShot(0, this, [this, index, reply] {
        if (!m_running)
            return;
        const std::string refused = m_onReply ? m_onReply(index, reply) : std::string();
        if (!refused.empty()) {
            m_result.failedAt = index;
            m_result.handlerRefusal = refused;
            return Finish();
        }
        ++m_result.answered;
        ++m_next;
        SubmitNext();
    });
}

void RequestSequence::Failed(const Outcome& ended, bool sentUnanswered) {
    m_waiting = false;
    Release();
    m_result.failedAt = m_next;
    m_result.ended = ended;
    m_result.sentUnanswered = sentUnanswered;
    QTimer::singleShot(0, this, [this] { Finish(); });
}

void RequestSequence::Refused(RequestCycle::SubmitResult result) {
    m_waiting = false;
    Release();
    m_result.failedAt = m_next;
    m_result.refused = result;
    QTimer::singleShot(0, this, [this] { Finish(); });
}

void RequestSequence::Finish() {
    if (!m_running)
        return;
    // The run is over and its result copied before onDone is called: the handler may call Start,
    // which resets m_result and sets m_running again.
    m_running = false;
    m_waiting = false;
    const Result result = m_result;
    if (m_onDone)
        m_onDone(result);
}

}  // namespace velq
