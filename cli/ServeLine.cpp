#include "cli/ServeLine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "serial/cComm.h"

namespace velq::cli {

ServeLine::ServeLine(const LineOptions& options, std::unique_ptr<ModuleLink> link)
    : m_options(options), m_link(std::move(link)) {
    m_reopen = std::make_unique<Timer>(m_link->Timers());
    m_link->Comm().OnPortLost().Attach([this] { Lost(); });
    m_reopen->Ticked().Attach([this] { TryReopen(); });
}

ServeLine::~ServeLine() {
    m_reopen.reset();
}

std::unique_ptr<ServeLine> ServeLine::Open(const LineOptions& options, OpenFailure& failure) {
    auto opened = ModuleLink::Open(options);
    if (auto* why = std::get_if<OpenFailure>(&opened)) {
        failure = *why;
        return nullptr;
    }
    return std::unique_ptr<ServeLine>(
        new ServeLine(options, std::move(std::get<std::unique_ptr<ModuleLink>>(opened))));
}

void ServeLine::Lost() {
    if (m_lost)
        return;
    m_lost = true;
    if (note)
        note(QCoreApplication::translate("velq-cli", "串口已断开: %1, 每 2 秒重试")
                 .arg(m_options.port));
    if (onLost)
        onLost();
    // Let go of the device at once (from the timer, not from inside the port
    // object's own event), then try again every 2 s.
    m_reopen->Restart(1);
}

void ServeLine::TryReopen() {
    cComm& comm = m_link->Comm();
    if (m_reopen->Interval() != kReopenMs)
        m_reopen->SetInterval(kReopenMs);
    // The port lets go of the device that went, so it can come back under its
    // name; then what waited on it ends. In that order: a request that ends
    // may have its next one submitted at once, which must find the port
    // closed, not go out on the lost one and wait there for ever.
    if (comm.PortOpen())
        comm.CloseComm();
    m_link->Cycle().DropRequests();
    const int stop = m_options.stopBits == 2 ? 1 : 0;
    const int parity = m_options.parity == 'O' ? 1 : m_options.parity == 'E' ? 2 : 0;
    if (comm.OpenComm(comm.PortNumber(), m_options.baud, stop, parity) != 0)
        return;  // the timer goes on
    m_lost = false;
    m_reopen->SetEnabled(false);
    if (note)
        note(QCoreApplication::translate("velq-cli", "串口已恢复: %1").arg(m_options.port));
    if (onReopened)
        onReopened();
}

}  // namespace velq::cli
