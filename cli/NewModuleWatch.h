#pragma once

#include <QSet>
#include <cstdint>

#include "cli/ModuleRequests.h"

namespace velq::cli {

// What commission makes of each look for the next module at the factory
// settings (a read of the random ID): a module not seen in this run is taken;
// one seen already (done, or failed and left at the factory station) is not
// asked again. Two modules answering at once come as one damaged frame, again
// and again: two damaged replies in a row say so, once for the run of them.
class NewModuleWatch {
  public:
    enum class Verdict {
        Take,   // a module not seen in this run: its ID is the reply's
        Wait,   // nothing new: look again
        Clash,  // the second damaged reply in a row: look again, after saying so
    };
    Verdict Look(const LinkResult& idRead);
    // A module that went through commission, well or not.
    void Seen(std::uint16_t id) { m_seen.insert(id); }

  private:
    QSet<std::uint16_t> m_seen;
    int m_damaged = 0;  // damaged replies in a row
};

}  // namespace velq::cli
