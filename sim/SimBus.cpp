/*
 * Builds the modules that share a line, gives each request to all of them, and works out what
 * replies sent together look like. Handle collects the outcomes in member order, so the index in
 * an Answer is the one At takes.
 */
#include "sim/SimBus.h"

#include <algorithm>

namespace velq::sim {

SimBus::SimBus(const ModuleConfig& base, const FaultOptions& faults,
               const std::vector<std::uint16_t>& stations,
               const std::vector<std::uint16_t>& clashes, Millis now) {
    std::vector<std::uint16_t> all = stations;
    all.insert(all.end(), clashes.begin(), clashes.end());
    // Keeps the bus from being empty, which Timing relies on when it takes the front member.
    if (all.empty())
        all.push_back(base.line.station);
    m_members.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        ModuleConfig config = base;
        config.line.station = all[i];
        // A base seed of 100 gives 100, 101, 102 and so on, so two modules at one station still
        // get different seeds.
        config.seed = base.seed + static_cast<std::uint32_t>(i);
        m_members.push_back({SimModule(config, now), FaultInjector(faults, config.seed)});
    }
}

bool SimBus::Listening(Millis now) const {
    return std::any_of(m_members.begin(), m_members.end(),
                       [now](const Member& m) { return m.module.Listening(now); });
}

std::vector<SimBus::Answer> SimBus::Handle(const Bytes& frame, const ObservedLine& seen,
                                           Millis now) {
    std::vector<Answer> out;
    out.reserve(m_members.size());
    for (std::size_t i = 0; i < m_members.size(); ++i)
        out.push_back({i, m_members[i].module.Handle(frame, seen, now)});
    return out;
}

Bytes Overlap(const std::vector<Bytes>& replies) {
    Bytes out;
    for (const Bytes& reply : replies) {
        for (std::size_t i = 0; i < reply.size(); ++i) {
            // 0x0F over 0x3C gives 0x0C: a bit stays high only where both replies have it high.
            if (i < out.size())
                out[i] &= reply[i];
            else
                out.push_back(reply[i]);
        }
    }
    return out;
}

}  // namespace velq::sim
