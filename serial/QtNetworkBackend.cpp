#include "serial/QtNetworkBackend.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "serial/Global.h"

#ifndef _WIN32
#include <poll.h>
#endif

namespace velq {

namespace {

// What Qt may hold for us between two reads, as on a serial port: a gateway
// that sends without end is held up by TCP, not kept in memory.
constexpr qint64 kReadBufferLimit = 64 * 1024;

// Whether the system holds bytes (or the end of the stream) for the socket
// that Qt has not read yet. Asking Qt instead, with waitForReadyRead(0),
// reports a time-out error when there is nothing, and that error is a wake.
bool SystemHoldsInput(qintptr fd) {
#ifndef _WIN32
    pollfd pfd{};
    pfd.fd = static_cast<int>(fd);
    pfd.events = POLLIN;
    return fd >= 0 && ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
#else
    (void)fd;
    return false;  // Qt's own notifier brings it from the event loop
#endif
}

}  // namespace

struct QtNetworkBackend::Port {
    std::unique_ptr<QTcpSocket> socket;
    int baudCode = -1;
    std::uint32_t writeTimeout = 100;
    bool gone = false;  // the connection ended; reads say so from now on
    std::function<void()> wake;
    bool wakeQueued = false;
    // A queued open under way: its time-out, and what ends it.
    std::unique_ptr<QTimer> connectTimer;
    std::function<void(int)> opened;
    bool ending = false;
};

QtNetworkBackend::QtNetworkBackend(const NetworkPorts& ports) : m_list(ports) {
    InitSerialTables();
}

QtNetworkBackend::~QtNetworkBackend() = default;

QtNetworkBackend::Port* QtNetworkBackend::Find(int port) {
    auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : it->second.get();
}

namespace {

int ConnectFailure(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return PComm::kConnectRefused;
        case QAbstractSocket::HostNotFoundError:
            return PComm::kHostNotFound;
        case QAbstractSocket::NetworkError:
            return PComm::kNetworkUnreachable;
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::UnknownSocketError:
            return PComm::kConnectTimeout;
        default:
            return PComm::kDeviceError;
    }
}

}  // namespace

std::unique_ptr<QtNetworkBackend::Port> QtNetworkBackend::NewPort(const NetworkAddress& address) {
    auto p = std::make_unique<Port>();
    p->socket = std::make_unique<QTcpSocket>();
    p->socket->setReadBufferSize(kReadBufferLimit);
    p->socket->connectToHost(QString::fromStdString(address.host), address.port);
    return p;
}

void QtNetworkBackend::Connected(Port& p) {
    QTcpSocket& s = *p.socket;
    // Requests are a few bytes each and wait for their answer: no batching.
    s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Port* raw = &p;
    QTcpSocket* socket = &s;
    // The port object is woken from the event loop, never from inside Qt's
    // own signal: it may close the port, and so delete this socket.
    const auto wake = [raw, socket] {
        if (!raw->wake || raw->wakeQueued)
            return;
        raw->wakeQueued = true;
        QTimer::singleShot(0, socket, [raw] {
            raw->wakeQueued = false;
            if (raw->wake)
                raw->wake();
        });
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, wake);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, wake);
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [wake](QAbstractSocket::SocketError e) {
                         // A time-out is a wait that found nothing: no news.
                         if (e != QAbstractSocket::SocketTimeoutError)
                             wake();
                     });
}

int QtNetworkBackend::sio_open(int port) {
    if (Find(port))
        return kPortBusy;
    const std::optional<NetworkAddress> address = m_list.At(port);
    if (!address)
        return kNoSuchPort;

    std::unique_ptr<Port> p = NewPort(*address);
    QTcpSocket& s = *p->socket;
    // The blocking open waits here, for a caller that has nothing else to do.
    const QDeadlineTimer deadline(m_list.ConnectTimeoutMs());
    while (s.state() != QAbstractSocket::ConnectedState) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || s.state() == QAbstractSocket::UnconnectedState)
            break;
        s.waitForConnected(static_cast<int>(std::min<qint64>(left, 60000)));
    }
    if (s.state() != QAbstractSocket::ConnectedState) {
        const QAbstractSocket::SocketError error = s.error();
        const bool stillTrying = s.state() != QAbstractSocket::UnconnectedState;
        s.abort();
        return stillTrying ? kConnectTimeout : ConnectFailure(error);
    }
    Connected(*p);
    m_ports.emplace(port, std::move(p));
    return 0;
}

