#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "serial/Event.h"
#include "serial/Timer.h"
#include "session/LineChoice.h"

namespace velq {

struct AppServices;

// 自动重连: after the port is lost, tries to open it again every 2 s with
// the line settings it had: by its number, or, for a USB adapter, wherever
// its serial number turns up (a replugged adapter may get another number).
// It stops trying once the port is open again, the operator opens or
// closes a port, a scan starts, or it is switched off.
class PortReconnect {
  public:
    static constexpr int kRetryMs = 2000;

    // open opens the line as chosen and says through its second argument
    // whether it did, at once or later (a connection to a gateway); abandon
    // gives up an open under way; busy says whether the port must be left
    // alone now (a scan runs); say words a monitor line; name gives a
    // port's name as the port list shows it ("COM3", "MBAP host:port"; COMn
    // when not given).
    using Open = std::function<void(const LineChoice&, std::function<void(bool opened)>)>;
    PortReconnect(AppServices& services, Open open, std::function<void()> abandon,
                  std::function<bool()> busy, std::function<void(const QString&)> say,
                  std::function<QString(int)> name = {});
    ~PortReconnect();
    PortReconnect(const PortReconnect&) = delete;
    PortReconnect& operator=(const PortReconnect&) = delete;

    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    bool Retrying() const { return m_timer.Enabled(); }
    // An attempt is under way (a connection being made).
    bool Attempting() const { return m_attempting; }

    // A port was opened (by the operator or by a reconnect): the adapter
    // behind it is remembered, and any retrying ends.
    void Opened(const LineChoice& line);
    // The operator closed the port, or chose another.
    void Cancel();
    // The port was lost: retrying starts when switched on.
    void Lost();
    // The port is open again: the line now, and the number it had.
    Event<const LineChoice&, int>& Restored() { return m_restored; }

    // Port n as the port list names it.
    QString Name(int port) const;

    // The adapter serial number remembered for the open port, if any.
    const std::string& Serial() const { return m_serial; }

  private:
    void Tick();
    std::map<int, std::string> Serials() const;

    AppServices& m_services;
    Open m_open;
    std::function<void()> m_abandon;
    bool m_attempting = false;
    std::uint64_t m_attempt = 0;  // counts attempts: one given up is no one's
    std::function<bool()> m_busy;
    std::function<void(const QString&)> m_say;
    std::function<QString(int)> m_name;
    Timer m_timer;
    Event<>::Id m_tickId = 0;
    bool m_enabled = false;
    LineChoice m_line;
    std::string m_serial;
    Event<const LineChoice&, int> m_restored;
};

}  // namespace velq
