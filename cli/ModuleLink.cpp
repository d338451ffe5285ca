#include "cli/ModuleLink.h"

#include <fcntl.h>
#include <modbus/modbus.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSerialPort>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "cli/Hex.h"
#include "device/ExceptionName.h"
#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "modbus/LineStatistics.h"
#include "modbus/MbapFrame.h"
#include "modbus/ReplyMatch.h"
#include "serial/Global.h"
#include "serial/HexText.h"
#include "serial/NetworkAddress.h"
#include "serial/OpenFailureText.h"
#include "serial/PortMap.h"

namespace velq::cli {

namespace {

// How long an RTU reply is by its own function and byte count, as libmodbus
// reckons it; 0 when that cannot be told.
int RtuFrameLength(const std::uint8_t* adu) {
    const std::uint8_t function = adu[1];
    if (function & 0x80)
        return 5;
    if (function == fn::ReadHolding || function == fn::ReadInput)
        return 5 + adu[2];
    if (function == fn::WriteSingle || function == fn::WriteMultiple)
        return 8;
    return 0;
}

bool IsTerminal(const std::string& path) {
    std::error_code ec;
    const auto target = std::filesystem::canonical(path, ec);
    struct stat st {};
    return !ec && ::stat(target.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

OpenFailure Failure(OpenFailure::Kind kind, const QString& port, const QString& device,
                    int baud = 0) {
    OpenFailure f;
    f.kind = kind;
    f.device = device;
    cComm::OpenFault fault = cComm::OpenFault::BadSetting;
    switch (kind) {
        case OpenFailure::Kind::Missing:
            fault = cComm::OpenFault::NoSuchPort;
            break;
        case OpenFailure::Kind::Busy:
            fault = cComm::OpenFault::PortBusy;
            break;
        case OpenFailure::Kind::Permission:
            fault = cComm::OpenFault::NoPermission;
            break;
        case OpenFailure::Kind::Rate:
            fault = cComm::OpenFault::BadBaudRate;
            break;
        case OpenFailure::Kind::Other:
            break;
    }
    // The window's words: "打开COM7失败: 串口被占用".
    f.text =
        QStringLiteral("打开%1失败: %2").arg(port, OpenFailureText(fault, QString::number(baud)));
    return f;
}

OpenFailure FromErrno(int error, const QString& port, const QString& device) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return Failure(OpenFailure::Kind::Missing, port, device);
        case EACCES:
        case EPERM:
            return Failure(OpenFailure::Kind::Permission, port, device);
        case EBUSY:
            return Failure(OpenFailure::Kind::Busy, port, device);
        default:
            return Failure(OpenFailure::Kind::Other, port, device);
    }
}

// A network port that did not connect, as the window says it:
// "连接失败: 127.0.0.1:5020: 拒绝连接".
OpenFailure ConnectFailure(const NetworkAddress& address, cComm::OpenFault fault) {
    OpenFailure f;
    f.kind = OpenFailure::Kind::Other;
    f.device = QString::fromStdString(address.HostPort());
    f.text = QStringLiteral("连接失败: %1: %2").arg(f.device, OpenFailureText(fault, QString()));
    return f;
}

cComm::OpenFault FaultOfErrno(int error) {
    switch (error) {
        case ECONNREFUSED:
            return cComm::OpenFault::ConnectRefused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
            return cComm::OpenFault::NetworkUnreachable;
        default:
            return cComm::OpenFault::ConnectTimeout;
    }
}

struct AddrInfoDeleter {
    void operator()(addrinfo* ai) const { freeaddrinfo(ai); }
};
using AddrInfo = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// The gateway's addresses; nothing when the name does not resolve.
AddrInfo Resolve(const NetworkAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &list) != 0)
        return nullptr;
    return AddrInfo(list);
}

