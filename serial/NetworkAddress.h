#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace velq {

// A module behind a gateway: tcp://HOST:PORT carries RTU frames over a TCP
// stream as they would go on the line; mbap://HOST[:PORT] speaks Modbus TCP
// (MBAP header, unit id as the station, no CRC), port 502 when omitted.
// HOST is a name, an IPv4 address or an IPv6 literal in brackets.
struct NetworkAddress {
    enum class Kind { RtuOverTcp, ModbusTcp };
    Kind kind = Kind::RtuOverTcp;
    std::string host;  // without brackets
    std::uint16_t port = 0;

    static constexpr std::uint16_t kModbusTcpPort = 502;

    // "host:port", an IPv6 host in brackets: the address as the operator reads it.
    std::string HostPort() const;
    // "tcp://host:port" or "mbap://host:port", which parses back to this.
    std::string Url() const;
    // "TCP host:port" or "MBAP host:port": the entry in the port list.
    std::string EntryText() const;
    bool operator==(const NetworkAddress&) const = default;
};

// Whether text names a network port at all (it begins with tcp:// or
// mbap://, in any case), so that a caller can tell a malformed address from
// a serial port name.
bool LooksLikeNetworkAddress(std::string_view text);

// The address, or why it is none: a text the operator can read, in the
// window's language.
std::variant<NetworkAddress, std::string> ParseNetworkAddress(std::string_view text);

// The reverse of EntryText: "TCP host:port" / "MBAP host:port".
std::variant<NetworkAddress, std::string> ParseNetworkEntry(std::string_view text);

}  // namespace velq
