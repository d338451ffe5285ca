/*
 * Cuts the bytes heard on a port into events and counts those events as line statistics. Port
 * events and a steady tick both drive the framer, stamped from one clock, and what it returns goes
 * to onEvent in order. The counting half keeps memory between events, so it must be given them in
 * the order they were heard.
 */
#include "session/LineListener.h"

#include <cmath>

#include "session/CycleOutcomes.h"

namespace velq {

namespace {

// Time-outs are settled this often while the line is quiet.
constexpr int kTickMs = 50;

}  // namespace

LineListener::LineListener(cComm& comm, const Clock& clock, TimerScheduler& timers,
                           BusFramerOptions options)
    : m_comm(comm), m_clock(clock), m_tick(timers), m_framer(options), m_start(clock.TickCount()) {
    m_comm.SetPromptReads(true);
    m_receiveId = m_comm.OnReceive().Attach([this] { Take(); });
    // A burst that ended before it was taken (none, while every poll takes it).
    m_commId = m_comm.OnComm().Attach([this] { Take(); });
    m_tickId = m_tick.Ticked().Attach([this] { Tick(); });
    m_tick.SetInterval(kTickMs);
    m_tick.SetEnabled(true);
}

// The handlers capture this, so they are detached here; the port object must still exist.
LineListener::~LineListener() {
    m_tick.SetEnabled(false);
    m_tick.Ticked().Detach(m_tickId);
    m_comm.OnComm().Detach(m_commId);
    m_comm.OnReceive().Detach(m_receiveId);
}

// The unsigned 32-bit difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and
// a reading of 0x10 give 32 ticks, so 32000. It is widened before the multiplication so the
// product cannot overflow.
std::int64_t LineListener::NowUs() const {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(m_clock.TickCount() - m_start)) *
           1000;
}

// Two port events lead here, so a call may find nothing left to take and then changes nothing.
void LineListener::Take() {
    const Bytes bytes = m_comm.DataLen() > 0 ? m_comm.TakeBurst() : Bytes{};
    if (bytes.empty())
        return;
    m_bytes += bytes.size();
    const std::int64_t at = NowUs();
    if (onBytes)
        onBytes(bytes, at);
    Hand(m_framer.Feed(bytes, at));
}

void LineListener::Tick() {
    Hand(m_framer.Tick(NowUs()));
}

// Bytes still waiting in the port go to the framer first, or its last events would be settled
// without them.
void LineListener::Finish() {
    Take();
    Hand(m_framer.Finish());
}

void LineListener::Hand(std::vector<HeardEvent> events) {
    if (!onEvent)
        return;
    for (const HeardEvent& e : events)
        onEvent(e);
}

std::optional<Outcome> OutcomeOf(const HeardEvent& e) {
    if (!e.request)
        return std::nullopt;
    Outcome o;
    o.request = *e.request;
    o.lane = Lane::Fast;
    o.frame = e.requestFrame.bytes;
    switch (e.kind) {
        case HeardEvent::Kind::Pair:
            o.kind = e.IsException() ? OutcomeKind::Exception : OutcomeKind::Answer;
            o.reply = e.replyFrame.bytes;
            // Rounded to whole milliseconds and kept from going below zero before the unsigned
            // cast: 12.6 becomes 13, -0.7 becomes 0.
            o.replyMs =
                static_cast<std::uint32_t>(std::max<long long>(0, std::llround(e.ReplyMs())));
            return o;
        case HeardEvent::Kind::NoReply:
            o.kind = OutcomeKind::NoAnswer;
            return o;
        case HeardEvent::Kind::CrcError:
            o.kind = OutcomeKind::Rejected;
            o.fault = ReplyFault::Crc;
            o.reply = e.replyFrame.bytes;
            return o;
        case HeardEvent::Kind::Broadcast:
        case HeardEvent::Kind::Orphan:
        case HeardEvent::Kind::Noise:
            break;
    }
    return std::nullopt;
}

bool HeardStatistics::Add(const HeardEvent& e) {
    if (e.kind == HeardEvent::Kind::Orphan) {
        if (e.waiting) {
            // The first reply decides, as for the window's own request.
            if (m_waitingEnded)
                return false;
            Outcome o;
            o.kind = OutcomeKind::Rejected;
            o.request = *e.waiting;
            o.reply = e.replyFrame.bytes;
            o.fault = MatchReply(*e.waiting, e.replyFrame.bytes);
            // The reply does fit the waiting request, so it ends nothing here and the request
            // stays open.
            if (o.fault == ReplyFault::None)
                return false;
            m_waitingEnded = true;
            if (const auto r = CycleOutcomes::Of(o))
                m_stats.Add(*r);
            return true;
        }
        // The first byte of a Modbus RTU frame is the station. After station 5 gave no answer, one
        // orphan from 5 counts as late; the reset keeps a second from counting.
        if (m_givenUp && !e.replyFrame.bytes.empty() && e.replyFrame.bytes[0] == *m_givenUp) {
            m_stats.AddLate(*m_givenUp);
            m_givenUp.reset();
            return true;
        }
        return false;
    }
    if (!e.request)
        return false;
    // A request's end, or a broadcast after it: the late reply's chance is gone.
    m_givenUp.reset();
    // This request was already counted as Rejected when the wrong reply came; its own end only
    // clears the flag, or it would count twice.
    if (m_waitingEnded) {
        m_waitingEnded = false;
        return false;
    }
    const auto o = OutcomeOf(e);
    if (!o)
        return false;
    const auto r = CycleOutcomes::Of(*o);
    if (!r)
        return false;
    if (r->kind == RequestOutcome::Kind::NoAnswer)
        m_givenUp = r->station;
    m_stats.Add(*r);
    return true;
}

}  // namespace velq
