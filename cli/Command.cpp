/*
 * Carries one command from its parsed words to its exit code. RunCommand catches signals, calls
 * the command's Run, adds the traffic counters and puts the signal's exit code in place after an
 * interruption. For a module command, Run checks the stations and arguments before OpenLink
 * touches the port, then Execute goes through one station or, by EachStation, several. These steps
 * share the Context, which holds the current station, the last error and the JSON kept for a
 * station's element.
 */
#include "cli/Command.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "cli/CliText.h"
#include "cli/Signals.h"
#include "cli/StatsReport.h"

namespace velq::cli {

QStringList Arguments::Params() const {
    QStringList out;
    for (const QString& a : m_own.positionalArguments())
        out << Unshield(a);
    return out;
}

QString Arguments::Value(const QCommandLineOption& o) const {
    return Unshield(m_own.value(o));
}

bool Arguments::IsSet(const QCommandLineOption& o) const {
    return m_own.isSet(o);
}

QString Arguments::Global(const QCommandLineOption& o) const {
    // The command's own parser wins; the default comes from m_top when neither was given the
    // option.
    return Unshield(m_own.isSet(o) ? m_own.value(o) : m_top.value(o));
}

bool Arguments::GlobalSet(const QCommandLineOption& o) const {
    return m_own.isSet(o) || m_top.isSet(o);
}

QString Arguments::Unshield(const QString& word) const {
    // A shielded word is the character U+0001 and an index: with 2 after it, the third entry of
    // m_shielded comes back. An index past the end gives an empty string.
    return word.startsWith(QChar(1)) ? m_shielded.value(word.mid(1).toInt()) : word;
}

std::unique_ptr<ModuleRequests> OpenLink(const Context& c, int& exitCode) {
    auto opened = c.lines->Open(c.line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        c.Error(CodeOf(*failure), failure->text);
        exitCode = kExitPort;
        return nullptr;
    }
    exitCode = kExitDone;
    auto link = std::move(std::get<std::unique_ptr<ModuleRequests>>(opened));
    // The full trace wins when verbose is set too.
    if (c.trace)
        link->SetTrace(c.err);
    else if (c.verbose)
        link->SetTrace(c.err, ModuleRequests::TraceStyle::Monitor);
    link->SetStatistics(c.stats.get());
    link->SetLateWindow(c.settings.LateWindowMs);
    // The closure holds c by reference, so the context must outlive the link.
    link->SetNote([&c](const QString& text) { c.Note(QStringLiteral("velq-cli: ") + text); });
    return link;
}

int ModuleCommand::Run(Context& c, const Arguments& a) {
    if (c.stations.size() > 1 && !TakesStationList())
        return Usage(c, QStringLiteral("%1 takes one station").arg(QLatin1String(Name())));
    // One 0 anywhere in the list is enough to put the whole command under the station 0 rule.
    if (std::find(c.stations.begin(), c.stations.end(), 0) != c.stations.end()) {
        switch (AtStationZero()) {
            case AtBroadcast::Allowed:
                break;
            case AtBroadcast::Refused:
                c.Error(ErrorCode::Usage,
                        QCoreApplication::translate("velq-cli", "站地址0为广播地址, 不能读取"));
                return kExitUsage;
            case AtBroadcast::OnlyWhenAsked:
                if (!BroadcastAsked(a)) {
                    c.Error(ErrorCode::Usage, QCoreApplication::translate(
                                                  "velq-cli",
                                                  "站地址0为广播地址: 总线上的每个模块都会被写入 "
                                                  "(确需如此, 请加 --broadcast)"));
                    return kExitUsage;
                }
                break;
        }
    }
    if (const int code = Prepare(c, a); code != kExitDone)
        return code;
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;
    return Execute(c, *link);
}

int ModuleCommand::Execute(Context& c, ModuleRequests& link) {
    if (c.stations.size() > 1)
        return EachStation(c, link);
    // Needs at least one station in the list.
    c.station = c.stations.front();
    return RunStation(c, link);
}

// One block (or one element of the JSON document's "stations") for each
// station, each with its own outcome; a station that fails does not stop
// the others, and the exit code is the worst.
int ModuleCommand::EachStation(Context& c, ModuleRequests& link) {
    int worst = kExitDone;
    QJsonArray elements;
    c.perStation = true;
    for (std::uint8_t station : c.stations) {
        if (SignalGuard::Interrupted())
            break;
        c.station = station;
        // What the previous station left is cleared, or its data and error would show up in this
        // station's element.
        c.kept.reset();
        c.lastError.clear();
        c.lastCode = ErrorCode::None;
        if (!c.json)
            c.Say((station == c.stations.front() ? QString() : QStringLiteral("\n")) +
                  QStringLiteral("station %1").arg(station));
        const int code = RunStation(c, link);
        // Worst means the largest number, so the values of the exit codes decide the order.
        worst = std::max(worst, code);
        QJsonObject element = c.kept ? c.kept->toObject() : QJsonObject();
        // Inserted after the kept data, so these keys replace any of the same name in it.
        element.insert(QStringLiteral("station"), station);
        element.insert(QStringLiteral("exit"), code);
        if (code != kExitDone && !c.lastError.isEmpty()) {
            element.insert(QStringLiteral("error"), c.lastError);
            element.insert(QStringLiteral("code"), CodeName(c.lastCode));
        }
        elements.append(element);
    }
    c.perStation = false;
    if (c.json)
        c.PrintJson(Document(
            "stations", {{QStringLiteral("stations"), elements}, {QStringLiteral("exit"), worst}}));
    return worst;
}

int RunCommand(Command& command, Context& c, const Arguments& a) {
    // In place before Run, so a signal that comes while the port is being opened is caught as
    // well.
    SignalGuard guard;
    const int code = command.Run(c, a);
    // A mistake on the command line sent nothing: there is nothing to count.
    if (c.stats && code != kExitUsage) {
        // A stream of JSON lines, or a command that printed nothing, gets the
        // counters on a line of their own; a failure's error document (printed
        // by the caller) carries them itself.
        if (c.json && !c.statsShown && (c.printedJson || code == kExitDone))
            Print(c.out,
                  QString::fromUtf8(QJsonDocument(Document("stats", {{QStringLiteral("stats"),
                                                                      StatsJson(*c.stats)}}))
                                        .toJson(QJsonDocument::Compact)) +
                      QLatin1Char('\n'));
        else if (!c.json)
            for (const QString& line : StatsLines(*c.stats))
                c.Note(line);
    }
    // For a command that runs until a signal its own code stands; otherwise an interruption
    // overrides even a successful code.
    if (!SignalGuard::Interrupted() || command.RunsUntilSignal())
        return code;
    c.Error(ErrorCode::Interrupted, QStringLiteral("interrupted"));
    return SignalGuard::ExitCode();
}

}  // namespace velq::cli
