// restore: what differs from a configuration file, written and read back.
#include <algorithm>

#include "cli/CliText.h"
#include "cli/ModuleSteps.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "session/WritePlan.h"

namespace velq::cli {

namespace {

// Brings a module to the state held in a configuration file. Prepare loads the source; RunStation
// then reads the module, works out the writes that are needed, sends them in planned steps and
// reads them back. An Outcome travels from Write through ReadBack to Report and sorts the writes
// by how they ended. Steps and Report both refer to writes by position, so the order of that list
// must not change once the steps are planned.
const QCommandLineOption kWithLine(QStringLiteral("with-line"),
                                   QStringLiteral("Also write station, baud, parity and stop bits "
                                                  "(they act after a restart)."));
const QCommandLineOption kDryRun(QStringLiteral("dry-run"),
                                 QStringLiteral("Show what would be written; write nothing."));

// What became of each write of one restore.
struct Outcome {
    std::vector<ConfigWrite> done;        // answered
    std::vector<ConfigWrite> unanswered;  // sent, no answer: it may have taken
    // Taken from done after the read-back, so these writes stand in both lists; Report subtracts
    // them to get the confirmed ones.
    std::vector<ConfigWrite> unconfirmed;
    // Set when a signal or a failed request stops the writing, even at the last step. A failed
    // read-back does not set it.
    bool cutOff = false;
    // The first thing that went wrong, for the document.
    ErrorCode code = ErrorCode::None;
    QString error;
    // Keeps the first failure only. If a write times out and the read-back then fails too, code
    // and error still describe the write, and c.Failed is called once.
    void Fail(const Context& c, ErrorCode why, const QString& text) {
        if (code != ErrorCode::None)
            return;
        code = why;
        error = text;
        c.Failed(why, text);
    }
};

const QCommandLineOption kBroadcast(QStringLiteral("broadcast"),
                                    QStringLiteral("Allow station 0: every module on the bus "
                                                   "is written."));

class RestoreCommand : public ModuleCommand {
  public:
    AtBroadcast AtStationZero() const override { return AtBroadcast::OnlyWhenAsked; }
    bool BroadcastAsked(const Arguments& a) const override { return a.IsSet(kBroadcast); }
    const char* Name() const override { return "restore"; }
    const char* Synopsis() const override { return "FILE|FOLDER [--with-line] [--dry-run]"; }
    const char* Summary() const override {
        return "Writes what differs from FILE, then reads every written register back.";
    }
    const char* Details() const override {
        return "Channels first, then the sensor type, then (with --with-line only) the line "
               "settings,\n"
               "which act after a restart. A file that is not valid is refused before anything "
               "is\n"
               "written. Cut off midway, it says which fields were written and exits 1.\n"
               "A FOLDER that backup of several stations wrote gives each station its\n"
               "station-N.json (every one in it unless --station names them); the exit code is\n"
               "the worst of the stations'.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOption(kWithLine);
        p.addOption(kDryRun);
        p.addOption(kBroadcast);
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    void SayPlan(const Context& c, const std::vector<ConfigDifference>& diffs) const;
    static Outcome Write(const Context& c, ModuleRequests& link,
                         const std::vector<ConfigWrite>& writes,
                         const std::vector<WriteStep>& steps);
    static void ReadBack(const Context& c, ModuleRequests& link, Outcome& o);
    void Report(const Context& c, const std::vector<ConfigDifference>& diffs,
                const std::vector<ConfigWrite>& writes, const Outcome& o) const;

    // Filled once in Prepare; RunStation asks it for the configuration of the current station, as
    // a folder can hold a different one for each.
    ConfigSource m_source;
    bool m_withLine = false;
    bool m_dryRun = false;
};

int RestoreCommand::Prepare(Context& c, const Arguments& a) {
    const QStringList params = a.Params();
    if (params.size() != 1)
        return Usage(c, QStringLiteral("restore takes one FILE"));
    m_withLine = a.IsSet(kWithLine);
    m_dryRun = a.IsSet(kDryRun);
    // The files are read first, so a bad one is refused before the line is opened.
    return LoadConfigSource(c, params[0], m_source);
}

// Returns kExitModule when the module cannot be read, when the writing was cut off, or when a
// write was not confirmed. A dry run and an empty write list both leave the Outcome at its
// defaults, so they end with kExitDone.
int RestoreCommand::RunStation(Context& c, ModuleRequests& link) {
    const auto now = ReadConfig(c, link);
    if (!now)
        return kExitModule;
    const ModuleConfig& wanted = m_source.For(c.station).config;
    // The differences are taken without regard to --with-line, while the writes depend on it. The
    // plan can therefore list line settings that are not going to be written.
    const auto diffs = DiffConfigs(*now, wanted);
    // In the order the window's 载入模块配置 writes them: the twelve-channel
    // blocks whole, first, then field by field.
    auto writes = RestoreWrites(c.station, *now, wanted, m_withLine);
    // Each step holds a start position and a count into writes, so the list must stay as it is
    // from here until Report has used it.
    const std::vector<WriteStep> steps = PlanWrites(writes);
    SayPlan(c, diffs);
    SayLineLeft(c, Compare(*now, wanted, m_withLine),
                QStringLiteral("left as they are (--with-line writes them)"));
    Outcome o;
    if (!m_dryRun && !writes.empty()) {
        o = Write(c, link, writes, steps);
        // Runs after a cut-off as well, so that the writes answered before the cut are still
        // checked.
        ReadBack(c, link, o);
    }
    Report(c, diffs, writes, o);
    return o.cutOff || !o.unconfirmed.empty() ? kExitModule : kExitDone;
}

void RestoreCommand::SayPlan(const Context& c, const std::vector<ConfigDifference>& diffs) const {
    // In JSON mode nothing is said here, because Report puts the same differences into the
    // document.
    if (!c.json)
        SayDifferences(c, diffs, QStringLiteral("the module already holds this configuration"));
}

// Sends the steps in order and stops at the first failure or signal. One request can carry several
// writes, so they are recorded a whole step at a time: as done when it is answered, as unanswered
// when the outcome is unknown, and in neither list when the module refuses it.
Outcome RestoreCommand::Write(const Context& c, ModuleRequests& link,
                              const std::vector<ConfigWrite>& writes,
                              const std::vector<WriteStep>& steps) {
    Outcome o;
    // The total counts writes, not steps, to match the progress value, which is the size of done.
    Progress writing(c.err, QStringLiteral("writing"), static_cast<int>(writes.size()), c.quiet);
    for (const WriteStep& step : steps) {
        // A signal stops after the write under way, and the report still comes.
        if (SignalGuard::Interrupted()) {
            o.cutOff = true;
            o.Fail(c, ErrorCode::Interrupted, QStringLiteral("interrupted"));
            break;
        }
        // The step covers a half-open range: with first 12 and count 3, the iterators span writes
        // 12, 13 and 14, and last points at 15.
        const auto first = writes.begin() + static_cast<std::ptrdiff_t>(step.first);
        const auto last = first + static_cast<std::ptrdiff_t>(step.count);
        writing.Step(static_cast<int>(o.done.size()), FieldName(first->field));
        const LinkResult result = link.Run(step.request);
        if (!result.Ok()) {
            const QString why =
                QStringLiteral("writing %1: %2")
                    .arg(FieldName(first->field), ErrorText(result, link.Timeout()));
            if (c.quiet)
                c.Error(CodeOf(result), why);
            else
                writing.Line(QStringLiteral("velq-cli: ") + why);
            o.Fail(c, CodeOf(result), why);
            o.cutOff = true;
            // A refusal leaves the registers as they were; without an answer
            // nobody knows whether it took, for every field the request carried.
            if (result.error != LinkResult::Error::Exception)
                o.unanswered.insert(o.unanswered.end(), first, last);
            // Going on after a failure would leave a gap. By stopping, done and unanswered
            // together stay a leading run of the writes, which Report needs to find the rest by
            // counting.
            break;
        }
        o.done.insert(o.done.end(), first, last);
    }
    if (!o.cutOff)
        writing.Step(static_cast<int>(o.done.size()), QStringLiteral("written"));
    writing.Finish();
    return o;
}

// Every register written is read back before it counts as done.
void RestoreCommand::ReadBack(const Context& c, ModuleRequests& link, Outcome& o) {
    RegisterImage back;
    // The reads are planned from done alone, so unanswered writes are not asked for; they are
    // reported separately as possibly taken.
    for (const ModbusRequest& r : ReadBackReads(c.station, o.done)) {
        const LinkResult result = link.Run(r);
        if (!result.Ok()) {
            const QString why = QStringLiteral("reading back: %1: %2")
                                    .arg(What(r), ErrorText(result, link.Timeout()));
            c.Error(CodeOf(result), why);
            o.Fail(c, CodeOf(result), why);
            // The remaining reads are dropped, but the comparison below still runs on whatever the
            // image has collected so far.
            break;
        }
        StoreReadValues(r, result.values, back);
    }
    o.unconfirmed = UnconfirmedWrites(o.done, back);
    // When a read has already failed, or the writing did, Fail keeps that earlier cause and this
    // text is not recorded.
    if (!o.unconfirmed.empty())
        o.Fail(c, ErrorCode::NotReadBack,
               QStringLiteral("written, not confirmed by the read-back: %1")
                   .arg(Names(o.unconfirmed).join(", ")));
}

void RestoreCommand::Report(const Context& c, const std::vector<ConfigDifference>& diffs,
                            const std::vector<ConfigWrite>& writes, const Outcome& o) const {
    // Confirmed means done and not unconfirmed, matched by field rather than by position.
    std::vector<ConfigWrite> confirmed;
    for (const ConfigWrite& w : o.done)
        if (std::none_of(o.unconfirmed.begin(), o.unconfirmed.end(),
                         [&](const ConfigWrite& u) { return u.field == w.field; }))
            confirmed.push_back(w);
    // What is left after the leading run of done and unanswered. With 20 writes, 12 done and 3
    // unanswered, the last 5 are listed; had those 3 been refused instead, they would be counted
    // in neither list and 8 would be listed. In a dry run it is the full list.
    const std::vector<ConfigWrite> notWritten =
        m_dryRun ? writes
                 : std::vector<ConfigWrite>(
                       writes.begin() + static_cast<long>(o.done.size() + o.unanswered.size()),
                       writes.end());
    if (c.json) {
        QJsonObject doc{{QStringLiteral("dry_run"), m_dryRun},
                        {QStringLiteral("differences"), DiffJson(diffs)},
                        {QStringLiteral("written"), NameArray(confirmed)},
                        {QStringLiteral("not_read_back"), NameArray(o.unconfirmed)},
                        {QStringLiteral("no_answer"), NameArray(o.unanswered)},
                        {QStringLiteral("not_written"), NameArray(notWritten)}};
        // The error and code keys appear only after a failure, so their absence tells a reader of
        // the document that none was recorded.
        if (o.code != ErrorCode::None) {
            doc.insert(QStringLiteral("error"), o.error);
            doc.insert(QStringLiteral("code"), CodeName(o.code));
        }
        c.PrintJson(Document("restore", doc));
    } else if (m_dryRun) {
        c.Say(QStringLiteral("dry run: %1 writes, nothing written").arg(writes.size()));
    } else if (!writes.empty()) {
        c.Say(QStringLiteral("written and read back: %1 of %2")
                  .arg(confirmed.size())
                  .arg(writes.size()));
        if (!o.unconfirmed.empty())
            c.Say(QStringLiteral("written, not confirmed by the read-back: %1")
                      .arg(Names(o.unconfirmed).join(", ")));
        if (!o.unanswered.empty())
            c.Say(QStringLiteral("sent without an answer (it may have taken): %1")
                      .arg(Names(o.unanswered).join(", ")));
        // A cut at the last step can leave nothing over, for instance when that step got no
        // answer; the line then says "none".
        if (o.cutOff || !o.unconfirmed.empty())
            c.Say(QStringLiteral("not written: %1")
                      .arg(notWritten.empty() ? QStringLiteral("none")
                                              : Names(notWritten).join(", ")));
    }
    // Looks at the answered writes, confirmed or not, and runs for JSON output too. Line settings
    // that were only planned, as in a dry run, do not trigger it.
    if (std::any_of(o.done.begin(), o.done.end(),
                    [](const ConfigWrite& w) { return IsLineField(w.field.field); }))
        SayLineActsAfterRestart(c);
}

}  // namespace

std::unique_ptr<Command> MakeRestoreCommand() {
    return std::make_unique<RestoreCommand>();
}

}  // namespace velq::cli
