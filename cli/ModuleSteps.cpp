/*
 * Holds the steps that commands share: reading a module's configuration, loading one from a file
 * or a folder, comparing two and putting the result into words, tables or JSON. Configurations
 * from either source end up as ModuleConfig, which Compare splits into differences to act on and
 * line settings left alone. A step that fails reports the error through the Context itself and
 * returns an empty optional or an exit code, so its caller has only to stop. LoadConfigSource can
 * also change the Context's stations, so code that goes by them must run after it.
 */
#include "cli/ModuleSteps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "cli/CliText.h"
#include "cli/Hex.h"
#include "device/RegisterMap.h"
#include "session/SafeFile.h"

namespace velq::cli {

QString What(const ModbusRequest& r) {
    const QString what = r.function == fn::WriteSingle || r.function == fn::WriteMultiple
                             ? QStringLiteral("write")
                             : QStringLiteral("read");
    // A count of 0 or 1 is worded as a single register.
    return r.count > 1 ? QStringLiteral("%1 of %2 registers from %3")
                             .arg(what)
                             .arg(r.count)
                             .arg(HexWord(r.address))
                       : QStringLiteral("%1 of register %2").arg(what, HexWord(r.address));
}

// An empty return means the error has already been said, with the request named in front of it;
// saying it again would report it twice.
std::optional<LinkResult> RunOrSay(const Context& c, ModuleRequests& link, const ModbusRequest& r) {
    const LinkResult result = link.Run(r);
    if (result.Ok())
        return result;
    c.Error(CodeOf(result),
            QStringLiteral("%1: %2").arg(What(r), ErrorText(result, link.Timeout())));
    return std::nullopt;
}

// The reads are gathered in one image and decoded only when all have succeeded, so a failure
// halfway gives no partial configuration.
std::optional<ModuleConfig> ReadConfig(const Context& c, ModuleRequests& link) {
    RegisterImage image;
    for (const ModbusRequest& r : ConfigReads(c.station)) {
        const auto result = RunOrSay(c, link, r);
        if (!result)
            return std::nullopt;
        StoreReadValues(r, result->values, image);
    }
    auto config = ConfigFromRegisters(image);
    // The registers were read without error here, but their contents do not make a valid
    // configuration, hence BadValue and not a link error.
    if (auto* refused = std::get_if<ConfigRefusal>(&config)) {
        c.Error(ErrorCode::BadValue, QStringLiteral("%1: %2").arg(refused->place, refused->reason));
        return std::nullopt;
    }
    return std::get<ModuleConfig>(config);
}

std::optional<ModuleConfig> LoadFile(const Context& c, const QString& path) {
    QFile file;
    // "-" stands for standard input, and is also the name that a refusal further down shows.
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            c.Error(ErrorCode::ReadFailed, QStringLiteral("cannot read standard input"));
            return std::nullopt;
        }
    } else if (const auto failure = OpenRegularForReading(path, file)) {
        // Nothing but a regular file is opened: a FIFO with no writer would
        // hold the command in open() for ever.
        c.Error(CodeOf(*failure), failure->Text());
        return std::nullopt;
    }
    // No more than the limit is read, however large the file or the stream.
    auto parsed = ConfigFromDevice(file);
    if (auto* refused = std::get_if<ConfigRefusal>(&parsed)) {
        c.Error(ErrorCode::BadFile, QStringLiteral("%1: %2").arg(path, RefusalText(*refused)));
        return std::nullopt;
    }
    return std::get<ModuleConfig>(parsed);
}

// Use out only when this returns kExitDone: after a failure in a folder it can already hold the
// stations loaded before the bad file.
int LoadConfigSource(Context& c, const QString& path, ConfigSource& out) {
    out = ConfigSource{};
    const QFileInfo info(path);
    // A path that does not exist is no folder either, so it goes to LoadFile as a single file and
    // the failure is reported there.
    if (path == QLatin1String("-") || !info.isDir()) {
        auto config = LoadFile(c, path);
        if (!config)
            return kExitUsage;
        out.single = {path, *config};
        return kExitDone;
    }
    out.folder = true;
    const QDir dir(path);
    // Stations the operator gave are taken as they are, and each must have its file: one that
    // fails to load ends the whole load. Otherwise the folder's file names decide.
    std::vector<std::uint8_t> stations = c.stations;
    if (!c.stationsGiven) {
        stations.clear();
        // The name must be the one built again below from the number. "station-007.json" is passed
        // over, because station 7 would be looked for as "station-7.json".
        static const QRegularExpression name(QStringLiteral("^station-([1-9][0-9]{0,2})\\.json$"));
        for (const QString& file : dir.entryList({QStringLiteral("station-*.json")}, QDir::Files)) {
            const auto m = name.match(file);
            const int station = m.hasMatch() ? m.captured(1).toInt() : 0;
            // The pattern lets through up to 999, and 0 marks a name that did not match; Modbus
            // station addresses run from 1 to 247.
            if (station >= 1 && station <= 247)
                stations.push_back(static_cast<std::uint8_t>(station));
        }
        // The folder lists by name, which puts station-10 before station-2. Sorting by number
        // makes front() below the lowest station.
        std::sort(stations.begin(), stations.end());
        if (stations.empty()) {
            c.Error(ErrorCode::BadFile,
                    QStringLiteral("%1: no station-N.json in the folder").arg(path));
            return kExitUsage;
        }
        // The caller's Context now names the stations found, as if the operator had given them.
        c.stations = stations;
        c.station = stations.front();
    }
    for (std::uint8_t station : stations) {
        const QString file = dir.filePath(QStringLiteral("station-%1.json").arg(station));
        auto config = LoadFile(c, file);
        if (!config)
            return kExitUsage;
        out.byStation[station] = {file, *config};
    }
    return kExitDone;
}

