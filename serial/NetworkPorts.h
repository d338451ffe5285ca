#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "serial/NetworkAddress.h"

namespace velq {

// The network ports the operator has listed, numbered after the COM ports:
// the first is port 101, the next 102, and so on. The serial library layer
// speaks of ports by number only, so this is where a number becomes an
// address; the window keeps the list, the network backend reads it at each
// open.
class NetworkPorts {
  public:
    static constexpr int kFirstPort = 101;
    // More would not fit a drop-down list anyone could use.
    static constexpr std::size_t kMaxEntries = 64;

    static bool IsNetworkPort(int port) { return port >= kFirstPort; }

    const std::vector<NetworkAddress>& Entries() const { return m_entries; }
    // Keeps the first kMaxEntries distinct addresses.
    void SetEntries(const std::vector<NetworkAddress>& entries);
    // The address of port n, if n names one.
    std::optional<NetworkAddress> At(int port) const;
    // The port number of an address in the list, or 0.
    int NumberOf(const NetworkAddress& address) const;

    // How long an open waits for the connection (the window's ReplyTimeoutMs).
    int ConnectTimeoutMs() const { return m_connectTimeoutMs; }
    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms > 0 ? ms : 1; }

  private:
    std::vector<NetworkAddress> m_entries;
    int m_connectTimeoutMs = 1000;
};

}  // namespace velq
