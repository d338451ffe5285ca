// verify: the module against a configuration file.
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"

namespace velq::cli {

namespace {

const QCommandLineOption kWithLine(QStringLiteral("with-line"),
                                   QStringLiteral("Also compare station, baud, parity and stop "
                                                  "bits, as restore --with-line writes them."));

class VerifyCommand : public ModuleCommand {
  public:
    AtBroadcast AtStationZero() const override { return AtBroadcast::Refused; }
    const char* Name() const override { return "verify"; }
    const char* Synopsis() const override { return "FILE [--with-line]"; }
    const char* Summary() const override {
        return "Compares the module with FILE and prints each difference.";
    }
    const char* Details() const override {
        return "It compares what restore FILE would write: the line settings only with "
               "--with-line,\n"
               "so a restore and a verify given the same options agree. Exits 0 when they are "
               "equal,\n"
               "1 when they differ.\n";
    }
    void AddOptions(QCommandLineParser& p) const override { p.addOption(kWithLine); }

  protected:
    int Prepare(Context& c, const Arguments& a) override {
        const QStringList params = a.Params();
        if (params.size() != 1)
            return Usage(c, QStringLiteral("verify takes one FILE"));
        m_file = params[0];
        m_withLine = a.IsSet(kWithLine);
        // The file is read first, so a bad file is refused before the line is opened.
        auto wanted = LoadFile(c, m_file);
        if (!wanted)
            return kExitUsage;
        m_wanted = *wanted;
        return kExitDone;
    }
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    QString m_file;
    ModuleConfig m_wanted;
    bool m_withLine = false;
};

int VerifyCommand::RunStation(Context& c, ModuleRequests& link) {
    const auto now = ReadConfig(c, link);
    if (!now)
        return kExitModule;
    const Comparison comparison = Compare(*now, m_wanted, m_withLine);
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
                       QStringLiteral("the module holds the configuration of %1").arg(m_file));
    return diffs.empty() ? kExitDone : kExitModule;
}

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand() {
    return std::make_unique<VerifyCommand>();
}

}  // namespace velq::cli
