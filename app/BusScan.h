#pragma once

#include <cstdint>
#include <optional>

#include "device/StationSurvey.h"
#include "modbus/RequestCycle.h"
#include "serial/Event.h"

namespace velq {

class cComm;

// One read of 0x001E..0x0023 per station, one station after the other, on
// the open port at its line settings, in the cycle's fast lane. A silent
// station costs the time its request and reply take on the line plus the
// scan's own wait, never the cycle's reply time-out.
class BusScan {
  public:
    BusScan(RequestCycle& cycle, cComm& comm);
    ~BusScan();
    BusScan(const BusScan&) = delete;
    BusScan& operator=(const BusScan&) = delete;

    struct Station {
        int station = 0;
        // Bad CRCs or garbled frames: more than one module answered.
        bool clash = false;
        std::uint8_t exceptionCode = 0;  // an exception reply; survey unset
        std::optional<StationSurvey> survey;
    };
    enum class End { Done, Cancelled, PortClosed, PortLost };

    // Stations first..last (1..247). False when the port is closed or a
    // scan is already running.
    bool Start(int first, int last, int waitMs);
    void Cancel();
    bool Running() const { return m_running; }
    // What one silent station costs at the port's settings.
    int WaitPerStationMs() const;

    // A station that answered, in the order of the scan.
    Event<const Station&>& Found() { return m_found; }
    // Stations done so far, of all.
    Event<int, int>& Progress() { return m_progress; }
    Event<End>& Finished() { return m_finished; }

  private:
    void Next();
    void OnOutcome(const Outcome& o);
    void Stop(End end);

    RequestCycle& m_cycle;
    cComm& m_comm;
    bool m_running = false;
    int m_first = 0;
    int m_last = 0;
    int m_current = 0;
    int m_waitMs = 0;
    RequestHandle m_handle;
    Event<const Outcome&>::Id m_handleId = 0;
    Event<const Station&> m_found;
    Event<int, int> m_progress;
    Event<End> m_finished;
};

}  // namespace velq
