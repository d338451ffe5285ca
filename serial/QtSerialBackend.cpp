#include "serial/QtSerialBackend.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "serial/Global.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velq {

namespace {

// What Qt may hold for us between two polls; the port object takes 1024 bytes
// every 50 ms, far more than a module sends.
constexpr qint64 kReadBufferLimit = 64 * 1024;

#ifndef _WIN32
// What the device has to say right now, without waiting: POLLIN when there
// are bytes, POLLHUP and the like when it has gone.
short PollNow(int fd) {
    pollfd pfd{};
    pfd.fd = fd;
    pfd.events = POLLIN;
    return ::poll(&pfd, 1, 0) > 0 ? pfd.revents : 0;
}

// Whether the device holds the data bits, parity and stop bits of mode.
bool KeptLineMode(int fd, int mode) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if ((tio.c_cflag & CSIZE) != kSizes[mode & 0x03])
        return false;
    if (((tio.c_cflag & CSTOPB) != 0) != ((mode & PComm::kStopBits2) != 0))
        return false;
    const int parity = mode & 0x38;
    if (((tio.c_cflag & PARENB) != 0) != (parity != PComm::kParityNone))
        return false;
    if (parity == PComm::kParityNone)
        return true;
    const bool odd = parity == PComm::kParityOdd || parity == PComm::kParityMark;
    if (((tio.c_cflag & PARODD) != 0) != odd)
        return false;
#ifdef CMSPAR
    const bool stick = parity == PComm::kParityMark || parity == PComm::kParitySpace;
    if (((tio.c_cflag & CMSPAR) != 0) != stick)
        return false;
#endif
    return true;
}

// Whether the system says the device has gone: a hang-up or an error on the
// descriptor, a line-settings query that fails, or the device node no longer
// there (or another device under its name). A read that comes back empty
// says nothing by itself: a second program reading the same line takes
// bytes we were told of, and Qt reports the empty read as a resource error.
bool SystemSaysGone(int fd, const std::string& device) {
    if (PollNow(fd) & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return true;
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0 || ::stat(device.c_str(), &named) != 0)
        return true;
    return !S_ISCHR(named.st_mode) || named.st_rdev != opened.st_rdev;
}
#endif

}  // namespace

struct QtSerialBackend::Port {
    std::unique_ptr<QSerialPort> serial;
    std::string device;  // the path it was opened by
    std::uint32_t writeTimeout = kDefaultWriteTimeoutMs;
    bool lost = false;      // the device is gone; let go at the next chance
    bool released = false;  // let go: reads nothing, writes go nowhere
    // From sio_notify; a wake for an error waits until Qt has returned.
    std::function<void()> wake;
    bool wakeQueued = false;
};

QtSerialBackend::QtSerialBackend() : QtSerialBackend(PortMap()) {}

QtSerialBackend::QtSerialBackend(PortMap map) : m_map(std::move(map)) {
    InitSerialTables();
}

QtSerialBackend::~QtSerialBackend() = default;

QtSerialBackend::Port* QtSerialBackend::Find(int port) {
    auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : it->second.get();
}

const QtSerialBackend::Port* QtSerialBackend::Find(int port) const {
    auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : it->second.get();
}

QtSerialBackend::Port* QtSerialBackend::Live(int port) {
    Port* p = Find(port);
    if (!p)
        return nullptr;
    ReleaseIfLost(*p);
    return p->released ? nullptr : p;
}

bool QtSerialBackend::IsOpen(int port) const {
    return Find(port) != nullptr;
}

bool QtSerialBackend::IsReleased(int port) const {
    const Port* p = Find(port);
    return p && (p->released || p->lost);
}

void QtSerialBackend::Release(Port& p) {
    p.lost = false;
    if (p.released)
        return;
    p.released = true;
    p.serial->close();
}

void QtSerialBackend::ReleaseIfLost(Port& p) {
    if (p.lost)
        Release(p);
}

