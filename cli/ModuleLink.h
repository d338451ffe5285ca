#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"

class QSerialPort;
typedef struct _modbus modbus_t;

namespace velq {
class LineStatistics;
}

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
};

// Why a port did not open; each is worded as the window words it.
struct OpenFailure {
    enum class Kind { Missing, Busy, Permission, Rate, Other } kind = Kind::Other;
    QString device;  // what the port name resolved to, when it did
    QString text;
};

// The device a port name stands for: COMn through the port map (and its link
// folder), or a path. Empty when COMn has no device.
QString ResolvePort(const QString& port);

// The outcome of one request.
struct LinkResult {
    enum class Error { None, Timeout, Crc, Exception, BadReply, Io } error = Error::None;
    std::uint8_t exception = 0;
    int osError = 0;                    // errno, for Io
    std::vector<std::uint16_t> values;  // the registers read
    bool Ok() const { return error == Error::None; }
};
// "no answer within 1000 ms", "exception 02 非法数据地址", ...
QString ErrorText(const LinkResult& result, int timeoutMs);

// One serial line to the module through libmodbus. The port is taken the way
// the window takes it (Qt's lock file and exclusive use), so the window, a
// second velq-cli and other Qt programs see it as busy while this one holds it.
class ModuleLink {
  public:
    static std::variant<std::unique_ptr<ModuleLink>, OpenFailure> Open(const LineOptions& options);
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    // Runs a read (03, 04) or a write (06, 10), again on a time-out or a
    // damaged reply as often as the retries allow; an exception is final.
    LinkResult Run(const ModbusRequest& request);
    void SetTimeout(int ms);
    int Timeout() const { return m_timeoutMs; }
    void SetRetries(int retries) { m_retries = retries; }
    // Drops whatever the line holds, as before a fresh request.
    void Flush();
    // After a request got no answer, the line must stay quiet this long (ms)
    // before anything else goes out; 0 goes on at once. What comes meanwhile
    // is the late reply and is dropped.
    void SetLateWindow(int ms) { m_lateWindowMs = ms; }
    // Where dropped bytes are said ("多余数据, 已丢弃: ..."); unset, nowhere.
    void SetNote(std::function<void(const QString&)> note) { m_note = std::move(note); }
    // Every frame sent and received, in hex with the time, to `to` (nullptr: none).
    // --trace: "hh:mm:ss.zzz tx 01 03 ..."; --verbose: the window monitor's
    // "发送: 01 03 ..." and "接收: ...".
    enum class TraceStyle { Timed, Monitor };
    void SetTrace(std::FILE* to, TraceStyle style = TraceStyle::Timed) {
        m_trace = to;
        m_traceStyle = style;
    }
    // Whether the line is a network port (a gateway in front of the module).
    bool Network() const { return m_lock == nullptr; }
    // Every request from now on is counted there (nullptr: nowhere).
    void SetStatistics(LineStatistics* stats) { m_stats = stats; }
    // Sends a request frame as it stands (the CRC is added) and takes any
    // reply with a good CRC, whatever its station: the detection probe.
    LinkResult Probe(const Bytes& frame, Bytes& reply);

  private:
    ModuleLink(modbus_t* ctx, std::unique_ptr<QSerialPort> lock, int baud, int timeoutMs,
               int retries);
    static std::variant<std::unique_ptr<ModuleLink>, OpenFailure> OpenNetwork(
        const LineOptions& options);
    LinkResult RunOnce(const ModbusRequest& request);
    LinkResult Exchange(const ModbusRequest& request);
    void Count(const ModbusRequest& request, const LinkResult& result) const;
    // Takes what is waiting on the line without waiting for more; the bytes
    // are said and dropped.
    void DropWaiting();
    // Waits until the line has been quiet for the late window, dropping (and
    // saying) what comes; a line that never goes quiet is left after 5 s more.
    // True when something came.
    bool WaitOutLateReply();
    void SayDropped(const Bytes& bytes) const;
    // The reply as an RTU frame (station, PDU, CRC), whatever the backend's header.
    Bytes ReplyFrame(const std::uint8_t* adu, int length) const;
    void Trace(const char* direction, const Bytes& frame, const QString& note = {}) const;
    static LinkResult FromError(int error);

    modbus_t* m_ctx;
    std::unique_ptr<QSerialPort> m_lock;
    int m_baud;
    int m_timeoutMs;
    int m_retries;
    std::FILE* m_trace = nullptr;
    TraceStyle m_traceStyle = TraceStyle::Timed;
    // RTU frames over a TCP stream: libmodbus's RTU framing on our socket.
    bool m_rtuOverTcp = false;
    bool m_sentDrained = false;  // the last request's bytes had left when m_sentMs was taken
    bool Mbap() const { return !m_rtuOverTcp && m_lock == nullptr; }
    void SayStale(const Bytes& bytes) const;
    std::uint16_t m_transaction = 0;  // Modbus TCP: the last request's
    LineStatistics* m_stats = nullptr;
    // The last exchange, for the statistics: when the request was handed
    // over and the reply taken (ms on the steady clock), the reply's size and
    // why it was refused.
    std::int64_t m_sentMs = 0;
    std::int64_t m_repliedMs = -1;
    std::size_t m_replySize = 0;
    ReplyFault m_fault = ReplyFault::None;
    int m_lateWindowMs = 0;
    std::function<void(const QString&)> m_note;
};

}  // namespace velq::cli
