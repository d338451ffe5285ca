/*
 * Links each request to the kind of reply it awaits and passes on every finished outcome in
 * decoded form. The code travels through the cycle as the request's tag. It becomes current when
 * the request starts and selects the parser when it finishes.
 */
#include "device/ModuleCycle.h"

namespace velq {

ModuleCycle::ModuleCycle(RequestCycle& cycle) : m_cycle(cycle) {
    m_finishedId = m_cycle.Finished().Attach([this](const Outcome& o) { Decode(o); });
    m_startedId = m_cycle.Started().Attach(
        [this](const PendingRequest& r) { m_requestCode = r.Result().tag; });
}

ModuleCycle::~ModuleCycle() {
    // Both handlers capture this, so they are detached before the members go; the referenced cycle
    // must still exist here.
    m_cycle.Finished().Detach(m_finishedId);
    m_cycle.Started().Detach(m_startedId);
}

RequestCycle::Submitted ModuleCycle::Submit(const DeviceRequest& request, Lane lane) {
    const RequestCycle::Submitted s =
        m_cycle.Submit(request.request, {.lane = lane, .tag = CodeNumber(request.code)});
    if (s.result == RequestCycle::SubmitResult::PortClosed)
        m_requestCode = CodeNumber(request.code);
    return s;
}

RequestCycle::Submitted ModuleCycle::SendHexCommand(std::string_view text, Lane lane) {
    return m_cycle.SendHexCommand(text, {.lane = lane, .tag = m_requestCode});
}

void ModuleCycle::BeginDetection() {
    m_requestCode = CodeNumber(RequestCode::Detection);
    m_cycle.BeginDetection();
}

void ModuleCycle::EndDetection() {
    m_cycle.EndDetection();
}

void ModuleCycle::Decode(const Outcome& outcome) {
    const RequestCode code = RequestCodeOf(outcome.tag);
    ParsedReply reading = ReplyRejection{ReplyRejection::Reason::NotAnAnswer, outcome.fault};
    if (outcome.Answered())
        reading = ParseReply(code, outcome.request, outcome.reply);
    // The struct only refers to the local reading, so a listener must copy what it keeps.
    m_finished.Raise(DecodedOutcome{outcome, code, reading});
}

}  // namespace velq
