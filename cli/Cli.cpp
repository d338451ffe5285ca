#include "cli/Cli.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

#include "cli/CliText.h"
#include "cli/Command.h"
#include "cli/GlobalOptions.h"
#include "cli/ServeConfig.h"
#include "cli/commands/AllCommands.h"

namespace velq::cli {

namespace {

// A command's words for its help, in the language where they have a translation.
QString Translated(const char* text) {
    return *text ? QCoreApplication::translate("velq-cli", text) : QString();
}

// The options section of a parser's help text, as Qt lays it out.
QString OptionsSection(const QCommandLineParser& p) {
    const QString text = p.helpText();
    const QString head = QStringLiteral("Options:\n");
    const auto from = text.indexOf(head);
    if (from < 0)
        return {};
    QString section = text.mid(from + head.size());
    const auto end = section.indexOf(QStringLiteral("\n\n"));
    if (end >= 0)
        section.truncate(end + 1);
    if (!section.endsWith(QLatin1Char('\n')))
        section += QLatin1Char('\n');
    return section;
}

QString GlobalOptionsSection(bool withVersion) {
    QCommandLineParser globals;
    AddGlobalOptions(globals);
    if (withVersion)
        globals.addOption(kVersionOption);
    return OptionsSection(globals);
}

const char* const kExitCodes =
    "Exit codes: 0 done; 1 the module refused, did not answer, or differs; 2 usage or a bad\n"
    "file; 3 the port could not be opened; 130 or 143 stopped by SIGINT or SIGTERM.\n";

QString ToolHelp() {
    QString text = QStringLiteral(
        "Usage: velq-cli [options] COMMAND [command options] ...\n"
        "Reads, sets, backs up, restores, verifies, watches, scans and finds VELQ modules.\n"
        "\nGlobal options (before or after the command):\n");
    text += GlobalOptionsSection(true);
    text += QStringLiteral("\nCommands:\n");
    std::vector<QStringList> rows;
    for (const auto& c : AllCommands())
        rows.push_back({QStringLiteral("  ") + QLatin1String(c->Name()), Translated(c->Summary())});
    text += Table(rows);
    text += QStringLiteral("\nvelq-cli COMMAND --help shows a command's options.\n");
    text += QLatin1String(kExitCodes);
    return text;
}

// A command's help: its synopsis and words, its own options, then the global
// ones once, under their own heading.
QString CommandHelp(const Command& command) {
    const QString name = QLatin1String(command.Name());
    QString text = QStringLiteral("Usage: velq-cli [options] %1 %2\n%3\n")
                       .arg(name, QLatin1String(command.Synopsis()), Translated(command.Summary()));
    const QString details = Translated(command.Details());
    if (!details.isEmpty())
        text += details + (details.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n"));
    QCommandLineParser own;
    command.AddOptions(own);
    const QString ownSection = OptionsSection(own);
    if (!ownSection.isEmpty())
        text += QStringLiteral("\nOptions of %1:\n").arg(name) + ownSection;
    text += QStringLiteral("\nGlobal options (before or after the command):\n") +
            GlobalOptionsSection(false);
    text += QLatin1Char('\n') + QLatin1String(kExitCodes);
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

void SetUpParser(QCommandLineParser& p) {
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddGlobalOptions(p);
}

// The command's own parser: the global options and its options.
void SetUpCommandParser(QCommandLineParser& p, const Command& command) {
    SetUpParser(p);
    command.AddOptions(p);
}

// The name of an option word: "--port=COM7" is "port", "-p" is "p".
QString OptionName(const QString& word) {
    QString name = word;
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    const auto eq = name.indexOf(QLatin1Char('='));
    return eq < 0 ? name : name.left(eq);
}

// Splits the words before the command: the global options stay with the
// program's parser, a command's own options (--csv, --json ...) given before
// its name go to the command's parser, as if written after it. Whether such an
// option takes a value is not known yet: the next word is its value unless it
// is an option or the command's name.
struct SplitWords {
    QStringList top;     // the program, the global options, then the command and its words
    QStringList before;  // the command's options given before its name
};

SplitWords SplitBeforeCommand(const QStringList& args) {
    std::vector<QCommandLineOption> known = GlobalOptionList();
    known.push_back(kVersionOption);
    const auto findGlobal = [&known](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption& o : known)
            if (o.names().contains(name))
                return &o;
        return nullptr;
    };
    const auto isCommand = [](const QString& word) {
        return word == QLatin1String("help") || FindCommand(word) != nullptr;
    };
    SplitWords out;
    out.top << args.value(0, QStringLiteral("velq-cli"));
    int i = 1;
    for (; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("--") || !word.startsWith(QLatin1Char('-')) || word.size() < 2)
            break;
        const bool joined = word.contains(QLatin1Char('='));
        if (const QCommandLineOption* o = findGlobal(OptionName(word))) {
            out.top << word;
            if (!o->valueName().isEmpty() && !joined && i + 1 < args.size())
                out.top << args[++i];
            continue;
        }
        out.before << word;
        if (!joined && i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-')) &&
            !isCommand(args[i + 1]))
            out.before << args[++i];
    }
    // Without a command the words go as they came, so a mistake is said as one.
    if (i >= args.size()) {
        out.top = args;
        out.before.clear();
        return out;
    }
    out.top << args.mid(i);
    return out;
}

int RunParsed(Context& c, const QStringList& given) {
    std::FILE* const out = c.out;
    QStringList arguments;
    QString configError;
    if (!ExpandServeConfig(given, arguments, configError))
        return Usage(c, configError);
    QStringList shielded;
    const SplitWords words = SplitBeforeCommand(ShieldNegatives(arguments, shielded));

    QCommandLineParser top;
    SetUpParser(top);
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    top.addOption(kVersionOption);
    top.addPositionalArgument(QStringLiteral("command"), QString());
    if (!top.parse(words.top))
        return Usage(c, top.errorText());
    if (top.isSet(kVersionOption)) {
        c.Say(QStringLiteral("velq-cli %1").arg(QStringLiteral(VELQ_VERSION)));
        return kExitDone;
    }
    QStringList positional = top.positionalArguments();
    if (!positional.isEmpty() && positional.first() == QLatin1String("help")) {
        positional.removeFirst();
        if (positional.isEmpty()) {
            Print(out, ToolHelp());
            return kExitDone;
        }
        positional << QStringLiteral("--help");
    }
    if (positional.isEmpty()) {
        if (top.isSet(kHelpOption)) {
            Print(out, ToolHelp());
            return kExitDone;
        }
        return Usage(c, QStringLiteral("no command given"));
    }
    Command* command = FindCommand(positional.first());
    if (!command)
        return Usage(c, QStringLiteral("unknown command \"%1\"").arg(positional.first()));

    QCommandLineParser sub;
    SetUpCommandParser(sub, *command);
    QStringList subArgs{arguments.value(0, QStringLiteral("velq-cli"))};
    subArgs << words.before << positional.mid(1);
    if (!sub.parse(subArgs))
        return Usage(c,
                     QStringLiteral("%1: %2").arg(QLatin1String(command->Name()), sub.errorText()));
    if (sub.isSet(kHelpOption) || top.isSet(kHelpOption)) {
        Print(out, CommandHelp(*command));
        return kExitDone;
    }
    const Arguments a(sub, top, shielded);
    if (const int code = ReadGlobalOptions(a, c); code != kExitDone)
        return code;
    if (command->NeedsPort() && c.line.port.isEmpty())
        return Usage(c, QStringLiteral("%1 needs --port COMn or a device path")
                            .arg(QLatin1String(command->Name())));
    return RunCommand(*command, c, a);
}

}  // namespace

int RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err) {
    return RunCli(arguments, out, err, RealLines());
}

int RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err,
           std::shared_ptr<Lines> lines) {
    Context c;
    c.lines = std::move(lines);
    c.out = out;
    c.err = err;
    // Known before the options are parsed, so a usage mistake is a JSON object too.
    c.json = arguments.contains(QStringLiteral("--json"));
    const int code = RunParsed(c, arguments);
    // A script that reads stdout learns of a failure there as well.
    if (c.json && code != kExitDone && !c.printedJson)
        c.PrintJson(Document("error", {{QStringLiteral("error"), c.lastError},
                                       {QStringLiteral("code"), CodeName(c.lastCode)},
                                       {QStringLiteral("exit"), code}}));
    // What was printed and never arrived was not done: a full disk under
    // `> file` is a failure, not a result.
    Flush(out);
    if (c.OutFailed() && (code == kExitDone || code == kExitModule))
        return kExitUsage;
    return code;
}

}  // namespace velq::cli