// Connects to the first of the addresses that takes the connection within
// timeoutMs in all; the socket (blocking, no delay), or -1 and the fault.
int ConnectWithin(const addrinfo* list, int timeoutMs, cComm::OpenFault& fault) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    fault = cComm::OpenFault::ConnectTimeout;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        int error = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      until - std::chrono::steady_clock::now())
                                      .count();
                pollfd p{fd, POLLOUT, 0};
                int ready;
                do
                    ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
                while (ready < 0 && errno == EINTR);
                socklen_t len = sizeof error;
                if (ready <= 0)
                    error = ETIMEDOUT;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        fault = FaultOfErrno(error);
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return -1;
}

}  // namespace

QString ResolvePort(const QString& port) {
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        return QString::fromStdString(PortMap().TerminalDevice(n));
    }
    // Anything else is a path; only a terminal device is ever opened.
    return IsTerminal(port.toStdString()) ? port : QString();
}

QString ErrorText(const LinkResult& result, int timeoutMs) {
    switch (result.error) {
        case LinkResult::Error::None:
            return QStringLiteral("ok");
        case LinkResult::Error::Timeout:
            return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        case LinkResult::Error::Crc:
            return QStringLiteral("reply with a wrong CRC");
        case LinkResult::Error::Exception: {
            const QString name = QString::fromStdString(ExceptionName(result.exception));
            return QStringLiteral("exception %1%2")
                .arg(Hex(result.exception, 2, HexLetters::Lower))
                .arg(name.isEmpty() ? QString() : QStringLiteral(" ") + name);
        }
        case LinkResult::Error::BadReply:
            return QStringLiteral("a reply that does not fit the request");
        case LinkResult::Error::Io:
            // A gateway that closes its end (libmodbus hears the orderly
            // close as a reset) is a lost connection, as the window says it.
            if (result.osError == ECONNRESET || result.osError == EPIPE)
                return QStringLiteral("连接已断开");
            return QStringLiteral("the line failed (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(result.osError)));
    }
    return {};
}

std::variant<std::unique_ptr<ModuleLink>, OpenFailure> ModuleLink::Open(
    const LineOptions& options) {
    const QString port = options.port;
    InitSerialTables();
    if (LooksLikeNetworkAddress(port.toStdString()))
        return OpenNetwork(options);
    // The rates the window can open; libmodbus would silently fall back to
    // 9600 for one it does not know.
    if (GetBaudCode(options.baud) == -1) {
        return Failure(OpenFailure::Kind::Rate, port, {}, options.baud);
    }
    const QString device = ResolvePort(port);
    if (device.isEmpty())
        return Failure(OpenFailure::Kind::Missing, port, {});

    // Qt's lock file and exclusive use, as the window takes the port.
    auto lock = std::make_unique<QSerialPort>();
    lock->setPortName(device);
    if (!lock->open(QIODevice::ReadWrite)) {
        switch (lock->error()) {
            case QSerialPort::DeviceNotFoundError:
                return Failure(OpenFailure::Kind::Missing, port, device);
            case QSerialPort::PermissionError:
                // Qt says "permission" for a held lock too; the device's own
                // access bits tell the two apart.
                if (::access(device.toLocal8Bit().constData(), R_OK | W_OK) != 0 && errno == EACCES)
                    return Failure(OpenFailure::Kind::Permission, port, device);
                return Failure(OpenFailure::Kind::Busy, port, device);
            default:
                return Failure(OpenFailure::Kind::Other, port, device);
        }
    }
    const int held = static_cast<int>(lock->handle());

    modbus_t* ctx = modbus_new_rtu(device.toLocal8Bit().constData(), options.baud, options.parity,
                                   8, options.stopBits);
    if (!ctx)
        return FromErrno(errno, port, device);
    // Exclusive use would shut libmodbus's own descriptor out as well.
    ::ioctl(held, TIOCNXCL);
    if (modbus_connect(ctx) != 0) {
        const int error = errno;
        modbus_free(ctx);
        return FromErrno(error, port, device);
    }
    ::ioctl(held, TIOCEXCL);
    // A reply still on its way to an earlier program on this line is not ours.
    modbus_flush(ctx);
    return std::unique_ptr<ModuleLink>(
        new ModuleLink(ctx, std::move(lock), options.baud, options.timeoutMs, options.retries));
}

std::variant<std::unique_ptr<ModuleLink>, OpenFailure> ModuleLink::OpenNetwork(
    const LineOptions& options) {
    const auto parsed = ParseNetworkAddress(options.port.toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        OpenFailure f;
        f.text = QStringLiteral("%1: %2").arg(options.port, QString::fromStdString(*why));
        return f;
    }
    const NetworkAddress address = std::get<NetworkAddress>(parsed);
    // Resolved here, so that a name that does not resolve is said as such
    // (libmodbus would call it a refused connection).
    const AddrInfo addresses = Resolve(address);
    if (!addresses)
        return ConnectFailure(address, cComm::OpenFault::HostNotFound);
    // The line settings are the gateway's; the context is made at 9600 only
    // for libmodbus's sake, and nothing is sent with them.
    const int baud = 9600;
    cComm::OpenFault fault = cComm::OpenFault::None;
    modbus_t* ctx = nullptr;
    if (address.kind == NetworkAddress::Kind::ModbusTcp) {
        char host[NI_MAXHOST];
        if (getnameinfo(addresses->ai_addr, addresses->ai_addrlen, host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) != 0)
            return ConnectFailure(address, cComm::OpenFault::HostNotFound);
        ctx = modbus_new_tcp_pi(host, std::to_string(address.port).c_str());
        if (!ctx)
            return ConnectFailure(address, cComm::OpenFault::BadSetting);
        // libmodbus gives the connection the response time-out to come about.
        modbus_set_response_timeout(ctx, static_cast<std::uint32_t>(options.timeoutMs / 1000),
                                    static_cast<std::uint32_t>(options.timeoutMs % 1000) * 1000);
        if (modbus_connect(ctx) != 0) {
            const int error = errno;
            modbus_free(ctx);
            return ConnectFailure(address, FaultOfErrno(error));
        }
        const int fd = modbus_get_socket(ctx);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } else {
        // libmodbus has no RTU-over-TCP backend. Its RTU framing (the reply
        // length each function implies, the CRC, the exception form) reads
        // and writes a descriptor; here that descriptor is our connection.
        const int fd = ConnectWithin(addresses.get(), options.timeoutMs, fault);
        if (fd < 0)
            return ConnectFailure(address, fault);
        ctx = modbus_new_rtu("/dev/null", baud, 'N', 8, 1);
        if (!ctx) {
            ::close(fd);
            return ConnectFailure(address, cComm::OpenFault::BadSetting);
        }
        modbus_set_socket(ctx, fd);
    }
    auto link = std::unique_ptr<ModuleLink>(
        new ModuleLink(ctx, nullptr, baud, options.timeoutMs, options.retries));
    link->m_rtuOverTcp = address.kind == NetworkAddress::Kind::RtuOverTcp;
    return link;
}

ModuleLink::ModuleLink(modbus_t* ctx, std::unique_ptr<QSerialPort> lock, int baud, int timeoutMs,
                       int retries)
    : m_ctx(ctx),
      m_lock(std::move(lock)),
      m_baud(baud),
      m_timeoutMs(timeoutMs),
      m_retries(retries) {
    SetTimeout(timeoutMs);
}

ModuleLink::~ModuleLink() {
    if (m_rtuOverTcp) {
        // Our socket, not a terminal: closed here, so that libmodbus does
        // not try to restore line settings it never set.
        ::close(modbus_get_socket(m_ctx));
        modbus_set_socket(m_ctx, -1);
    }
    modbus_close(m_ctx);
    modbus_free(m_ctx);
    if (m_lock)
        m_lock->close();
}

void ModuleLink::SetTimeout(int ms) {
    m_timeoutMs = ms;
    modbus_set_response_timeout(m_ctx, static_cast<std::uint32_t>(ms / 1000),
                                static_cast<std::uint32_t>(ms % 1000) * 1000);
}

void ModuleLink::Flush() {
    if (!m_rtuOverTcp) {
        modbus_flush(m_ctx);
        return;
    }
    // A terminal's flush means nothing to a socket: what it holds is read away.
    std::uint8_t buf[256];
    while (::recv(modbus_get_socket(m_ctx), buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

LinkResult ModuleLink::Run(const ModbusRequest& request) {
    LinkResult result;
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        result = RunOnce(request);
        // Modbus TCP numbers its transactions: a late reply is known for one.
        if (result.error == LinkResult::Error::Timeout && Mbap())
            continue;
        if (result.error == LinkResult::Error::Timeout) {
            // RTU has no transaction number: a reply that comes after the
            // time-out would pass for the answer to the next request, or
            // merge with it so that both are lost.
            if (WaitOutLateReply() && m_stats)
                m_stats->AddLate(request.station);
            continue;
        }
        if (result.error != LinkResult::Error::Crc)
            break;
        // A damaged reply must not be taken for the next one.
        Flush();
    }
    return result;
}

namespace {

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace
void ModuleLink::SayDropped(const Bytes& bytes) const {
    if (bytes.empty())
        return;
    Trace("rx", bytes, QStringLiteral("多余数据, 已丢弃"));
    if (m_note)
        m_note(QStringLiteral("多余数据, 已丢弃: ") + HexFrame(bytes));
}

void ModuleLink::SayStale(const Bytes& bytes) const {
    Trace("rx", bytes, QStringLiteral("应答不符 (事务号), 已丢弃"));
    if (m_note)
        m_note(QStringLiteral("应答不符 (事务号), 已丢弃: ") + HexFrame(bytes));
}

void ModuleLink::DropWaiting() {
    const int fd = modbus_get_socket(m_ctx);
    Bytes dropped;
    // A line that never stops (another master's traffic) is left after a
    // bounded amount: the request's own check deals with what is left.
    for (std::size_t taken = 0; taken < 65536;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        taken += static_cast<std::size_t>(n);
        // Said in full only up to a few frames' worth.
        if (dropped.size() < 1024)
            dropped.insert(dropped.end(), buf, buf + n);
    }
    SayDropped(dropped);
}

bool ModuleLink::WaitOutLateReply() {
    if (m_lateWindowMs <= 0)
        return false;
    const int fd = modbus_get_socket(m_ctx);
    const auto start = std::chrono::steady_clock::now();
    const auto giveUp = start + std::chrono::milliseconds(m_lateWindowMs + 5000);
    auto quietUntil = start + std::chrono::milliseconds(m_lateWindowMs);
    Bytes dropped;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto until = std::min(quietUntil, giveUp);
        if (now >= until)
            break;
        const int waitMs =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;  // a signal: the window is still waited out, as a request would be
        if (ready < 0 || !(p.revents & POLLIN))
            break;  // the line is gone: nothing more can come late
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        if (dropped.size() < 1024)
            dropped.insert(dropped.end(), buf, buf + n);
        quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_lateWindowMs);
    }
    SayDropped(dropped);
    return !dropped.empty();
}

LinkResult ModuleLink::RunOnce(const ModbusRequest& request) {
    m_repliedMs = -1;
    m_replySize = 0;
    m_fault = ReplyFault::None;
    const LinkResult result = Exchange(request);
    if (m_stats)
        Count(request, result);
    return result;
}

void ModuleLink::Count(const ModbusRequest& request, const LinkResult& result) const {
    RequestOutcome outcome;
    outcome.station = request.station;
    switch (result.error) {
        case LinkResult::Error::None:
            outcome.kind = RequestOutcome::Kind::Answered;
            break;
        case LinkResult::Error::Exception:
            outcome.kind = RequestOutcome::Kind::Exception;
            outcome.exceptionCode = result.exception;
            break;
        case LinkResult::Error::Timeout:
            outcome.kind = RequestOutcome::Kind::NoAnswer;
            break;
        case LinkResult::Error::Crc:
        case LinkResult::Error::BadReply:
            outcome.kind = RequestOutcome::Kind::Rejected;
            outcome.fault = m_fault == ReplyFault::None ? ReplyFault::Crc : m_fault;
            break;
        case LinkResult::Error::Io:
            outcome.kind = RequestOutcome::Kind::SendFailed;
            break;
    }
    if (m_repliedMs >= 0) {
        // libmodbus hands over the whole reply: its first byte came the
        // reply's line time earlier, and the request was on the line its
        // own line time after it was handed over (about 10 bits a byte).
        const auto lineMs = [this](std::size_t bytes) {
            return static_cast<std::int64_t>(bytes) * 10000 / std::max(1, m_baud);
        };
        const std::int64_t sentBytes = static_cast<std::int64_t>(RequestBytes(request).size()) + 2;
        outcome.replyMs = static_cast<std::int32_t>(std::max<std::int64_t>(
            0, m_repliedMs - lineMs(m_replySize) - (m_sentMs + lineMs(sentBytes))));
    }
    m_stats->Add(outcome);
}

LinkResult ModuleLink::Exchange(const ModbusRequest& request) {
    if (request.function != fn::ReadHolding && request.function != fn::ReadInput &&
        request.function != fn::WriteSingle && request.function != fn::WriteMultiple)
        return FromError(EMBBADDATA);
    // The frame goes out and comes back through libmodbus, which knows the
    // length of each reply; the check against the request is the window's,
    // and the trace sees both frames as they are.
    const Bytes body = RequestBytes(request);
    // Whatever came in unasked would be read as the answer.
    DropWaiting();
    modbus_set_slave(m_ctx, request.station);
    Trace("tx", WithCRC(body));
    const bool mbap = Mbap();
    if (mbap) {
        // Our own transaction number, so that the reply can be held to it:
        // libmodbus's raw receive takes the frame by its function's length
        // and looks at no header field.
        m_transaction = static_cast<std::uint16_t>(m_transaction + 1);
        const Bytes frame = MbapFrame(m_transaction, body);
        if (::send(modbus_get_socket(m_ctx), frame.data(), frame.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(frame.size()))
            return FromError(errno);
    } else if (modbus_send_raw_request(m_ctx, body.data(), static_cast<int>(body.size())) < 0) {
        return FromError(errno);
    }
    m_sentMs = SteadyMs();
    std::uint8_t adu[MODBUS_MAX_ADU_LENGTH]{};
    int length = modbus_receive_confirmation(m_ctx, adu);
    int error = errno;
    // A well-formed reply to an earlier request (one that timed out) is
    // passed over: the transaction number says whose answer it is.
    for (int stale = 0; mbap && length > 0 && stale < 16; ++stale) {
        const auto header = ReadMbapHeader(Bytes(adu, adu + length));
        if (!header || header->transaction == m_transaction || header->protocol != 0 ||
            header->length != length - 6)
            break;
        SayStale(Bytes(adu, adu + length));
        length = modbus_receive_confirmation(m_ctx, adu);
        error = errno;
    }
    if (length >= 0 || error != ETIMEDOUT)
        m_repliedMs = SteadyMs();
    if (mbap && length > 0) {
        // A protocol other than Modbus, or a length field that disagrees
        // with the frame: not this request's answer.
        const Bytes got(adu, adu + length);
        const auto header = ReadMbapHeader(got);
        if (!header || header->transaction != m_transaction || header->protocol != 0 ||
            header->length != length - 6) {
            Trace("rx", got, QStringLiteral("(Modbus TCP header does not fit)"));
            Flush();
            m_replySize = got.size();
            m_fault = ReplyFault::Length;
            LinkResult bad;
            bad.error = LinkResult::Error::BadReply;
            return bad;
        }
    }
    if (length == 0 || (length < 0 && error == EMBBADCRC)) {
        // libmodbus passes over another station's reply (0) and keeps no
        // length for one with a bad CRC; the frame's own length rule tells,
        // and the check below names the fault.
        length = RtuFrameLength(adu);
    } else if (length < 0) {
        if (error == ETIMEDOUT)
            Trace("rx", {}, QStringLiteral("no answer within %1 ms").arg(m_timeoutMs));
        return FromError(error);
    }
    const Bytes frame = ReplyFrame(adu, length);
    Trace("rx", frame);
    m_replySize = frame.size();
    LinkResult result;
    const ReplyFault fault = MatchReply(request, frame);
    m_fault = fault;
    if (fault != ReplyFault::None) {
        result.error =
            fault == ReplyFault::Crc ? LinkResult::Error::Crc : LinkResult::Error::BadReply;
        return result;
    }
    if (IsExceptionTo(request, frame)) {
        result.error = LinkResult::Error::Exception;
        result.exception = frame[2];
        return result;
    }
    if (auto words = BlockWords(request, frame))
        result.values = std::move(*words);
    return result;
}

Bytes ModuleLink::ReplyFrame(const std::uint8_t* adu, int length) const {
    const int header = modbus_get_header_length(m_ctx);
    if (length <= 0)
        return {};
    if (header <= 1)
        return Bytes(adu, adu + length);
    // A TCP header ends in the unit number; the frame carries no CRC there.
    if (length < header)
        return {};
    return WithCRC(Bytes(adu + header - 1, adu + length));
}

void ModuleLink::Trace(const char* direction, const Bytes& frame, const QString& note) const {
    if (!m_trace)
        return;
    QString line;
    if (m_traceStyle == TraceStyle::Monitor) {
        const bool sent = std::strcmp(direction, "tx") == 0;
        if (frame.empty())
            line = note;
        else if (!note.isEmpty())
            line = note + QStringLiteral(": ") + HexFrame(frame);
        else
            line = (sent ? QStringLiteral("发送: ") : QStringLiteral("接收: ")) + HexFrame(frame);
    } else {
        line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) +
               QLatin1String(direction);
        if (!frame.empty())
            line += QLatin1Char(' ') + HexFrame(frame);
        if (!note.isEmpty())
            line += QLatin1Char(' ') + note;
    }
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_trace);
    std::fflush(m_trace);
}

LinkResult ModuleLink::Probe(const Bytes& frame, Bytes& reply) {
    reply.clear();
    Flush();
    modbus_set_slave(m_ctx, frame.empty() ? 0 : frame[0]);
    Trace("tx", WithCRC(frame));
    if (modbus_send_raw_request(m_ctx, frame.data(), static_cast<int>(frame.size())) < 0)
        return FromError(errno);
    // libmodbus drops a reply from a station other than the one asked, and
    // the probe goes to station 0: the reply is taken off the line here. It
    // ends when the line stays quiet for a few characters' time.
    const int fd = modbus_get_socket(m_ctx);
    const int quietMs = std::max(5, 40000 / std::max(1, m_baud));
    int waitMs = m_timeoutMs;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        reply.insert(reply.end(), buf, buf + n);
        if (reply.size() > 256)
            break;
        waitMs = quietMs;
    }
    if (reply.empty())
        Trace("rx", {}, QStringLiteral("no answer within %1 ms").arg(m_timeoutMs));
    else
        Trace("rx", reply);
    LinkResult result;
    if (reply.empty())
        result.error = LinkResult::Error::Timeout;
    else if (reply.size() < 5 || !CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        result.error = LinkResult::Error::Crc;
    return result;
}

LinkResult ModuleLink::FromError(int error) {
    LinkResult result;
    if (error == ETIMEDOUT)
        result.error = LinkResult::Error::Timeout;
    else if (error == EMBBADCRC)
        result.error = LinkResult::Error::Crc;
    else if (error > MODBUS_ENOBASE && error <= EMBXGTAR) {
        result.error = LinkResult::Error::Exception;
        result.exception = static_cast<std::uint8_t>(error - MODBUS_ENOBASE);
    } else if (error >= EMBBADDATA && error <= EMBBADSLAVE)
        result.error = LinkResult::Error::BadReply;
    else {
        result.error = LinkResult::Error::Io;
        result.osError = error;
    }
    return result;
}

}  // namespace velq::cli
