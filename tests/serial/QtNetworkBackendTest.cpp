// The network backend under the port object, against gateways this test
// plays itself on the loopback address: bytes both ways, the ways an open
// fails, and a connection the gateway drops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "serial/Clock.h"
#include "serial/NetworkPorts.h"
#include "serial/OpenFailureText.h"
#include "serial/QtNetworkBackend.h"
#include "serial/QtTimerScheduler.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

using namespace velq;

namespace {

bool SpinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer limit;
    limit.setSingleShot(true);
    while (!done() && t.elapsed() < ms) {
        limit.start(static_cast<int>(ms - t.elapsed()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

NetworkAddress Loopback(quint16 port, const char* host = "127.0.0.1") {
    NetworkAddress a;
    a.kind = NetworkAddress::Kind::RtuOverTcp;
    a.host = host;
    a.port = port;
    return a;
}

// A port on the loopback address nobody listens on: bound, then let go.
quint16 ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The library under the port object, with its reads counted.
struct CountingLibrary final : PComm {
    explicit CountingLibrary(PComm& lib) : inner(lib) {}
    PComm& inner;
    int reads = 0;
    int sio_open(int port) override { return inner.sio_open(port); }
    int sio_close(int port) override { return inner.sio_close(port); }
    int sio_ioctl(int port, int baud, int mode) override {
        return inner.sio_ioctl(port, baud, mode);
    }
    int sio_flowctrl(int port, int mode) override { return inner.sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return inner.sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return inner.sio_RTS(port, mode); }
    long sio_getbaud(int port) override { return inner.sio_getbaud(port); }
    int sio_GetWriteTimeouts(int port, std::uint32_t& t) override {
        return inner.sio_GetWriteTimeouts(port, t);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t t) override {
        return inner.sio_SetWriteTimeouts(port, t);
    }
    int sio_write(int port, const std::uint8_t* buf, int len) override {
        return inner.sio_write(port, buf, len);
    }
    int sio_read(int port, std::uint8_t* buf, int len) override {
        ++reads;
        return inner.sio_read(port, buf, len);
    }
    bool sio_notify(int port, std::function<void()> wake) override {
        return inner.sio_notify(port, std::move(wake));
    }
};

// A gateway that, once a client is in, sends as fast as the client takes
// the bytes, until `limit` went out or the client has taken nothing for a
// while; it runs on a thread of its own so that the program's event loop is
// free to read.
class StreamingGateway {
  public:
    explicit StreamingGateway(std::size_t limit) : m_limit(limit) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_listen, 1);
        socklen_t len = sizeof sa;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~StreamingGateway() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    quint16 Port() const { return m_port; }
    bool Done() const { return m_done; }
    std::size_t Sent() const { return m_sent; }

  private:
    void Run() {
        pollfd a{m_listen, POLLIN, 0};
        for (int i = 0; i < 200 && !m_stop && ::poll(&a, 1, 100) == 0; ++i) {
        }
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        std::vector<char> chunk(64 * 1024, '\x55');
        int stalls = 0;  // 100 ms each without a byte taken
        while (fd >= 0 && !m_stop && m_sent < m_limit && stalls < 15) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) {
                ++stalls;
                continue;
            }
            const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_sent += static_cast<std::size_t>(n);
            stalls = 0;
        }
        m_done = true;
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd >= 0)
            ::close(fd);
    }

    const std::size_t m_limit;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<std::size_t> m_sent{0};
};

struct NetworkPort : ::testing::Test {
    SteadyClock clock;
    QtTimerScheduler timers;
    Timer poll{timers};
    NetworkPorts list;
    QtNetworkBackend backend{list};
    cComm comm{backend, clock};
    QTcpServer gateway;
    QTcpSocket* peer = nullptr;

    void SetUp() override {
        ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&gateway, &QTcpServer::newConnection,
                         [this] { peer = gateway.nextPendingConnection(); });
        list.SetEntries({Loopback(gateway.serverPort())});
        list.SetConnectTimeoutMs(3000);
        comm.InitObject(poll);
    }
    void TearDown() override { comm.CloseComm(); }
};

