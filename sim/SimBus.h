#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serial/Bytes.h"
#include "sim/FaultInjector.h"
#include "sim/SimModule.h"

namespace velq::sim {

// The modules on one line. Every module hears every request and decides for
// itself whether it answers; the line has no say in it. A second module at a
// station already taken answers too, as it would on a real bus.
class SimBus {
  public:
    struct Member {
        SimModule module;
        FaultInjector faults;
    };

    // One module per entry of `stations`, in that order, and one more for
    // each entry of `clashes` (a station also in `stations`). Each module has
    // its own seed, so its ID and live inputs differ from its neighbours';
    // the first keeps `base.seed`, so a bus of one is the plain module.
    SimBus(const ModuleConfig& base, const FaultOptions& faults,
           const std::vector<std::uint16_t>& stations, const std::vector<std::uint16_t>& clashes,
           Millis now = 0);

    std::size_t Size() const { return m_members.size(); }
    Member& At(std::size_t i) { return m_members.at(i); }
    const Member& At(std::size_t i) const { return m_members.at(i); }

    // True while at least one module listens: bytes heard then are framed.
    bool Listening(Millis now) const;
    // The line's timing (character time, request gap) is the first module's.
    const LineSettings& Timing() const { return m_members.front().module.Active(); }

    struct Answer {
        std::size_t member;
        SimModule::Outcome outcome;
    };
    // Every module's outcome for one request, in bus order.
    std::vector<Answer> Handle(const Bytes& frame, const ObservedLine& seen, Millis now);

  private:
    std::vector<Member> m_members;
};

// What a receiver makes of replies that several modules start at once. The
// line idles high and a driver pulling it low wins, so where both send a byte
// the receiver sees the bits low in either; the longer reply's tail comes
// through as sent.
Bytes Overlap(const std::vector<Bytes>& replies);

}  // namespace velq::sim
