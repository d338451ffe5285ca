/*
 * Opens one serial or network line and builds a request cycle on it. Open picks the backend from
 * the port text, opens the port object and attaches two listeners to the cycle, through which sent
 * frames reach Trace and ended requests reach Trace and Count. Requests then progress while Run
 * turns the Qt event loop. A refusal at any stage returns an OpenFailure, and the half-built
 * object is destroyed on the way out.
 */
#include "cli/CycleLine.h"

#include <QEventLoop>
#include <QTime>
#include <QTimer>
#include <filesystem>

#include "cli/Hex.h"
#include "cli/Signals.h"
#include "modbus/LineStatistics.h"
#include "serial/Global.h"
#include "serial/NetworkAddress.h"
#include "serial/OpenFailureText.h"
#include "serial/PortMap.h"
#include "serial/QtNetworkBackend.h"
#include "serial/QtSerialBackend.h"

namespace velq::cli {

namespace {

// Must agree with the link name COM1 made in Open: the port map finds the device by this number.
constexpr int kPort = 1;

OpenFailure Refused(OpenFailure::Kind kind, const QString& text, const QString& device = {}) {
    OpenFailure f;
    f.kind = kind;
    f.device = device;
    f.text = text;
    return f;
}

// Four faults keep a kind of their own, which later decides the error code; the rest become Other
// and are told apart by their text alone.
OpenFailure::Kind KindOf(cComm::OpenFault fault) {
    switch (fault) {
        case cComm::OpenFault::NoSuchPort:
            return OpenFailure::Kind::Missing;
        case cComm::OpenFault::PortBusy:
            return OpenFailure::Kind::Busy;
        case cComm::OpenFault::NoPermission:
            return OpenFailure::Kind::Permission;
        case cComm::OpenFault::BadBaudRate:
            return OpenFailure::Kind::Rate;
        default:
            return OpenFailure::Kind::Other;
    }
}

// OpenComm takes an index, not a count: 2 stop bits give 1, anything else gives 0.
int StopIndex(int stopBits) {
    return stopBits == 2 ? 1 : 0;
}

// 'O' gives 1, 'E' gives 2, and 'N' or any other letter gives 0.
int ParityIndex(char parity) {
    return parity == 'O' ? 1 : parity == 'E' ? 2 : 0;
}

}  // namespace

std::variant<std::unique_ptr<CycleLine>, OpenFailure> CycleLine::Open(const LineOptions& options) {
    InitSerialTables();
    std::unique_ptr<CycleLine> line(new CycleLine);
    int port = kPort;
    int baud = options.baud;
    Framing framing = Framing::Rtu;
    QString device;
    if (LooksLikeNetworkAddress(options.port.toStdString())) {
        const auto parsed = ParseNetworkAddress(options.port.toStdString());
        if (const auto* why = std::get_if<std::string>(&parsed))
            return Refused(
                OpenFailure::Kind::Other,
                QStringLiteral("%1: %2").arg(options.port, QString::fromStdString(*why)));
        const NetworkAddress address = std::get<NetworkAddress>(parsed);
        device = QString::fromStdString(address.HostPort());
        // The table holds this one address, so the first network port number stands for it.
        line->m_network.SetEntries({address});
        line->m_network.SetConnectTimeoutMs(options.timeoutMs);
        port = NetworkPorts::kFirstPort;
        // The line settings are the gateway's.
        baud = 9600;
        // Any other kind of address keeps the RTU framing set above, CRC included, over the TCP
        // connection.
        if (address.kind == NetworkAddress::Kind::ModbusTcp)
            framing = Framing::ModbusTcp;
        line->m_library = std::make_unique<QtNetworkBackend>(line->m_network);
    } else {
        // Asked before the device is looked up, so an unsupported rate is reported even when the
        // port names no device.
        if (GetBaudCode(options.baud) == -1)
            return Refused(OpenFailure::Kind::Rate,
                           QStringLiteral("打开%1失败: %2")
                               .arg(options.port, OpenFailureText(cComm::OpenFault::BadBaudRate,
                                                                  QString::number(options.baud))));
        // An empty result means that the name leads to no device. The temporary folder must exist
        // too, because the link below is made in it.
        device = ResolvePort(options.port);
        if (device.isEmpty() || !line->m_links.isValid())
            return Refused(
                OpenFailure::Kind::Missing,
                QStringLiteral("打开%1失败: %2")
                    .arg(options.port, OpenFailureText(cComm::OpenFault::NoSuchPort, QString())));
        // The port map opens numbers; this one stands for the device named.
        const std::filesystem::path folder = line->m_links.path().toStdString();
        std::error_code ec;
        std::filesystem::create_symlink(device.toStdString(), folder / "COM1", ec);
        line->m_library = std::make_unique<QtSerialBackend>(PortMap(folder));
    }
    // The port object and the cycle keep using these timers, so they are made first; as members
    // declared earlier, they are also destroyed later.
    line->m_poll = std::make_unique<Timer>(line->m_timers);
    line->m_timer1 = std::make_unique<Timer>(line->m_timers);
    line->m_timer1->SetInterval(300);
    line->m_comm = std::make_unique<cComm>(*line->m_library, line->m_clock);
    line->m_comm->InitObject(*line->m_poll);
    // Zero means open. On a failure the fault is fetched from the same object, before returning
    // destroys it.
    if (line->m_comm->OpenComm(port, baud, StopIndex(options.stopBits),
                               ParityIndex(options.parity)) != 0) {
        const cComm::OpenFault fault = line->m_comm->OpenFailure();
        if (NetworkPorts::IsNetworkPort(port))
            return Refused(
                OpenFailure::Kind::Other,
                QStringLiteral("连接失败: %1: %2").arg(device, OpenFailureText(fault, QString())),
                device);
        return Refused(KindOf(fault),
                       QStringLiteral("打开%1失败: %2")
                           .arg(options.port, OpenFailureText(fault, QString::number(baud))),
                       device);
    }
    // Made only on an open port. Framing and time-out are set before the caller gets the line, so
    // the first request already uses them.
    line->m_cycle = std::make_unique<RequestCycle>(*line->m_comm, *line->m_timer1);
    line->m_cycle->SetFraming(framing);
    line->m_cycle->SetReplyTimeout(options.timeoutMs);
    // The listeners capture the object's address, not the local unique_ptr, which is gone after
    // the return. The address stays the same when ownership moves to the caller, and the cycle
    // holding the listeners is destroyed with the object.
    CycleLine* self = line.get();
    line->m_cycle->Sent().Attach([self](const Bytes& frame) { self->Trace("tx", frame); });
    // The bytes as they came on the wire are preferred to the reply. With neither, as after a
    // time-out, no rx line is written, but the request is still counted.
    line->m_cycle->Finished().Attach([self](const Outcome& o) {
        if (!o.wire.empty() || !o.reply.empty())
            self->Trace("rx", o.wire.empty() ? o.reply : o.wire);
        self->Count(o);
    });
    return line;
}

// The cycle goes first because it works on the port object; the port is closed while its backend
// and timers still exist. m_comm is null when Open refused before making it.
CycleLine::~CycleLine() {
    m_cycle.reset();
    if (m_comm)
        m_comm->CloseComm();
}

void CycleLine::Run(const std::function<bool()>& done, const std::function<void()>& interrupted) {
    QEventLoop loop;
    QTimer check;
    bool told = false;
    // Signals and the end are looked at between events, never inside a
    // handler of the cycle.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // The signal is handled before done() is asked, so an interrupted() that makes done() true
        // ends the loop in this same tick.
        if (!told && SignalGuard::Interrupted()) {
            told = true;
            interrupted();
        }
        if (done())
            loop.quit();
    });
    check.start(5);
    // Work already finished must not enter the loop, though a later tick would also end it; this
    // saves the wait of 5 ms.
    if (!done())
        loop.exec();
}

