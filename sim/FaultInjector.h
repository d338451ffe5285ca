#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "serial/Bytes.h"
#include "sim/LineSettings.h"

namespace velq::sim {

// Faults asked for on the command line. A share is the chance, 0 to 1, that
// a reply suffers it; each is drawn on its own for every reply.
struct FaultOptions {
    double drop = 0;    // no reply at all
    double badCrc = 0;  // CRC bytes damaged
    double split = 0;   // reply in two pieces with a pause between
    Millis splitPauseMs = 150;
    double late = 0;  // reply held back
    Millis lateMs = 500;
    double noise = 0;                // random bytes just before the reply
    std::uint8_t exceptionCode = 0;  // 0: none
    double exceptionShare = 1;
    Millis vanishAfterMs = -1;  // close the line this long after start; -1 never
};

// One piece of a reply: sent `pauseMs` after the previous piece ended (the
// first: after the response delay).
struct ReplyPiece {
    Millis pauseMs = 0;
    Bytes bytes;
};

class FaultInjector {
  public:
    FaultInjector(const FaultOptions& options, std::uint32_t seed);

    // How a reply goes out: no pieces when it is dropped. `note` names the
    // faults applied, empty when none.
    std::vector<ReplyPiece> Shape(Bytes reply, std::string& note);

  private:
    bool Draw(double share);

    FaultOptions m_options;
    std::mt19937 m_rng;
};

}  // namespace velq::sim
