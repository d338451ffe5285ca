#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modbus/ModbusRequest.h"
#include "modbus/RequestCycle.h"
#include "serial/Bytes.h"
#include "serial/Event.h"

namespace velq {

// Runs a list of requests through the request cycle, one at a time: each
// goes in when the one before has been answered, so the cycle's queue stays
// free for the operator's own clicks and every reply is the one asked for.
// The first request that fails ends the run with what became of it; a cancel
// lets the request on the line finish and sends no more.
//
// Replies and the end are handed on from the event loop, never from inside
// the cycle's own events, so a handler may open a dialog or start another run.
// Its requests take the fast lane unless told otherwise.
class RequestSequence : public QObject {
    Q_OBJECT

  public:
    RequestSequence(RequestCycle& cycle, QObject* parent = nullptr);
    ~RequestSequence() override;
    RequestSequence(const RequestSequence&) = delete;
    RequestSequence& operator=(const RequestSequence&) = delete;

    struct Result {
        std::size_t answered = 0;  // requests whose reply came and was taken
        bool cancelled = false;
        // Set when a request failed: its index, and why: the cycle refused it,
        // it ended without an answer, or the reply handler refused the answer.
        std::optional<std::size_t> failedAt;
        std::optional<RequestCycle::SubmitResult> refused;
        std::optional<Outcome> ended;
        std::string handlerRefusal;
        // The failed request went out and got no answer that says what
        // became of it (none, a damaged or foreign one, the port gone under
        // it): a write may have taken. False for a refusal or a request that
        // never left.
        bool sentUnanswered = false;
    };

    // onReply(index, reply) for each answer (a data reply or a write echo,
    // never an exception); a reason it returns (not empty) ends the run as a
    // failure of that request. onDone once at the end.
    using ReplyHandler = std::function<std::string(std::size_t index, const Bytes& reply)>;
    void Start(std::vector<ModbusRequest> requests, ReplyHandler onReply,
               std::function<void(const Result& result)> onDone);
    void Cancel();
    // Ends the run at once as a failure of the request in hand: the port is
    // gone and nothing more will answer (ended: what to report it as).
    void Abort(const Outcome& ended);
    bool Running() const { return m_running; }
    const std::vector<ModbusRequest>& Requests() const { return m_requests; }

  private:
    void SubmitNext();
    void Ended(const Outcome& outcome);
    void Answered(const Bytes& reply);
    void Failed(const Outcome& ended, bool sentUnanswered);
    void Refused(RequestCycle::SubmitResult result);
    void Finish();

    RequestCycle& m_cycle;
    RequestHandle m_handle;  // the request of ours in the cycle
    std::size_t m_handleId = 0;
    void Release();
    std::vector<ModbusRequest> m_requests;
    ReplyHandler m_onReply;
    std::function<void(const Result&)> m_onDone;
    Result m_result;
    std::size_t m_next = 0;
    bool m_running = false;
    bool m_waiting = false;  // a request of ours is in the cycle
    bool m_onLine = false;   // ... and it has gone out
    Event<const PendingRequest&>::Id m_startedId = 0;
};

}  // namespace velq
