#pragma once

#include <QString>

namespace velq::cli {

struct LinkResult;
struct OpenFailure;

}  // namespace velq::cli

namespace velq {
struct FileFailure;
struct FileFault;
}  // namespace velq

namespace velq::cli {

// What went wrong, as a short name that programs reading velq-cli's JSON can
// match on: the same whatever language the texts are in. It is taken where the
// failure is known (the request's outcome, the open, the file), never from a
// text. The names are listed in docs/json.md; keep them few and keep them.
enum class ErrorCode {
    None,
    NoAnswer,        // a request had no answer within the time-out
    Crc,             // the reply's CRC was wrong
    Mismatch,        // a reply that does not fit the request
    Exception,       // the module answered with an exception
    LineFailed,      // the port or connection failed while in use
    PortMissing,     // the port names no device
    PortBusy,        // another program has the port (or the TCP port)
    Permission,      // the system refused access to the port or file
    PortFailed,      // the port did not open for another reason
    ConnectFailed,   // a network port did not connect
    NotFound,        // no module answered where one was looked for
    Clash,           // several modules answered at once
    NotReadBack,     // answered, but the read-back shows another value
    BadValue,        // the module holds a value the configuration cannot keep
    BadFile,         // a file or folder refused for what it holds
    NotRegularFile,  // a folder, device or FIFO given as a file
    ReadFailed,      // a file could not be read
    WriteFailed,     // a file or stdout could not be written
    Usage,           // a mistake on the command line
    Interrupted,     // SIGINT or SIGTERM
};

// "no_answer", "port_busy", ...; empty for None.
QString CodeName(ErrorCode code);

ErrorCode CodeOf(const LinkResult& result);
ErrorCode CodeOf(const OpenFailure& failure);
ErrorCode CodeOf(const FileFailure& failure);
// A file written line by line (watch --output, commission --record) that failed.
ErrorCode CodeOf(const FileFault& fault);
// The code of a file that failed with this errno (a read or a write).
ErrorCode FileCode(int error, bool writing);

}  // namespace velq::cli
