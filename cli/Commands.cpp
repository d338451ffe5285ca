/*
 * Carries out the commands on a module: read, set, backup, restore, verify, watch, reboot, reset
 * and the search for a module. Most open one link, send their requests over it in turn and return
 * an exit code; replies go to c.out, errors and notes to c.err. A configuration is gathered from
 * several reads into one register image, then converted, compared or saved. Configuration writes
 * are read back before they are reported as held. Long loops poll a flag set by the signal
 * handler, so they stop between requests.
 */
#include "cli/Commands.h"

#include <time.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "cli/CliText.h"
#include "detect/cAutoComm.h"
#include "device/ModuleConfig.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"
#include "modbus/FrameCodec.h"

namespace velq::cli {

namespace {

// A signal handler may portably write an object of this type, and volatile makes the polling loops
// read it afresh.
volatile std::sig_atomic_t g_interrupted = 0;

// Nothing but the store happens here: printing or closing the port in a handler could break into a
// library call under way.
void OnInterrupt(int) {
    g_interrupted = 1;
}

// Ctrl-C ends a watch or a reset loop after the current request, so the rows
// so far are kept and the port is let go properly.
class InterruptGuard {
  public:
    // Clearing the flag drops a signal kept from an earlier guard. Guards are therefore used one
    // after another: a nested one would wipe what the outer has yet to see.
    InterruptGuard() {
        g_interrupted = 0;
        // Zeroed flags leave out SA_RESTART, so a blocking system call may return early with EINTR
        // instead of going on.
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &m_oldInt);
        ::sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    ~InterruptGuard() {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    static bool Interrupted() { return g_interrupted != 0; }

  private:
    // The handlers found on entry, put back by the destructor, so Ctrl-C outside a guard acts as
    // it did before.
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sleeps until `until`, waking early on Ctrl-C.
void SleepUntil(Clock::time_point until) {
    while (!InterruptGuard::Interrupted()) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        // Sleeps in slices of at most 50 ms, which bounds how late a signal is noticed: 120 ms
        // left become 50, 50 and 20.
        const auto step = std::min<Clock::duration>(left, std::chrono::milliseconds(50));
        std::this_thread::sleep_for(step);
    }
}

// A plain local time would be written without its offset. Giving it a fixed one puts that into the
// text, for example +02:00 at the end, so stamps stay comparable across a clock change.
QString Now() {
    return QDateTime::currentDateTime()
        .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
        .toString(Qt::ISODateWithMs);
}

// v should be an array or an object, the two a document can hold at its top; anything else comes
// out as an empty object.
void PrintJson(const Context& c, const QJsonValue& v) {
    const QJsonDocument doc =
        v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    Print(c.out, QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
}

// Padded to four digits, so 0x1A shows as 0x001A; the prefix is added after toUpper and keeps its
// small x.
QString Hex4(std::uint16_t v) {
    return QStringLiteral("0x") +
           QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Only codes 0x06 and 0x10 count as writes. Five registers read from address 0 give "read of 5
// registers from 0x0000".
QString What(const ModbusRequest& r) {
    const QString what =
        r.function == 0x06 || r.function == 0x10 ? QStringLiteral("write") : QStringLiteral("read");
    return r.count > 1 ? QStringLiteral("%1 of %2 registers from %3")
                             .arg(what)
                             .arg(r.count)
                             .arg(Hex4(r.address))
                       : QStringLiteral("%1 of register %2").arg(what, Hex4(r.address));
}

// Runs one request; on failure says what failed and why.
std::optional<LinkResult> RunOrSay(const Context& c, ModuleLink& link, const ModbusRequest& r) {
    // The message is already on c.err when this returns nothing, so callers choose an exit code
    // and add no second error.
    const LinkResult result = link.Run(r);
    if (result.Ok())
        return result;
    c.Error(QStringLiteral("%1: %2").arg(What(r), ErrorText(result, link.Timeout())));
    return std::nullopt;
}

// The whole configuration; nothing when a read fails or a register holds a
// value the configuration cannot keep (already said).
std::optional<ModuleConfig> ReadConfig(const Context& c, ModuleLink& link) {
    // The image fills up over all the reads and is converted only once the last has answered. A
    // failed read returns at once, so no half-filled image is converted.
    RegisterImage image;
    for (const ModbusRequest& r : ConfigReads(c.station)) {
        const auto result = RunOrSay(c, link, r);
        if (!result)
            return std::nullopt;
        StoreReadValues(r, result->values, image);
    }
    auto config = ConfigFromRegisters(image);
    if (auto* refused = std::get_if<ConfigRefusal>(&config)) {
        c.Error(QStringLiteral("%1: %2").arg(refused->place, refused->reason));
        return std::nullopt;
    }
    return std::get<ModuleConfig>(config);
}

// A configuration file, or nothing after saying where and why it is refused.
std::optional<ModuleConfig> LoadFile(const Context& c, const QString& path) {
    QFile file(path);
    QByteArray bytes;
    // "-" names standard input; it also stands as the path in a refusal's message.
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            c.Error(QStringLiteral("cannot read standard input"));
            return std::nullopt;
        }
        bytes = file.readAll();
    } else {
        if (!file.open(QIODevice::ReadOnly)) {
            c.Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
            return std::nullopt;
        }
        bytes = file.readAll();
    }
    // The parser names the place in the document and the reason; the path goes in front, as in
    // "path: place: reason".
    auto parsed = ConfigFromJson(bytes);
    if (auto* refused = std::get_if<ConfigRefusal>(&parsed)) {
        c.Error(QStringLiteral("%1: %2: %3").arg(path, refused->place, refused->reason));
        return std::nullopt;
    }
    return std::get<ModuleConfig>(parsed);
}

// An empty list gives an empty array, so a reader finds the key even when nothing differs.
QJsonArray DiffJson(const std::vector<ConfigDifference>& diffs) {
    QJsonArray a;
    for (const ConfigDifference& d : diffs)
        a.append(QJsonObject{{QStringLiteral("field"), FieldName(d.field)},
                             {QStringLiteral("now"), d.now},
                             {QStringLiteral("new"), d.next}});
    return a;
}

QString DiffTable(const std::vector<ConfigDifference>& diffs, const QString& nowHeader,
                  const QString& newHeader) {
    // The headers are a row like the others, so Table counts them in the column widths.
    std::vector<QStringList> rows{{QStringLiteral("field"), nowHeader, newHeader}};
    for (const ConfigDifference& d : diffs)
        rows.push_back({FieldName(d.field), d.now, d.next});
    return Table(rows);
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
    // Two tables, each with its own column widths and an empty line between them; rows is used
    // again for the second.
    QString out = Table(rows) + QLatin1Char('\n');
    rows = {{QStringLiteral("channel"), QStringLiteral("type"), QStringLiteral("enable"),
             QStringLiteral("upper"), QStringLiteral("lower"), QStringLiteral("calibration")}};
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QStringList row{QStringLiteral("CH%1").arg(ch + 1)};
        for (ConfigField f :
             {ConfigField::InputType, ConfigField::InputEnable, ConfigField::UpperLimit,
              ConfigField::LowerLimit, ConfigField::Calibration})
            row << FieldText(config, {f, ch});
        rows.push_back(row);
    }
    return out + Table(rows);
}

// ch counts from 0 and is written from 1. For the error mark, value is null while text still says
// so.
QJsonObject ChannelJson(int ch, std::uint16_t v, const QString& text) {
    return {{QStringLiteral("channel"), ch + 1},
            {QStringLiteral("text"), text},
            {QStringLiteral("value"), ChannelJsonValue(v)}};
}

}  // namespace

// The reply itself goes to out; Error and Note go to err, so redirected output holds no messages.
void Context::Say(const QString& text) const {
    Print(out, text + QLatin1Char('\n'));
}

void Context::Error(const QString& text) const {
    Print(err, QStringLiteral("velq-cli: ") + text + QLatin1Char('\n'));
}

void Context::Note(const QString& text) const {
    Print(err, text + QLatin1Char('\n'));
}

// Sets exitCode on both paths. The caller owns the link that comes back; it is null after a
// failure, which has then been reported.
std::unique_ptr<ModuleLink> OpenLink(const Context& c, int& exitCode) {
    auto opened = ModuleLink::Open(c.line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        c.Error(failure->text);
        exitCode = kExitPort;
        return nullptr;
    }
    exitCode = kExitDone;
    return std::move(std::get<std::unique_ptr<ModuleLink>>(opened));
}

// --- read --------------------------------------------------------------------

int RunRead(const Context& c, const ReadArgs& args) {
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;
    const auto read = [&](const DeviceRequest& r) { return RunOrSay(c, *link, r.request); };

    switch (args.what) {
        case ReadWhat::Channels: {
            const auto r = read(ReadAllChannelValues(c.station));
            if (!r)
                return kExitModule;
            const QStringList texts = ChannelTexts(r->values);
            if (c.json) {
                QJsonArray a;
                // Counts up to kChannelCount, so an answer that is Ok must bring a word for every
                // channel asked for.
                for (int ch = 0; ch < kChannelCount; ++ch)
                    a.append(ChannelJson(ch, r->values[ch], texts[ch]));
                PrintJson(c, QJsonObject{{QStringLiteral("channels"), a}});
            } else {
                std::vector<QStringList> rows;
                for (int ch = 0; ch < kChannelCount; ++ch)
                    rows.push_back({QStringLiteral("CH%1").arg(ch + 1), texts[ch]});
                Print(c.out, Table(rows));
            }
            return kExitDone;
        }
        case ReadWhat::Channel: {
            // The builder's result is dereferenced untested: args.channel must be a valid channel,
            // counted from 0, on entry.
            const auto r = read(*ReadChannelValue(c.station, args.channel));
            if (!r)
                return kExitModule;
            const QString text = ChannelTexts(r->values).value(0);
            if (c.json)
                PrintJson(c, ChannelJson(args.channel, r->values[0], text));
            else
                c.Say(QStringLiteral("CH%1  %2").arg(args.channel + 1).arg(text));
            return kExitDone;
        }
        case ReadWhat::Config: {
            const auto config = ReadConfig(c, *link);
            if (!config)
                return kExitModule;
            // The JSON has the same form as the file RunBackup saves.
            if (c.json)
                Print(c.out, QString::fromUtf8(ConfigToJson(*config)));
            else
                Print(c.out, ConfigTable(*config));
            return kExitDone;
        }
        case ReadWhat::Id: {
            const auto r = read(ReadRandomId(c.station));
            if (!r)
                return kExitModule;
            if (c.json)
                PrintJson(c, QJsonObject{{QStringLiteral("id"), r->values[0]}});
            else
                c.Say(IdText(r->values[0]));
            return kExitDone;
        }
        case ReadWhat::Temperature: {
            const auto r = read(ReadTemperature(c.station));
            if (!r)
                return kExitModule;
            const QString text = TemperatureText(r->values[0]);
            // Temperature shares the channels' scaling and error mark: a word of 253 gives 25.3,
            // the mark gives null.
            if (c.json)
                PrintJson(
                    c, QJsonObject{{QStringLiteral("temperature"), ChannelJsonValue(r->values[0])},
                                   {QStringLiteral("text"), text}});
            else
                c.Say(text);
            return kExitDone;
        }
        case ReadWhat::Raw: {
            // The conversion needs the channel's input type; the window takes
            // it from its list, here it comes from the module itself.
            const auto type = read(*ReadAnalogType(c.station, args.channel));
            if (!type)
                return kExitModule;
            // -1 stands for a type not in the list. Words above 0xFF are not looked up, since the
            // cast to eight bits would turn 0x0107 into 0x07 and name a wrong type.
            std::int16_t typeIndex = -1;
            if (type->values[0] <= 0xFF)
                Analog_type_to_ListIndex(static_cast<std::uint8_t>(type->values[0]), typeIndex);
            const auto r = read(*ReadRawValue(c.station, args.layout, args.channel));
            if (!r)
                return kExitModule;
            const RawTexts t = RawValueTexts(args.layout, r->values[0], typeIndex);
            // Built from data and size, so the entry needs no terminating zero; an unknown type
            // shows its register word in hex.
            const QString typeText =
                typeIndex >= 0 ? QString::fromUtf8(kAnalogTypeEntries[typeIndex].data(),
                                                   kAnalogTypeEntries[typeIndex].size())
                               : QStringLiteral("unknown type %1").arg(Hex4(type->values[0]));
            const QString layout = args.layout == RawLayout::Protocol1   ? QStringLiteral("1")
                                   : args.layout == RawLayout::Protocol2 ? QStringLiteral("2")
                                                                         : QStringLiteral("kestra");
            const QString shown = QString::fromStdString(t.reading.text);
            if (c.json) {
                // kind tells a JSON reader whether text holds a value, a mark or nothing, which
                // the text alone leaves open.
                const char* kind = t.reading.kind == RawReading::Kind::Value  ? "value"
                                   : t.reading.kind == RawReading::Kind::Mark ? "mark"
                                                                              : "none";
                // raw is read back from its text, so the JSON carries the same number as the
                // table.
                PrintJson(c, QJsonObject{{QStringLiteral("channel"), args.channel + 1},
                                         {QStringLiteral("layout"), layout},
                                         {QStringLiteral("raw"), t.raw.toInt()},
                                         {QStringLiteral("type"), typeText},
                                         {QStringLiteral("kind"), QLatin1String(kind)},
                                         {QStringLiteral("text"), shown}});
            } else {
                // Table ends its last line itself and Say adds a line break, so one is cut off.
                c.Say(Table({{QStringLiteral("channel"),
                              QStringLiteral("CH%1").arg(args.channel + 1)},
                             {QStringLiteral("layout"), layout},
                             {QStringLiteral("raw"), t.raw},
                             {QStringLiteral("type"), typeText},
                             {QStringLiteral("value"),
                              shown.isEmpty() ? QStringLiteral("---") : shown}})
                          .chopped(1));
            }
            return kExitDone;
        }
    }
    // Reached only when args.what matches none of the cases, as each of them returns.
    return kExitUsage;
}

// --- set ---------------------------------------------------------------------

int RunSet(const Context& c, const SetArgs& args) {
    // Every argument is checked and turned into register words before the port opens, so a mistake
    // sends nothing.
    QString key = args.field;
    // sensor-type and sensor_type find the same field; messages still quote the word as typed.
    key.replace(QLatin1Char('-'), QLatin1Char('_'));
    const auto field = FieldFromKey(key);
    if (!field) {
        c.Error(QStringLiteral("unknown field \"%1\" (station, baud, parity, stop, sensor-type, "
                               "type, enable, upper, lower, calibration)")
                    .arg(args.field));
        return kExitUsage;
    }
    // Channels to write, counted from 0, or the single entry -1 for a field of the whole module,
    // so the loops below need no second path.
    std::vector<int> channels;
    if (IsChannelField(*field)) {
        if (args.channel.isEmpty()) {
            c.Error(
                QStringLiteral("%1 is a channel's field: give --ch N or --ch all").arg(args.field));
            return kExitUsage;
        }
        if (args.channel == QLatin1String("all")) {
            for (int ch = 0; ch < kChannelCount; ++ch)
                channels.push_back(ch);
        } else {
            bool ok = false;
            // ok catches text that is no number, the range test catches 0 and 13; "12" becomes
            // index 11.
            const int n = args.channel.toInt(&ok);
            if (!ok || n < 1 || n > kChannelCount) {
                c.Error(QStringLiteral("--ch takes 1 to 12 or all, not \"%1\"").arg(args.channel));
                return kExitUsage;
            }
            channels.push_back(n - 1);
        }
    } else if (!args.channel.isEmpty()) {
        c.Error(QStringLiteral("%1 is not a channel's field: --ch does not apply").arg(args.field));
        return kExitUsage;
    } else {
        channels.push_back(-1);
    }

    const auto parsed = ParseFieldValue(*field, args.value);
    if (auto* refused = std::get_if<QString>(&parsed)) {
        c.Error(*refused);
        return kExitUsage;
    }
    // wanted starts from defaults and gets only the field being set. It serves to encode the word
    // and to show the value, so its other fields say nothing about the module.
    ModuleConfig wanted;
    std::vector<ConfigWrite> writes;
    // One single-register write per channel. The list stays whole even when a block request
    // replaces it on the line, because the read-back and the report go by field.
    for (int ch : channels) {
        SetFieldValue(wanted, {*field, ch}, std::get<std::int32_t>(parsed));
        writes.push_back({{*field, ch},
                          {c.station,
                           fn::WriteSingle,
                           FieldRegister({*field, ch}),
                           1,
                           {FieldWord(wanted, {*field, ch})}}});
    }

    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;

    // All twelve at once where the window has a block write for the group.
    const bool block = channels.size() == kChannelCount &&
                       (*field == ConfigField::InputType || *field == ConfigField::InputEnable);
    std::vector<ModbusRequest> requests;
    if (block) {
        // All the writes carry the same value, so the first one's word stands for every channel.
        const std::uint16_t word = writes[0].request.values[0];
        requests.push_back(*field == ConfigField::InputType
                               ? WriteAllAnalogType(c.station, word).request
                               : WriteAllInputEnable(c.station, word).request);
    } else {
        for (const ConfigWrite& w : writes)
            requests.push_back(w.request);
    }
    // Counts fields, not requests: a block write adds kChannelCount, a single one adds 1. If the
    // fifth of twelve single writes fails, written is 4 and the note names the first four.
    std::size_t written = 0;
    for (const ModbusRequest& r : requests) {
        if (!RunOrSay(c, *link, r)) {
            if (written)
                c.Note(QStringLiteral("written before that: %1")
                           .arg(Names({writes.begin(), writes.begin() + written}).join(", ")));
            return kExitModule;
        }
        written += r.function == fn::WriteMultiple ? kChannelCount : 1;
    }

    // What the module holds now, read back.
    const ModbusRequest back{c.station,
                             fn::ReadHolding,
                             writes.front().request.address,
                             static_cast<std::uint16_t>(writes.size()),
                             {}};
    // A single read covers the group. It starts at the first write's register and takes one word
    // per write, so a field's channel registers must follow one another in channel order.
    const auto readBack = RunOrSay(c, *link, back);
    if (!readBack) {
        c.Note(QStringLiteral("written, not read back: %1").arg(Names(writes).join(", ")));
        return kExitModule;
    }
    RegisterImage image;
    StoreReadValues(back, readBack->values, image);
    // A write counts as confirmed by what the register holds now, not by the module's reply to the
    // write; one left unconfirmed makes the exit code kExitModule.
    const auto unconfirmed = UnconfirmedWrites(writes, image);
    const QString text = FieldText(wanted, writes.front().field);
    if (c.json) {
        PrintJson(c, QJsonObject{{QStringLiteral("fields"), NameArray(writes)},
                                 {QStringLiteral("value"), text},
                                 {QStringLiteral("unconfirmed"), NameArray(unconfirmed)}});
    } else {
        for (const ConfigWrite& w : writes) {
            // The test is run again for this write alone, to mark just the lines whose register
            // differs.
            const bool ok = UnconfirmedWrites({w}, image).empty();
            c.Say(QStringLiteral("%1 = %2%3")
                      .arg(FieldName(w.field), text,
                           ok ? QString()
                              : QStringLiteral("  (reads back %1)")
                                    .arg(Hex4(image[w.request.address]))));
        }
    }
    if (IsLineField(*field))
        c.Note(QStringLiteral(
            "the module takes its line settings when it restarts (velq-cli reboot)"));
    return unconfirmed.empty() ? kExitDone : kExitModule;
}

// --- backup, restore, verify ---------------------------------------------------

int RunBackup(const Context& c, const QString& file) {
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;
    const auto config = ReadConfig(c, *link);
    if (!config)
        return kExitModule;
    // Reached only with a complete configuration, as ReadConfig gives nothing when one read fails.
    const QByteArray json = ConfigToJson(*config);
    if (file.isEmpty() || file == QLatin1String("-")) {
        std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), c.out);
        std::fflush(c.out);
        return kExitDone;
    }
    // Written whole or not at all: a file left half-written by a full disk
    // must never pass for a configuration.
    QSaveFile out(file);
    // The tests run in order and stop at the first failure. The data goes to a temporary file that
    // commit renames over the target, so an existing backup survives a failure before that.
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
        c.Error(QStringLiteral("%1: %2").arg(file, out.errorString()));
        return kExitModule;
    }
    c.Note(QStringLiteral("saved %1").arg(file));
    return kExitDone;
}

