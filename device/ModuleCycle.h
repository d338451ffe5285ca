#pragma once

#include <cstdint>
#include <string_view>

#include "device/Readings.h"
#include "device/RequestCode.h"
#include "device/Requests.h"
#include "modbus/RequestCycle.h"
#include "serial/Event.h"

namespace velq {

// An outcome of the request cycle with what its reply says, decoded once.
struct DecodedOutcome {
    const Outcome& outcome;
    RequestCode code;
    // Answer and Exception: the reading (ExceptionReading for an exception);
    // otherwise a rejection.
    const ParsedReply& reading;
};

// The module's side of the request cycle: typed requests in, every outcome
// decoded once and handed to the window's listeners. It keeps RequestCode,
// the kind of reply the last request of the window's buttons awaits, in the
// module tool's own numbers.
class ModuleCycle {
  public:
    explicit ModuleCycle(RequestCycle& cycle);
    ~ModuleCycle();
    ModuleCycle(const ModuleCycle&) = delete;
    ModuleCycle& operator=(const ModuleCycle&) = delete;

    // The request under its code; RequestCode becomes the code when it goes on
    // the line, or at once when the port is closed.
    RequestCycle::Submitted Submit(const DeviceRequest& request, Lane lane = Lane::Button);
    // Hex text under the current RequestCode.
    RequestCycle::Submitted SendHexCommand(std::string_view text, Lane lane = Lane::Button);
    // A click that names its kind of reply before its own checks.
    void SetRequestCode(std::int32_t number) { m_requestCode = number; }
    std::int32_t CurrentRequestCode() const { return m_requestCode; }

    // A scan takes the line: RequestCode -1 and the cycle in its detection mode.
    void BeginDetection();
    void EndDetection();

    RequestCycle& Cycle() { return m_cycle; }

    // Every outcome of the cycle, decoded.
    Event<const DecodedOutcome&>& Finished() { return m_finished; }

  private:
    void Decode(const Outcome& outcome);

    RequestCycle& m_cycle;
    std::int32_t m_requestCode = 0;
    Event<const Outcome&>::Id m_finishedId = 0;
    Event<const PendingRequest&>::Id m_startedId = 0;
    Event<const DecodedOutcome&> m_finished;
};

}  // namespace velq
