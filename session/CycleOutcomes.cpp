/*
 * Translates the ends of cycle requests into RequestOutcome values for one callback and reports
 * late replies through another. The two are linked by m_givenUp, which holds the station of the
 * last request that got no answer until a new frame is sent, another request ends or stray bytes
 * arrive.
 */
#include "session/CycleOutcomes.h"

#include "modbus/RequestCycle.h"

namespace velq {

// Returns nothing for PortLost and Dropped, as they say nothing about the station; the
// constructor's listener then skips the callback and leaves m_givenUp as it was.
std::optional<RequestOutcome> CycleOutcomes::Of(const Outcome& o) {
    RequestOutcome r;
    // Hex text of no known shape still names its station in its first byte.
    r.station = o.shaped || o.frame.empty() ? o.request.station : o.frame[0];
    switch (o.kind) {
        case OutcomeKind::Answer:
            r.kind = RequestOutcome::Kind::Answered;
            break;
        case OutcomeKind::Exception:
            r.kind = RequestOutcome::Kind::Exception;
            r.exceptionCode = o.ExceptionCode();
            break;
        case OutcomeKind::Rejected:
            r.kind = RequestOutcome::Kind::Rejected;
            r.fault = o.fault;
            break;
        case OutcomeKind::NoAnswer:
            r.kind = RequestOutcome::Kind::NoAnswer;
            break;
        case OutcomeKind::Unfinished:
            r.kind = RequestOutcome::Kind::Unfinished;
            break;
        case OutcomeKind::SendFailed:
            r.kind = RequestOutcome::Kind::SendFailed;
            break;
        case OutcomeKind::PortLost:
        case OutcomeKind::Dropped:
            return std::nullopt;
    }
    if (o.replyMs)
        r.replyMs = static_cast<std::int32_t>(*o.replyMs);
    return r;
}

CycleOutcomes::CycleOutcomes(RequestCycle& cycle, std::function<void(const RequestOutcome&)> ended,
                             std::function<void(std::uint8_t)> late)
    : m_cycle(cycle), m_ended(std::move(ended)), m_late(std::move(late)) {
    m_finishedId = cycle.Finished().Attach([this](const Outcome& o) {
        const auto r = Of(o);
        if (!r)
            return;
        // Updated before the callback runs, so if the callback sends a new request, the Sent
        // listener's reset comes last and is not overwritten.
        m_givenUp.reset();
        if (r->kind == RequestOutcome::Kind::NoAnswer)
            m_givenUp = r->station;
        if (m_ended)
            m_ended(*r);
    });
    // Once another frame is out, stray bytes can no longer be pinned on the earlier station.
    m_sentId = cycle.Sent().Attach([this](const Bytes&) { m_givenUp.reset(); });
    m_strayId = cycle.Stray().Attach([this](const Bytes&) {
        // Bytes after a request was given up for no answer: its reply, late.
        if (m_givenUp && m_late)
            m_late(*m_givenUp);
        // Only the first stray bytes count, so a late reply arriving in pieces is reported once.
        m_givenUp.reset();
    });
}

CycleOutcomes::~CycleOutcomes() {
    m_cycle.Finished().Detach(m_finishedId);
    m_cycle.Sent().Detach(m_sentId);
    m_cycle.Stray().Detach(m_strayId);
}

}  // namespace velq