namespace {

// A configuration file beside the one the module holds, for restore and verify.
struct FileAndModule {
    ModuleConfig wanted;
    // Kept open after the reading, so restore writes over the same link it compared on.
    std::unique_ptr<ModuleLink> link;
    ModuleConfig now;
};

// The file is read first, so a bad file is refused before the line is opened.
// Nothing, with `exitCode` set, when one of the steps fails (already said).
std::optional<FileAndModule> LoadAndRead(const Context& c, const QString& file, int& exitCode) {
    auto wanted = LoadFile(c, file);
    if (!wanted) {
        // A bad file counts as a usage error; OpenLink sets its own code, and a failed read gives
        // kExitModule.
        exitCode = kExitUsage;
        return std::nullopt;
    }
    auto link = OpenLink(c, exitCode);
    if (!link)
        return std::nullopt;
    auto now = ReadConfig(c, *link);
    if (!now) {
        exitCode = kExitModule;
        return std::nullopt;
    }
    return FileAndModule{std::move(*wanted), std::move(link), std::move(*now)};
}

// The differences as a table, or a line saying there are none.
void SayDifferences(const Context& c, const std::vector<ConfigDifference>& diffs,
                    const QString& noneText) {
    if (diffs.empty())
        c.Say(noneText);
    else
        Print(c.out, DiffTable(diffs, QStringLiteral("module"), QStringLiteral("file")));
}

}  // namespace

