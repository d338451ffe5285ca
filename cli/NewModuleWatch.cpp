/*
 * Judges one ID read at a time, carrying only the seen IDs and a damage count between calls.
 */
#include "cli/NewModuleWatch.h"

namespace velq::cli {

NewModuleWatch::Verdict NewModuleWatch::Look(const LinkResult& idRead) {
    if (idRead.Ok() && !idRead.values.empty() && !m_seen.contains(idRead.values[0])) {
        m_damaged = 0;
        return Verdict::Take;
    }
    const bool damaged =
        idRead.error == LinkResult::Error::Crc || idRead.error == LinkResult::Error::BadReply;
    m_damaged = damaged ? m_damaged + 1 : 0;
    // Equality, so a third damaged reply gives Wait again.
    return m_damaged == 2 ? Verdict::Clash : Verdict::Wait;
}

}  // namespace velq::cli