int QtSerialBackend::sio_open(int port) {
    if (Find(port))
        return kPortBusy;
    const std::string device = m_map.TerminalDevice(port);
    if (device.empty())
        return kNoSuchPort;

    auto p = std::make_unique<Port>();
    p->device = device;
    p->serial = std::make_unique<QSerialPort>();
    QSerialPort& s = *p->serial;
    s.setPortName(QString::fromStdString(device));
    s.setReadBufferSize(kReadBufferLimit);
    // Qt takes the port's lock file and exclusive use, so a port that another
    // program has locked, or opened for exclusive use, does not open.
    if (!s.open(QIODevice::ReadWrite)) {
        switch (s.error()) {
            case QSerialPort::DeviceNotFoundError:
                return kNoSuchPort;
            case QSerialPort::PermissionError:
                // Qt says the same of a lock held elsewhere and of a device
                // the user may not open; only the second wants the user's help.
#ifndef _WIN32
                if (::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
                    return kNoPermission;
#endif
                return kPortBusy;
            default:
                return kDeviceError;
        }
    }
#ifndef _WIN32
    if (!::isatty(static_cast<int>(s.handle()))) {
        s.close();
        return kNoSuchPort;
    }
#endif

    Port* raw = p.get();
    QSerialPort* serial = p->serial.get();
    QObject::connect(serial, &QSerialPort::errorOccurred, serial,
                     [this, raw, serial](QSerialPort::SerialPortError e) {
                         // Qt goes on reporting a device that is gone, over
                         // and over; the first report is enough.
                         // A failed read may be a device that went away without
                         // saying so: the port object is woken to poll and find
                         // out, once Qt has returned.
                         if (e != QSerialPort::NoError && raw->wake && !raw->wakeQueued) {
                             raw->wakeQueued = true;
                             QTimer::singleShot(0, serial, [raw] {
                                 raw->wakeQueued = false;
                                 if (raw->wake)
                                     raw->wake();
                             });
                         }
                         if (e != QSerialPort::ResourceError || raw->lost || raw->released)
                             return;
#ifndef _WIN32
                         // Qt says the same of a read that found nothing
                         // because another program took the bytes; only the
                         // system can tell whether the device is really gone.
                         if (!SystemSaysGone(static_cast<int>(serial->handle()), raw->device))
                             return;
#endif
                         // Qt is still inside its own read or write here; the
                         // device is let go once it has returned.
                         raw->lost = true;
                         QTimer::singleShot(0, serial, [this, raw] { ReleaseIfLost(*raw); });
                     });
    QObject::connect(serial, &QSerialPort::readyRead, serial, [raw] {
        if (raw->wake)
            raw->wake();
    });
    m_ports.emplace(port, std::move(p));
    return 0;
}

bool QtSerialBackend::sio_notify(int port, std::function<void()> wake) {
    Port* p = Find(port);
    if (!p)
        return false;
    p->wake = std::move(wake);
    return true;
}

int QtSerialBackend::sio_close(int port) {
    auto it = m_ports.find(port);
    if (it == m_ports.end())
        return kNotOpen;
    m_ports.erase(it);  // closes the device and drops its lock
    return 0;
}

int QtSerialBackend::sio_ioctl(int port, int baud, int mode) {
    Port* p = Live(port);
    if (!p)
        return Find(port) ? kDeviceError : kNotOpen;

    const qint32 rate = BaudRateOfCode(baud);
    if (rate <= 0)
        return kBadArgument;

    if (mode & ~(0x03 | 0x04 | 0x38))
        return kBadArgument;
    const auto dataBits = static_cast<QSerialPort::DataBits>(QSerialPort::Data5 + (mode & 0x03));
    QSerialPort::Parity parity;
    switch (mode & 0x38) {
        case kParityNone:
            parity = QSerialPort::NoParity;
            break;
        case kParityOdd:
            parity = QSerialPort::OddParity;
            break;
        case kParityEven:
            parity = QSerialPort::EvenParity;
            break;
        case kParityMark:
            parity = QSerialPort::MarkParity;
            break;
        case kParitySpace:
            parity = QSerialPort::SpaceParity;
            break;
        default:
            return kBadArgument;
    }
    const auto stopBits = (mode & kStopBits2) ? QSerialPort::TwoStop : QSerialPort::OneStop;

    QSerialPort& s = *p->serial;
    if (!s.setBaudRate(rate))
        return kBadBaud;
    if (!s.setDataBits(dataBits) || !s.setParity(parity) || !s.setStopBits(stopBits))
        return kDeviceError;
#ifndef _WIN32
    // Some devices take a line mode without complaint and keep something else
    // (a pseudo-terminal keeps no parity and only 8 data bits). Settings the
    // device did not keep were not applied.
    if (!KeptLineMode(static_cast<int>(s.handle()), mode))
        return kDeviceError;
#endif
    return 0;
}

int QtSerialBackend::sio_flowctrl(int port, int mode) {
    Port* p = Live(port);
    if (!p)
        return Find(port) ? kDeviceError : kNotOpen;
    QSerialPort::FlowControl flow;
    switch (mode) {
        case 0:
            flow = QSerialPort::NoFlowControl;
            break;
        case kFlowCtsRts:
            flow = QSerialPort::HardwareControl;
            break;
        case kFlowXonXoff:
            flow = QSerialPort::SoftwareControl;
            break;
        default:
            return kBadArgument;  // both at once, or half of one
    }
    return p->serial->setFlowControl(flow) ? 0 : kDeviceError;
}

int QtSerialBackend::SetModemLine(Port& p, bool dtr, int state) {
    QSerialPort& s = *p.serial;
#ifndef _WIN32
    int bit = dtr ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(static_cast<int>(s.handle()), state ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return 0;
    // A device without modem-control lines (a pseudo-terminal, some USB
    // adapters) has nothing to set and works without them.
    return errno == ENOTTY ? 0 : kDeviceError;
#else
    const bool ok = dtr ? s.setDataTerminalReady(state != 0) : s.setRequestToSend(state != 0);
    return ok ? 0 : kDeviceError;
#endif
}

int QtSerialBackend::sio_DTR(int port, int mode) {
    Port* p = Live(port);
    if (!p)
        return Find(port) ? kDeviceError : kNotOpen;
    return SetModemLine(*p, true, mode);
}

int QtSerialBackend::sio_RTS(int port, int mode) {
    Port* p = Live(port);
    if (!p)
        return Find(port) ? kDeviceError : kNotOpen;
    return SetModemLine(*p, false, mode);
}

long QtSerialBackend::sio_getbaud(int port) {
    const Port* p = Find(port);
    return p ? static_cast<long>(p->serial->baudRate()) : 0;
}

int QtSerialBackend::sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) {
    const Port* p = Find(port);
    totalTimeouts = p ? p->writeTimeout : 0;
    return p ? 0 : kNotOpen;
}

int QtSerialBackend::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) {
    Port* p = Find(port);
    if (!p)
        return kNotOpen;
    p->writeTimeout = totalTimeouts;
    return 0;
}