int RunRestore(const Context& c, const QString& file, bool withLine, bool dryRun) {
    int code = kExitDone;
    auto loaded = LoadAndRead(c, file, code);
    if (!loaded)
        return code;
    // References into loaded, which therefore has to live until the end of the function.
    const ModuleConfig& now = loaded->now;
    const ModuleConfig& wanted = loaded->wanted;
    ModuleLink* const link = loaded->link.get();

    // diffs is everything that differs, for the report; writes is what will be sent, which depends
    // on withLine.
    const auto diffs = DiffConfigs(now, wanted);
    const auto writes = RestoreWrites(c.station, now, wanted, withLine);
    std::vector<ConfigDifference> skipped;
    for (const ConfigDifference& d : diffs)
        if (IsLineField(d.field.field) && !withLine)
            skipped.push_back(d);

    if (!c.json)
        SayDifferences(c, diffs, QStringLiteral("the module already holds this configuration"));
    if (!skipped.empty())
        c.Note(QStringLiteral("line settings differ and are left as they are (--with-line writes "
                              "them): %1")
                   .arg([&] {
                       QStringList n;
                       for (const auto& d : skipped)
                           n << FieldName(d.field);
                       return n.join(", ");
                   }()));

    // done holds the writes the module accepted, unanswered a write whose fate is open,
    // unconfirmed those in done that the read-back does not bear out.
    std::vector<ConfigWrite> done;
    std::vector<ConfigWrite> unanswered;
    std::vector<ConfigWrite> unconfirmed;
    bool cutOff = false;
    if (!dryRun && !writes.empty()) {
        Progress writing(c.err, QStringLiteral("writing"), static_cast<int>(writes.size()));
        // Ctrl-C stops after the write under way, and the report still comes.
        InterruptGuard guard;
        for (const ConfigWrite& w : writes) {
            if (InterruptGuard::Interrupted()) {
                writing.Line(QStringLiteral("velq-cli: interrupted"));
                cutOff = true;
                break;
            }
            // The count is of writes finished, the name is of the one about to go.
            writing.Step(static_cast<int>(done.size()), FieldName(w.field));
            // Run is called directly, not through RunOrSay, so the error goes through writing.Line
            // and does not land in the middle of the bar.
            const LinkResult result = link->Run(w.request);
            if (!result.Ok()) {
                writing.Line(QStringLiteral("velq-cli: writing %1: %2")
                                 .arg(FieldName(w.field), ErrorText(result, link->Timeout())));
                cutOff = true;
                // A refusal leaves the register as it was; without an answer
                // nobody knows whether it took.
                if (result.error != LinkResult::Error::Exception)
                    unanswered.push_back(w);
                break;
            }
            done.push_back(w);
        }
        if (!cutOff)
            writing.Step(static_cast<int>(done.size()), QStringLiteral("written"));
        // Ends the bar's line before the read-back can print errors under it.
        writing.Finish();

        // Every register written is read back before it counts as done.
        RegisterImage back;
        // Only accepted writes are read back. A read that fails ends the loop, and the comparison
        // runs on what was stored up to then.
        for (const ModbusRequest& r : ReadBackReads(c.station, done)) {
            const LinkResult result = link->Run(r);
            if (!result.Ok()) {
                c.Error(QStringLiteral("reading back: %1: %2")
                            .arg(What(r), ErrorText(result, link->Timeout())));
                break;
            }
            StoreReadValues(r, result.values, back);
        }
        unconfirmed = UnconfirmedWrites(done, back);
    }

    std::vector<ConfigWrite> confirmed;
    for (const ConfigWrite& w : done)
        if (std::none_of(unconfirmed.begin(), unconfirmed.end(),
                         [&](const ConfigWrite& u) { return u.field == w.field; }))
            confirmed.push_back(w);
    // Writes go out in order and the loop stops at the first failure, so done and unanswered form
    // the front of the list and the rest was not written. Of ten writes, a timeout at the fifth
    // gives 4 + 1 and leaves five; a refusal there gives 4 + 0 and leaves six, the refused one
    // among them.
    std::vector<ConfigWrite> notWritten(
        writes.begin() + static_cast<long>(done.size() + unanswered.size()), writes.end());
    if (dryRun)
        notWritten = writes;

    if (c.json) {
        // The same keys appear in every case, with empty arrays where nothing applies.
        PrintJson(c, QJsonObject{{QStringLiteral("dry_run"), dryRun},
                                 {QStringLiteral("differences"), DiffJson(diffs)},
                                 {QStringLiteral("written"), NameArray(confirmed)},
                                 {QStringLiteral("not_read_back"), NameArray(unconfirmed)},
                                 {QStringLiteral("no_answer"), NameArray(unanswered)},
                                 {QStringLiteral("not_written"), NameArray(notWritten)}});
    } else if (dryRun) {
        c.Say(QStringLiteral("dry run: %1 writes, nothing written").arg(writes.size()));
    } else if (!writes.empty()) {
        c.Say(QStringLiteral("written and read back: %1 of %2")
                  .arg(confirmed.size())
                  .arg(writes.size()));
        if (!unconfirmed.empty())
            c.Say(QStringLiteral("written, not confirmed by the read-back: %1")
                      .arg(Names(unconfirmed).join(", ")));
        if (!unanswered.empty())
            c.Say(QStringLiteral("sent without an answer (it may have taken): %1")
                      .arg(Names(unanswered).join(", ")));
        if (cutOff || !unconfirmed.empty())
            c.Say(QStringLiteral("not written: %1")
                      .arg(notWritten.empty() ? QStringLiteral("none")
                                              : Names(notWritten).join(", ")));
    }
    // Goes by the accepted writes, confirmed or not, since either may have changed the line
    // settings.
    const bool lineWritten = std::any_of(
        done.begin(), done.end(), [](const ConfigWrite& w) { return IsLineField(w.field.field); });
    if (lineWritten)
        c.Note(QStringLiteral(
            "the module takes its line settings when it restarts (velq-cli reboot)"));
    // A dry run sets neither condition and returns kExitDone even when there are differences.
    return cutOff || !unconfirmed.empty() ? kExitModule : kExitDone;
}

