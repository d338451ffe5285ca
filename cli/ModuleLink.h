#pragma once

#include <QString>
#include <cstdio>
#include <functional>
#include <memory>
#include <variant>

#include "modbus/RequestCycle.h"
#include "serial/Bytes.h"
#include "serial/Clock.h"
#include "serial/PComm.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

class QTemporaryDir;

namespace velq {
class NetworkPorts;
class QtTimerScheduler;
}  // namespace velq

namespace velq::cli {

// How the line is opened: the port as the operator names it (COMn, a device
// path, or a network address: tcp://HOST:PORT, mbap://HOST[:PORT]) and the
// line settings (a network port's are the gateway's, and go nowhere).
struct LineOptions {
    QString port;
    int baud = 9600;
    char parity = 'N';  // 'N', 'O' or 'E'
    int stopBits = 1;
    int timeoutMs = 1000;
    int retries = 0;  // further tries after a time-out or a damaged reply
    // Listening to a line another master owns: the library under the port
    // object refuses every write (ReceiveOnlyComm).
    bool receiveOnly = false;
};

// Why a port did not open; each is worded as the window words it.
struct OpenFailure {
    // Connect: a network port that did not connect.
    enum class Kind { Missing, Busy, Permission, Rate, Connect, Other } kind = Kind::Other;
    QString device;  // what the port name resolved to, when it did
    QString text;
};

// The device a port name stands for: COMn through the port map (and its link
// folder), or a path. Empty when COMn has no device.
QString ResolvePort(const QString& port);

// The line to the module, opened the way the window opens it: the serial
// library over Qt Serial Port (Qt's lock file and exclusive use, so the
// window, a second velq-cli and other Qt programs see the port as busy) or
// over TCP, the port object polling from its own timer, and the window's
// request cycle on top with its framing. Its requests go through the cycle
// (cli/CycleDriver waits for them); this class opens and traces, nothing else.
class ModuleLink {
  public:
    static std::variant<std::unique_ptr<ModuleLink>, OpenFailure> Open(const LineOptions& options);
    // The same over a library, a clock and timers the caller gives (tests:
    // the scripted line and hand-driven time), on port number `port`.
    static std::variant<std::unique_ptr<ModuleLink>, OpenFailure> OpenOn(
        PComm& library, int port, const Clock& clock, TimerScheduler& timers,
        const LineOptions& options, Framing framing = Framing::Rtu);
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    RequestCycle& Cycle() { return *m_cycle; }
    cComm& Comm() { return *m_comm; }
    const Clock& TheClock() const { return m_clock; }
    TimerScheduler& Timers() { return m_timers; }
    // Whether the line is a network port (a gateway in front of the module).
    bool Network() const { return m_network; }
    // The device went away (an adapter pulled out, a module's line closed,
    // the gateway's connection ended) since the port last opened.
    bool Lost() const { return m_lost; }
    // Closes the port and opens it again with the settings it was opened
    // with, as the window's 自动重连 does; whether it opened.
    bool Reopen();

    // Every frame sent and received, in hex with the time, to `to` (nullptr: none).
    // --trace: "hh:mm:ss.zzz tx 01 03 ..."; --verbose: the window monitor's
    // "发送: 01 03 ..." and "接收: ...".
    enum class TraceStyle { Timed, Monitor };
    void SetTrace(std::FILE* to, TraceStyle style = TraceStyle::Timed) {
        m_trace = to;
        m_traceStyle = style;
    }
    // Where dropped bytes are said ("多余数据, 已丢弃: ...", "应答不符 (事务号),
    // 已丢弃: ..."); unset, nowhere.
    void SetNote(std::function<void(const QString&)> note) { m_note = std::move(note); }

  private:
    struct Parts;
    ModuleLink(std::unique_ptr<Parts> owned, PComm& library, const Clock& clock,
               TimerScheduler& timers, bool network);
    static std::variant<std::unique_ptr<ModuleLink>, OpenFailure> OpenNetwork(
        const LineOptions& options);
    // Opens the port object on port; the fault, None when it opened.
    cComm::OpenFault OpenLine(int port, const LineOptions& options, Framing framing);
    void Trace(const char* direction, const Bytes& frame, const QString& note = {}) const;
    void SayDropped(const QString& heading, const Bytes& bytes) const;
    void OnFinished(const Outcome& o) const;

    // What a real line owns (the library, its timers); nothing over a given one.
    std::unique_ptr<Parts> m_owned;
    const Clock& m_clock;
    TimerScheduler& m_timers;
    bool m_network;
    bool m_mbap = false;  // Modbus TCP framing
    bool m_lost = false;
    // What the port was opened with, for Reopen.
    int m_port = 0;
    LineOptions m_options;
    Framing m_framing = Framing::Rtu;
    std::unique_ptr<Timer> m_poll;
    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<cComm> m_comm;
    std::unique_ptr<RequestCycle> m_cycle;
    std::FILE* m_trace = nullptr;
    TraceStyle m_traceStyle = TraceStyle::Timed;
    std::function<void(const QString&)> m_note;
};

}  // namespace velq::cli
