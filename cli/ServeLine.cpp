#include "cli/ServeLine.h"

#include <QRegularExpression>
#include <filesystem>

#include "serial/Global.h"
#include "serial/NetworkAddress.h"
#include "serial/OpenFailureText.h"
#include "serial/PortMap.h"
#include "serial/QtNetworkBackend.h"
#include "serial/QtSerialBackend.h"

namespace velq::cli {

ServeLine::ServeLine(const LineOptions& options) : m_options(options) {}

ServeLine::~ServeLine() {
    m_cycle.reset();
    if (m_comm)
        m_comm->CloseComm();
}

std::unique_ptr<ServeLine> ServeLine::Open(const LineOptions& options, QString& failure) {
    InitSerialTables();
    std::unique_ptr<ServeLine> line(new ServeLine(options));
    const std::string name = options.port.toStdString();
    Framing framing = Framing::Rtu;
    if (LooksLikeNetworkAddress(name)) {
        const auto parsed = ParseNetworkAddress(name);
        if (const auto* why = std::get_if<std::string>(&parsed)) {
            failure = QString::fromStdString(*why);
            return nullptr;
        }
        const NetworkAddress& a = std::get<NetworkAddress>(parsed);
        line->m_networkPorts.SetEntries({a});
        line->m_networkPorts.SetConnectTimeoutMs(options.timeoutMs);
        line->m_port = NetworkPorts::kFirstPort;
        line->m_library = std::make_unique<QtNetworkBackend>(line->m_networkPorts);
        if (a.kind == NetworkAddress::Kind::ModbusTcp)
            framing = Framing::ModbusTcp;
    } else {
        static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = com.match(options.port);
        if (m.hasMatch()) {
            line->m_port = m.captured(1).toInt();
            line->m_library = std::make_unique<QtSerialBackend>();
        } else {
            // A path: a folder of its own with one link, COM1, to it, so the
            // backend takes it as it takes any port (a terminal device only).
            line->m_links = std::make_unique<QTemporaryDir>();
            std::error_code ec;
            std::filesystem::create_symlink(
                std::filesystem::absolute(name, ec),
                std::filesystem::path(line->m_links->path().toStdString()) / "COM1", ec);
            line->m_port = 1;
            line->m_library =
                std::make_unique<QtSerialBackend>(PortMap(line->m_links->path().toStdString()));
        }
    }
    line->m_poll = std::make_unique<Timer>(line->m_timers);
    line->m_timer1 = std::make_unique<Timer>(line->m_timers);
    line->m_reopen = std::make_unique<Timer>(line->m_timers);
    line->m_timer1->SetInterval(300);
    line->m_comm = std::make_unique<cComm>(*line->m_library, line->m_clock);
    line->m_comm->InitObject(*line->m_poll);
    line->m_cycle = std::make_unique<RequestCycle>(*line->m_comm, *line->m_timer1);
    line->m_cycle->SetFraming(framing);
    line->m_cycle->SetReplyTimeout(options.timeoutMs);
    if (!line->OpenPort(failure))
        return nullptr;
    ServeLine* self = line.get();
    line->m_comm->OnPortLost().Attach([self] { self->Lost(); });
    line->m_reopen->Ticked().Attach([self] { self->TryReopen(); });
    return line;
}

bool ServeLine::OpenPort(QString& failure) {
    const int stop = m_options.stopBits == 2 ? 1 : 0;
    const int parity = m_options.parity == 'O' ? 1 : m_options.parity == 'E' ? 2 : 0;
    const int rc = m_comm->OpenComm(m_port, m_options.baud, stop, parity);
    if (rc == 0)
        return true;
    failure = OpenFailureText(m_comm->OpenFailure(), QString::number(m_options.baud));
    return false;
}

void ServeLine::Lost() {
    if (m_lost)
        return;
    m_lost = true;
    if (note)
        note(QStringLiteral("串口已断开: %1, 每 2 秒重试").arg(m_options.port));
    if (onLost)
        onLost();
    // Whatever waits ends as lost; the port is let go so the device can come back.
    QMetaObject::invokeMethod(
        &m_timers, [this] { m_comm->CloseComm(); }, Qt::QueuedConnection);
    m_reopen->Restart(kReopenMs);
}

void ServeLine::TryReopen() {
    if (!m_lost) {
        m_reopen->SetEnabled(false);
        return;
    }
    if (m_comm->PortOpen())
        m_comm->CloseComm();
    QString why;
    if (!OpenPort(why))
        return;  // the timer goes on
    m_lost = false;
    m_reopen->SetEnabled(false);
    if (note)
        note(QStringLiteral("串口已恢复: %1").arg(m_options.port));
    if (onReopened)
        onReopened();
}

}  // namespace velq::cli
