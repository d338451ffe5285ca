#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cli/CycleDriver.h"
#include "cli/ModuleLink.h"
#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"

namespace velq {
class LineStatistics;
}

namespace velq::cli {

// The outcome of one request, as velq-cli's commands word it.
struct LinkResult {
    enum class Error { None, Timeout, Crc, Exception, BadReply, Io } error = Error::None;
    std::uint8_t exception = 0;
    int osError = 0;                    // errno, for Io
    std::vector<std::uint16_t> values;  // the registers read
    bool Ok() const { return error == Error::None; }
};
// "no answer within 1000 ms", "exception 02 非法数据地址", ...
QString ErrorText(const LinkResult& result, int timeoutMs);
// The command's view of a cycle outcome: the registers of a read, the
// exception code, or what went wrong.
LinkResult ResultOf(const Outcome& outcome);

// What velq-cli's commands ask of the module: one request at a time on the
// fast lane of the window's request cycle, waited for by the blocking driver,
// with the line's time-out and retries, and every try counted.
class ModuleRequests {
  public:
    static std::variant<std::unique_ptr<ModuleRequests>, OpenFailure> Open(
        const LineOptions& options);
    // Over an opened link and a way to wait (tests: hand-driven time).
    ModuleRequests(std::unique_ptr<ModuleLink> link, const LineOptions& options,
                   CycleDriver::WaitForEvents wait);
    ~ModuleRequests();
    ModuleRequests(const ModuleRequests&) = delete;
    ModuleRequests& operator=(const ModuleRequests&) = delete;

    // Runs a read (03, 04) or a write (06, 10), again on a time-out or a
    // damaged reply as often as the retries allow; an exception is final.
    LinkResult Run(const ModbusRequest& request);
    void SetTimeout(int ms);
    int Timeout() const { return m_link->Cycle().ReplyTimeout(); }
    void SetRetries(int retries) { m_retries = retries; }
    // Drops whatever the line holds, unsaid, as before a fresh request.
    void Flush();
    // After a request got no answer, the line must stay quiet this long (ms)
    // before anything else goes out; 0 goes on at once. What comes meanwhile
    // is the late reply and is dropped.
    void SetLateWindow(int ms);
    void SetNote(std::function<void(const QString&)> note) { m_link->SetNote(std::move(note)); }
    using TraceStyle = ModuleLink::TraceStyle;
    void SetTrace(std::FILE* to, TraceStyle style = TraceStyle::Timed) {
        m_link->SetTrace(to, style);
    }
    bool Network() const { return m_link->Network(); }
    bool Lost() const { return m_link->Lost(); }
    // Opens the port again after it was lost; the line keeps its time-out
    // and late window. Whether it opened.
    bool Reopen() { return m_link->Reopen(); }
    // The port as the operator named it.
    const QString& Port() const { return m_port; }
    // Every request from now on is counted there (nullptr: nowhere).
    void SetStatistics(LineStatistics* stats) { m_stats = stats; }
    // Sends a request frame as it stands (the CRC is added) and takes any
    // reply with a good CRC, whatever its station: the detection probe. A
    // reply is complete when the length the request asks for has come, or
    // after the cycle's silence.
    LinkResult Probe(const ModbusRequest& probe, Bytes& reply);

    ModuleLink& Link() { return *m_link; }
    CycleDriver& Driver() { return m_driver; }

  private:
    void Count(const Outcome& o);

    std::unique_ptr<ModuleLink> m_link;
    CycleDriver m_driver;
    QString m_port;
    int m_retries;
    LineStatistics* m_stats = nullptr;
    // The station of a request given up for no answer, until the next send:
    // bytes that come meanwhile are its reply, late.
    std::optional<std::uint8_t> m_givenUp;
    Event<>::Id m_finishedId = 0;
    Event<>::Id m_sentId = 0;
    Event<>::Id m_strayId = 0;
};

}  // namespace velq::cli
