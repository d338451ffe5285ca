#include "session/Reconnect.h"

#include "serial/AdapterSerials.h"
#include "serial/PortMap.h"
#include "session/Session.h"

namespace velq {

Reconnect::Reconnect(Session& session) : m_session(session), m_timer(session.Timers()) {
    m_tickId = m_timer.Ticked().Attach([this] { Tick(); });
}

Reconnect::~Reconnect() {
    m_timer.SetEnabled(false);
    m_timer.Ticked().Detach(m_tickId);
}

std::map<int, std::string> Reconnect::Serials() const {
    if (m_serials)
        return m_serials();
    return AdapterSerials(PortMap());
}

void Reconnect::SetEnabled(bool on) {
    m_enabled = on;
    if (!on)
        Cancel();
}

void Reconnect::Opened(const LineChoice& line) {
    Cancel();
    m_line = line;
    const auto serials = Serials();
    const auto it = serials.find(line.port);
    m_serial = it == serials.end() ? std::string() : it->second;
}

void Reconnect::Cancel() {
    m_timer.SetEnabled(false);
}

void Reconnect::Lost() {
    if (!m_enabled || m_line.port <= 0)
        return;
    m_retryStarted.Raise(m_line.port);
    m_timer.Restart(kRetryMs);
}

void Reconnect::Tick() {
    // A scan has the ports now.
    if (m_session.Detecting())
        return Cancel();
    LineChoice line = m_line;
    if (!m_serial.empty()) {
        // An adapter is known by its serial number: only a port with that
        // number is the module's line, whatever took the old number.
        const auto serials = Serials();
        line.port = 0;
        const auto same = serials.find(m_line.port);
        if (same != serials.end() && same->second == m_serial) {
            line.port = m_line.port;
        } else {
            for (const auto& [port, serial] : serials)
                if (serial == m_serial) {
                    line.port = port;
                    break;
                }
        }
        if (line.port == 0)
            return;
    }
    const int was = m_line.port;
    if (m_session.PortOpen() || !m_session.Reopen(line))
        return;
    m_restored.Raise(line, was);
    m_session.Restored();
}

}  // namespace velq
