#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "modbus/LineStatistics.h"
#include "serial/Event.h"

namespace velq {

class RequestCycle;
struct Outcome;

// The ends of the window's requests, from the request cycle, as outcomes for
// the statistics: the station, how it ended, the reply time, and a reply that
// came only after its request was given up for no answer.
class CycleOutcomes {
  public:
    CycleOutcomes(RequestCycle& cycle, std::function<void(const RequestOutcome&)> ended,
                  std::function<void(std::uint8_t station)> late);
    ~CycleOutcomes();
    CycleOutcomes(const CycleOutcomes&) = delete;
    CycleOutcomes& operator=(const CycleOutcomes&) = delete;

    // The statistics' view of one outcome; nothing for one that says nothing
    // of the line (the port closed or lost, a scan began).
    static std::optional<RequestOutcome> Of(const Outcome& outcome);

  private:
    RequestCycle& m_cycle;
    std::function<void(const RequestOutcome&)> m_ended;
    std::function<void(std::uint8_t)> m_late;
    Event<>::Id m_finishedId = 0;
    Event<>::Id m_sentId = 0;
    Event<>::Id m_strayId = 0;
    // The station of a request given up for no answer, until the next send.
    std::optional<std::uint8_t> m_givenUp;
};

}  // namespace velq