TEST_F(NetworkPort, CarriesTheFramesBothWaysAndAppliesNoLineSettings) {
    // 300 baud, two stop bits, even parity: the gateway's business, taken as they are.
    ASSERT_EQ(comm.OpenComm(NetworkPorts::kFirstPort, 300, 1, 2), 0);
    ASSERT_TRUE(SpinUntil([&] { return peer != nullptr; }, 10000));
    const Bytes request = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    ASSERT_TRUE(comm.SendData(request));
    ASSERT_TRUE(SpinUntil([&] { return peer->bytesAvailable() >= 8; }, 10000));
    EXPECT_EQ(peer->readAll(), QByteArray(reinterpret_cast<const char*>(request.data()), 8));

    int ends = 0;
    comm.OnComm().Attach([&] { ++ends; });
    // One reply in two segments: the silence after the second ends it.
    peer->write("\x01\x03\x02", 3);
    peer->flush();
    SpinUntil([] { return false; }, 30);
    peer->write("\x00\x7B\xF8\x67", 4);
    peer->flush();
    ASSERT_TRUE(SpinUntil([&] { return ends > 0; }, 10000));
    EXPECT_EQ(comm.GetData(), (Bytes{0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x67}));
    EXPECT_EQ(ends, 1);
}

TEST_F(NetworkPort, AConnectionTheGatewayDropsIsALostPortOnce) {
    ASSERT_EQ(comm.OpenComm(NetworkPorts::kFirstPort, 9600, 0, 0), 0);
    ASSERT_TRUE(SpinUntil([&] { return peer != nullptr; }, 10000));
    int lost = 0, ends = 0;
    comm.OnPortLost().Attach([&] { ++lost; });
    comm.OnComm().Attach([&] { ++ends; });
    // What it sent before it went is still read.
    peer->write("\x01\x02", 2);
    peer->flush();
    peer->disconnectFromHost();
    ASSERT_TRUE(SpinUntil([&] { return lost > 0; }, 10000));
    SpinUntil([&] { return ends > 0; }, 500);
    EXPECT_EQ(comm.GetData(), (Bytes{0x01, 0x02}));
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(comm.SendData({0x01}));
    EXPECT_EQ(lost, 1);
}

TEST_F(NetworkPort, OpenFailuresAreNamed) {
    // A gateway that takes no more connections: its queue is full, the
    // connection is never made, and the open gives up at the time-out.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t len = sizeof sa;
    ::getsockname(full, reinterpret_cast<sockaddr*>(&sa), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(f);
    }
    SpinUntil([] { return false; }, 100);

    list.SetEntries({Loopback(ClosedPort()), Loopback(ntohs(sa.sin_port))});
    list.SetConnectTimeoutMs(300);
    struct Row {
        int port;
        cComm::OpenFault fault;
        const char* text;
    };
    const Row rows[] = {
        {NetworkPorts::kFirstPort, cComm::OpenFault::ConnectRefused, "拒绝连接"},
        {NetworkPorts::kFirstPort + 1, cComm::OpenFault::ConnectTimeout, "超时"},
        {NetworkPorts::kFirstPort + 2, cComm::OpenFault::NoSuchPort, "串口不存在"},
    };
    for (const Row& r : rows) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(comm.OpenComm(r.port, 9600, 0, 0), 1) << r.text;
        EXPECT_EQ(comm.OpenFailure(), r.fault) << r.text;
        EXPECT_EQ(OpenFailureText(comm.OpenFailure(), QString()), QString::fromUtf8(r.text));
        EXPECT_LT(t.elapsed(), 10000)
            << r.text;  // the time-out and a margin, not the system's minutes
        EXPECT_FALSE(comm.PortOpen());
    }
    // The words for the failures a loopback test cannot bring about.
    EXPECT_EQ(OpenFailureText(cComm::OpenFault::HostNotFound, QString()),
              QStringLiteral("无法解析主机"));
    EXPECT_EQ(OpenFailureText(cComm::OpenFault::NetworkUnreachable, QString()),
              QStringLiteral("网络不可达"));
    for (int f : fillers)
        ::close(f);
    ::close(full);
}

TEST_F(NetworkPort, ConnectsByNameAndOnlyOnce) {
    list.SetEntries({Loopback(gateway.serverPort(), "localhost")});
    ASSERT_EQ(comm.OpenComm(NetworkPorts::kFirstPort, 9600, 0, 0), 0);
    EXPECT_EQ(backend.sio_open(NetworkPorts::kFirstPort), PComm::kPortBusy);
    comm.CloseComm();
    // Closed, the same port opens again.
    ASSERT_EQ(comm.OpenComm(NetworkPorts::kFirstPort, 9600, 0, 0), 0);
}

TEST_F(NetworkPort, AGatewayThatNeverStopsSendingIsHeldToTheReadBuffer) {
    // 256 MB on offer. The program keeps at most its read buffer; the rest
    // waits in the system's socket buffers (a few MB on the loopback) and
    // then at the gateway, which TCP stops.
    constexpr std::size_t kOffered = 256u << 20;
    StreamingGateway flood(kOffered);
    list.SetEntries({Loopback(flood.Port())});
    ASSERT_EQ(comm.OpenComm(NetworkPorts::kFirstPort, 9600, 0, 0), 0);
    ASSERT_TRUE(SpinUntil([&] { return flood.Done(); }, 20000));
    EXPECT_LT(flood.Sent(), 32u << 20) << "the program took everything it was sent";
    EXPECT_TRUE(comm.PortOpen());
}

