#include "cli/ModuleLink.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <cstring>
#include <filesystem>

#include "cli/Hex.h"
#include "modbus/FrameCodec.h"
#include "serial/Global.h"
#include "serial/HexText.h"
#include "serial/NetworkAddress.h"
#include "serial/NetworkPorts.h"
#include "serial/OpenFailureText.h"
#include "serial/PortMap.h"
#include "serial/QtNetworkBackend.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"
#include "serial/ReceiveOnlyComm.h"

namespace velq::cli {

namespace {

bool IsTerminal(const std::string& path) {
    std::error_code ec;
    const auto target = std::filesystem::canonical(path, ec);
    struct stat st {};
    return !ec && ::stat(target.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The COM number a port name gives, or 0 for a path.
int ComNumber(const QString& port) {
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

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

// The window's words: "打开COM7失败: 串口被占用".
OpenFailure Failure(cComm::OpenFault fault, const QString& port, const QString& device,
                    int baud = 0) {
    OpenFailure f;
    f.kind = KindOf(fault);
    f.device = device;
    f.text = QCoreApplication::translate("velq-cli", "打开%1失败: %2")
                 .arg(port, OpenFailureText(fault, QString::number(baud)));
    return f;
}

// A network port that did not connect, as the window says it:
// "连接失败: 127.0.0.1:5020: 拒绝连接".
OpenFailure ConnectFailure(const NetworkAddress& address, cComm::OpenFault fault) {
    OpenFailure f;
    f.kind = OpenFailure::Kind::Connect;
    f.device = QString::fromStdString(address.HostPort());
    f.text = QCoreApplication::translate("velq-cli", "连接失败: %1: %2")
                 .arg(f.device, OpenFailureText(fault, QString()));
    return f;
}

// The window's line-setting indices: stop bits 0 = 1, 1 = 2; parity 0 none, 1 odd, 2 even.
int StopIndex(int stopBits) {
    return stopBits == 2 ? 1 : 0;
}
int ParityIndex(char parity) {
    return parity == 'O' ? 1 : parity == 'E' ? 2 : 0;
}

// A Modbus TCP frame as the RTU frame it carries (station, PDU, CRC), the
// way the trace shows every frame whatever the port.
Bytes AsRtu(const Bytes& mbap) {
    if (mbap.size() < 7)
        return mbap;
    return WithCRC(Bytes(mbap.begin() + 6, mbap.end()));
}

}  // namespace

// What a real line owns: the timers' scheduler, the clock, the library, and
// for a device path a folder with one port link that names it.
struct ModuleLink::Parts {
    QtTimerScheduler scheduler;
    SteadyClock clock;
    std::unique_ptr<QTemporaryDir> linkFolder;
    std::unique_ptr<NetworkPorts> networkPorts;
    std::unique_ptr<PComm> library;
    std::unique_ptr<ReceiveOnlyComm> guard;

    // The library the port object gets: the one below, or for listening the
    // same with its writes cut off.
    PComm& Line(bool receiveOnly) {
        if (!receiveOnly)
            return *library;
        guard = std::make_unique<ReceiveOnlyComm>(*library);
        return *guard;
    }
};

QString ResolvePort(const QString& port) {
    if (const int n = ComNumber(port))
        return QString::fromStdString(PortMap().TerminalDevice(n));
    // Anything else is a path; only a terminal device is ever opened.
    return IsTerminal(port.toStdString()) ? port : QString();
}

ModuleLink::ModuleLink(std::unique_ptr<Parts> owned, PComm& library, const Clock& clock,
                       TimerScheduler& timers, bool network)
    : m_owned(std::move(owned)), m_clock(clock), m_timers(timers), m_network(network) {
    m_poll = std::make_unique<Timer>(timers);
    m_timer1 = std::make_unique<Timer>(timers);
    // The window's Timer1: the button lane's quiet period. Nothing here uses
    // that lane, but the cycle runs as it does under the window.
    m_timer1->SetInterval(300);
    m_comm = std::make_unique<cComm>(library, clock);
    m_comm->InitObject(*m_poll);
    m_cycle = std::make_unique<RequestCycle>(*m_comm, *m_timer1);
    m_cycle->Sent().Attach(
        [this](const Bytes& frame) { Trace("tx", m_mbap ? AsRtu(frame) : frame); });
    m_cycle->Finished().Attach([this](const Outcome& o) { OnFinished(o); });
    m_cycle->Stray().Attach([this](const Bytes& bytes) {
        SayDropped(QCoreApplication::translate("velq-cli", "多余数据, 已丢弃"), bytes);
    });
    m_comm->OnPortLost().Attach([this] { m_lost = true; });
    m_cycle->OlderReply().Attach([this](const Bytes& bytes) {
        SayDropped(QCoreApplication::translate("velq-cli", "应答不符 (事务号), 已丢弃"), bytes);
    });
}

ModuleLink::~ModuleLink() {
    // The cycle lets go of the port object before the port closes.
    m_cycle.reset();
    m_comm.reset();
}

bool ModuleLink::Reopen() {
    m_cycle->DropRequests();
    if (m_comm->PortOpen())
        m_comm->CloseComm();
    // The cycle keeps the time-out its user gave it.
    const int timeoutMs = m_cycle->ReplyTimeout();
    const bool opened = OpenLine(m_port, m_options, m_framing) == cComm::OpenFault::None;
    m_cycle->SetReplyTimeout(timeoutMs);
    return opened;
}

cComm::OpenFault ModuleLink::OpenLine(int port, const LineOptions& options, Framing framing) {
    m_port = port;
    m_options = options;
    m_framing = framing;
    m_lost = false;
    m_mbap = framing == Framing::ModbusTcp;
    m_cycle->SetFraming(framing);
    m_cycle->SetReplyTimeout(options.timeoutMs);
    const int result = m_comm->OpenComm(port, options.baud, StopIndex(options.stopBits),
                                        ParityIndex(options.parity));
    if (result == 0) {
        // A reply still on its way to an earlier program on this line is not ours.
        m_comm->DiscardInput();
        return cComm::OpenFault::None;
    }
    if (result == 3)
        return cComm::OpenFault::BadBaudRate;
    const cComm::OpenFault fault = m_comm->OpenFailure();
    return fault == cComm::OpenFault::None ? cComm::OpenFault::BadSetting : fault;
}

std::variant<std::unique_ptr<ModuleLink>, OpenFailure> ModuleLink::OpenOn(
    PComm& library, int port, const Clock& clock, TimerScheduler& timers,
    const LineOptions& options, Framing framing) {
    InitSerialTables();
    auto link = std::unique_ptr<ModuleLink>(
        new ModuleLink(nullptr, library, clock, timers, NetworkPorts::IsNetworkPort(port)));
    const cComm::OpenFault fault = link->OpenLine(port, options, framing);
    if (fault != cComm::OpenFault::None)
        return Failure(fault, options.port, QString(), options.baud);
    return link;
}

std::variant<std::unique_ptr<ModuleLink>, OpenFailure> ModuleLink::Open(
    const LineOptions& options) {
    const QString port = options.port;
    InitSerialTables();
    if (LooksLikeNetworkAddress(port.toStdString()))
        return OpenNetwork(options);
    // The rates the window can open.
    if (GetBaudCode(options.baud) == -1)
        return Failure(cComm::OpenFault::BadBaudRate, port, {}, options.baud);
    const QString device = ResolvePort(port);
    if (device.isEmpty())
        return Failure(cComm::OpenFault::NoSuchPort, port, {});

    auto parts = std::make_unique<Parts>();
    int number = ComNumber(port);
    if (number > 0) {
        // COMn as the window opens it, through the port map and its link folder.
        parts->library = std::make_unique<QtSerialBackend>();
    } else {
        // A path: a folder with one port link naming it, so that the library
        // opens it the way it opens any port.
        parts->linkFolder = std::make_unique<QTemporaryDir>();
        if (!parts->linkFolder->isValid())
            return Failure(cComm::OpenFault::BadSetting, port, device);
        number = PortMap::kFirstPort;
        const PortMap map(parts->linkFolder->path().toStdString());
        std::error_code ec;
        std::filesystem::create_symlink(std::filesystem::absolute(device.toStdString()),
                                        map.LinkPath(number), ec);
        if (ec)
            return Failure(cComm::OpenFault::BadSetting, port, device);
        parts->library = std::make_unique<QtSerialBackend>(map);
    }
    Parts& p = *parts;
    auto link = std::unique_ptr<ModuleLink>(
        new ModuleLink(std::move(parts), p.Line(options.receiveOnly), p.clock, p.scheduler, false));
    const cComm::OpenFault fault = link->OpenLine(number, options, Framing::Rtu);
    if (fault != cComm::OpenFault::None)
        return Failure(fault, port, device, options.baud);
    return link;
}

std::variant<std::unique_ptr<ModuleLink>, OpenFailure> ModuleLink::OpenNetwork(
    const LineOptions& options) {
    const auto parsed = ParseNetworkAddress(options.port.toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        OpenFailure f;
        f.kind = OpenFailure::Kind::Missing;
        f.text = QStringLiteral("%1: %2").arg(options.port, QString::fromStdString(*why));
        return f;
    }
    const NetworkAddress address = std::get<NetworkAddress>(parsed);
    auto parts = std::make_unique<Parts>();
    parts->networkPorts = std::make_unique<NetworkPorts>();
    parts->networkPorts->SetEntries({address});
    // A gateway gets as long to take the connection as a module to answer.
    parts->networkPorts->SetConnectTimeoutMs(options.timeoutMs);
    parts->library = std::make_unique<QtNetworkBackend>(*parts->networkPorts);
    Parts& p = *parts;
    auto link = std::unique_ptr<ModuleLink>(
        new ModuleLink(std::move(parts), p.Line(options.receiveOnly), p.clock, p.scheduler, true));
    // The line settings are the gateway's; the port object keeps them only
    // for the line time of a frame, as the window does.
    LineOptions line = options;
    if (GetBaudCode(line.baud) == -1)
        line.baud = 9600;
    const Framing framing =
        address.kind == NetworkAddress::Kind::ModbusTcp ? Framing::ModbusTcp : Framing::Rtu;
    const cComm::OpenFault fault = link->OpenLine(NetworkPorts::kFirstPort, line, framing);
    if (fault != cComm::OpenFault::None)
        return ConnectFailure(address, fault);
    return link;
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
            line = (sent ? QCoreApplication::translate("velq-cli", "发送: ")
                         : QCoreApplication::translate("velq-cli", "接收: ")) +
                   HexFrame(frame);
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

void ModuleLink::SayDropped(const QString& heading, const Bytes& bytes) const {
    if (bytes.empty())
        return;
    // Said in full only up to a few frames' worth.
    const Bytes shown = bytes.size() > 1024 ? Bytes(bytes.begin(), bytes.begin() + 1024) : bytes;
    Trace("rx", shown, heading);
    if (m_note)
        m_note(heading + QStringLiteral(": ") + HexFrame(shown));
}

void ModuleLink::OnFinished(const Outcome& o) const {
    switch (o.kind) {
        case OutcomeKind::Answer:
        case OutcomeKind::Exception:
        case OutcomeKind::Rejected:
            Trace("rx", o.reply);
            break;
        case OutcomeKind::NoAnswer:
            Trace("rx", {}, QStringLiteral("no answer within %1 ms").arg(m_cycle->ReplyTimeout()));
            break;
        case OutcomeKind::Unfinished:
            Trace("rx", {},
                  QStringLiteral("a reply that did not end (%1 bytes dropped)").arg(o.dropped));
            break;
        case OutcomeKind::SendFailed:
            Trace("tx", {}, QStringLiteral("the frame did not go out"));
            break;
        case OutcomeKind::PortLost:
        case OutcomeKind::Dropped:
            break;
    }
}

}  // namespace velq::cli