// The stream stays the caller's and must outlive its use here; nullptr turns the trace off.
void CycleLine::SetTrace(std::FILE* to, ModuleLink::TraceStyle style) {
    m_trace = to;
    m_traceStyle = style;
}

// The first letter of direction picks the Monitor label. Bytes 01 03 sent give "发送: 01 03" there,
// and "12:30:05.250 tx 01 03" in the timed style.
void CycleLine::Trace(const char* direction, const Bytes& frame) const {
    if (!m_trace)
        return;
    QString line;
    if (m_traceStyle == ModuleLink::TraceStyle::Monitor)
        line = (direction[0] == 't' ? QStringLiteral("发送: ") : QStringLiteral("接收: ")) +
               HexFrame(frame);
    else
        line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) +
               QLatin1String(direction) + QLatin1Char(' ') + HexFrame(frame);
    // The line goes out in one write and is flushed at once, so it is visible while the command is
    // still running.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_trace);
    std::fflush(m_trace);
}

// Translates an outcome of the cycle into the record that the statistics take, adding the
// exception code or fault where the kind has one.
void CycleLine::Count(const Outcome& o) const {
    if (!m_stats)
        return;
    RequestOutcome r;
    r.station = o.request.station;
    switch (o.kind) {
        case OutcomeKind::Answer:
            r.kind = RequestOutcome::Kind::Answered;
            break;
        case OutcomeKind::Exception:
            r.kind = RequestOutcome::Kind::Exception;
            r.exceptionCode = o.ExceptionCode();
            break;
        case OutcomeKind::Rejected:
            r.kind = RequestOutcome::Kind::Rejected;
            r.fault = o.fault;
            break;
        case OutcomeKind::NoAnswer:
            r.kind = RequestOutcome::Kind::NoAnswer;
            break;
        case OutcomeKind::Unfinished:
            r.kind = RequestOutcome::Kind::Unfinished;
            break;
        case OutcomeKind::SendFailed:
            r.kind = RequestOutcome::Kind::SendFailed;
            break;
        case OutcomeKind::PortLost:
        // Neither says anything about how a station answers, so such a request is left out of the
        // totals.
        case OutcomeKind::Dropped:
            return;
    }
    // Without a measured time the field keeps its initial value.
    if (o.replyMs)
        r.replyMs = static_cast<std::int32_t>(*o.replyMs);
    m_stats->Add(r);
}

}  // namespace velq::cli
