/*
 * Reopens a lost line on a timer. Opened remembers the line and its adapter's serial number; Lost
 * starts the timer, and each Tick looks for the port and asks the session to reopen it. A success
 * goes back through Opened, which stops the timer. m_attempt numbers the tries, so that the late
 * result of an abandoned one is ignored.
 */
#include "session/Reconnect.h"

#include "serial/AdapterSerials.h"
#include "serial/PortMap.h"
#include "session/Session.h"

#include <utility>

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
    if (!std::exchange(m_attempting, false))
        return;
    // The number moves on first, so the callback of the reopen given up no longer matches and does
    // nothing if it still comes.
    ++m_attempt;
    m_session.AbandonReopen();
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
    // The last retry is still connecting: it ends at its own time-out.
    if (m_attempting)
        return;
    LineChoice line = m_line;
    if (!m_serial.empty()) {
        // An adapter is known by its serial number: only a port with that
        // number is the module's line, whatever took the old number.
        const auto serials = Serials();
        line.port = 0;
        // The old number is tried first; failing that, the lowest port with this serial is taken,
        // as the map is in port order.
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
        // The adapter is not plugged in: the timer keeps running and looks again.
        if (line.port == 0)
            return;
    }
    if (m_session.PortOpen())
        return;
    m_attempting = true;
    const std::uint64_t attempt = ++m_attempt;
    m_session.Reopen(line, [this, attempt, line](bool opened) {
        if (attempt != m_attempt)
            return;
        // Cleared before Opened, whose Cancel would otherwise abandon the line just opened.
        m_attempting = false;
        if (!opened)
            return;
        const int was = m_line.port;
        Opened(line);
        m_restored.Raise(line, was);
        m_session.Restored();
    });
}

}  // namespace velq
