#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "device/StationSurvey.h"
#include "modbus/RequestCycle.h"
#include "serial/Bytes.h"
#include "serial/Event.h"
#include "serial/Timer.h"

namespace velq {

class cComm;

// What a station's wait showed of it.
enum class StationKind {
    Silent,     // nothing came
    Answered,   // one whole answer: the survey
    Exception,  // one whole exception reply
    Clash,      // more than one answer, or bytes that form no whole frame:
                // more than one module has that station
};

struct ScanStation {
    int station = 0;
    StationKind kind = StationKind::Silent;
    std::uint8_t exceptionCode = 0;       // Exception
    std::optional<StationSurvey> survey;  // Answered
};

// Everything heard while one station was asked, cut into frames. A whole
// frame (right CRC, the survey's length or an exception's) that names
// another station is that station's answer come late, never this one's.
struct StationHearing {
    ScanStation own;
    std::vector<ScanStation> others;
};
StationHearing JudgeStation(std::uint8_t station, const Bytes& heard);

struct ScanSummary {
    enum class End { Done, Cancelled, PortClosed, PortLost } end = End::Done;
    int scanned = 0;   // stations whose wait is over
    int answered = 0;  // with a survey or an exception
    int clashes = 0;
};

// One read of 0x001E..0x0023 per station, one station after the other, on
// the open port at its line settings, in the cycle's fast lane.
//
// A station's wait lasts the line time of its request and reply plus the
// scan's wait, and ends only once the line has been quiet for the scan's wait
// since the last byte: a second module at the same station that answers
// later than the first, or a reply that comes in pieces, is heard at that
// station, never at the next one. A silent station costs exactly the wait.
class BusScan {
  public:
    // The tag of the scan's requests in the cycle's outcomes: the window
    // leaves them to the scan's own list.
    static constexpr std::int32_t kTag = 0x5343;
    static bool IsScanRequest(const Outcome& o) { return o.tag == kTag; }

    BusScan(RequestCycle& cycle, cComm& comm, TimerScheduler& timers);
    ~BusScan();
    BusScan(const BusScan&) = delete;
    BusScan& operator=(const BusScan&) = delete;

    // Stations in the order given (each 1..247, each once). False when the port is
    // closed, the list is empty or bad, or a scan is already running.
    bool Start(std::vector<int> stations, int waitMs);
    bool Start(int first, int last, int waitMs);
    void Cancel();
    bool Running() const { return m_running; }

    // What one silent station costs at the port's settings.
    int WaitPerStationMs() const { return WaitPerStationMs(m_comm, m_waitMs); }
    static int WaitPerStationMs(const cComm& comm, int waitMs);

    // Every station that was not silent, in station order.
    const std::vector<ScanStation>& Found() const { return m_found; }
    ScanSummary Summary() const { return m_summary; }

    // A station that was not silent, when its wait ended; raised again for an
    // earlier station whose late answer changed what it is.
    Event<const ScanStation&>& Listed() { return m_listed; }
    // Stations done so far, of all.
    Event<int, int>& Progress() { return m_progress; }
    Event<const ScanSummary&>& Finished() { return m_finished; }

  private:
    void Next();
    void OnOutcome(const Outcome& o);
    void OnReceive();
    void OnTimer();
    // Runs the timer to the end of the station's wait, or ends it.
    void Arm();
    void EndStation();
    void Record(const ScanStation& s, bool late);
    void Stop(ScanSummary::End end);

    RequestCycle& m_cycle;
    cComm& m_comm;
    Timer m_timer;
    Event<>::Id m_receiveId = 0;
    Event<>::Id m_startedId = 0;
    Event<>::Id m_timerId = 0;
    Event<>::Id m_lostId = 0;

    bool m_running = false;
    std::vector<int> m_stations;
    std::size_t m_index = 0;
    int m_waitMs = 0;
    RequestHandle m_handle;
    Event<const Outcome&>::Id m_handleId = 0;

    // The station now asked.
    bool m_asking = false;     // its request is in the cycle
    bool m_listening = false;  // its answer or time-out came; the wait runs on
    bool m_mbap = false;       // the answer came as Modbus TCP: the gateway framed it
    std::uint32_t m_startedAt = 0;
    std::uint32_t m_listenSince = 0;
    std::uint32_t m_lastByteAt = 0;
    bool m_anyByte = false;
    bool m_garbled = false;
    Outcome m_outcome;  // Modbus TCP: the cycle's verdict
    Bytes m_heard;

    std::vector<bool> m_done;  // by station: its wait is over
    std::vector<ScanStation> m_found;
    ScanSummary m_summary;
    Event<const ScanStation&> m_listed;
    Event<int, int> m_progress;
    Event<const ScanSummary&> m_finished;
};

}  // namespace velq
