// velq-sim's TCP ports seen from outside: libmodbus, mbpoll and pymodbus as
// masters, and a bare socket for the clients that misbehave. Loopback only,
// in real time, every wait bounded.
#include <gtest/gtest.h>
#include <modbus.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "modbus/FrameCodec.h"
#include "tests/support/CliProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TcpPeer.h"

namespace velq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ModbusDeleter {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Master = std::unique_ptr<modbus_t, ModbusDeleter>;

Master ModbusTcp(int port, int station = 1) {
    Master m(modbus_new_tcp_pi("127.0.0.1", std::to_string(port).c_str()));
    if (!m)
        return m;
    modbus_set_slave(m.get(), station);
    modbus_set_response_timeout(m.get(), 2, 0);
    if (modbus_connect(m.get()) != 0)
        m.reset();
    return m;
}

const Bytes kReadChannels = WithCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x0C});
const Bytes kReadChannelsMbap = {0x12, 0x34, 0x00, 0x00, 0x00, 0x06,
                                 0x01, 0x03, 0x00, 0x28, 0x00, 0x0C};

struct SimNetworkTest : ::testing::Test {
    SimProcess sim;

    void Run(std::vector<std::string> args) {
        std::string error;
        ASSERT_TRUE(sim.Start(VELQ_SIM_PATH, args, error, 10000)) << error;
    }
    // A read of CH1-CH12 on a fresh connection answers in full.
    void ExpectServes(bool mbap) {
        TcpPeer peer;
        ASSERT_TRUE(peer.Connect(mbap ? sim.MbapPort() : sim.TcpPort()));
        ASSERT_TRUE(peer.Send(mbap ? kReadChannelsMbap : kReadChannels));
        const Bytes reply = peer.Receive(mbap ? 9u + 24u : 29u, 10000);
        ASSERT_EQ(reply.size(), mbap ? 33u : 29u) << sim.Log();
        if (mbap) {
            EXPECT_EQ(reply[0], 0x12);
            EXPECT_EQ(reply[1], 0x34);
            EXPECT_EQ(reply[5], 27);  // unit, function, count and 24 data bytes
        } else {
            EXPECT_TRUE(CheckCRC(reply, static_cast<std::int16_t>(reply.size())));
        }
    }
};

TEST_F(SimNetworkTest, ModbusTcpAnswersLibmodbusReadsAndWrites) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0", "--station", "7"}));
    EXPECT_TRUE(sim.TerminalPath().empty());  // only TCP was asked for
    Master m = ModbusTcp(sim.MbapPort(), 7);
    ASSERT_TRUE(m) << modbus_strerror(errno);
    std::uint16_t v[12];
    ASSERT_EQ(modbus_read_registers(m.get(), 0x0028, 12, v), 12) << modbus_strerror(errno);
    ASSERT_EQ(modbus_write_register(m.get(), 0x003C, 250), 1) << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_registers(m.get(), 0x003C, 1, v), 1);
    EXPECT_EQ(v[0], 250);
    // The unit id is the station: another one stays silent, as on the line.
    modbus_set_slave(m.get(), 1);
    modbus_set_response_timeout(m.get(), 0, 300000);
    EXPECT_EQ(modbus_read_registers(m.get(), 0x0028, 1, v), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(SimNetworkTest, MbpollReadsOverModbusTcp) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0"}));
    const CliRun run = RunProgram("/usr/bin/mbpoll",
                                  {"-m", "tcp", "-p", std::to_string(sim.MbapPort()), "-a", "1",
                                   "-0", "-r", "30", "-c", "2", "-1", "-t", "4", "127.0.0.1"},
                                  sim.ConfigHome(), 20000);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << sim.Log();
    EXPECT_NE(run.out.find("[30]: \t1"), std::string::npos) << run.out;  // station
    EXPECT_NE(run.out.find("[31]: \t5"), std::string::npos) << run.out;  // 9600
}

