/*
 * Maps each layer's own failure type to one shared ErrorCode, and that code to the fixed name used
 * in JSON. The CodeOf overloads take link results, open failures and two kinds of file failure;
 * both file overloads pass system errors to FileCode. Nothing here keeps state, so the calls can
 * come in any order.
 */
#include "cli/ErrorCode.h"

#include <cerrno>

#include "cli/ModuleLink.h"
#include "cli/ModuleRequests.h"
#include "session/FileErrorText.h"
#include "session/SafeFile.h"

namespace velq::cli {

// These strings are matched by other programs, so changing one breaks its readers. The switch has
// no default, which lets a compiler warn when a new enumerator has no name.
QString CodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::None:
            return {};
        case ErrorCode::NoAnswer:
            return QStringLiteral("no_answer");
        case ErrorCode::Crc:
            return QStringLiteral("crc");
        case ErrorCode::Mismatch:
            return QStringLiteral("mismatch");
        case ErrorCode::Exception:
            return QStringLiteral("exception");
        case ErrorCode::LineFailed:
            return QStringLiteral("line_failed");
        case ErrorCode::PortMissing:
            return QStringLiteral("port_missing");
        case ErrorCode::PortBusy:
            return QStringLiteral("port_busy");
        case ErrorCode::Permission:
            return QStringLiteral("permission");
        case ErrorCode::PortFailed:
            return QStringLiteral("port_failed");
        case ErrorCode::ConnectFailed:
            return QStringLiteral("connect_failed");
        case ErrorCode::NotFound:
            return QStringLiteral("not_found");
        case ErrorCode::Clash:
            return QStringLiteral("clash");
        case ErrorCode::NotReadBack:
            return QStringLiteral("not_read_back");
        case ErrorCode::BadValue:
            return QStringLiteral("bad_value");
        case ErrorCode::BadFile:
            return QStringLiteral("bad_file");
        case ErrorCode::NotRegularFile:
            return QStringLiteral("not_regular_file");
        case ErrorCode::ReadFailed:
            return QStringLiteral("read_failed");
        case ErrorCode::WriteFailed:
            return QStringLiteral("write_failed");
        case ErrorCode::Usage:
            return QStringLiteral("usage");
        case ErrorCode::Interrupted:
            return QStringLiteral("interrupted");
    }
    // Reached only by a value outside the enumerators; it gets the same empty name as None.
    return {};
}

// A CRC error stays apart from BadReply, which becomes Mismatch: the first is a damaged reply, the
// second one that does not fit the request.
ErrorCode CodeOf(const LinkResult& result) {
    switch (result.error) {
        case LinkResult::Error::None:
            return ErrorCode::None;
        case LinkResult::Error::Timeout:
            return ErrorCode::NoAnswer;
        case LinkResult::Error::Crc:
            return ErrorCode::Crc;
        case LinkResult::Error::Exception:
            return ErrorCode::Exception;
        case LinkResult::Error::BadReply:
            return ErrorCode::Mismatch;
        case LinkResult::Error::Io:
            return ErrorCode::LineFailed;
    }
    // A value outside the enumerators counts as a failed line, never as success.
    return ErrorCode::LineFailed;
}

// Takes a failure that has happened: there is no kind for success, so None is never returned.
ErrorCode CodeOf(const OpenFailure& failure) {
    switch (failure.kind) {
        case OpenFailure::Kind::Missing:
            return ErrorCode::PortMissing;
        case OpenFailure::Kind::Busy:
            return ErrorCode::PortBusy;
        case OpenFailure::Kind::Permission:
            return ErrorCode::Permission;
        case OpenFailure::Kind::Connect:
            return ErrorCode::ConnectFailed;
        case OpenFailure::Kind::Rate:
        // An unsupported rate has no code of its own; the failure's text has to tell it from other
        // causes.
        case OpenFailure::Kind::Other:
            return ErrorCode::PortFailed;
    }
    return ErrorCode::PortFailed;
}

// A refused access wins over the direction: EACCES gives Permission for a read and a write alike.
// Otherwise writing decides, so ENOSPC on a write gives WriteFailed and ENOENT on a read gives
// ReadFailed.
ErrorCode FileCode(int error, bool writing) {
    if (error == EACCES || error == EPERM)
        return ErrorCode::Permission;
    return writing ? ErrorCode::WriteFailed : ErrorCode::ReadFailed;
}

// The kind is looked at first, since for a folder or device the errno does not decide the code.
ErrorCode CodeOf(const FileFailure& failure) {
    if (failure.kind == FileFailure::Kind::NotRegular)
        return ErrorCode::NotRegularFile;
    return FileCode(failure.error, failure.writing);
}

ErrorCode CodeOf(const FileFault& fault) {
    switch (fault.kind) {
        case FileFault::Kind::System:
            // These files are written line by line, so the direction is fixed to writing.
            return FileCode(fault.error, true);
        case FileFault::Kind::SymbolicLink:
        case FileFault::Kind::NotRegular:
            return ErrorCode::NotRegularFile;
        case FileFault::Kind::NotLines:
            return ErrorCode::BadFile;
        case FileFault::Kind::None:
        // Neither kind has a closer code, and both end as WriteFailed. None does too, so call this
        // only for a file that has failed.
        case FileFault::Kind::Deleted:
            break;
    }
    return ErrorCode::WriteFailed;
}

}  // namespace velq::cli