int RunVerify(const Context& c, const QString& file) {
    int code = kExitDone;
    const auto loaded = LoadAndRead(c, file, code);
    if (!loaded)
        return code;
    const auto diffs = DiffConfigs(loaded->now, loaded->wanted);
    if (c.json)
        PrintJson(c, QJsonObject{{QStringLiteral("equal"), diffs.empty()},
                                 {QStringLiteral("differences"), DiffJson(diffs)}});
    else
        SayDifferences(c, diffs,
                       QStringLiteral("the module holds the configuration of %1").arg(file));
    // Any difference gives kExitModule, the same code as a failed read.
    return diffs.empty() ? kExitDone : kExitModule;
}

// --- watch -------------------------------------------------------------------

int RunWatch(const Context& c, const WatchArgs& args) {
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;

    QFile csvLive;
    QFile* csvOut = nullptr;
    if (!args.csv.isEmpty()) {
        // Rows go to the file as they come, so a long watch cut short keeps them.
        csvLive.setFileName(args.csv);
        // Opened and emptied before the first read; a file that cannot be opened ends the command
        // with no request sent.
        if (!csvLive.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            c.Error(QStringLiteral("%1: %2").arg(args.csv, csvLive.errorString()));
            return kExitUsage;
        }
        csvOut = &csvLive;
        QStringList header{QStringLiteral("timestamp")};
        for (int ch = 1; ch <= kChannelCount; ++ch)
            header << QStringLiteral("CH%1").arg(ch);
        header << QStringLiteral("error");
        csvOut->write(header.join(QLatin1Char(',')).toUtf8() + "\n");
        csvOut->flush();
    }

    InterruptGuard guard;
    // A count of 0 means until Ctrl-C; Progress then shows a bare count in place of a bar.
    Progress progress(c.err, QStringLiteral("watch"), args.count);
    QJsonArray rowsJson;
    bool tableHeader = false;
    int rows = 0;
    int missed = 0;
    const ModbusRequest read = ReadAllChannelValues(c.station).request;
    auto next = Clock::now();
    while (!InterruptGuard::Interrupted() && (args.count == 0 || rows < args.count)) {
        // Taken before the request, so the row bears the time the reading was asked for.
        const QString stamp = Now();
        const LinkResult r = link->Run(read);
        // Failed reads count as rows too, so a count of 10 means ten tries, not ten good readings.
        ++rows;
        QStringList texts;
        QString error;
        if (r.Ok())
            texts = ChannelTexts(r.values);
        else {
            error = ErrorText(r, link->Timeout());
            ++missed;
        }

        if (csvOut) {
            QStringList cells{stamp};
            // value gives an empty string past the end, so a failed read leaves the channel
            // columns blank and its error still stands in the last one.
            for (int ch = 0; ch < kChannelCount; ++ch)
                cells << texts.value(ch);
            cells << error;
            csvOut->write(cells.join(QLatin1Char(',')).toUtf8() + "\n");
            csvOut->flush();
        }
        if (c.json) {
            QJsonObject row{{QStringLiteral("time"), stamp}};
            if (r.Ok()) {
                QJsonArray values;
                for (int ch = 0; ch < kChannelCount; ++ch)
                    values.append(ChannelJsonValue(r.values[ch]));
                row.insert(QStringLiteral("channels"), values);
                row.insert(QStringLiteral("texts"), QJsonArray::fromStringList(texts));
            } else {
                row.insert(QStringLiteral("error"), error);
            }
            // JSON rows are held back to the end and printed as one document.
            rowsJson.append(row);
        } else if (!csvOut) {
            // Without a CSV file or JSON the rows go to the output as they come; the header waits
            // for the first row.
            if (!tableHeader) {
                QStringList header{QStringLiteral("timestamp")};
                for (int ch = 1; ch <= kChannelCount; ++ch)
                    header << QStringLiteral("CH%1").arg(ch);
                c.Say(header.join(QLatin1Char('\t')));
                tableHeader = true;
            }
            c.Say(stamp + QLatin1Char('\t') + (r.Ok() ? texts.join(QLatin1Char('\t')) : error));
        }
        progress.Step(rows, missed ? QStringLiteral("(%1 missed)").arg(missed) : QString());

        // Leaves before the pause, so no interval is waited out after the last row.
        if (args.count != 0 && rows >= args.count)
            break;
        // A fixed cadence; a read that overran starts the next at once.
        next += std::chrono::milliseconds(args.intervalMs);
        // Beats missed by a slow read are dropped, not made up for: at 1000 ms, a first read
        // lasting 2500 ms moves next from 1000 to 2500, and the one after that is due at 3500.
        if (next < Clock::now())
            next = Clock::now();
        SleepUntil(next);
    }
    progress.Finish();
    if (c.json)
        PrintJson(c, QJsonObject{{QStringLiteral("rows"), rowsJson}});
    if (csvOut)
        c.Note(QStringLiteral("%1 rows in %2 (%3 missed)").arg(rows).arg(args.csv).arg(missed));
    // One good reading is enough for kExitDone; a watch interrupted before its first row returns
    // it too.
    return missed == rows && rows > 0 ? kExitModule : kExitDone;
}

