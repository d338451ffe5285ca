#include "cli/Command.h"

#include <QJsonObject>
#include <algorithm>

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
    return Unshield(m_own.isSet(o) ? m_own.value(o) : m_top.value(o));
}

bool Arguments::GlobalSet(const QCommandLineOption& o) const {
    return m_own.isSet(o) || m_top.isSet(o);
}

QString Arguments::Unshield(const QString& word) const {
    return word.startsWith(QChar(1)) ? m_shielded.value(word.mid(1).toInt()) : word;
}

std::unique_ptr<ModuleLink> OpenLink(const Context& c, int& exitCode) {
    auto opened = ModuleLink::Open(c.line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        c.Error(failure->text);
        exitCode = kExitPort;
        return nullptr;
    }
    exitCode = kExitDone;
    auto link = std::move(std::get<std::unique_ptr<ModuleLink>>(opened));
    if (c.trace)
        link->SetTrace(c.err);
    link->SetStatistics(c.stats.get());
    link->SetLateWindow(c.settings.LateWindowMs);
    link->SetNote([&c](const QString& text) { c.Note(QStringLiteral("velq-cli: ") + text); });
    return link;
}

int ModuleCommand::Run(Context& c, const Arguments& a) {
    if (const int code = Prepare(c, a); code != kExitDone)
        return code;
    int code = kExitDone;
    auto link = OpenLink(c, code);
    if (!link)
        return code;
    return Execute(c, *link);
}

int ModuleCommand::Execute(Context& c, ModuleLink& link) {
    int worst = kExitDone;
    for (std::uint8_t station : c.stations) {
        if (SignalGuard::Interrupted())
            break;
        c.station = station;
        worst = std::max(worst, RunStation(c, link));
    }
    return worst;
}

int RunCommand(Command& command, Context& c, const Arguments& a) {
    SignalGuard guard;
    const int code = command.Run(c, a);
    // A mistake on the command line sent nothing: there is nothing to count.
    if (c.stats && code != kExitUsage) {
        // A command that printed no document still gives one, with the counters.
        if (c.json && !c.printedJson)
            c.PrintJson(QJsonObject{});
        else if (!c.json)
            for (const QString& line : StatsLines(*c.stats))
                c.Note(line);
    }
    if (!SignalGuard::Interrupted())
        return code;
    c.Error(QStringLiteral("interrupted"));
    return SignalGuard::ExitCode();
}

}  // namespace velq::cli
