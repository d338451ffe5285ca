#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "serial/Event.h"
#include "serial/Timer.h"
#include "session/LineChoice.h"

namespace velq {

class Session;

// 自动重连: after the line is lost, tries to open it again every 2 s with
// the line settings it had: by its number, or, for a USB adapter, wherever
// its serial number turns up (a replugged adapter may get another number).
// It stops trying once the line is open again, a line is opened or closed,
// a scan starts, or it is switched off.
class Reconnect {
  public:
    static constexpr int kRetryMs = 2000;

    // The serial numbers of the USB adapters behind the port numbers.
    using SerialSource = std::function<std::map<int, std::string>()>;

    explicit Reconnect(Session& session);
    ~Reconnect();
    Reconnect(const Reconnect&) = delete;
    Reconnect& operator=(const Reconnect&) = delete;

    // The system's list unless told otherwise.
    void SetSerialSource(SerialSource source) { m_serials = std::move(source); }

    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    bool Retrying() const { return m_timer.Enabled(); }
    // A retry is under way (a connection being made); Cancel gives it up.
    bool Attempting() const { return m_attempting; }

    // A line was opened (by anyone, a reconnect included): the adapter behind
    // it is remembered, and any retrying ends.
    void Opened(const LineChoice& line);
    // The line was closed, or another is chosen.
    void Cancel();
    // The line was lost: retrying starts when switched on.
    void Lost();

    // Retrying began for this port, every kRetryMs.
    Event<int>& RetryStarted() { return m_retryStarted; }
    // The line is open again: the line now, and the number it had.
    Event<const LineChoice&, int>& Restored() { return m_restored; }

    // The adapter serial number remembered for the open line, if any.
    const std::string& Serial() const { return m_serial; }

  private:
    void Tick();
    std::map<int, std::string> Serials() const;

    Session& m_session;
    SerialSource m_serials;
    Timer m_timer;
    Event<>::Id m_tickId = 0;
    bool m_enabled = false;
    bool m_attempting = false;
    std::uint64_t m_attempt = 0;  // counts retries: one given up is no one's
    LineChoice m_line;
    std::string m_serial;
    Event<int> m_retryStarted;
    Event<const LineChoice&, int> m_restored;
};

}  // namespace velq
