/*
 * Checks the text forms of a network address and the numbered list that holds such addresses.
 * Parsing gives either an address or a refusal message in one variant, so the two table tests
 * check which one is held before taking it out. Each accepted address is also written back as a
 * list entry and as a URL, and both must parse to an equal value. The port list then takes
 * addresses made by the same parser and numbers them from 101.
 */
#include "serial/NetworkAddress.h"

#include "serial/NetworkPorts.h"

#include <gtest/gtest.h>

namespace velq {
namespace {

using Kind = NetworkAddress::Kind;

TEST(NetworkAddress, Accepted) {
    struct Row {
        const char* text;
        Kind kind;
        const char* host;
        int port;
        const char* entry;
    };
    // A tcp address gives RtuOverTcp and must name its port; mbap gives ModbusTcp and falls back
    // to 502. The case of the scheme is ignored. Brackets belong to the text, not to the host:
    // "[::1]:5020" gives host "::1", and EntryText() puts them back.
    const Row rows[] = {
        {"tcp://127.0.0.1:4001", Kind::RtuOverTcp, "127.0.0.1", 4001, "TCP 127.0.0.1:4001"},
        {"mbap://127.0.0.1", Kind::ModbusTcp, "127.0.0.1", 502, "MBAP 127.0.0.1:502"},
        {"mbap://gw-3.plant.example:1502", Kind::ModbusTcp, "gw-3.plant.example", 1502,
         "MBAP gw-3.plant.example:1502"},
        {"tcp://[::1]:5020", Kind::RtuOverTcp, "::1", 5020, "TCP [::1]:5020"},
        {"mbap://[2001:db8::5]", Kind::ModbusTcp, "2001:db8::5", 502, "MBAP [2001:db8::5]:502"},
        {"MBAP://localhost:65535", Kind::ModbusTcp, "localhost", 65535, "MBAP localhost:65535"},
        {"tcp://gateway:1", Kind::RtuOverTcp, "gateway", 1, "TCP gateway:1"},
    };
    for (const Row& r : rows) {
        const auto parsed = ParseNetworkAddress(r.text);
        // The message is read only if the assertion fails; with an address held,
        // std::get<std::string> would throw.
        ASSERT_TRUE(std::holds_alternative<NetworkAddress>(parsed))
            << r.text << ": " << std::get<std::string>(parsed);
        const NetworkAddress& a = std::get<NetworkAddress>(parsed);
        EXPECT_EQ(a.kind, r.kind) << r.text;
        EXPECT_EQ(a.host, r.host) << r.text;
        EXPECT_EQ(a.port, r.port) << r.text;
        EXPECT_EQ(a.EntryText(), r.entry) << r.text;
        // The list entry and the URL both lead back to the same address.
        EXPECT_EQ(std::get<NetworkAddress>(ParseNetworkEntry(a.EntryText())), a) << r.text;
        EXPECT_EQ(std::get<NetworkAddress>(ParseNetworkAddress(a.Url())), a) << r.text;
    }
}

TEST(NetworkAddress, RefusedWithItsReason) {
    struct Row {
        const char* text;
        const char* reason;  // a part of the message
    };
    const Row rows[] = {
        {"udp://127.0.0.1:502", "不是网络端口地址"},
        {"COM7", "不是网络端口地址"},
        {"", "不是网络端口地址"},
        {"tcp://127.0.0.1", "缺少端口号"},
        {"tcp://127.0.0.1:", "缺少端口号"},
        {"mbap://:502", "缺少主机名"},
        {"mbap://", "缺少主机名"},
        {"tcp://host:0", "端口号无效: 0"},
        {"tcp://host:65536", "端口号无效: 65536"},
        {"tcp://host:5o2", "端口号无效: 5o2"},
        {"tcp://host:-1", "端口号无效"},
        {"tcp://host:+80", "端口号无效"},
        {"tcp://host:0000080", "端口号无效"},
        {"tcp://::1:502", "方括号"},
        {"mbap://[::1", "缺少 ]"},
        {"mbap://[::g]:502", "IPv6 地址无效"},
        {"mbap://[127.0.0.1]:502", "IPv6 地址无效"},
        {"mbap://[::1]x", "多余内容"},
        {"tcp://300.1.1.1:502", "IPv4 地址无效"},
        {"tcp://1.2.3:502", "IPv4 地址无效"},
        {"tcp://host/path:502", "主机名无效"},
        {"tcp://user@host:502", "主机名无效"},
        {"tcp://-host:502", "主机名无效"},
        {"tcp://a..b:502", "主机名无效"},
        {"tcp://bad host:502", "主机名无效"},
    };
    for (const Row& r : rows) {
        const auto parsed = ParseNetworkAddress(r.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << r.text;
        EXPECT_NE(std::get<std::string>(parsed).find(r.reason), std::string::npos)
            << r.text << ": " << std::get<std::string>(parsed);
    }
    EXPECT_TRUE(LooksLikeNetworkAddress("TCP://x"));
    EXPECT_TRUE(LooksLikeNetworkAddress("mbap://"));
    EXPECT_FALSE(LooksLikeNetworkAddress("COM7"));
    EXPECT_FALSE(LooksLikeNetworkAddress("/dev/ttyUSB0"));
}

}  // namespace
}  // namespace velq

namespace velq {
namespace {

TEST(NetworkPorts, NumberedAfterTheComPortsWithoutDuplicates) {
    const auto a = std::get<NetworkAddress>(ParseNetworkAddress("tcp://10.0.0.5:4001"));
    const auto b = std::get<NetworkAddress>(ParseNetworkAddress("mbap://10.0.0.5"));
    NetworkPorts list;
    // The repeated a keeps its first place and takes no number of its own, so b is 102.
    list.SetEntries({a, b, a});
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.NumberOf(a), 101);
    EXPECT_EQ(list.NumberOf(b), 102);
    EXPECT_EQ(list.At(102), b);
    EXPECT_FALSE(list.At(100).has_value());  // a COM port
    EXPECT_FALSE(list.At(103).has_value());
    // Another port on the same host is another address; 0 means it is not in the list.
    EXPECT_EQ(list.NumberOf(std::get<NetworkAddress>(ParseNetworkAddress("tcp://10.0.0.5:4002"))),
              0);
    EXPECT_FALSE(NetworkPorts::IsNetworkPort(100));
    EXPECT_TRUE(NetworkPorts::IsNetworkPort(101));

    // All hundred addresses differ, so it is the limit that shortens the list, not the dropping of
    // duplicates. This needs kMaxEntries to be no more than 100.
    std::vector<NetworkAddress> many;
    for (int port = 1; port <= 100; ++port)
        many.push_back(
            std::get<NetworkAddress>(ParseNetworkAddress("tcp://h:" + std::to_string(port))));
    list.SetEntries(many);
    EXPECT_EQ(list.Entries().size(), NetworkPorts::kMaxEntries);
}

}  // namespace
}  // namespace velq