TEST_F(NetworkPort, AWaitForAReplyCostsNothing) {
    // The fast lane: the port object reads at each wake, and a request waits
    // for a gateway that says nothing.
    CountingLibrary counted(backend);
    Timer timer{timers};
    cComm waiting(counted, clock);
    waiting.InitObject(timer);
    ASSERT_EQ(waiting.OpenComm(NetworkPorts::kFirstPort, 9600, 0, 0), 0);
    ASSERT_TRUE(SpinUntil([&] { return peer != nullptr; }, 10000));
    waiting.SetPromptReads(true);
    waiting.DiscardInput();
    ASSERT_TRUE(waiting.SendData({0x01, 0x03, 0x00, 0x28, 0x00, 0x0C, 0x44, 0x07}));
    const int before = counted.reads;
    const double cpu = CpuSeconds();
    SpinUntil([] { return false; }, 1000);
    const double spent = CpuSeconds() - cpu;
    // A read at each 50 ms poll would be 20; nothing came, so nothing wakes.
    EXPECT_LE(counted.reads - before, 20) << "reads while waiting";
    EXPECT_LT(spent, 0.25) << "processor seconds while waiting 1 s";
    // A reply is still read the moment it comes.
    peer->write("\x01\x83\x02\xC0\xF1", 5);
    peer->flush();
    ASSERT_TRUE(SpinUntil([&] { return waiting.DataLen() == 5; }, 10000));
    waiting.CloseComm();
}

// A listening socket whose queue is full: connections to it are never made.
struct FullGateway {
    int fd = -1;
    std::vector<int> fillers;
    quint16 port = 0;
    FullGateway() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd, 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            fillers.push_back(f);
        }
    }
    ~FullGateway() {
        for (int f : fillers)
            ::close(f);
        ::close(fd);
    }
};

TEST_F(NetworkPort, AQueuedOpenLetsTheEventLoopRunAndEndsOnce) {
    FullGateway full;
    SpinUntil([] { return false; }, 100);
    list.SetEntries(
        {Loopback(full.port), Loopback(gateway.serverPort(), "localhost"), Loopback(ClosedPort())});
    list.SetConnectTimeoutMs(1500);
    // The event loop is pinged every 20 ms while the connection is tried.
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceLast.restart()); });
    struct Row {
        int port;
        int result;
    };
    const Row rows[] = {{NetworkPorts::kFirstPort, PComm::kConnectTimeout},
                        {NetworkPorts::kFirstPort + 1, 0},  // by name
                        {NetworkPorts::kFirstPort + 2, PComm::kConnectRefused}};
    for (const Row& r : rows) {
        std::vector<int> results;
        QElapsedTimer t;
        t.start();
        backend.sio_open_queued(r.port, [&results](int result) { results.push_back(result); });
        EXPECT_LT(t.elapsed(), 500) << r.port;  // returns at once
        EXPECT_EQ(backend.sio_open(r.port), PComm::kPortBusy);
        sinceLast.start();
        longest = 0;
        ping.start(20);
        ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }, 15000)) << r.port;
        ping.stop();
        EXPECT_EQ(results, std::vector<int>{r.result}) << r.port;
        EXPECT_LT(longest, 1000) << "the event loop stood still while connecting";
        SpinUntil([] { return false; }, 50);
        EXPECT_EQ(results.size(), 1u);
        if (r.result == 0) {
            ASSERT_TRUE(SpinUntil([&] { return peer != nullptr; }, 10000));
            const std::uint8_t byte = 0x42;
            EXPECT_EQ(backend.sio_write(r.port, &byte, 1), 1);
        }
        backend.sio_close(r.port);
    }
    // Given up by a close: never ends.
    std::vector<int> results;
    backend.sio_open_queued(NetworkPorts::kFirstPort,
                            [&](int result) { results.push_back(result); });
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(backend.sio_close(NetworkPorts::kFirstPort), 0);
    SpinUntil([] { return false; }, 2000);
    EXPECT_TRUE(results.empty());
    // And the port opens again.
    backend.sio_open_queued(NetworkPorts::kFirstPort + 1,
                            [&](int result) { results.push_back(result); });
    ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }, 15000));
    EXPECT_EQ(results, std::vector<int>{0});
    backend.sio_close(NetworkPorts::kFirstPort + 1);
}

}  // namespace