// --- reboot, reset -------------------------------------------------------------

int RunReboot(const Context& c) {
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;
    if (!RunOrSay(c, *link, Reboot(c.station, c.settings.RebootKey).request))
        return kExitModule;
    if (c.json)
        PrintJson(c, QJsonObject{{QStringLiteral("rebooted"), true}});
    else
        c.Say(QStringLiteral("重启模块: the module took the reboot key and restarts"));
    return kExitDone;
}

int RunResetComm(const Context& c, double waitSeconds) {
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;
    // Short tries, so one lands in the module's first two seconds after power-up.
    link->SetTimeout(std::min(link->Timeout(), 100));
    // The loop below does the repeating, at its own pace.
    link->SetRetries(0);
    const ModbusRequest reset = ResetComm(c.station, c.settings.ResetKey).request;

    InterruptGuard guard;
    const auto start = Clock::now();
    const double waitMs = waitSeconds * 1000;
    Progress progress(c.err, QStringLiteral("reset"), 0);
    c.Note(QStringLiteral("sending the reset key every 100 ms for up to %1 s: power the module "
                          "off and on now")
               .arg(waitSeconds));
    int attempts = 0;
    LinkResult last;
    // next is a schedule counted from start, not from the last try: after a slow try SleepUntil
    // returns at once until the tries have caught up.
    for (auto next = start; !InterruptGuard::Interrupted() && MsSince(start) < waitMs;) {
        ++attempts;
        last = link->Run(reset);
        if (last.Ok()) {
            progress.Finish();
            const double after = MsSince(start) / 1000.0;
            if (c.json)
                PrintJson(c, QJsonObject{{QStringLiteral("reset"), true},
                                         {QStringLiteral("seconds"), after},
                                         {QStringLiteral("attempts"), attempts}});
            else
                c.Say(QStringLiteral("复位成功 after %1 s (try %2): the module is at 9600, 8 N 1, "
                                     "station 1")
                          .arg(after, 0, 'f', 1)
                          .arg(attempts));
            return kExitDone;
        }
        // A key the module does not know will not take however often it goes.
        if (last.error == LinkResult::Error::Exception && last.exception != 0x04) {
            // Exception 0x04 does not come here: it is retried like a timeout until the time is
            // up.
            progress.Finish();
            c.Error(QStringLiteral("reset: %1").arg(ErrorText(last, link->Timeout())));
            return kExitModule;
        }
        if (last.error != LinkResult::Error::Timeout)
            link->Flush();
        progress.Step(attempts, ErrorText(last, link->Timeout()));
        next += std::chrono::milliseconds(100);
        SleepUntil(next);
    }
    progress.Finish();
    c.Error(QStringLiteral("the module did not take the reset key within %1 s (last: %2)")
                .arg(waitSeconds)
                .arg(ErrorText(last, link->Timeout())));
    return kExitModule;
}