Comparison Compare(const ModuleConfig& now, const ModuleConfig& wanted, bool withLine) {
    Comparison out;
    // The differences are moved out of the temporary list, and each lands in exactly one of the
    // two; with withLine set, lineLeft stays empty.
    for (ConfigDifference& d : DiffConfigs(now, wanted))
        (IsLineField(d.field.field) && !withLine ? out.lineLeft : out.compared)
            .push_back(std::move(d));
    return out;
}

// The caller's how completes the sentence after "are", so it has to be a phrase that fits there.
void SayLineLeft(const Context& c, const Comparison& comparison, const QString& how) {
    if (comparison.lineLeft.empty())
        return;
    QStringList names;
    for (const ConfigDifference& d : comparison.lineLeft)
        names << FieldName(d.field);
    c.Note(QStringLiteral("line settings differ and are %1: %2").arg(how, names.join(", ")));
}

QJsonArray DiffJson(const std::vector<ConfigDifference>& diffs) {
    QJsonArray a;
    for (const ConfigDifference& d : diffs)
        a.append(QJsonObject{{QStringLiteral("field"), FieldName(d.field)},
                             {QStringLiteral("now"), d.now},
                             {QStringLiteral("new"), d.next}});
    return a;
}

void SayDifferences(const Context& c, const std::vector<ConfigDifference>& diffs,
                    const QString& noneText) {
    if (diffs.empty()) {
        c.Say(noneText);
        return;
    }
    std::vector<QStringList> rows{
        {QStringLiteral("field"), QStringLiteral("module"), QStringLiteral("file")}};
    // The "module" column shows the present value and "file" the wanted one, so the differences
    // must come from a Compare with the module's configuration first.
    for (const ConfigDifference& d : diffs)
        rows.push_back({FieldName(d.field), d.now, d.next});
    Print(c.out, Table(rows));
}

QStringList Names(const std::vector<ConfigWrite>& writes) {
    QStringList names;
    for (const ConfigWrite& w : writes)
        names << FieldName(w.field);
    return names;
}

QJsonArray NameArray(const std::vector<ConfigWrite>& writes) {
    return QJsonArray::fromStringList(Names(writes));
}

QString ConfigTable(const ModuleConfig& config) {
    std::vector<QStringList> rows;
    for (ConfigField f : {ConfigField::Station, ConfigField::Baud, ConfigField::Parity,
                          ConfigField::StopBits, ConfigField::SensorType})
        rows.push_back({QLatin1String(FieldKey(f)), FieldText(config, {f})});
    // The settings of the whole module are rendered before rows is reused for the channel table.
    QString out = Table(rows) + QLatin1Char('\n');
    rows = {{QStringLiteral("channel"), QStringLiteral("type"), QStringLiteral("enable"),
             QStringLiteral("upper"), QStringLiteral("lower"), QStringLiteral("calibration")}};
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QStringList row{QStringLiteral("CH%1").arg(ch + 1)};
        // These fields must stay in the order of the headings above, since cells are matched to
        // columns by position alone.
        for (ConfigField f :
             {ConfigField::InputType, ConfigField::InputEnable, ConfigField::UpperLimit,
              ConfigField::LowerLimit, ConfigField::Calibration})
            row << FieldText(config, {f, ch});
        rows.push_back(row);
    }
    return out + Table(rows);
}

// Takes the channel counted from 0 and gives it counted from 1, so ch 0 is written as channel 1.
QJsonObject ChannelJson(int ch, std::uint16_t v, const QString& text) {
    return {{QStringLiteral("channel"), ch + 1},
            {QStringLiteral("text"), text},
            {QStringLiteral("value"), ChannelJsonValue(v)}};
}

// A plain local time prints in ISO form without its zone. Fixing it to the current offset from UTC
// adds one, such as +08:00, so the stamp stays clear on a machine in another zone.
QString Now() {
    return QDateTime::currentDateTime()
        .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
        .toString(Qt::ISODateWithMs);
}

void SayLineActsAfterRestart(const Context& c) {
    c.Note(QStringLiteral("the module takes its line settings when it restarts (velq-cli reboot)"));
}

}  // namespace velq::cli
