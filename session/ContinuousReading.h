#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "modbus/RequestCycle.h"
#include "serial/Event.h"
#include "serial/Timer.h"

namespace velq {

class Session;

// 连续读取: 读取所有 again and again at an interval while the line is open. A
// new read goes in only when the request cycle has nothing pending or
// waiting, so it never runs ahead of the module and other requests go
// through in their turn; nor while it is held (a configuration transfer has
// the line). It stops when the line closes or is lost, and when a read is
// refused.
class ContinuousReading {
  public:
    static constexpr int kDefaultIntervalMs = 1000;
    static constexpr int kMinIntervalMs = 100;
    static constexpr int kMaxIntervalMs = 3600 * 1000;

    // The station of the next read, asked before each one; nothing refuses
    // the read (whoever answered has said why) and the reading stops.
    using StationSource = std::function<std::optional<std::uint8_t>()>;

    explicit ContinuousReading(Session& session);
    ~ContinuousReading();
    ContinuousReading(const ContinuousReading&) = delete;
    ContinuousReading& operator=(const ContinuousReading&) = delete;

    // Station 1 unless told otherwise.
    void SetStationSource(StationSource source) { m_station = std::move(source); }
    void SetHold(std::function<bool()> held) { m_held = std::move(held); }

    // The first read goes in at once; the interval is kept within its bounds.
    void Start(int intervalMs);
    void Stop();
    bool Running() const { return m_running; }
    int IntervalMs() const { return m_intervalMs; }

    // Started at an interval; stopped (bySelf when the reading stopped on
    // its own: the line closed, a read refused); a read the cycle did not take.
    Event<int>& Started() { return m_started; }
    Event<bool>& Stopped() { return m_stoppedEvent; }
    Event<RequestCycle::SubmitResult>& Refused() { return m_refused; }

  private:
    void Tick();
    void StopBySelf();

    Session& m_session;
    StationSource m_station;
    std::function<bool()> m_held;
    Timer m_timer;
    Event<>::Id m_tickId = 0;
    bool m_running = false;
    int m_intervalMs = kDefaultIntervalMs;
    Event<int> m_started;
    Event<bool> m_stoppedEvent;
    Event<RequestCycle::SubmitResult> m_refused;
};

}  // namespace velq
