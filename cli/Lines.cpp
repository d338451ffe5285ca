/*
 * Supplies the real implementation of Lines: ports opened through ModuleRequests, and time from
 * one shared Clock.
 */
#include "cli/Lines.h"

#include <chrono>
#include <thread>

#include "cli/ModuleRequests.h"
#include "cli/Signals.h"

namespace velq::cli {

namespace {

class RealPorts final : public Lines {
  public:
    std::variant<std::unique_ptr<ModuleRequests>, OpenFailure> Open(
        const LineOptions& options) override {
        return ModuleRequests::Open(options);
    }
    std::int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    }
    void WaitUntil(std::int64_t ms, Wait wait) override {
        // Rebuilt on the Clock that NowMs reads, so deadlines must be computed from NowMs.
        const Clock::time_point until{std::chrono::milliseconds(ms)};
        // Whole sleeps to the end; SleepUntil may return early on a signal.
        if (wait == Wait::Whole)
            std::this_thread::sleep_until(until);
        else
            SleepUntil(until);
    }
};

}  // namespace

std::shared_ptr<Lines> RealLines() {
    return std::make_shared<RealPorts>();
}

}  // namespace velq::cli