TEST_F(SimNetworkTest, PymodbusRtuFramerOverTcp) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "tcp:0", "--listen", "mbap:0"}));
    const std::string script =
        "import sys\n"
        "from pymodbus.client import ModbusTcpClient\n"
        "from pymodbus.transaction import ModbusRtuFramer\n"
        "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]), framer=ModbusRtuFramer, "
        "timeout=3)\n"
        "assert c.connect()\n"
        "r = c.read_holding_registers(0x1E, 2, slave=1)\n"
        "print('line', r.registers)\n"
        "w = c.write_register(0x50, 17, slave=1)\n"
        "assert not w.isError()\n"
        "print('back', c.read_holding_registers(0x50, 1, slave=1).registers)\n"
        "c.close()\n";
    const CliRun run = RunProgram("/usr/bin/python3", {"-c", script, std::to_string(sim.TcpPort())},
                                  sim.ConfigHome(), 30000);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << sim.Log();
    EXPECT_NE(run.out.find("line [1, 5]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("back [17]"), std::string::npos) << run.out;
    // The write went to the one module both ports reach.
    Master m = ModbusTcp(sim.MbapPort());
    ASSERT_TRUE(m);
    std::uint16_t v = 0;
    ASSERT_EQ(modbus_read_registers(m.get(), 0x50, 1, &v), 1);
    EXPECT_EQ(v, 17);
}

// A client that misbehaves and goes leaves the port serving the next one.
TEST_F(SimNetworkTest, ServesTheNextClientAfterOneThatMisbehaves) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "tcp:0", "--listen", "mbap:0"}));
    struct Case {
        const char* what;
        bool mbap;
        Bytes sent;
        bool waitForReply;  // stay until the reply would be out
    };
    const Bytes half(kReadChannels.begin(), kReadChannels.begin() + 4);
    const Bytes halfMbap(kReadChannelsMbap.begin(), kReadChannelsMbap.begin() + 9);
    const std::vector<Case> cases = {
        {"garbage over RTU", false, {0xFF, 0x00, 0x13, 0x37, 0x42}, true},
        {"half a frame over RTU", false, half, false},
        {"a request, gone before the reply", false, kReadChannels, false},
        {"nothing at all", false, {}, false},
        {"a header that is no Modbus TCP header",
         true,
         {0x00, 0x01, 0x47, 0x45, 0x54, 0x20, 0x2F, 0x0D},
         true},
        {"a length of 65535", true, {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x03}, true},
        {"half a Modbus TCP frame", true, halfMbap, false},
        {"a Modbus TCP request, gone before the reply", true, kReadChannelsMbap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TcpPeer bad;
            ASSERT_TRUE(bad.Connect(c.mbap ? sim.MbapPort() : sim.TcpPort()));
            if (!c.sent.empty()) {
                ASSERT_TRUE(bad.Send(c.sent));
            }
            if (c.waitForReply) {
                EXPECT_TRUE(bad.Receive(1, 300).empty());  // nothing answers garbage
            }
        }
        ExpectServes(c.mbap);
    }
    // Garbage on a connection that stays: the next request on it is answered.
    TcpPeer peer;
    ASSERT_TRUE(peer.Connect(sim.TcpPort()));
    ASSERT_TRUE(peer.Send({0x55, 0x66, 0x77}));
    EXPECT_TRUE(peer.Receive(1, 200).empty());
    ASSERT_TRUE(peer.Send(kReadChannels));
    EXPECT_EQ(peer.Receive(29, 10000).size(), 29u);
}

TEST_F(SimNetworkTest, TakesClientsOneAfterAnother) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0"}));
    TcpPeer first, second;
    ASSERT_TRUE(first.Connect(sim.MbapPort()));
    ASSERT_TRUE(first.Send(kReadChannelsMbap));
    ASSERT_EQ(first.Receive(33, 10000).size(), 33u);
    // The second waits while the first holds the port, and is served once it goes.
    ASSERT_TRUE(second.Connect(sim.MbapPort()));
    ASSERT_TRUE(second.Send(kReadChannelsMbap));
    EXPECT_TRUE(second.Receive(1, 300).empty());
    first.Close();
    EXPECT_EQ(second.Receive(33, 10000).size(), 33u) << sim.Log();
}

