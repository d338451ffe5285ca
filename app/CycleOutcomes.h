#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "modbus/LineStatistics.h"
#include "serial/Clock.h"
#include "serial/Event.h"

namespace velq {

class RequestCycle;
class cComm;

// The ends of the window's requests, from the request cycle's events, as
// outcomes for the statistics: the station, how it ended, the reply time
// (from the request's last byte on the line to the first byte that came),
// and a reply that came only after its request was given up.
class CycleOutcomes {
  public:
    CycleOutcomes(RequestCycle& cycle, cComm& comm, const Clock& clock,
                  std::function<void(const RequestOutcome&)> ended,
                  std::function<void(std::uint8_t station)> late);
    ~CycleOutcomes();
    CycleOutcomes(const CycleOutcomes&) = delete;
    CycleOutcomes& operator=(const CycleOutcomes&) = delete;

  private:
    void End(RequestOutcome::Kind kind, ReplyFault fault = ReplyFault::None, std::uint8_t code = 0);

    RequestCycle& m_cycle;
    cComm& m_comm;
    const Clock& m_clock;
    std::function<void(const RequestOutcome&)> m_ended;
    std::function<void(std::uint8_t)> m_late;
    std::vector<std::size_t> m_ids;
    Event<>::Id m_receiveId = 0;

    // The request on the line.
    std::optional<std::uint8_t> m_station;
    std::uint32_t m_onLineTick = 0;  // its last byte on the line
    std::optional<std::uint32_t> m_firstByteTick;
    // The station of a request given up for no answer, until the next send.
    std::optional<std::uint8_t> m_givenUp;
};

}  // namespace velq
