#pragma once

// The polling schedule of a line owner: every station read in turn, one
// request at a time, each at its own interval, the readings kept with their
// own time, and other programs' requests put onto the line between the polls.
//
//     PollSchedule poll(cycle, timers, clock, {1, 5, 17}, 1000);
//     poll.StateChanged().Attach([](const PolledStation& s) { ... });
//     poll.Start();
//     ... poll.Find(5)->words, poll.Find(5)->AgeMs(clock.TickCount()) ...
//     poll.Forward(request, [](const Outcome& o) { ... });  // a client's own request
//
// A station that fails kFailuresBeforeBackOff times running is backed off:
// it is tried once after 2 s, then after 4, 8 ... up to 60 s between tries,
// so a silent station costs at most one time-out per back-off period and the
// others keep their interval. Its first answer brings it back.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "modbus/LineStatistics.h"
#include "modbus/RequestCycle.h"
#include "serial/Clock.h"
#include "serial/Event.h"
#include "serial/Timer.h"

namespace velq {

struct PolledStation {
    enum class State {
        Unknown,    // not asked yet
        Answering,  // it answered, and has not failed 3 times running since
        BackedOff,  // failed 3 times running: tried once a back-off period
        NoLine,     // the line went away; asked again once it is back
    };

    std::uint8_t station = 0;
    State state = State::Unknown;
    // The last answered reading: CH1 first, as the registers hold them.
    std::optional<std::array<std::uint16_t, 12>> words;
    std::uint32_t readTick = 0;   // the clock's tick when it was answered
    std::int64_t readWallMs = 0;  // and the wall clock's, ms since 1970
    int failures = 0;             // running
    int backOffMs = 0;            // 0 while not backed off
    std::uint32_t dueTick = 0;    // when it is asked next
    // Every request to this station (polls and forwarded), as the statistics count them.
    LineStatistics::Station counts;

    bool Up() const { return state == State::Answering; }
    // ms since the reading was answered; nothing without one.
    std::optional<std::uint32_t> AgeMs(std::uint32_t now) const {
        if (!words)
            return std::nullopt;
        return now - readTick;
    }
};

class PollSchedule {
  public:
    static constexpr int kFailuresBeforeBackOff = 3;
    static constexpr int kFirstBackOffMs = 2000;
    static constexpr int kLongestBackOffMs = 60000;
    static constexpr int kMinIntervalMs = 100;
    static constexpr int kMaxIntervalMs = 3600000;
    // Client requests that may wait for the line; more are refused (busy).
    static constexpr std::size_t kMaxForwards = 64;

    // wallMs gives the wall clock for the readings' own time; unset, 0.
    PollSchedule(RequestCycle& cycle, TimerScheduler& timers, const Clock& clock,
                 std::vector<std::uint8_t> stations, int intervalMs,
                 std::function<std::int64_t()> wallMs = {});
    ~PollSchedule();
    PollSchedule(const PollSchedule&) = delete;
    PollSchedule& operator=(const PollSchedule&) = delete;

    void Start();
    // Nothing more goes out; what is on the line ends as it ends.
    void Stop();
    // The line was reopened: every station is asked at once again.
    void Restart();
    // The line went away: no station answers until it is back.
    void LineLost();

    int IntervalMs() const { return m_intervalMs; }
    const std::vector<PolledStation>& Stations() const { return m_stations; }
    const PolledStation* Find(std::uint8_t station) const;

    // A request of another program, sent between the polls; done runs once
    // with the outcome (Dropped when the schedule stops first). False when too
    // many wait: done is not called.
    bool Forward(const ModbusRequest& request, std::function<void(const Outcome&)> done);

    // A station went up or down, or its back-off period grew; with the state before.
    Event<const PolledStation&, PolledStation::State>& StateChanged() { return m_stateChanged; }
    // A reading was answered.
    Event<const PolledStation&>& Read() { return m_read; }

  private:
    struct Forwarded {
        ModbusRequest request;
        std::function<void(const Outcome&)> done;
    };
    PolledStation* FindMutable(std::uint8_t station);
    void Next();
    void Schedule();
    void OnPolled(std::size_t index, const Outcome& o);
    void OnForwarded(const Outcome& o, const std::function<void(const Outcome&)>& done);
    void Count(PolledStation& s, const Outcome& o);

    RequestCycle& m_cycle;
    const Clock& m_clock;
    Timer m_wake;
    Event<>::Id m_wakeId = 0;
    std::vector<PolledStation> m_stations;
    int m_intervalMs;
    std::function<std::int64_t()> m_wallMs;
    bool m_running = false;
    bool m_busy = false;  // a poll or a forwarded request is on the line
    bool m_lastWasPoll = false;
    std::size_t m_turn = 0;  // where the round goes on
    std::deque<Forwarded> m_forwards;
    RequestHandle m_onLine;
    Event<const PolledStation&, PolledStation::State> m_stateChanged;
    Event<const PolledStation&> m_read;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velq
