/*
 * Defines the options shared by the commands and turns their texts into checked values in the
 * Context. AddGlobalOptions registers them with the parser; after parsing, ReadGlobalOptions
 * stores the output switches, then runs ReadLine and ReadStation and loads the saved settings
 * last. The first bad value stops the reading with a usage exit code, so a Context is complete
 * only after kExitDone.
 */
#include "cli/GlobalOptions.h"

#include <QCoreApplication>
#include <QSettings>

#include "cli/Lists.h"
#include "device/NumberInput.h"
#include "i18n/Language.h"
#include "serial/NetworkAddress.h"

namespace velq::cli {

namespace {

// The only option with a value here that has neither a default nor a mention of one in its help,
// apart from --lang.
const QCommandLineOption kPort({QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("COMn (through the port-link folder, as the window "
                                              "and velq-sim name ports), a device path, "
                                              "tcp://HOST:PORT (RTU over TCP) or "
                                              "mbap://HOST[:PORT] (Modbus TCP, port 502)."),
                               QStringLiteral("COMn|DEVICE|URL"));
// The default is text like a typed value and passes through the same check in ReadLine.
const QCommandLineOption kParity(QStringLiteral("parity"),
                                 QStringLiteral("none, odd or even (default none)."),
                                 QStringLiteral("P"), QStringLiteral("none"));
const QCommandLineOption kStop(QStringLiteral("stop"),
                               QStringLiteral("Stop bits, 1 or 2 (default 1)."),
                               QStringLiteral("N"), QStringLiteral("1"));
const QCommandLineOption kStation(
    QStringLiteral("station"),
    QStringLiteral("Station address of the module (default 1), or a list "
                   "such as 1,3,5-9 (one block or JSON element "
                   "each)."),
    QStringLiteral("N"), QStringLiteral("1"));
const QCommandLineOption kTimeout(QStringLiteral("timeout"),
                                  QStringLiteral("Reply time-out in ms (default 1000)."),
                                  QStringLiteral("MS"), QStringLiteral("1000"));
const QCommandLineOption kRetries(QStringLiteral("retries"),
                                  QStringLiteral("Tries again after a time-out or a damaged reply "
                                                 "(default 0)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
// No value name is given, which makes this a plain switch; ReadGlobalOptions asks only whether it
// was set.
const QCommandLineOption kJson(QStringLiteral("json"),
                               QStringLiteral("One JSON document on stdout instead of a table."));
const QCommandLineOption kTrace(QStringLiteral("trace"),
                                QStringLiteral("Every frame sent and received, in hex with the "
                                               "time, on stderr."));

// The macro marks the text for the translation tools and leaves it unchanged; the lookup happens
// in AddGlobalOptions under the same "velq-cli" context. fromUtf8 is needed for the Chinese labels
// in it.
const QCommandLineOption kVerbose(
    {QStringLiteral("v"), QStringLiteral("verbose")},
    QString::fromUtf8(QT_TRANSLATE_NOOP("velq-cli",
                                        "Every frame sent and received, in hex, on stderr "
                                        "as the window's monitor shows it (发送:, 接收:).")));

const QCommandLineOption kQuiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                QStringLiteral("No progress and no confirmations on stderr: only "
                                               "warnings and errors."));

const QCommandLineOption kStats(QStringLiteral("stats"),
                                QStringLiteral("At the end, the requests per station and how they "
                                               "ended, with reply times, on stderr (in the JSON "
                                               "document with --json)."));

// Read before the command line is (main.cpp); here for the help and the parser.
const QCommandLineOption kLang(QStringLiteral("lang"), QString::fromUtf8(kLangOptionHelp),
                               QStringLiteral("LANG"));

// Fills c.line field by field and returns at the first fault, so the fields before it are already
// changed when a usage error comes back.
int ReadLine(const Arguments& a, Context& c) {
    c.line.port = a.Global(kPort);
    // A network address is checked before anything connects.
    if (LooksLikeNetworkAddress(c.line.port.toStdString())) {
        // Parsed here for its error text only; the address itself is dropped, and CycleLine::Open
        // parses the same text again.
        const auto address = ParseNetworkAddress(c.line.port.toStdString());
        if (const auto* why = std::get_if<std::string>(&address))
            return Usage(
                c, QStringLiteral("--port %1: %2").arg(c.line.port, QString::fromStdString(*why)));
    }
    // A coarse range check: 12345 passes here, and whether a serial port supports the rate is
    // decided when the line opens.
    const auto baud = Integer(a.Global(kBaudOption), 1, 4000000);
    if (!baud)
        return Usage(c, QStringLiteral("--baud takes a rate such as 9600"));
    c.line.baud = *baud;
    // Lower-cased first, so "Even" is accepted and stored as 'E', the letter that ParityIndex in
    // CycleLine.cpp expects.
    const QString parity = a.Global(kParity).toLower();
    if (parity == QLatin1String("none"))
        c.line.parity = 'N';
    else if (parity == QLatin1String("odd"))
        c.line.parity = 'O';
    else if (parity == QLatin1String("even"))
        c.line.parity = 'E';
    else
        return Usage(c, QStringLiteral("--parity takes none, odd or even"));
    const auto stop = Integer(a.Global(kStop), 1, 2);
    if (!stop)
        return Usage(c, QStringLiteral("--stop takes 1 or 2"));
    c.line.stopBits = *stop;
    const auto timeout = Integer(a.Global(kTimeout), 1, 60000);
    if (!timeout)
        return Usage(c, QStringLiteral("--timeout takes 1 to 60000 ms"));
    c.line.timeoutMs = *timeout;
    // The test below asks whether a number was read, not whether it is nonzero: 0 is valid and
    // means a single try.
    const auto retries = Integer(a.Global(kRetries), 0, 100);
    if (!retries)
        return Usage(c, QStringLiteral("--retries takes 0 to 100"));
    c.line.retries = *retries;
    return kExitDone;
}

// Fills both c.station and c.stations, whichever form was given, so a command can use either. For
// "1,3,5-9" the list becomes 1, 3, 5, 6, 7, 8, 9 and c.station is 1.
int ReadStation(const Arguments& a, Context& c) {
    const QString text = a.Global(kStation);
    // Tells a typed "--station 1" from the default 1, which the text alone cannot show.
    c.stationsGiven = a.GlobalSet(kStation);
    // A comma or hyphen anywhere selects the list form, so "-5" is judged as a list and gets the
    // list's error text.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('-'))) {
        // One station, refused in the window's words.
        const ScaledNumber station = ParseField(text, kStationField);
        if (station.status != NumberStatus::Ok) {
            c.Error(ErrorCode::Usage, NumberRefusal(kStationField, station.status));
            return kExitUsage;
        }
        c.station = static_cast<std::uint8_t>(station.value);
        c.stations = {c.station};
        return kExitDone;
    }
    // Each number is held to the same limits as a single station, which is why the casts below do
    // not cut anything off.
    const auto list = NumberList(text, kStationField.min, kStationField.max);
    if (!list)
        return Usage(c, QStringLiteral("--station takes a station (%1 to %2) or a list such as "
                                       "1,3,5-9")
                            .arg(kStationField.min)
                            .arg(kStationField.max));
    // Emptied first, so stations already in the context do not mix with those given.
    c.stations.clear();
    for (int s : *list)
        c.stations.push_back(static_cast<std::uint8_t>(s));
    // Needs at least one station in the list.
    c.station = c.stations.front();
    return kExitDone;
}

}  // namespace

// Outside the unnamed namespace because other files use it; the extern declaration in the header
// gives this const external linkage.
const QCommandLineOption kBaudOption(QStringLiteral("baud"),
                                     QStringLiteral("Line rate (default 9600)."),
                                     QStringLiteral("R"), QStringLiteral("9600"));
const QCommandLineOption kHelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("This help; with a command, the command's "
                                                    "help."));
// Not part of GlobalOptionList, so AddGlobalOptions does not register it; the caller that accepts
// it before a command adds it.
const QCommandLineOption kVersionOption({QStringLiteral("V"), QStringLiteral("version")},
                                        QStringLiteral("The program's version."));

// The order here is the order in which the options are registered. The list copies this file's
// static objects, so do not call it while another file's statics are being initialised.
std::vector<QCommandLineOption> GlobalOptionList() {
    return {kPort, kBaudOption, kParity,  kStop,  kStation, kTimeout, kRetries,
            kJson, kTrace,      kVerbose, kQuiet, kStats,   kLang,    kHelpOption};
}

// Call this once the translator is installed, since the descriptions are looked up at this moment.
// The loop works on copies, leaving the source text, which is the lookup key, unchanged; a text
// without a translation comes back as it is.
void AddGlobalOptions(QCommandLineParser& p) {
    for (QCommandLineOption o : GlobalOptionList()) {
        // Shown in the language where the description has a translation.
        o.setDescription(
            QCoreApplication::translate("velq-cli", o.description().toUtf8().constData()));
        p.addOption(o);
    }
}

// The output switches are stored before anything can be refused, so the context passed to Usage or
// c.Error already holds them.
int ReadGlobalOptions(const Arguments& a, Context& c) {
    c.json = a.GlobalSet(kJson);
    c.trace = a.GlobalSet(kTrace);
    c.verbose = a.GlobalSet(kVerbose);
    c.quiet = a.GlobalSet(kQuiet);
    // Made only on request; otherwise the pointer is left as it was, and a null pointer means that
    // nothing is counted.
    if (a.GlobalSet(kStats))
        c.stats = std::make_shared<LineStatistics>();
    if (const int code = ReadLine(a, c); code != kExitDone)
        return code;
    if (const int code = ReadStation(a, c); code != kExitDone)
        return code;
    // Loaded only when the line and stations were accepted; a usage error returns before the
    // settings are read.
    QSettings store(QStringLiteral("velq"), QStringLiteral("velq"));
    c.settings = SystemSettings::Load(store);
    return kExitDone;
}

}  // namespace velq::cli
