#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "cli/ModuleLink.h"

namespace velq::cli {

class ModuleRequests;

// Where velq-cli's lines open and how its time passes. The program opens
// real ports and waits on the steady clock; a test gives the scripted line
// and hand-driven time instead, and a command runs there as it would on a
// module, its pauses and polls included:
//
//     RunCli(arguments, out, err, std::make_shared<MyLines>(...));
class Lines {
  public:
    virtual ~Lines() = default;
    // The line of options, ready for requests, or why it did not open.
    virtual std::variant<std::unique_ptr<ModuleRequests>, OpenFailure> Open(
        const LineOptions& options) = 0;
    // Milliseconds on a clock that never goes back.
    virtual std::int64_t NowMs() const = 0;
    // Until NowMs() has reached ms; sooner when a signal has come, unless
    // the wait is Whole.
    enum class Wait { UntilSignal, Whole };
    virtual void WaitUntil(std::int64_t ms, Wait wait = Wait::UntilSignal) = 0;
};

// Real ports (ModuleRequests::Open) and the steady clock.
std::shared_ptr<Lines> RealLines();

}  // namespace velq::cli
