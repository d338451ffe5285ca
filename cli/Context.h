#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/ErrorCode.h"
#include "cli/Lines.h"
#include "cli/ModuleRequests.h"
#include "config/SystemSettings.h"
#include "modbus/LineStatistics.h"

namespace velq::cli {

// Exit codes.
enum Exit {
    kExitDone = 0,
    kExitModule = 1,  // the module refused, did not answer, or differs
    kExitUsage = 2,   // the command line or a file
    kExitPort = 3,    // the port did not open
};

// What every command works with: the line, the station it talks to now, and
// where its words go.
struct Context {
    LineOptions line;
    std::uint8_t station = 1;
    std::vector<std::uint8_t> stations{1};  // as --station lists them
    bool stationsGiven = false;             // --station was on the command line
    bool json = false;
    bool trace = false;    // every frame on stderr, timed
    bool verbose = false;  // every frame on stderr, as the window's monitor words it
    bool quiet = false;    // -q: no progress and no confirmations, only warnings and errors
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    SystemSettings settings;
    // Where the ports open and how time passes (tests: the scripted line).
    std::shared_ptr<Lines> lines = RealLines();
    // With --stats: every request of the command counted here.
    std::shared_ptr<LineStatistics> stats;
    // A JSON document went out with the counters in it.
    mutable bool statsShown = false;

    // With several stations the base runs the command once for each: errors
    // name the station, and the JSON document of each is kept for the one
    // document that holds them all.
    bool perStation = false;  // set by the base while it runs one of several
    mutable std::optional<QJsonValue> kept;
    mutable QString lastError;
    mutable ErrorCode lastCode = ErrorCode::None;
    mutable bool printedJson = false;  // a document went to stdout

    void Say(const QString& text) const;  // a line on stdout
    // "velq-cli: text" on stderr; the code goes with the text into the JSON.
    void Error(ErrorCode code, const QString& text) const;
    // A failure said otherwise (in a progress line, or in the command's own
    // document), kept as the command's error and code.
    void Failed(ErrorCode code, const QString& text) const;
    void Note(const QString& text) const;  // a line on stderr
    void Info(const QString& text) const;  // a confirmation on stderr, left out with -q
    void PrintJson(const QJsonValue& v) const;
    // One document on one line, as a stream of JSON lines has it.
    void PrintJsonLine(const QJsonObject& o) const;

    // True when a write to stdout failed; says "写入失败: stdout: why" the
    // first time it is asked.
    bool OutFailed() const;
    mutable bool outFailureSaid = false;
};

// A JSON document as velq-cli writes it: "format": "velq-<kind>", "version",
// then the fields.
inline constexpr int kDocumentVersion = 1;
QJsonObject Document(const char* kind, QJsonObject fields);

// Prints a usage mistake with the pointer to --help; kExitUsage.
int Usage(const Context& c, const QString& text);

}  // namespace velq::cli
