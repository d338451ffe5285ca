#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/ModuleLink.h"
#include "config/SystemSettings.h"
#include "device/RawValues.h"

namespace velq::cli {

// Exit codes.
enum Exit {
    kExitDone = 0,
    kExitModule = 1,  // the module refused, did not answer, or differs
    kExitUsage = 2,   // the command line or a file
    kExitPort = 3,    // the port did not open
};

// What every command works with.
struct Context {
    LineOptions line;
    std::uint8_t station = 1;
    bool json = false;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    SystemSettings settings;

    void Say(const QString& text) const;    // a line on stdout
    void Error(const QString& text) const;  // "velq-cli: text" on stderr
    void Note(const QString& text) const;   // a line on stderr
};

// Opens the line of the context; on failure says why and gives kExitPort.
std::unique_ptr<ModuleLink> OpenLink(const Context& c, int& exitCode);

enum class ReadWhat { Channels, Channel, Config, Id, Temperature, Raw };
struct ReadArgs {
    ReadWhat what = ReadWhat::Channels;
    int channel = 0;  // 0..11
    RawLayout layout = RawLayout::Protocol1;
};
int RunRead(const Context& c, const ReadArgs& args);

struct SetArgs {
    QString field;
    QString channel;  // "", "1".."12" or "all"
    QString value;
};
int RunSet(const Context& c, const SetArgs& args);

int RunBackup(const Context& c, const QString& file);
int RunRestore(const Context& c, const QString& file, bool withLine, bool dryRun);
int RunVerify(const Context& c, const QString& file);

struct WatchArgs {
    int intervalMs = 1000;
    int count = 0;  // 0: until interrupted
    QString csv;
};
int RunWatch(const Context& c, const WatchArgs& args);

int RunReboot(const Context& c);
int RunResetComm(const Context& c, double waitSeconds);

struct DetectArgs {
    std::vector<int> ports;
    std::vector<int> bauds;
};
// The window's order of rates, and the reply time-out it allows a probe.
std::vector<int> DetectionBauds();
int ProbeTimeoutMs(int probeBytes, int baud);
int RunDetect(const Context& c, const DetectArgs& args);

}  // namespace velq::cli
