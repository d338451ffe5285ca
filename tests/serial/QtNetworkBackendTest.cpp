// The network backend under the port object, against gateways this test
// plays itself on the loopback address: bytes both ways, the ways an open
// fails, and a connection the gateway drops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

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

}  // namespace
