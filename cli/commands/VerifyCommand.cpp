// verify: the module against a configuration file.
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"

namespace velq::cli {

namespace {

const QCommandLineOption kWithLine(QStringLiteral("with-line"),
                                   QStringLiteral("Also compare station, baud, parity and stop "
                                                  "bits, as restore --with-line writes them."));

// Prepare loads the wanted configurations once; RunStation reads one module and compares it with
// the entry for its station. It writes nothing to the module.
class VerifyCommand : public ModuleCommand {
  public:
    AtBroadcast AtStationZero() const override { return AtBroadcast::Refused; }
    const char* Name() const override { return "verify"; }
    const char* Synopsis() const override { return "FILE|FOLDER [--with-line]"; }
    const char* Summary() const override {
        return "Compares the module with FILE and prints each difference.";
    }
    const char* Details() const override {
        return "It compares what restore FILE would write: the line settings only with "
               "--with-line,\n"
               "so a restore and a verify given the same options agree. Exits 0 when they are "
               "equal,\n"
               "1 when they differ. A FOLDER that backup of several stations wrote gives each\n"
               "station its station-N.json (every one in it unless --station names them).\n";
    }
    void AddOptions(QCommandLineParser& p) const override { p.addOption(kWithLine); }

  protected:
    int Prepare(Context& c, const Arguments& a) override {
        const QStringList params = a.Params();
        if (params.size() != 1)
            return Usage(c, QStringLiteral("verify takes one FILE"));
        m_withLine = a.IsSet(kWithLine);
        // The files are read first, so a bad one is refused before the line is opened.
        return LoadConfigSource(c, params[0], m_source);
    }
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    // Filled in Prepare and only read afterwards; For picks the entry that belongs to the station
    // being run.
    ConfigSource m_source;
    bool m_withLine = false;
};

int VerifyCommand::RunStation(Context& c, ModuleRequests& link) {
    // Without a complete reading there is nothing to compare, so no difference and no "equal" is
    // reported.
    const auto now = ReadConfig(c, link);
    if (!now)
        return kExitModule;
    const ConfigSource::Entry& wanted = m_source.For(c.station);
    // The result comes in two parts: compared holds the differences that count, lineLeft the line
    // settings set aside without --with-line.
    const Comparison comparison = Compare(*now, wanted.config, m_withLine);
    const auto& diffs = comparison.compared;
    SayLineLeft(c, comparison, QStringLiteral("not compared (--with-line compares them)"));
    if (c.json)
        c.PrintJson(
            Document("verify", {{QStringLiteral("equal"), diffs.empty()},
                                {QStringLiteral("with_line"), m_withLine},
                                {QStringLiteral("differences"), DiffJson(diffs)},
                                {QStringLiteral("not_compared"), DiffJson(comparison.lineLeft)}}));
    else
        SayDifferences(c, diffs,
                       QStringLiteral("the module holds the configuration of %1").arg(wanted.path));
    // A difference gives the same exit code as a failed read, so a script that has to tell them
    // apart needs the output as well.
    return diffs.empty() ? kExitDone : kExitModule;
}

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand() {
    return std::make_unique<VerifyCommand>();
}

}  // namespace velq::cli
