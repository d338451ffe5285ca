#include "session/LineListener.h"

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

LineListener::~LineListener() {
    m_tick.SetEnabled(false);
    m_tick.Ticked().Detach(m_tickId);
    m_comm.OnComm().Detach(m_commId);
    m_comm.OnReceive().Detach(m_receiveId);
}

std::int64_t LineListener::NowUs() const {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(m_clock.TickCount() - m_start)) *
           1000;
}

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

}  // namespace velq