int QtSerialBackend::sio_write(int port, const std::uint8_t* buf, int len) {
    if (!Find(port))
        return kNotOpen;
    Port* p = Live(port);
    if (!p)
        return kDeviceGone;
    if (!buf || len <= 0)
        return 0;
    QSerialPort& s = *p->serial;
    if (s.write(reinterpret_cast<const char*>(buf), len) < 0)
        return 0;

    // Hand the bytes to the device, waiting no longer than the time-out. At
    // least one attempt is made, even with a time-out of 0.
    const QDeadlineTimer deadline(static_cast<qint64>(p->writeTimeout));
    do {
        const qint64 ms = std::min<qint64>(deadline.remainingTime(), INT_MAX);
        if (!s.waitForBytesWritten(static_cast<int>(ms)))
            break;
    } while (s.bytesToWrite() > 0 && !deadline.hasExpired());

    const qint64 left = s.bytesToWrite();
    // A write cut short by the time-out is dropped, so that its tail does not
    // go out later in front of the next frame.
    if (left > 0 && !p->lost)
        s.clear(QSerialPort::Output);
    ReleaseIfLost(*p);
    if (p->released)
        return kDeviceGone;
    return std::max(0, len - static_cast<int>(left));
}

int QtSerialBackend::sio_unsent(int port) {
    Port* p = Live(port);
    if (!p)
        return -1;
    int queued = 0;
    if (::ioctl(static_cast<int>(p->serial->handle()), TIOCOUTQ, &queued) != 0 || queued < 0)
        return -1;
    return static_cast<int>(std::min<qint64>(INT_MAX, p->serial->bytesToWrite() + queued));
}

