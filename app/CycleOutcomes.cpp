/*
 * Turns the events of the request cycle into one RequestOutcome for a request that was sent or
 * failed to send, with its station, kind and reply time. Sent opens a request by setting
 * m_station, the receive event notes the first byte, and End reports the outcome and clears both.
 * A request given up without an answer is remembered until the next Sent, so that stray bytes can
 * be reported as its late reply.
 */
#include "app/CycleOutcomes.h"

#include "modbus/RequestCycle.h"
#include "serial/Global.h"
#include "serial/PComm.h"
#include "serial/cComm.h"

namespace velq {

namespace {

// How long the frame takes on the line after the library has taken it.
std::uint32_t LineTime(const cComm& comm, std::size_t bytes) {
    const std::int32_t rate = BaudRateOfCode(comm.BaudCode());
    if (rate <= 0)
        return 0;
    // Start bit, data bits, parity and stop bits of one byte; the low two bits of the code, 0 to
    // 3, give 5 to 8 data bits. Eight bytes at 9600 with code 3, no parity and one stop bit take
    // 10 bits each: 80000 / 9600 = 8.33, rounded up to 9 ms.
    const int bits = 1 + 5 + (comm.DataBitsCode() & 0x03) +
                     (comm.ParityCode() != PComm::kParityNone ? 1 : 0) +
                     (comm.StopBitsCode() == PComm::kStopBits2 ? 2 : 1);
    return static_cast<std::uint32_t>((static_cast<std::int64_t>(bytes) * bits * 1000 + rate - 1) /
                                      rate);
}

}  // namespace

CycleOutcomes::CycleOutcomes(RequestCycle& cycle, cComm& comm, const Clock& clock,
                             std::function<void(const RequestOutcome&)> ended,
                             std::function<void(std::uint8_t)> late)
    : m_cycle(cycle),
      m_comm(comm),
      m_clock(clock),
      m_ended(std::move(ended)),
      m_late(std::move(late)) {
    m_ids.push_back(cycle.Sent().Attach([this](const Bytes& frame) {
        m_givenUp.reset();
        m_station = frame.empty() ? std::uint8_t{0} : frame[0];
        m_onLineTick = m_clock.TickCount() + LineTime(m_comm, frame.size());
        m_firstByteTick.reset();
    }));
    m_ids.push_back(cycle.Accepted().Attach([this](std::int32_t, const ModbusRequest& request,
                                                   const Bytes& reply) {
        if (IsExceptionTo(request, reply))
            End(RequestOutcome::Kind::Exception, ReplyFault::None, reply.size() > 2 ? reply[2] : 0);
        else
            End(RequestOutcome::Kind::Answered);
    }));
    m_ids.push_back(cycle.Rejected().Attach(
        [this](ReplyFault fault, const Bytes&) { End(RequestOutcome::Kind::Rejected, fault); }));
    m_ids.push_back(cycle.NoAnswer().Attach([this](const Bytes&) {
        // Copied first, because End clears m_station.
        const auto station = m_station;
        End(RequestOutcome::Kind::NoAnswer);
        m_givenUp = station;
    }));
    m_ids.push_back(
        cycle.Unfinished().Attach([this](std::size_t) { End(RequestOutcome::Kind::Unfinished); }));
    m_ids.push_back(cycle.SendFailed().Attach([this](const Bytes& frame) {
        // A frame the library did not take was never announced as sent.
        if (!m_station)
            m_station = frame.empty() ? std::uint8_t{0} : frame[0];
        End(RequestOutcome::Kind::SendFailed);
    }));
    m_ids.push_back(cycle.Stray().Attach([this](const Bytes&) {
        // Bytes after a request was given up for no answer: its reply, late.
        if (m_givenUp) {
            if (m_late)
                m_late(*m_givenUp);
            // Forgotten after the first stray bytes, so a late reply that arrives in pieces is
            // reported once.
            m_givenUp.reset();
        }
    }));
    m_receiveId = comm.OnReceive().Attach([this] {
        if (m_station && !m_firstByteTick)
            m_firstByteTick = m_clock.TickCount();
    });
}

// The indexes follow the order of the push_back calls in the constructor; a subscription added in
// the middle there shifts those after it.
CycleOutcomes::~CycleOutcomes() {
    m_cycle.Sent().Detach(m_ids[0]);
    m_cycle.Accepted().Detach(m_ids[1]);
    m_cycle.Rejected().Detach(m_ids[2]);
    m_cycle.NoAnswer().Detach(m_ids[3]);
    m_cycle.Unfinished().Detach(m_ids[4]);
    m_cycle.SendFailed().Detach(m_ids[5]);
    m_cycle.Stray().Detach(m_ids[6]);
    m_comm.OnReceive().Detach(m_receiveId);
}

void CycleOutcomes::End(RequestOutcome::Kind kind, ReplyFault fault, std::uint8_t code) {
    if (!m_station)
        return;  // not a request this side saw go out (a write that failed at once, say)
    RequestOutcome outcome;
    outcome.station = *m_station;
    outcome.kind = kind;
    outcome.fault = fault;
    outcome.exceptionCode = code;
    // Counted from the computed end of the frame on the line, so it can be negative: a first byte
    // at tick 1005 with the end at 1009 gives -4.
    if (m_firstByteTick)
        outcome.replyMs = static_cast<std::int32_t>(*m_firstByteTick - m_onLineTick);
    // Cleared before the callback, so that a request sent from inside it does not lose its new
    // state afterwards.
    m_station.reset();
    m_firstByteTick.reset();
    if (m_ended)
        m_ended(outcome);
}

}  // namespace velq
