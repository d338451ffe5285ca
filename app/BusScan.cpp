#include "app/BusScan.h"

#include "serial/cComm.h"

namespace velq {

BusScan::BusScan(RequestCycle& cycle, cComm& comm) : m_cycle(cycle), m_comm(comm) {}

BusScan::~BusScan() {
    if (m_handle)
        m_handle->Finished().Detach(m_handleId);
}

int BusScan::WaitPerStationMs() const {
    return RequestCycle::LineTimeMs(m_comm, kSurveyRequestBytes + kSurveyReplyBytes) + m_waitMs;
}

bool BusScan::Start(int first, int last, int waitMs) {
    if (m_running || first < 1 || last > 247 || first > last || !m_comm.PortOpen())
        return false;
    m_first = first;
    m_last = last;
    m_current = first;
    m_waitMs = waitMs;
    m_running = true;
    Next();
    return true;
}

void BusScan::Cancel() {
    if (m_running)
        Stop(End::Cancelled);
}

void BusScan::Stop(End end) {
    m_running = false;
    if (m_handle) {
        m_handle->Finished().Detach(m_handleId);
        m_handle.reset();
    }
    m_finished.Raise(end);
}

void BusScan::Next() {
    if (!m_running)
        return;
    if (m_current > m_last) {
        Stop(End::Done);
        return;
    }
    SubmitOptions options;
    options.lane = Lane::Fast;
    // The reply's own time on the line, and the module's time to answer; the
    // request's time is counted by the cycle before the wait begins.
    options.replyTimeoutMs = RequestCycle::LineTimeMs(m_comm, kSurveyReplyBytes) + m_waitMs;
    // Every request goes to another station, so a late reply cannot be
    // taken for the next one's answer: it names its own station.
    options.lateWindowMs = 0;
    const auto submitted =
        m_cycle.Submit(SurveyRequest(static_cast<std::uint8_t>(m_current)), options);
    if (!submitted.handle) {
        Stop(End::PortClosed);
        return;
    }
    m_handle = submitted.handle;
    m_handleId = m_handle->Finished().Attach([this](const Outcome& o) { OnOutcome(o); });
}

void BusScan::OnOutcome(const Outcome& o) {
    if (!m_running)
        return;
    m_handle.reset();  // it has ended; its listeners go with it
    Station s;
    s.station = m_current;
    bool answered = true;
    switch (o.kind) {
        case OutcomeKind::Answer:
            s.survey = SurveyFromReply(static_cast<std::uint8_t>(m_current), o.reply);
            s.clash = !s.survey.has_value();
            break;
        case OutcomeKind::Exception:
            s.exceptionCode = o.ExceptionCode();
            break;
        case OutcomeKind::Rejected:
            // A whole frame from another station is the last one's late
            // reply, not this one's; anything garbled is two at once.
            s.clash = o.fault != ReplyFault::Station;
            answered = s.clash;
            break;
        case OutcomeKind::Unfinished:
            s.clash = true;
            break;
        case OutcomeKind::NoAnswer:
            answered = false;
            break;
        case OutcomeKind::PortLost:
            Stop(End::PortLost);
            return;
        case OutcomeKind::SendFailed:
        case OutcomeKind::Dropped:
            Stop(End::PortClosed);
            return;
    }
    if (answered)
        m_found.Raise(s);
    if (!m_running)
        return;
    m_progress.Raise(m_current - m_first + 1, m_last - m_first + 1);
    if (!m_running)
        return;
    ++m_current;
    Next();
}

}  // namespace velq
