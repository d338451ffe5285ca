#include "cli/Cli.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "cli/CliText.h"
#include "cli/Command.h"
#include "cli/GlobalOptions.h"
#include "cli/commands/AllCommands.h"

namespace velq::cli {

namespace {

QString ToolHelp(QCommandLineParser& p) {
    QString text = p.helpText();
    text += QStringLiteral("\nCommands:\n");
    std::vector<QStringList> rows;
    for (const auto& c : AllCommands())
        rows.push_back(
            {QStringLiteral("  ") + QLatin1String(c->Name()), QString::fromUtf8(c->Summary())});
    text += Table(rows);
    text += QStringLiteral(
        "\nvelq-cli COMMAND --help shows a command's options.\n"
        "Exit codes: 0 done; 1 the module refused, did not answer, or differs; 2 usage or a bad\n"
        "file; 3 the port could not be opened; 130 or 143 stopped by SIGINT or SIGTERM.\n");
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

// The command's own parser: the global options, its options, its synopsis.
void SetUpCommandParser(QCommandLineParser& p, const Command& command) {
    p.setApplicationDescription(QString::fromUtf8(command.Summary()) + QLatin1Char('\n') +
                                QString::fromUtf8(command.Details()));
    SetUpParser(p);
    command.AddOptions(p);
    p.addPositionalArgument(QLatin1String(command.Name()), QString(),
                            QStringLiteral("%1 %2").arg(QLatin1String(command.Name()),
                                                        QLatin1String(command.Synopsis())));
}

int RunParsed(Context& c, const QStringList& arguments) {
    std::FILE* const out = c.out;
    QStringList shielded;
    const QStringList args = ShieldNegatives(arguments, shielded);

    QCommandLineParser top;
    top.setApplicationDescription(QStringLiteral(
        "Reads, sets, backs up, restores, verifies, watches and finds VELQ modules."));
    SetUpParser(top);
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    top.addOption(kVersionOption);
    top.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (below)."),
                              QStringLiteral("COMMAND ..."));
    if (!top.parse(args))
        return Usage(c, top.errorText());
    if (top.isSet(kVersionOption)) {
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
        if (top.isSet(kHelpOption)) {
            Print(out, ToolHelp(top));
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
    subArgs << positional.mid(1);
    if (!sub.parse(subArgs))
        return Usage(c,
                     QStringLiteral("%1: %2").arg(QLatin1String(command->Name()), sub.errorText()));
    if (sub.isSet(kHelpOption) || top.isSet(kHelpOption)) {
        Print(out, sub.helpText());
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
    Context c;
    c.out = out;
    c.err = err;
    // Known before the options are parsed, so a usage mistake is a JSON object too.
    c.json = arguments.contains(QStringLiteral("--json"));
    const int code = RunParsed(c, arguments);
    // A script that reads stdout learns of a failure there as well.
    if (c.json && code != kExitDone && !c.printedJson)
        c.PrintJson(Document(
            "error", {{QStringLiteral("error"), c.lastError}, {QStringLiteral("exit"), code}}));
    // What was printed and never arrived was not done: a full disk under
    // `> file` is a failure, not a result.
    Flush(out);
    if (c.OutFailed() && (code == kExitDone || code == kExitModule))
        return kExitUsage;
    return code;
}

}  // namespace velq::cli
