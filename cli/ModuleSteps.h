#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "cli/Context.h"
#include "device/ModuleConfig.h"

namespace velq::cli {

// Steps that several commands share: a request that says why it failed, the
// whole configuration, a configuration file, and how differences print.

// "read of register 0x0021", "write of 12 registers from 0x0258".
QString What(const ModbusRequest& r);
// Runs one request; on failure says what failed and why.
std::optional<LinkResult> RunOrSay(const Context& c, ModuleRequests& link, const ModbusRequest& r);

// The whole configuration; nothing when a read fails or a register holds a
// value the configuration cannot keep (already said).
std::optional<ModuleConfig> ReadConfig(const Context& c, ModuleRequests& link);
// A configuration file ("-": standard input), or nothing after saying where
// and why it is refused.
std::optional<ModuleConfig> LoadFile(const Context& c, const QString& path);

// What restore and verify compare with: one FILE, or a FOLDER that backup of
// several stations wrote, station-N.json for each.
struct ConfigSource {
    struct Entry {
        QString path;
        ModuleConfig config;
    };
    std::map<std::uint8_t, Entry> byStation;  // a folder's files
    Entry single;                             // one file
    bool folder = false;
    const Entry& For(std::uint8_t station) const { return folder ? byStation.at(station) : single; }
};
// Reads the file, or from a folder the file of each station --station names
// (every station-N.json in it when --station is not given: those become the
// stations). kExitDone, or kExitUsage after saying which file and why; every
// file is read before the line opens.
int LoadConfigSource(Context& c, const QString& path, ConfigSource& out);

// The differences a restore acts on, and the line settings it leaves as
// they are without --with-line. verify compares the same, so the two agree.
struct Comparison {
    std::vector<ConfigDifference> compared;
    std::vector<ConfigDifference> lineLeft;
};
Comparison Compare(const ModuleConfig& now, const ModuleConfig& wanted, bool withLine);
// "line settings differ and are <how> : line.baud", when some are left.
void SayLineLeft(const Context& c, const Comparison& comparison, const QString& how);

QJsonArray DiffJson(const std::vector<ConfigDifference>& diffs);
// The differences as a table (field, module, file), or a line saying there are none.
void SayDifferences(const Context& c, const std::vector<ConfigDifference>& diffs,
                    const QString& noneText);

QStringList Names(const std::vector<ConfigWrite>& writes);
QJsonArray NameArray(const std::vector<ConfigWrite>& writes);

// Line settings and every channel's settings, as two tables.
QString ConfigTable(const ModuleConfig& config);
QJsonObject ChannelJson(int ch, std::uint16_t v, const QString& text);
// Local time with its offset and milliseconds, as the rows of watch carry it.
QString Now();

// The note after a write of line settings.
void SayLineActsAfterRestart(const Context& c);

}  // namespace velq::cli
