#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "modbus/BusFramer.h"
#include "modbus/LineStatistics.h"
#include "modbus/RequestCycle.h"
#include "serial/Clock.h"
#include "serial/Event.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq {

// Hears a line through an open port object: takes every burst as it comes,
// stamps it with the clock, and hands the framer's requests, replies and
// faults on as events. It never writes; the port under it should be one that
// cannot (ReceiveOnlyComm).
class LineListener {
  public:
    LineListener(cComm& comm, const Clock& clock, TimerScheduler& timers, BusFramerOptions options);
    ~LineListener();
    LineListener(const LineListener&) = delete;
    LineListener& operator=(const LineListener&) = delete;

    // Every event the framer cuts, in the order of the line.
    std::function<void(const HeardEvent&)> onEvent;
    // Every burst as it came, with its time (microseconds since the start).
    std::function<void(const Bytes&, std::int64_t atUs)> onBytes;

    // The line is left: what is still open is settled.
    void Finish();

    const BusFramer::Counts& Counts() const { return m_framer.counts(); }
    std::uint64_t BytesHeard() const { return m_bytes; }
    // Microseconds since the listener started, on its clock.
    std::int64_t NowUs() const;

  private:
    void Take();
    void Tick();
    void Hand(std::vector<HeardEvent> events);

    cComm& m_comm;
    const Clock& m_clock;
    Timer m_tick;
    BusFramer m_framer;
    std::uint32_t m_start = 0;
    std::uint64_t m_bytes = 0;
    Event<>::Id m_receiveId = 0;
    Event<>::Id m_commId = 0;
    Event<>::Id m_tickId = 0;
};

// What a heard event would have been to the request cycle had the request
// been its own: a pair its answer or exception reply, a request that heard
// nothing its NoAnswer, a bad CRC on its reply Rejected. Nothing for what
// ends no request (noise, a broadcast, a bad frame that answered none, a
// reply with no request before it).
std::optional<Outcome> OutcomeOf(const HeardEvent& e);

// Counts what is heard into the statistics as the window counts its own
// requests (CycleOutcomes::Of), one end per request: a reply that does not
// answer the request waiting ends it there (another station, function or
// length), as it would end the window's; a reply from the station whose
// request was given up for no answer is its late reply.
class HeardStatistics {
  public:
    explicit HeardStatistics(LineStatistics& stats) : m_stats(stats) {}

    // True when the counts moved.
    bool Add(const HeardEvent& e);

  private:
    LineStatistics& m_stats;
    // The waiting request was ended by a reply that does not answer it.
    bool m_waitingEnded = false;
    // The station of a request given up for no answer, until the next request.
    std::optional<std::uint8_t> m_givenUp;
};

}  // namespace velq
