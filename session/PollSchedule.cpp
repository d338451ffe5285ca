/*
 * Keeps one request at a time on the line. Next picks a due station's poll or a waiting forwarded
 * request, submits it and sets m_busy; the request's Finished event leads to OnPolled or
 * OnForwarded, which clears m_busy, counts the outcome and calls Next again. With nothing due,
 * Schedule sets the wake timer for the earliest dueTick. Nothing goes out before Start, and
 * Restart makes all stations due at once.
 */
#include "session/PollSchedule.h"

#include <algorithm>

#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"
#include "session/CycleOutcomes.h"

namespace velq {

namespace {

ModbusRequest ChannelsRead(std::uint8_t station) {
    return ModbusRequest{station, 0x03, reg::ChannelValue, 12, {}};
}

// Whether the tick a is at or after b, across the counter's wrap.
bool AtOrAfter(std::uint32_t a, std::uint32_t b) {
    // The unsigned difference is read as signed: a = 5 and b = 0xFFFFFFFB give 10, so a is later;
    // swapped they give -10. This holds while the ticks lie less than 2^31 apart, far more than
    // kMaxIntervalMs.
    return static_cast<std::int32_t>(a - b) >= 0;
}

}  // namespace

PollSchedule::PollSchedule(RequestCycle& cycle, TimerScheduler& timers, const Clock& clock,
                           std::vector<std::uint8_t> stations, int intervalMs,
                           std::function<std::int64_t()> wallMs)
    : m_cycle(cycle),
      m_clock(clock),
      m_wake(timers),
      m_intervalMs(std::clamp(intervalMs, kMinIntervalMs, kMaxIntervalMs)),
      m_wallMs(std::move(wallMs)) {
    for (const std::uint8_t s : stations) {
        // A station listed twice gets one entry: {1, 5, 1} polls 1 and 5. The list keeps its size
        // from here on, which the index held by a running poll relies on.
        if (FindMutable(s))
            continue;
        PolledStation p;
        p.station = s;
        m_stations.push_back(p);
    }
    m_wakeId = m_wake.Ticked().Attach([this] {
        // Switched off first, so it fires once per Schedule; done after Next, it would stop the
        // wake that Next may just have set.
        m_wake.SetEnabled(false);
        Next();
    });
}

// A request still in the cycle can finish after this object is gone. Its handler holds only a weak
// pointer to m_alive, so lock() then fails and no member is touched.
PollSchedule::~PollSchedule() {
    *m_alive = false;
    m_wake.Ticked().Detach(m_wakeId);
}

const PolledStation* PollSchedule::Find(std::uint8_t station) const {
    for (const PolledStation& s : m_stations)
        if (s.station == station)
            return &s;
    return nullptr;
}

PolledStation* PollSchedule::FindMutable(std::uint8_t station) {
    return const_cast<PolledStation*>(std::as_const(*this).Find(station));
}

void PollSchedule::Start() {
    m_running = true;
    Restart();
}

void PollSchedule::Restart() {
    const std::uint32_t now = m_clock.TickCount();
    m_turn = 0;
    // A request that ended without telling us (its cycle was cleared) holds nothing.
    if (m_busy && (!m_onLine || m_onLine->Done())) {
        m_busy = false;
        m_onLine.reset();
    }
    // A station still backed off is due now too, but keeps its failures and back-off, so a further
    // miss doubles the wait instead of starting at 2 s.
    for (PolledStation& s : m_stations) {
        s.dueTick = now;
        if (s.state == PolledStation::State::NoLine)
            s.state = PolledStation::State::Unknown;
    }
    if (m_running)
        Next();
}

void PollSchedule::LineLost() {
    for (PolledStation& s : m_stations) {
        if (s.state == PolledStation::State::NoLine)
            continue;
        const PolledStation::State before = s.state;
        s.state = PolledStation::State::NoLine;
        s.failures = 0;
        s.backOffMs = 0;
        const PolledStation copy = s;
        m_stateChanged.Raise(copy, before);
    }
}

void PollSchedule::Stop() {
    m_running = false;
    m_wake.SetEnabled(false);
    // The queue is emptied before the handlers run, so one that starts the schedule again and
    // forwards anew is not caught by this loop.
    std::deque<Forwarded> waiting = std::move(m_forwards);
    m_forwards.clear();
    for (Forwarded& f : waiting) {
        Outcome o;
        o.kind = OutcomeKind::Dropped;
        o.request = f.request;
        f.done(o);
    }
}

bool PollSchedule::Forward(const ModbusRequest& request, std::function<void(const Outcome&)> done) {
    if (!m_running || m_forwards.size() >= kMaxForwards)
        return false;
    m_forwards.push_back(Forwarded{request, std::move(done)});
    // This may send at once; when the port is closed, done can even run before Forward returns.
    Next();
    return true;
}

void PollSchedule::Next() {
    if (!m_running || m_busy)
        return;
    const std::uint32_t now = m_clock.TickCount();
    // The next station due, going round from where the last round stopped, so
    // that stations due at the same time take their turns in order.
    std::optional<std::size_t> due;
    for (std::size_t k = 0; k < m_stations.size(); ++k) {
        const std::size_t i = (m_turn + k) % m_stations.size();
        if (AtOrAfter(now, m_stations[i].dueTick)) {
            due = i;
            break;
        }
    }
    // Polls and other programs' requests take turns, so neither starves the other.
    if (!m_forwards.empty() && (!due || m_lastWasPoll)) {
        Forwarded f = std::move(m_forwards.front());
        m_forwards.pop_front();
        const RequestCycle::Submitted s = m_cycle.Submit(f.request, {.lane = Lane::Fast});
        // The cycle refused it: the caller is told now and the next choice is made. Each such pass
        // takes one request off the queue, so the recursion ends.
        if (!s.handle) {
            Outcome o;
            o.kind = s.result == RequestCycle::SubmitResult::PortClosed ? OutcomeKind::PortLost
                                                                        : OutcomeKind::Dropped;
            o.request = f.request;
            f.done(o);
            Next();
            return;
        }
        m_busy = true;
        m_lastWasPoll = false;
        m_onLine = s.handle;
        s.handle->Finished().Attach([this, alive = std::weak_ptr<bool>(m_alive),
                                     done = std::move(f.done)](const Outcome& o) {
            // The other program still gets its outcome when the schedule is gone; only the
            // counting and the next send fall away.
            if (alive.lock())
                OnForwarded(o, done);
            else
                done(o);
        });
        return;
    }
    if (!due) {
        Schedule();
        return;
    }
    const std::size_t index = *due;
    m_turn = (index + 1) % m_stations.size();
    // The interval runs from the send, so a slow reply does not push the next one on.
    m_stations[index].dueTick = now + static_cast<std::uint32_t>(m_intervalMs);
    const RequestCycle::Submitted s =
        m_cycle.Submit(ChannelsRead(m_stations[index].station), {.lane = Lane::Fast});
    if (!s.handle) {
        // The port is closed: the owner reopens it and restarts the schedule.
        Schedule();
        return;
    }
    m_busy = true;
    m_lastWasPoll = true;
    m_onLine = s.handle;
    s.handle->Finished().Attach(
        [this, alive = std::weak_ptr<bool>(m_alive), index](const Outcome& o) {
            if (alive.lock())
                OnPolled(index, o);
        });
}

void PollSchedule::Schedule() {
    if (!m_running || m_busy || m_stations.empty())
        return;
    const std::uint32_t now = m_clock.TickCount();
    std::uint32_t wait = static_cast<std::uint32_t>(kMaxIntervalMs);
    for (const PolledStation& s : m_stations) {
        // At tick 1000, stations due at 1400 and 1150 give a wait of 150. An overdue one gives 0,
        // raised to 1 below, so Next is called by the timer and not from here.
        const std::uint32_t in = AtOrAfter(now, s.dueTick) ? 0 : s.dueTick - now;
        wait = std::min(wait, in);
    }
    m_wake.Restart(static_cast<int>(std::max<std::uint32_t>(wait, 1)));
}

void PollSchedule::Count(PolledStation& s, const Outcome& o) {
    const std::optional<RequestOutcome> r = CycleOutcomes::Of(o);
    if (!r)
        return;
    LineStatistics one;
    one.Add(*r);
    s.counts.Merge(one.Stations().begin()->second);
    // Keep only the latest reply times, as the statistics do.
    while (s.counts.replyMs.size() > LineStatistics::kReplyTimesKept)
        s.counts.replyMs.pop_front();
}

void PollSchedule::OnPolled(std::size_t index, const Outcome& o) {
    // Cleared before the events are raised: a handler may call Forward, which can then send at
    // once, and the Next at the end finds the line busy and returns.
    m_busy = false;
    m_onLine.reset();
    if (index >= m_stations.size())
        return;
    PolledStation& s = m_stations[index];
    const std::uint32_t now = m_clock.TickCount();
    Count(s, o);
    if (o.kind == OutcomeKind::Dropped || o.kind == OutcomeKind::PortLost) {
        // The line went: the owner reopens it; the reading ages meanwhile.
        Next();
        return;
    }
    const PolledStation::State before = s.state;
    const int backOffBefore = s.backOffMs;
    if (o.Answered()) {
        // An exception is an answer too: the station is there.
        s.failures = 0;
        s.backOffMs = 0;
        s.state = PolledStation::State::Answering;
        if (o.kind == OutcomeKind::Answer) {
            // An exception or a reply of another length leaves the last reading and its time as
            // they were.
            if (const auto words = BlockWords(o.request, o.reply); words && words->size() == 12) {
                std::array<std::uint16_t, 12> w{};
                std::copy(words->begin(), words->end(), w.begin());
                s.words = w;
                s.readTick = now;
                s.readWallMs = m_wallMs ? m_wallMs() : 0;
            }
        }
    } else {
        ++s.failures;
        if (s.failures >= kFailuresBeforeBackOff) {
            s.state = PolledStation::State::BackedOff;
            // Misses 3 to 8 give 2000, 4000, 8000, 16000, 32000 and 60000, as 64000 is over the
            // limit. The wait runs from this failure and replaces the due tick set at the send.
            s.backOffMs =
                s.backOffMs == 0 ? kFirstBackOffMs : std::min(s.backOffMs * 2, kLongestBackOffMs);
            s.dueTick = now + static_cast<std::uint32_t>(s.backOffMs);
        }
    }
    const PolledStation copy = s;
    if (s.state != before || s.backOffMs != backOffBefore)
        m_stateChanged.Raise(copy, before);
    if (o.kind == OutcomeKind::Answer && copy.words && copy.readTick == now)
        m_read.Raise(copy);
    Next();
}

void PollSchedule::OnForwarded(const Outcome& o, const std::function<void(const Outcome&)>& done) {
    m_busy = false;
    m_onLine.reset();
    // Only polled stations are counted. A failed forwarded request leaves failures and state
    // alone, so it never backs a station off.
    if (PolledStation* s = FindMutable(o.request.station))
        Count(*s, o);
    done(o);
    Next();
}

}  // namespace velq
