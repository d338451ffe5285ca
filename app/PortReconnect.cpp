/*
 * Opens a lost serial line again by retrying on a timer. Opened stores the line and its adapter's
 * serial number, Lost starts the timer, and Tick finds the port and calls m_open, whose answer may
 * come later. Cancel or a successful answer stops the timer.
 */
#include "app/PortReconnect.h"

#include "app/AppServices.h"
#include "serial/AdapterSerials.h"

#include <utility>

namespace velq {

PortReconnect::PortReconnect(AppServices& services, Open open, std::function<void()> abandon,
                             std::function<bool()> busy, std::function<void(const QString&)> say,
                             std::function<QString(int)> name)
    : m_services(services),
      m_open(std::move(open)),
      m_abandon(std::move(abandon)),
      m_busy(std::move(busy)),
      m_say(std::move(say)),
      m_name(std::move(name)),
      m_timer(*services.timers) {
    m_tickId = m_timer.Ticked().Attach([this] { Tick(); });
}

PortReconnect::~PortReconnect() {
    m_timer.SetEnabled(false);
    m_timer.Ticked().Detach(m_tickId);
}

std::map<int, std::string> PortReconnect::Serials() const {
    if (m_services.adapterSerials)
        return m_services.adapterSerials();
    return AdapterSerials(PortMap());
}

QString PortReconnect::Name(int port) const {
    const QString name = m_name ? m_name(port) : QString();
    return name.isEmpty() ? QStringLiteral("COM") + QString::number(port) : name;
}

void PortReconnect::SetEnabled(bool on) {
    m_enabled = on;
    if (!on)
        Cancel();
}

void PortReconnect::Opened(const LineChoice& line) {
    Cancel();
    m_line = line;
    const auto serials = Serials();
    const auto it = serials.find(line.port);
    // With no serial number stored, Tick retries the old port number, whatever device is behind
    // it.
    m_serial = it == serials.end() ? std::string() : it->second;
}

void PortReconnect::Cancel() {
    m_timer.SetEnabled(false);
    // The flag is cleared before m_abandon runs, so a Cancel made from within that callback
    // returns here.
    if (!std::exchange(m_attempting, false))
        return;
    // Makes a late answer stale: one that carries attempt 3 no longer matches a count of 4 and is
    // ignored.
    ++m_attempt;
    if (m_abandon)
        m_abandon();
}

void PortReconnect::Lost() {
    if (!m_enabled || m_line.port <= 0)
        return;
    m_say(QStringLiteral("自动重连: 每 %1 秒重试 ").arg(kRetryMs / 1000) + Name(m_line.port));
    m_timer.Restart(kRetryMs);
}

void PortReconnect::Tick() {
    if (m_busy && m_busy())
        return Cancel();
    // The last attempt is still connecting: it ends on its own time-out.
    if (m_attempting)
        return;
    LineChoice line = m_line;
    if (!m_serial.empty()) {
        // An adapter is known by its serial number: only a port with that
        // number is the module's line, whatever took the old number.
        const auto serials = Serials();
        line.port = 0;
        const auto same = serials.find(m_line.port);
        // The old number is preferred, then the lowest port with the same serial number. If the
        // adapter moved from 3 to 5, find(3) misses and the loop takes 5.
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
    // Set before m_open, which may answer within the call; set afterwards, the flag would stay
    // true and block later ticks.
    m_attempting = true;
    const std::uint64_t attempt = ++m_attempt;
    m_open(line, [this, attempt, line](bool opened) {
        if (attempt != m_attempt)
            return;
        m_attempting = false;
        if (!opened)
            return;
        const int was = m_line.port;
        // The timer and m_line are settled before the event, so its handlers find retrying over.
        m_timer.SetEnabled(false);
        m_line = line;
        m_restored.Raise(line, was);
    });
}

}  // namespace velq