void QtNetworkBackend::sio_open_queued(int port, std::function<void(int result)> done) {
    if (Find(port))
        return done(kPortBusy);
    const std::optional<NetworkAddress> address = m_list.At(port);
    if (!address)
        return done(kNoSuchPort);

    std::unique_ptr<Port> owned = NewPort(*address);
    Port* p = owned.get();
    QTcpSocket* socket = p->socket.get();
    p->opened = std::move(done);
    p->connectTimer = std::make_unique<QTimer>();
    p->connectTimer->setSingleShot(true);
    m_ports.emplace(port, std::move(owned));

    // Ends the attempt once, from the event loop (done may close the port or
    // open another); a port closed before then takes its socket, and so
    // this call, with it.
    const auto end = [this, port, p, socket](int result) {
        if (!p->opened || p->ending)
            return;
        p->ending = true;
        p->connectTimer->stop();
        QObject::disconnect(socket, nullptr, socket, nullptr);
        if (result == 0)
            Connected(*p);
        else
            socket->abort();
        QTimer::singleShot(0, socket, [this, port, p, result] {
            std::function<void(int)> call = std::move(p->opened);
            p->opened = nullptr;
            if (result != 0) {
                // Let go after this call returns: the socket is its context.
                const auto it = m_ports.find(port);
                it->second->socket.release()->deleteLater();
                m_ports.erase(it);
            }
            call(result);
        });
    };
    QObject::connect(socket, &QTcpSocket::connected, socket, [end] { end(0); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [end](QAbstractSocket::SocketError e) { end(ConnectFailure(e)); });
    QObject::connect(p->connectTimer.get(), &QTimer::timeout, socket,
                     [end] { end(kConnectTimeout); });
    p->connectTimer->start(m_list.ConnectTimeoutMs());
}

bool QtNetworkBackend::sio_notify(int port, std::function<void()> wake) {
    Port* p = Find(port);
    if (!p)
        return false;
    p->wake = std::move(wake);
    return true;
}

int QtNetworkBackend::sio_close(int port) {
    auto it = m_ports.find(port);
    if (it == m_ports.end())
        return kNotOpen;
    it->second->socket->abort();
    m_ports.erase(it);
    return 0;
}

int QtNetworkBackend::sio_ioctl(int port, int baud, int mode) {
    Port* p = Find(port);
    if (!p)
        return kNotOpen;
    if (BaudRateOfCode(baud) <= 0 || (mode & ~(0x03 | 0x04 | 0x38)))
        return kBadArgument;
    // The gateway's serial side has its own settings; only the rate is kept,
    // for the write time-out the port object works out from it.
    p->baudCode = baud;
    return 0;
}

int QtNetworkBackend::sio_flowctrl(int port, int) {
    return Find(port) ? 0 : kNotOpen;
}

int QtNetworkBackend::sio_DTR(int port, int) {
    return Find(port) ? 0 : kNotOpen;
}

int QtNetworkBackend::sio_RTS(int port, int) {
    return Find(port) ? 0 : kNotOpen;
}

long QtNetworkBackend::sio_getbaud(int port) {
    const Port* p = Find(port);
    return p && p->baudCode >= 0 ? static_cast<long>(BaudRateOfCode(p->baudCode)) : 0;
}

int QtNetworkBackend::sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) {
    const Port* p = Find(port);
    totalTimeouts = p ? p->writeTimeout : 0;
    return p ? 0 : kNotOpen;
}

int QtNetworkBackend::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) {
    Port* p = Find(port);
    if (!p)
        return kNotOpen;
    p->writeTimeout = totalTimeouts;
    return 0;
}

int QtNetworkBackend::sio_write(int port, const std::uint8_t* buf, int len) {
    Port* p = Find(port);
    if (!p)
        return kNotOpen;
    QTcpSocket& s = *p->socket;
    if (p->gone || s.state() != QAbstractSocket::ConnectedState) {
        p->gone = true;
        return kDeviceGone;
    }
    if (!buf || len <= 0)
        return 0;
    const qint64 n = s.write(reinterpret_cast<const char*>(buf), len);
    if (n < 0)
        return 0;
    // Into the kernel now, as far as it takes it; the rest goes from the event loop.
    s.flush();
    return static_cast<int>(n);
}

int QtNetworkBackend::sio_read(int port, std::uint8_t* buf, int len) {
    Port* p = Find(port);
    if (!p || !buf || len <= 0)
        return 0;
    QTcpSocket& s = *p->socket;
    // What the kernel holds beyond Qt's buffer is pulled in now, and only
    // when there is something: a time-out of 0 never waits.
    if (!p->gone && s.bytesAvailable() < len && s.state() == QAbstractSocket::ConnectedState &&
        SystemHoldsInput(s.socketDescriptor()))
        s.waitForReadyRead(0);
    qint64 n = s.read(reinterpret_cast<char*>(buf), len);
    if (n < 0)
        n = 0;
    if (n == 0 && (p->gone || s.state() != QAbstractSocket::ConnectedState)) {
        p->gone = true;
        return kDeviceGone;
    }
    return static_cast<int>(n);
}

}  // namespace velq
