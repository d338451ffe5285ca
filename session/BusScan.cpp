/*
 * Asks a list of Modbus stations one at a time and works out from what each wait brings whether
 * one module, several or none has that number. Events drive the loop: Next submits a request, its
 * outcome opens a listening phase, the timer re-checks the deadline, and EndStation judges,
 * records and calls Next again. m_asking and m_listening mark the phase and are never both set.
 * Serial bytes are cut into frames here, while for Modbus TCP the cycle's outcome is judged
 * instead. Listeners may cancel from inside an event, so m_running is tested again after raising.
 */
#include "session/BusScan.h"

#include <algorithm>

#include "modbus/FrameCodec.h"
#include "serial/cComm.h"

namespace velq {

namespace {

constexpr std::uint8_t kSurveyFunction = 0x03;
constexpr std::size_t kExceptionBytes = 5;

// Starts from an empty ScanStation, so a survey or exception code found earlier is dropped when a
// station turns into a clash.
ScanStation ClashAt(int station) {
    ScanStation s;
    s.station = station;
    s.kind = StationKind::Clash;
    return s;
}

}  // namespace

// Walks the bytes from the front, taking each frame's length from its function byte and, for a
// normal reply, its byte count. Frames naming another station go to others; those naming this one
// are counted. A good reply followed by an exception from the same station makes two, hence a
// clash. Empty input leaves the station Silent.
StationHearing JudgeStation(std::uint8_t station, const Bytes& heard) {
    StationHearing h;
    h.own.station = station;
    int own = 0;
    bool garbled = false;
    std::size_t at = 0;
    while (at < heard.size()) {
        const std::size_t rest = heard.size() - at;
        std::size_t length = 0;
        if (rest >= 2 && heard[at + 1] == (kSurveyFunction | 0x80))
            length = kExceptionBytes;
        else if (rest >= 3 && heard[at + 1] == kSurveyFunction && heard[at + 2] == 2 * kSurveyCount)
            length = kSurveyReplyBytes;
        // Without a known length there is no telling where the next frame starts, so the walk ends
        // here. Frames already put in others are kept.
        if (length == 0 || rest < length) {
            garbled = true;
            break;
        }
        const Bytes frame(heard.begin() + static_cast<std::ptrdiff_t>(at),
                          heard.begin() + static_cast<std::ptrdiff_t>(at + length));
        // Two replies on top of each other make bytes, rarely a right CRC.
        if (!CheckCRC(frame, static_cast<std::int16_t>(length))) {
            garbled = true;
            break;
        }
        at += length;
        ScanStation s;
        s.station = frame[0];
        if (length == kExceptionBytes) {
            s.kind = StationKind::Exception;
            s.exceptionCode = frame[2];
        } else {
            s.survey = SurveyFromReply(frame[0], frame);
            s.kind = s.survey ? StationKind::Answered : StationKind::Clash;
        }
        if (frame[0] != station) {
            h.others.push_back(s);
        } else if (++own == 1) {
            h.own = s;
        }
    }
    // Garbled bytes override even one good reply of this station, since they may be a second
    // module's.
    if (garbled || own > 1)
        h.own = ClashAt(station);
    return h;
}

int BusScan::WaitPerStationMs(const cComm& comm, int waitMs) {
    return RequestCycle::LineTimeMs(comm, kSurveyRequestBytes + kSurveyReplyBytes) + waitMs;
}

BusScan::BusScan(RequestCycle& cycle, cComm& comm, TimerScheduler& timers)
    : m_cycle(cycle), m_comm(comm), m_timer(timers) {
    m_receiveId = m_comm.OnReceive().Attach([this] { OnReceive(); });
    m_startedId = m_cycle.Started().Attach([this](const PendingRequest& r) {
        // Raised inside Submit when the request goes at once: the handle is
        // not ours yet, its tag says whose it is.
        if (m_asking && r.Result().tag == kTag)
            m_startedAt = m_comm.TickCount();
    });
    m_timerId = m_timer.Ticked().Attach([this] { OnTimer(); });
    // Between two requests the cycle has nothing to end: the scan hears it itself.
    m_lostId = m_comm.OnPortLost().Attach([this] {
        if (m_running && !m_asking)
            Stop(ScanSummary::End::PortLost);
    });
}

// The listeners capture this, so each must be detached before the object goes. A scan still
// running ends here without raising Finished.
BusScan::~BusScan() {
    if (m_handle)
        m_handle->Finished().Detach(m_handleId);
    m_comm.OnReceive().Detach(m_receiveId);
    m_cycle.Started().Detach(m_startedId);
    m_timer.Ticked().Detach(m_timerId);
    m_comm.OnPortLost().Detach(m_lostId);
}

bool BusScan::Start(int first, int last, int waitMs) {
    if (first < 1 || last > 247 || first > last)
        return false;
    std::vector<int> stations;
    for (int s = first; s <= last; ++s)
        stations.push_back(s);
    return Start(std::move(stations), waitMs);
}

// All refusals come before any member is changed, so a failed Start leaves the results of the
// previous scan readable.
bool BusScan::Start(std::vector<int> stations, int waitMs) {
    if (m_running || stations.empty() || !m_comm.PortOpen() || waitMs < 0)
        return false;
    if (std::any_of(stations.begin(), stations.end(), [](int s) { return s < 1 || s > 247; }))
        return false;
    // Each station once: a second read of it would count as a second module.
    m_stations.clear();
    // 248 slots let station numbers up to 247 index directly; slot 0 stays unused. The list 5, 3,
    // 5 is scanned as 5, 3.
    std::vector<bool> seen(248, false);
    for (int s : stations)
        if (!seen[static_cast<std::size_t>(s)]) {
            seen[static_cast<std::size_t>(s)] = true;
            m_stations.push_back(s);
        }
    m_index = 0;
    m_waitMs = waitMs;
    m_done.assign(248, false);
    m_found.clear();
    m_summary = ScanSummary{};
    m_running = true;
    Next();
    return true;
}

void BusScan::Cancel() {
    if (m_running)
        Stop(ScanSummary::End::Cancelled);
}

// The one way a scan ends. State is cleared and the handle's listener detached before Finished is
// raised, so a listener finds the scan stopped and may call Start at once.
void BusScan::Stop(ScanSummary::End end) {
    m_running = false;
    m_asking = false;
    m_listening = false;
    m_timer.SetEnabled(false);
    if (m_handle) {
        m_handle->Finished().Detach(m_handleId);
        m_handle.reset();
    }
    m_summary.end = end;
    m_summary.answered = 0;
    m_summary.clashes = 0;
    for (const ScanStation& s : m_found) {
        if (s.kind == StationKind::Clash)
            ++m_summary.clashes;
        else
            ++m_summary.answered;
    }
    // A copy, because a listener that starts a new scan resets m_summary while the event is still
    // being raised.
    const ScanSummary summary = m_summary;
    m_finished.Raise(summary);
}

// Clears all that was heard for the previous station, then submits the next request. Past the last
// index the scan ends as Done.
void BusScan::Next() {
    if (!m_running)
        return;
    if (m_index >= m_stations.size()) {
        Stop(ScanSummary::End::Done);
        return;
    }
    m_heard.clear();
    m_anyByte = false;
    m_garbled = false;
    m_mbap = false;
    m_outcome = Outcome{};
    // A provisional start time. If the request has to queue, the Started listener sets it again
    // when the request really goes out, so queueing does not eat into the station's wait.
    m_startedAt = m_comm.TickCount();
    SubmitOptions options;
    options.lane = Lane::Fast;
    options.tag = kTag;
    // The reply's own time on the line, and the module's time to answer; the
    // request's time is counted by the cycle before the wait begins.
    options.replyTimeoutMs = RequestCycle::LineTimeMs(m_comm, kSurveyReplyBytes) + m_waitMs;
    // The scan's own wait hears what comes late.
    options.lateWindowMs = 0;
    // Must be set before Submit, because Started can be raised inside that call and its listener
    // ignores the event while m_asking is false.
    m_asking = true;
    const auto submitted =
        m_cycle.Submit(SurveyRequest(static_cast<std::uint8_t>(m_stations[m_index])), options);
    if (!submitted.handle) {
        m_asking = false;
        Stop(ScanSummary::End::PortClosed);
        return;
    }
    m_handle = submitted.handle;
    m_handleId = m_handle->Finished().Attach([this](const Outcome& o) { OnOutcome(o); });
}

// Moves from asking to listening. The outcome does not settle the station yet: a reply is kept as
// evidence, and the wait runs on in case a second module answers. Only a lost port or a request
// that could not be carried out ends the scan here.
void BusScan::OnOutcome(const Outcome& o) {
    if (!m_running || !m_asking)
        return;
    m_asking = false;
    m_handle.reset();  // it has ended; its listeners go with it
    switch (o.kind) {
        case OutcomeKind::Answer:
        case OutcomeKind::Exception:
        case OutcomeKind::Rejected:
            m_mbap = !o.wire.empty() || m_cycle.CurrentFraming() == Framing::ModbusTcp;
            if (m_mbap)
                m_outcome = o;
            else
                m_heard = o.reply;
            m_anyByte = true;
            m_lastByteAt = m_comm.TickCount();
            break;
        case OutcomeKind::Unfinished:
            // The partial bytes are not kept; the flag alone makes EndStation report a clash,
            // whatever else is heard.
            m_garbled = true;
            m_anyByte = true;
            m_lastByteAt = m_comm.TickCount();
            break;
        case OutcomeKind::NoAnswer:
            m_mbap = m_cycle.CurrentFraming() == Framing::ModbusTcp;
            break;
        case OutcomeKind::PortLost:
            Stop(ScanSummary::End::PortLost);
            return;
        case OutcomeKind::SendFailed:
        case OutcomeKind::Dropped:
            Stop(ScanSummary::End::PortClosed);
            return;
    }
    m_listening = true;
    m_listenSince = m_comm.TickCount();
    // Bytes are taken as they come, so their time is known to the ms.
    m_comm.SetPromptReads(true);
    Arm();
}

// Adds bytes that come after the outcome. It only moves m_lastByteAt and leaves the timer alone;
// Arm works out the longer deadline when the timer next fires. With Modbus TCP the bytes extend
// the wait but are not judged.
void BusScan::OnReceive() {
    // Another request's answer is its own.
    if (!m_listening || m_cycle.Pending())
        return;
    const Bytes bytes = m_comm.TakeBurst();
    if (bytes.empty())
        return;
    if (!m_mbap)
        m_heard.insert(m_heard.end(), bytes.begin(), bytes.end());
    m_anyByte = true;
    m_lastByteAt = m_comm.TickCount();
}

// The end is the later of the station's full wait and the last byte plus m_waitMs. With a start at
// 0, a full wait of 130 ms, m_waitMs of 100 and a last byte at 50, quiet is 150, so the station
// ends at 150 instead of 130. Casting the differences to signed keeps the comparison right when
// the tick counter wraps.
void BusScan::Arm() {
    const std::uint32_t now = m_comm.TickCount();
    auto end = static_cast<std::uint32_t>(m_startedAt + WaitPerStationMs());
    if (m_anyByte) {
        const auto quiet = static_cast<std::uint32_t>(m_lastByteAt + m_waitMs);
        if (static_cast<std::int32_t>(quiet - end) > 0)
            end = quiet;
    }
    const auto left = static_cast<std::int32_t>(end - now);
    // A line that never goes quiet is left as an unfinished reply would be.
    if (left <= 0 || now - m_listenSince >= RequestCycle::kUnfinishedMs) {
        EndStation();
        return;
    }
    m_timer.Restart(left);
}

// The deadline may have moved since the timer was set, so it is worked out again instead of ending
// the station outright.
void BusScan::OnTimer() {
    m_timer.SetEnabled(false);
    if (m_listening)
        Arm();
}

void BusScan::EndStation() {
    m_listening = false;
    m_timer.SetEnabled(false);
    // While another request is pending, the input and the prompt-read setting are left alone, as
    // the bytes now arriving may be its reply.
    if (!m_cycle.Pending()) {
        m_comm.SetPromptReads(false);
        // What the library still holds came in this station's wait.
        const Bytes rest = m_comm.DiscardInput();
        if (!m_mbap)
            m_heard.insert(m_heard.end(), rest.begin(), rest.end());
    }
    const int station = m_stations[m_index];
    StationHearing h;
    if (m_mbap) {
        // The gateway cut the frames and numbered them: the cycle's verdict stands.
        h.own.station = station;
        switch (m_outcome.kind) {
            case OutcomeKind::Answer:
                h.own.survey = SurveyFromReply(static_cast<std::uint8_t>(station), m_outcome.reply);
                h.own.kind = h.own.survey ? StationKind::Answered : StationKind::Clash;
                break;
            case OutcomeKind::Exception:
                h.own.kind = StationKind::Exception;
                h.own.exceptionCode = m_outcome.ExceptionCode();
                break;
            case OutcomeKind::Rejected:
                h.own.kind = StationKind::Clash;
                break;
            default:
                break;
        }
        if (m_garbled)
            h.own = ClashAt(station);
    } else {
        h = JudgeStation(static_cast<std::uint8_t>(station), m_heard);
        if (m_garbled)
            h.own = ClashAt(station);
    }
    // From here on, a frame from this station heard during a later station's wait is accepted by
    // Record.
    m_done[static_cast<std::size_t>(station)] = true;
    ++m_index;
    m_summary.scanned = static_cast<int>(m_index);
    if (h.own.kind != StationKind::Silent)
        Record(h.own, false);
    for (const ScanStation& other : h.others)
        Record(other, true);
    // A listener of Listed may have cancelled the scan; going on would raise progress after
    // Finished.
    if (!m_running)
        return;
    m_progress.Raise(static_cast<int>(m_index), static_cast<int>(m_stations.size()));
    if (!m_running)
        return;
    Next();
}

// Keeps m_found sorted with one entry per station. If station 5 answered in its own wait and again
// during station 6's, its entry becomes a clash; if it was silent before, the late frame is
// inserted as its first result. A clash is final and is not raised again.
void BusScan::Record(const ScanStation& s, bool late) {
    if (!m_running)
        return;
    // A late answer counts only for a station already asked: one not asked
    // yet answers for itself when its turn comes.
    if (late && (s.station < 1 || s.station > 247 || !m_done[static_cast<std::size_t>(s.station)]))
        return;
    // The binary search relies on m_found being sorted by station, whatever order the stations are
    // asked in.
    auto it = std::lower_bound(m_found.begin(), m_found.end(), s.station,
                               [](const ScanStation& a, int b) { return a.station < b; });
    if (it != m_found.end() && it->station == s.station) {
        // A second answer to one request: two modules have that station.
        if (it->kind == StationKind::Clash)
            return;
        *it = ClashAt(s.station);
    } else {
        it = m_found.insert(it, s);
    }
    // Copied because a listener that starts a new scan clears m_found, which would leave a
    // reference into it dangling.
    const ScanStation listed = *it;
    m_listed.Raise(listed);
}

}  // namespace velq
