#include "cli/Cli.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QSettings>
#include <functional>
#include <map>

#include "cli/CliText.h"
#include "cli/Commands.h"
#include "device/NumberInput.h"
#include "device/RegisterMap.h"

namespace velq::cli {

namespace {

struct Command {
    const char* name;
    const char* synopsis;  // after the command's name
    const char* summary;
    const char* details;  // shown by the command's --help
    std::function<void(QCommandLineParser&)> options;
};

const QCommandLineOption kPort({QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("COMn (through the port-link folder, as the window "
                                              "and velq-sim name ports) or a device path."),
                               QStringLiteral("COMn|DEVICE"));
const QCommandLineOption kBaud(QStringLiteral("baud"), QStringLiteral("Line rate (default 9600)."),
                               QStringLiteral("R"), QStringLiteral("9600"));
const QCommandLineOption kParity(QStringLiteral("parity"),
                                 QStringLiteral("none, odd or even (default none)."),
                                 QStringLiteral("P"), QStringLiteral("none"));
const QCommandLineOption kStop(QStringLiteral("stop"),
                               QStringLiteral("Stop bits, 1 or 2 (default 1)."),
                               QStringLiteral("N"), QStringLiteral("1"));
const QCommandLineOption kStation(QStringLiteral("station"),
                                  QStringLiteral("Station address of the module (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
const QCommandLineOption kTimeout(QStringLiteral("timeout"),
                                  QStringLiteral("Reply time-out in ms (default 1000)."),
                                  QStringLiteral("MS"), QStringLiteral("1000"));
const QCommandLineOption kRetries(QStringLiteral("retries"),
                                  QStringLiteral("Tries again after a time-out or a damaged reply "
                                                 "(default 0)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
const QCommandLineOption kJson(QStringLiteral("json"),
                               QStringLiteral("One JSON document on stdout instead of a table."));
const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("This help; with a command, the command's help."));
const QCommandLineOption kVersion({QStringLiteral("V"), QStringLiteral("version")},
                                  QStringLiteral("The program's version."));

const QCommandLineOption kLayout(QStringLiteral("layout"),
                                 QStringLiteral("Raw layout: 1 (function 03), 2 (function 04) or "
                                                "kestra (default 1)."),
                                 QStringLiteral("1|2|kestra"), QStringLiteral("1"));
const QCommandLineOption kChannel(QStringLiteral("ch"),
                                  QStringLiteral("The channel, 1 to 12, or all."),
                                  QStringLiteral("N|all"));
const QCommandLineOption kWithLine(QStringLiteral("with-line"),
                                   QStringLiteral("Also write station, baud, parity and stop bits "
                                                  "(they act after a restart)."));
const QCommandLineOption kDryRun(QStringLiteral("dry-run"),
                                 QStringLiteral("Show what would be written; write nothing."));
const QCommandLineOption kInterval(QStringLiteral("interval"),
                                   QStringLiteral("Time between reads in ms (default 1000)."),
                                   QStringLiteral("MS"), QStringLiteral("1000"));
const QCommandLineOption kCount(QStringLiteral("count"),
                                QStringLiteral("Stop after N rows (default: until Ctrl-C)."),
                                QStringLiteral("N"), QStringLiteral("0"));
const QCommandLineOption kCsv(QStringLiteral("csv"),
                              QStringLiteral("Write the rows to FILE as CSV."),
                              QStringLiteral("FILE"));
const QCommandLineOption kWait(
    QStringLiteral("wait"), QStringLiteral("Seconds to keep sending the reset key (default 10)."),
    QStringLiteral("S"), QStringLiteral("10"));
const QCommandLineOption kPorts(QStringLiteral("ports"),
                                QStringLiteral("Port numbers to try, such as 1-16 or 1,3,5-8 "
                                               "(default 1-16)."),
                                QStringLiteral("LIST"), QStringLiteral("1-16"));
const QCommandLineOption kBauds(QStringLiteral("bauds"),
                                QStringLiteral("Rates to try on each port, in this order (default: "
                                               "the window's, 300 to 115200)."),
                                QStringLiteral("LIST"));

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"read", "channels | ch N | config | id | temperature | raw N [--layout 1|2|kestra]",
         "Reads values as the window shows them.",
         "  channels      CH1 to CH12, in tenths; 错误 where the module marks an error\n"
         "  ch N          one channel\n"
         "  config        station, line, sensor type and every channel's settings\n"
         "  id            the module's random ID\n"
         "  temperature   the module's temperature\n"
         "  raw N         channel N's raw converter value and its V or mA (or mark), converted\n"
         "                by the channel's input type as the module holds it\n",
         [](QCommandLineParser& p) { p.addOption(kLayout); }},
        {"set", "FIELD [--ch N|all] VALUE", "Writes one field and reads it back.",
         "Fields: station, baud, parity, stop, sensor-type, and per channel type, enable,\n"
         "upper, lower, calibration. Values as the window's lists and boxes take them:\n"
         "  type         0~5V 1~5V 0~10V 2~10V 0~20mA 4~20mA\n"
         "  enable       关闭 低速 快速 (or off, slow, fast)\n"
         "  upper lower  -3276.8 to 3276.7, kept in tenths\n"
         "  calibration  -128 to 127, whole units\n"
         "  sensor-type  PT100 PT1000 K J R S T E B N\n"
         "  baud         300 ... 115200 (not 43000)   parity NONE ODD EVEN   stop 1.0 1.5 2.0\n"
         "  station      1 to 255\n"
         "--ch all writes all twelve channels: type and enable in one block write.\n"
         "Line settings act after the module restarts.\n",
         [](QCommandLineParser& p) { p.addOption(kChannel); }},
        {"backup",
         "[FILE|-]",
         "Saves the module's whole configuration as a JSON file.",
         "Without FILE, or with -, the file goes to stdout.\n",
         {}},
        {"restore", "FILE [--with-line] [--dry-run]",
         "Writes what differs from FILE, then reads every written register back.",
         "Channels first, then the sensor type, then (with --with-line only) the line settings,\n"
         "which act after a restart. A file that is not valid is refused before anything is\n"
         "written. Cut off midway, it says which fields were written and exits 1.\n",
         [](QCommandLineParser& p) {
             p.addOption(kWithLine);
             p.addOption(kDryRun);
         }},
        {"verify",
         "FILE",
         "Compares the module with FILE and prints each difference.",
         "Exits 0 when they are equal, 1 when they differ.\n",
         {}},
        {"watch", "[--interval MS] [--count N] [--csv FILE]",
         "Reads CH1 to CH12 again and again, one row per read.",
         "Each row carries an ISO 8601 time; a read that fails is a row with the reason.\n",
         [](QCommandLineParser& p) {
             p.addOption(kInterval);
             p.addOption(kCount);
             p.addOption(kCsv);
         }},
        {"reboot", "", "Sends the reboot key, as the window's 重启模块.", "", {}},
        {"reset-comm", "[--wait S]",
         "Sends the reset key every 100 ms until it takes, as the window's 复位通信参数.",
         "The module takes it only in its first 2 s after power-up: power it off and on while\n"
         "this runs. It then answers at 9600, 8 N 1, station 1.\n",
         [](QCommandLineParser& p) { p.addOption(kWait); }},
        {"detect", "[--ports LIST] [--bauds LIST]",
         "Tries ports and rates in the window's order and prints the first that answers.",
         "One stop bit, no parity, the window's probe (station 0, five registers from 0).\n",
         [](QCommandLineParser& p) {
             p.addOption(kPorts);
             p.addOption(kBauds);
         }},
    };
    return commands;
}

const Command* FindCommand(const QString& name) {
    for (const Command& c : Commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

void AddGlobalOptions(QCommandLineParser& p) {
    p.addOptions({kPort, kBaud, kParity, kStop, kStation, kTimeout, kRetries, kJson, kHelp});
}

QString ToolHelp(QCommandLineParser& p) {
    QString text = p.helpText();
    text += QStringLiteral("\nCommands:\n");
    std::vector<QStringList> rows;
    for (const Command& c : Commands())
        rows.push_back(
            {QStringLiteral("  ") + QLatin1String(c.name), QString::fromUtf8(c.summary)});
    text += Table(rows);
    text += QStringLiteral(
        "\nvelq-cli COMMAND --help shows a command's options.\n"
        "Exit codes: 0 done; 1 the module refused, did not answer, or differs; 2 usage or a bad\n"
        "file; 3 the port could not be opened.\n");
    return text;
}

// Negative numbers would read as options; they are kept aside while parsing.
QStringList ShieldNegatives(const QStringList& args, QStringList& shielded) {
    static const QRegularExpression negative(QStringLiteral("^[-－][0-9０-９.]"));
    QStringList out;
    for (const QString& a : args) {
        if (negative.match(a).hasMatch()) {
            out << QStringLiteral("\x01%1").arg(shielded.size());
            shielded << a;
        } else {
            out << a;
        }
    }
    return out;
}

QStringList Unshield(const QStringList& args, const QStringList& shielded) {
    QStringList out;
    for (const QString& a : args)
        out << (a.startsWith(QChar(1)) ? shielded.value(a.mid(1).toInt()) : a);
    return out;
}

std::optional<int> Integer(const QString& text, int min, int max) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<std::vector<int>> IntegerList(const QString& text, int min, int max) {
    std::vector<int> out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = piece.split(QLatin1Char('-'));
        if (ends.size() == 1) {
            const auto v = Integer(ends[0], min, max);
            if (!v)
                return std::nullopt;
            out.push_back(*v);
        } else if (ends.size() == 2) {
            const auto a = Integer(ends[0], min, max);
            const auto b = Integer(ends[1], min, max);
            if (!a || !b || *a > *b)
                return std::nullopt;
            for (int v = *a; v <= *b; ++v)
                out.push_back(v);
        } else {
            return std::nullopt;
        }
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

}  // namespace

int RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    Context c;
    c.out = out;
    c.err = err;
    const auto usage = [&](const QString& text) {
        c.Error(text + QStringLiteral(" (see velq-cli --help)"));
        return kExitUsage;
    };

    QStringList shielded;
    const QStringList args = ShieldNegatives(arguments, shielded);

    QCommandLineParser top;
    top.setApplicationDescription(QStringLiteral(
        "Reads, sets, backs up, restores, verifies, watches and finds VELQ modules."));
    top.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    AddGlobalOptions(top);
    top.addOption(kVersion);
    top.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (below)."),
                              QStringLiteral("COMMAND ..."));
    if (!top.parse(args))
        return usage(top.errorText());
    if (top.isSet(kVersion)) {
        c.Say(QStringLiteral("velq-cli %1").arg(QStringLiteral(VELQ_VERSION)));
        return kExitDone;
    }
    QStringList positional = top.positionalArguments();
    if (!positional.isEmpty() && positional.first() == QLatin1String("help")) {
        positional.removeFirst();
        if (positional.isEmpty()) {
            Print(out, ToolHelp(top));
            return kExitDone;
        }
        positional << QStringLiteral("--help");
    }
    if (positional.isEmpty()) {
        if (top.isSet(kHelp)) {
            Print(out, ToolHelp(top));
            return kExitDone;
        }
        return usage(QStringLiteral("no command given"));
    }
    const Command* command = FindCommand(positional.first());
    if (!command)
        return usage(QStringLiteral("unknown command \"%1\"").arg(positional.first()));

    QCommandLineParser sub;
    sub.setApplicationDescription(QString::fromUtf8(command->summary) + QLatin1Char('\n') +
                                  QString::fromUtf8(command->details));
    sub.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddGlobalOptions(sub);
    if (command->options)
        command->options(sub);
    sub.addPositionalArgument(QLatin1String(command->name), QString(),
                              QStringLiteral("%1 %2").arg(QLatin1String(command->name),
                                                          QLatin1String(command->synopsis)));
    QStringList subArgs{arguments.value(0, QStringLiteral("velq-cli"))};
    subArgs << positional.mid(1);
    if (!sub.parse(subArgs))
        return usage(QStringLiteral("%1: %2").arg(QLatin1String(command->name), sub.errorText()));
    if (sub.isSet(kHelp) || top.isSet(kHelp)) {
        Print(out, sub.helpText());
        return kExitDone;
    }
    const QStringList params = Unshield(sub.positionalArguments(), shielded);
    const auto own = [&](const QCommandLineOption& o) {
        return Unshield({sub.value(o)}, shielded).first();
    };
    const auto value = [&](const QCommandLineOption& o) {
        return sub.isSet(o) ? Unshield({sub.value(o)}, shielded).first()
                            : Unshield({top.value(o)}, shielded).first();
    };

    // The line.
    c.json = sub.isSet(kJson) || top.isSet(kJson);
    c.line.port = value(kPort);
    const auto baud = Integer(value(kBaud), 1, 4000000);
    if (!baud)
        return usage(QStringLiteral("--baud takes a rate such as 9600"));
    c.line.baud = *baud;
    const QString parity = value(kParity).toLower();
    if (parity == QLatin1String("none"))
        c.line.parity = 'N';
    else if (parity == QLatin1String("odd"))
        c.line.parity = 'O';
    else if (parity == QLatin1String("even"))
        c.line.parity = 'E';
    else
        return usage(QStringLiteral("--parity takes none, odd or even"));
    const auto stop = Integer(value(kStop), 1, 2);
    if (!stop)
        return usage(QStringLiteral("--stop takes 1 or 2"));
    c.line.stopBits = *stop;
    const ScaledNumber station = ParseField(value(kStation), kStationField);
    if (station.status != NumberStatus::Ok) {
        c.Error(NumberRefusal(kStationField, station.status));
        return kExitUsage;
    }
    c.station = static_cast<std::uint8_t>(station.value);
    const auto timeout = Integer(value(kTimeout), 1, 60000);
    if (!timeout)
        return usage(QStringLiteral("--timeout takes 1 to 60000 ms"));
    c.line.timeoutMs = *timeout;
    const auto retries = Integer(value(kRetries), 0, 100);
    if (!retries)
        return usage(QStringLiteral("--retries takes 0 to 100"));
    c.line.retries = *retries;

    QSettings store(QStringLiteral("velq"), QStringLiteral("velq"));
    c.settings = SystemSettings::Load(store);

    const QString name = QLatin1String(command->name);
    if (name != QLatin1String("detect") && c.line.port.isEmpty())
        return usage(QStringLiteral("%1 needs --port COMn or a device path").arg(name));
    const auto wantParams = [&](int min, int max) {
        return params.size() >= min && params.size() <= max;
    };
    const auto channelNumber = [](const QString& text) { return Integer(text, 1, kChannelCount); };

    if (name == QLatin1String("read")) {
        ReadArgs r;
        const QString what = params.value(0);
        if (what == QLatin1String("channels") && wantParams(1, 1)) {
            r.what = ReadWhat::Channels;
        } else if (what == QLatin1String("ch") && wantParams(2, 2) && channelNumber(params[1])) {
            r.what = ReadWhat::Channel;
            r.channel = *channelNumber(params[1]) - 1;
        } else if (what == QLatin1String("config") && wantParams(1, 1)) {
            r.what = ReadWhat::Config;
        } else if (what == QLatin1String("id") && wantParams(1, 1)) {
            r.what = ReadWhat::Id;
        } else if (what == QLatin1String("temperature") && wantParams(1, 1)) {
            r.what = ReadWhat::Temperature;
        } else if (what == QLatin1String("raw") && wantParams(2, 2) && channelNumber(params[1])) {
            r.what = ReadWhat::Raw;
            r.channel = *channelNumber(params[1]) - 1;
        } else {
            return usage(
                QStringLiteral("read takes channels, ch N, config, id, temperature or "
                               "raw N (N from 1 to 12)"));
        }
        const QString layout = own(kLayout).toLower();
        if (layout == QLatin1String("1"))
            r.layout = RawLayout::Protocol1;
        else if (layout == QLatin1String("2"))
            r.layout = RawLayout::Protocol2;
        else if (layout == QLatin1String("kestra"))
            r.layout = RawLayout::Kestra;
        else
            return usage(QStringLiteral("--layout takes 1, 2 or kestra"));
        return RunRead(c, r);
    }
    if (name == QLatin1String("set")) {
        if (!wantParams(2, 2))
            return usage(QStringLiteral("set takes FIELD and VALUE"));
        return RunSet(c, {params[0], own(kChannel).toLower(), params[1]});
    }
    if (name == QLatin1String("backup")) {
        if (!wantParams(0, 1))
            return usage(QStringLiteral("backup takes at most one FILE"));
        return RunBackup(c, params.value(0));
    }
    if (name == QLatin1String("restore")) {
        if (!wantParams(1, 1))
            return usage(QStringLiteral("restore takes one FILE"));
        return RunRestore(c, params[0], sub.isSet(kWithLine), sub.isSet(kDryRun));
    }
    if (name == QLatin1String("verify")) {
        if (!wantParams(1, 1))
            return usage(QStringLiteral("verify takes one FILE"));
        return RunVerify(c, params[0]);
    }
    if (name == QLatin1String("watch")) {
        if (!wantParams(0, 0))
            return usage(QStringLiteral("watch takes no arguments besides its options"));
        WatchArgs w;
        const auto interval = Integer(own(kInterval), 1, 86400000);
        const auto count = Integer(own(kCount), 0, 1000000000);
        if (!interval || !count)
            return usage(QStringLiteral("--interval takes milliseconds, --count a number of rows"));
        w.intervalMs = *interval;
        w.count = *count;
        w.csv = own(kCsv);
        return RunWatch(c, w);
    }
    if (name == QLatin1String("reboot")) {
        if (!wantParams(0, 0))
            return usage(QStringLiteral("reboot takes no arguments"));
        return RunReboot(c);
    }
    if (name == QLatin1String("reset-comm")) {
        bool ok = false;
        const double wait = own(kWait).toDouble(&ok);
        if (!wantParams(0, 0) || !ok || wait <= 0 || wait > 3600)
            return usage(QStringLiteral("--wait takes seconds, up to 3600"));
        return RunResetComm(c, wait);
    }
    if (name == QLatin1String("detect")) {
        if (!wantParams(0, 0))
            return usage(QStringLiteral("detect takes no arguments besides its options"));
        DetectArgs d;
        const auto ports = IntegerList(own(kPorts), 1, 100);
        if (!ports)
            return usage(QStringLiteral("--ports takes numbers 1 to 100, such as 1-16 or 2,5-7"));
        d.ports = *ports;
        if (sub.isSet(kBauds)) {
            const auto bauds = IntegerList(own(kBauds), 1, 4000000);
            if (!bauds)
                return usage(QStringLiteral("--bauds takes rates, such as 9600,19200"));
            d.bauds = *bauds;
        } else {
            d.bauds = DetectionBauds();
        }
        return RunDetect(c, d);
    }
    return usage(QStringLiteral("unknown command \"%1\"").arg(name));
}

}  // namespace velq::cli