TEST_F(SimNetworkTest, AClientThatNeverReadsItsRepliesIsLetGo) {
    // Requests pipelined without a read: their replies (2.75 times their
    // size) pile up for the client. Past 1 MiB it is let go, and the next
    // client is served; before, the simulator kept them all.
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0", "--quiet"}));
    TcpPeer greedy;
    ASSERT_TRUE(greedy.Connect(sim.MbapPort()));
    ::fcntl(greedy.Fd(), F_SETFL, ::fcntl(greedy.Fd(), F_GETFL) | O_NONBLOCK);
    Bytes burst;
    for (int i = 0; i < 1000; ++i)
        burst.insert(burst.end(), kReadChannelsMbap.begin(), kReadChannelsMbap.end());
    constexpr std::size_t kOffered = 16u << 20;  // about 50 MB of replies
    std::size_t sent = 0;
    bool cut = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cut && sent < kOffered && std::chrono::steady_clock::now() < until) {
        pollfd p{greedy.Fd(), POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::send(greedy.Fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            cut = true;  // reset: the simulator let go
        else if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (p.revents & (POLLERR | POLLHUP))
            cut = true;
    }
    // What the system's socket buffers hold (a few MB) is taken before that.
    EXPECT_TRUE(cut) << sent << " bytes of requests taken";
    ExpectServes(true);
}

TEST_F(SimNetworkTest, SixtyFourClientsWaitWhileOneIsServed) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0", "--quiet"}));
    TcpPeer served;
    ASSERT_TRUE(served.Connect(sim.MbapPort()));
    ASSERT_TRUE(served.Send(kReadChannelsMbap));
    ASSERT_EQ(served.Receive(33, 10000).size(), 33u);
    // Each waiting connection is made at once, in the port's backlog; one
    // past the backlog would wait for the system to try its connect again.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(sim.MbapPort()));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> waiting;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        waiting.push_back(fd);
    }
    std::vector<pollfd> fds;
    for (int fd : waiting)
        fds.push_back({fd, POLLOUT, 0});
    int made = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (made < 64 && std::chrono::steady_clock::now() < until) {
        ::poll(fds.data(), fds.size(), 100);
        made = 0;
        for (pollfd& p : fds)
            if (p.revents & POLLOUT)
                ++made;
    }
    EXPECT_EQ(made, 64);
    for (int fd : waiting)
        ::close(fd);
}

TEST_F(SimNetworkTest, AClientThatSaysNothingIsLetGoAfterTheIdleTime) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0", "--idle-ms", "1000"}));
    TcpPeer quiet, next;
    ASSERT_TRUE(quiet.Connect(sim.MbapPort()));
    ASSERT_TRUE(next.Connect(sim.MbapPort()));
    ASSERT_TRUE(next.Send(kReadChannelsMbap));
    // The quiet one is let go; the next one is served.
    EXPECT_TRUE(quiet.Receive(1, 10000).empty());
    EXPECT_TRUE(quiet.Closed()) << sim.Log();
    EXPECT_EQ(next.Receive(33, 10000).size(), 33u) << sim.Log();
    // One that talks is kept past the idle time.
    ASSERT_TRUE(next.Send(kReadChannelsMbap));
    EXPECT_EQ(next.Receive(33, 10000).size(), 33u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(next.Receive(1, 300).empty());
        ASSERT_TRUE(next.Send(kReadChannelsMbap));
        ASSERT_EQ(next.Receive(33, 10000).size(), 33u) << sim.Log();
    }
    EXPECT_FALSE(next.Closed());
}

TEST_F(SimNetworkTest, ListensOnLoopbackUnlessToldAndBesideTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(Run({"--com", "7", "--listen", "tcp:0"}));
    EXPECT_FALSE(sim.TerminalPath().empty());
    EXPECT_NE(sim.TcpPort(), 0);
    TcpPeer other;
    // Not reachable on the IPv6 loopback: it listens on 127.0.0.1 alone.
    EXPECT_FALSE(other.Connect(sim.TcpPort(), "::1"));
    ExpectServes(false);
}

TEST_F(SimNetworkTest, BindsTheIpv6LoopbackWhenTold) {
    ASSERT_NO_FATAL_FAILURE(Run({"--listen", "mbap:0", "--bind", "::1"}));
    TcpPeer peer;
    if (!peer.Connect(sim.MbapPort(), "::1"))
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(peer.Send(kReadChannelsMbap));
    EXPECT_EQ(peer.Receive(33, 10000).size(), 33u);
    TcpPeer v4;
    EXPECT_FALSE(v4.Connect(sim.MbapPort()));
}

TEST_F(SimNetworkTest, FaultsAndDelaysApplyOverTheNetwork) {
    ASSERT_NO_FATAL_FAILURE(Run(
        {"--listen", "mbap:0", "--listen", "tcp:0", "--exception", "4", "--response-delay", "50"}));
    TcpPeer mbap;
    ASSERT_TRUE(mbap.Connect(sim.MbapPort()));
    ASSERT_TRUE(mbap.Send(kReadChannelsMbap));
    EXPECT_EQ(mbap.Receive(9, 10000),
              (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x04}));
    TcpPeer rtu;
    ASSERT_TRUE(rtu.Connect(sim.TcpPort()));
    ASSERT_TRUE(rtu.Send(kReadChannels));
    EXPECT_EQ(rtu.Receive(5, 10000), WithCRC({0x01, 0x83, 0x04}));
}

}  // namespace
}  // namespace velq::test
