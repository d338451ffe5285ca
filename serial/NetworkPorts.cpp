/*
 * Keeps the listed addresses so that an entry's place gives its port number: index 0 is port 101.
 * At and NumberOf convert between the two, so replacing the list can renumber ports.
 */
#include "serial/NetworkPorts.h"

#include <algorithm>

namespace velq {

void NetworkPorts::SetEntries(const std::vector<NetworkAddress>& entries) {
    m_entries.clear();
    for (const NetworkAddress& a : entries) {
        if (m_entries.size() >= kMaxEntries)
            break;
        // A repeat is skipped without using up one of the places.
        if (std::find(m_entries.begin(), m_entries.end(), a) == m_entries.end())
            m_entries.push_back(a);
    }
}

std::optional<NetworkAddress> NetworkPorts::At(int port) const {
    if (port < kFirstPort || static_cast<std::size_t>(port - kFirstPort) >= m_entries.size())
        return std::nullopt;
    return m_entries[static_cast<std::size_t>(port - kFirstPort)];
}

int NetworkPorts::NumberOf(const NetworkAddress& address) const {
    const auto it = std::find(m_entries.begin(), m_entries.end(), address);
    return it == m_entries.end() ? 0 : kFirstPort + static_cast<int>(it - m_entries.begin());
}

}  // namespace velq
