/*
 * Turns typed addresses into NetworkAddress values and back into text. ParseNetworkAddress takes
 * the URL form and ParseNetworkEntry the list form; both settle the kind from the prefix and leave
 * the rest to ParseHostPort, which splits off the port and checks both parts. A result is either
 * the address or a translated message, so callers look at which alternative the variant holds.
 * HostPort puts back the brackets that parsing took off, and Url and EntryText add the prefix that
 * the matching parser expects.
 */
#include "serial/NetworkAddress.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>

#include <QCoreApplication>

namespace velq {

namespace {

std::string Said(const QString& text) {
    return text.toStdString();
}

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool IsIpv6Literal(const std::string& host) {
    in6_addr a{};
    return ::inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

// A host name as resolvers take it: labels of letters, digits and hyphens,
// dots between them. A dotted quad is such a name too, but then it must be
// an address: "300.1.1.1" would otherwise go to the resolver.
std::string HostProblem(const std::string& host) {
    if (host.empty())
        return Said(QCoreApplication::translate("NetworkAddress", "缺少主机名"));
    if (host.size() > 253)
        return Said(QCoreApplication::translate("NetworkAddress", "主机名过长"));
    const bool digitsAndDots = std::all_of(host.begin(), host.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
    // A bare number such as "12" lands here too and is refused, since inet_pton wants all four
    // parts.
    if (digitsAndDots) {
        in_addr a{};
        return ::inet_pton(AF_INET, host.c_str(), &a) == 1
                   ? std::string()
                   : Said(QCoreApplication::translate("NetworkAddress", "IPv4 地址无效: %1")
                              .arg(Q(host)));
    }
    std::size_t label = 0;
    // Goes one step past the end, where a made-up dot closes the last label, so that it gets the
    // same checks as the others.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        const char c = i < host.size() ? host[i] : '.';
        if (c == '.') {
            // A length of 0 means a dot at the start, at the end or next to another dot. Testing
            // it first also keeps host[i - 1] below from reaching before the string.
            if (label == 0 || label > 63)
                return Said(
                    QCoreApplication::translate("NetworkAddress", "主机名无效: %1").arg(Q(host)));
            // The last and first characters of the label: in "ab.-c" the second label ends at i =
            // 5 with length 2, so host[3], a hyphen, refuses it.
            if (host[i - 1] == '-' || host[i - label] == '-')
                return Said(
                    QCoreApplication::translate("NetworkAddress", "主机名无效: %1").arg(Q(host)));
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
            ++label;
        } else {
            return Said(
                QCoreApplication::translate("NetworkAddress", "主机名无效: %1").arg(Q(host)));
        }
    }
    // Empty means no problem; ParseHostPort goes on only then.
    return {};
}

}  // namespace

std::string NetworkAddress::HostPort() const {
    // Parsing lets a colon into host only for an IPv6 literal; the brackets keep its colons apart
    // from the one before the port.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string NetworkAddress::Url() const {
    return (kind == Kind::ModbusTcp ? "mbap://" : "tcp://") + HostPort();
}

std::string NetworkAddress::EntryText() const {
    return (kind == Kind::ModbusTcp ? "MBAP " : "TCP ") + HostPort();
}

bool LooksLikeNetworkAddress(std::string_view text) {
    return StartsWithNoCase(text, "tcp://") || StartsWithNoCase(text, "mbap://");
}

namespace {

std::variant<NetworkAddress, std::string> ParseHostPort(NetworkAddress::Kind kind,
                                                        std::string_view rest) {
    NetworkAddress a;
    a.kind = kind;
    std::string_view portText;
    // Kept apart from portText because "host:" and "host" both leave that empty: the first is an
    // error, the second may take the default port.
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return Said(QCoreApplication::translate("NetworkAddress", "IPv6 地址缺少 ]"));
        a.host = std::string(rest.substr(1, close - 1));
        if (!IsIpv6Literal(a.host))
            return Said(
                QCoreApplication::translate("NetworkAddress", "IPv6 地址无效: %1").arg(Q(a.host)));
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return Said(QCoreApplication::translate("NetworkAddress", "地址后有多余内容: %1")
                                .arg(Q(after)));
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        const std::size_t colon = rest.rfind(':');
        // Two different colon positions mean a bare IPv6 literal, where the last group could not
        // be told from a port: "::1" has them at 0 and 1.
        if (colon != std::string_view::npos && rest.find(':') != colon)
            return Said(QCoreApplication::translate("NetworkAddress",
                                                    "IPv6 地址须写在方括号内 ([::1]:502)"));
        if (colon != std::string_view::npos) {
            portText = rest.substr(colon + 1);
            hasPort = true;
            rest = rest.substr(0, colon);
        }
        if (rest.find_first_of("/?#@ ") != std::string_view::npos)
            return Said(
                QCoreApplication::translate("NetworkAddress", "主机名无效: %1").arg(Q(rest)));
        a.host = std::string(rest);
        if (std::string problem = HostProblem(a.host); !problem.empty())
            return problem;
    }
    if (a.host.empty())
        return Said(QCoreApplication::translate("NetworkAddress", "缺少主机名"));
    if (!hasPort) {
        if (kind == NetworkAddress::Kind::RtuOverTcp)
            return Said(
                QCoreApplication::translate("NetworkAddress", "缺少端口号 (tcp://主机:端口)"));
        a.port = NetworkAddress::kModbusTcpPort;
        return a;
    }
    const std::string p(portText);
    if (p.empty())
        return Said(QCoreApplication::translate("NetworkAddress", "缺少端口号"));
    // At most five digits keeps std::stol from overflowing. "99999" gets past this and is refused
    // by the range check, while "00502" is taken as 502.
    if (p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return Said(
            QCoreApplication::translate("NetworkAddress", "端口号无效: %1 (1-65535)").arg(Q(p)));
    const long n = std::stol(p);
    if (n < 1 || n > 65535)
        return Said(
            QCoreApplication::translate("NetworkAddress", "端口号无效: %1 (1-65535)").arg(Q(p)));
    a.port = static_cast<std::uint16_t>(n);
    return a;
}

}  // namespace

std::variant<NetworkAddress, std::string> ParseNetworkAddress(std::string_view text) {
    NetworkAddress::Kind kind;
    std::string_view rest;
    if (StartsWithNoCase(text, "tcp://")) {
        kind = NetworkAddress::Kind::RtuOverTcp;
        rest = text.substr(6);
    } else if (StartsWithNoCase(text, "mbap://")) {
        kind = NetworkAddress::Kind::ModbusTcp;
        rest = text.substr(7);
    } else {
        return Said(QCoreApplication::translate(
            "NetworkAddress", "不是网络端口地址 (tcp://主机:端口 或 mbap://主机:端口)"));
    }
    return ParseHostPort(kind, rest);
}

std::variant<NetworkAddress, std::string> ParseNetworkEntry(std::string_view text) {
    // The space is part of the prefix, so "TCP host:4001" is cut to "host:4001"; a second space
    // would end up in the host and be refused.
    if (StartsWithNoCase(text, "tcp "))
        return ParseHostPort(NetworkAddress::Kind::RtuOverTcp, text.substr(4));
    if (StartsWithNoCase(text, "mbap "))
        return ParseHostPort(NetworkAddress::Kind::ModbusTcp, text.substr(5));
    return Said(QCoreApplication::translate("NetworkAddress", "不是网络端口"));
}

}  // namespace velq