void QtSerialBackend::sio_write_queued(int port, const std::uint8_t* buf, int len,
                                       std::uint32_t timeoutMs, std::function<void(int)> done) {
    if (!Find(port))
        return done(kNotOpen);
    Port* p = Live(port);
    if (!p)
        return done(kDeviceGone);
    if (!buf || len <= 0)
        return done(0);
    QSerialPort& s = *p->serial;
    if (s.write(reinterpret_cast<const char*>(buf), len) < 0)
        return done(0);

    // Everything of this write lives on one object owned by the port: a close
    // ends it without a word. The end is handled from the event loop, never
    // inside Qt's own write or error signal, so done may close the port.
    auto* watch = new QObject(&s);
    auto* timer = new QTimer(watch);
    timer->setSingleShot(true);
    auto state = std::make_shared<std::function<void(int)>>(std::move(done));
    const auto end = [this, p, watch, timer, len, state](bool timedOut) {
        if (!*state)
            return;
        timer->stop();
        QObject::disconnect(p->serial.get(), nullptr, watch, nullptr);
        QTimer::singleShot(0, watch, [this, p, watch, len, state, timedOut] {
            QSerialPort& serial = *p->serial;
            const qint64 left = timedOut ? serial.bytesToWrite() : 0;
            // A write cut short by the time-out is dropped, so that its tail
            // does not go out later in front of the next frame.
            if (left > 0 && !p->lost)
                serial.clear(QSerialPort::Output);
            ReleaseIfLost(*p);
            const int result =
                p->released ? kDeviceGone : std::max(0, len - static_cast<int>(left));
            const std::function<void(int)> call = std::move(*state);
            *state = nullptr;
            watch->deleteLater();
            call(result);
        });
    };
    QObject::connect(&s, &QSerialPort::bytesWritten, watch, [&s, end](qint64) {
        if (s.bytesToWrite() == 0)
            end(false);
    });
    QObject::connect(&s, &QSerialPort::errorOccurred, watch, [end](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError || e == QSerialPort::WriteError)
            end(true);
    });
    QObject::connect(timer, &QTimer::timeout, watch, [end] { end(true); });
    timer->start(static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT_MAX)));
}

int QtSerialBackend::sio_read(int port, std::uint8_t* buf, int len) {
    Port* p = Find(port);
    if (p && p->released)
        return kDeviceGone;
    if (!p || !buf || len <= 0)
        return 0;
    QSerialPort& s = *p->serial;
    // Qt fills its buffer from the event loop; what the device holds beyond
    // that is pulled in now. A time-out of 0 never waits.
#ifndef _WIN32
    const short ready = p->lost ? 0 : PollNow(static_cast<int>(s.handle()));
    if ((ready & POLLIN) && s.bytesAvailable() < len)
        s.waitForReadyRead(0);
#else
    if (!p->lost && s.bytesAvailable() < len)
        s.waitForReadyRead(0);
#endif
    qint64 n = s.read(reinterpret_cast<char*>(buf), len);
    if (n < 0)
        n = 0;
#ifndef _WIN32
    // Hung up, or readable yet nothing to read and the system confirms the
    // device is gone: an adapter pulled out. Every read would come back empty
    // at once, so the device is let go rather than left for the event loop
    // to spin on. Readable and empty on a device that is still there is a
    // second reader on the line, which took the bytes first.
    if (n == 0 && !p->lost &&
        ((ready & (POLLHUP | POLLERR | POLLNVAL)) ||
         ((ready & POLLIN) && SystemSaysGone(static_cast<int>(s.handle()), p->device))))
        p->lost = true;
#endif
    // What did arrive is handed over; the device is let go after it, and the
    // next read says it has gone.
    ReleaseIfLost(*p);
    if (n == 0 && p->released)
        return kDeviceGone;
    return static_cast<int>(n);
}

}  // namespace velq