// --- detect --------------------------------------------------------------------

std::vector<int> DetectionBauds() {
    // The list is copied, as the engine ends with this function. begin and end come from two
    // calls, so BaudList must return the same container both times.
    const cAutoComm engine;
    return {engine.BaudList().begin(), engine.BaudList().end()};
}

int ProbeTimeoutMs(int probeBytes, int baud) {
    return cAutoComm::ReplyTimeout(static_cast<std::size_t>(probeBytes), baud);
}

// Tries the ports in turn, each at one rate after another, until the first answer ends the search.
// Parity and stop bits are fixed; only the rate varies.
int RunDetect(const Context& c, const DetectArgs& args) {
    // The window's probe: station 0, five registers from 0x0000.
    const Bytes probe = RequestBytes({0, fn::ReadHolding, 0x0000, 5, {}});
    // Two more bytes for the CRC that ends a Modbus RTU frame, since the reply time is reckoned
    // from the frame as sent.
    const int frameBytes = static_cast<int>(probe.size()) + 2;
    Progress progress(c.err, QStringLiteral("detect"), 0);
    InterruptGuard guard;
    for (int port : args.ports) {
        for (int baud : args.bauds) {
            if (InterruptGuard::Interrupted())
                return kExitModule;
            const QString name = QStringLiteral("COM%1").arg(port);
            // A copy, so the operator's other line options carry over and c.line stays as it was.
            LineOptions line = c.line;
            line.port = name;
            line.baud = baud;
            line.parity = 'N';
            line.stopBits = 1;
            line.timeoutMs = ProbeTimeoutMs(frameBytes, baud);
            line.retries = 0;
            auto opened = ModuleLink::Open(line);
            if (auto* failure = std::get_if<OpenFailure>(&opened)) {
                progress.Line(QStringLiteral("%1 %2: %3").arg(name).arg(baud).arg(failure->text));
                // A rate the line cannot run is passed over; any other
                // failure leaves the port, as the window's scan does.
                if (failure->kind == OpenFailure::Kind::Rate)
                    continue;
                // Leaves the loop over rates, so the next port is tried.
                break;
            }
            // opened owns the link and ends with this round, so the link is gone before the next
            // rate opens the port.
            auto& link = *std::get<std::unique_ptr<ModuleLink>>(opened);
            Bytes reply;
            const LinkResult r = link.Probe(probe, reply);
            if (r.Ok()) {
                progress.Line(QStringLiteral("%1 %2: 通讯正常").arg(name).arg(baud));
                const QString hex = QString::fromStdString(GetHEXString(reply));
                if (c.json)
                    PrintJson(c, QJsonObject{{QStringLiteral("port"), name},
                                             {QStringLiteral("device"), ResolvePort(name)},
                                             {QStringLiteral("baud"), baud},
                                             {QStringLiteral("reply"), hex}});
                else
                    c.Say(QStringLiteral("%1 at %2 baud (one stop bit, no parity) answers: %3")
                              .arg(name)
                              .arg(baud)
                              .arg(hex));
                return kExitDone;
            }
            progress.Line(QStringLiteral("%1 %2: 通讯超时").arg(name).arg(baud));
        }
    }
    c.Error(QStringLiteral("no module answered"));
    return kExitModule;
}

}  // namespace velq::cli
