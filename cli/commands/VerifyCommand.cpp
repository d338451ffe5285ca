// verify: the module against a configuration file.
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"

namespace velq::cli {

namespace {

class VerifyCommand : public ModuleCommand {
  public:
    const char* Name() const override { return "verify"; }
    const char* Synopsis() const override { return "FILE"; }
    const char* Summary() const override {
        return "Compares the module with FILE and prints each difference.";
    }
    const char* Details() const override {
        return "Exits 0 when they are equal, 1 when they differ.\n";
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override {
        const QStringList params = a.Params();
        if (params.size() != 1)
            return Usage(c, QStringLiteral("verify takes one FILE"));
        m_file = params[0];
        // The file is read first, so a bad file is refused before the line is opened.
        auto wanted = LoadFile(c, m_file);
        if (!wanted)
            return kExitUsage;
        m_wanted = *wanted;
        return kExitDone;
    }
    int RunStation(Context& c, ModuleLink& link) override;

  private:
    QString m_file;
    ModuleConfig m_wanted;
};

int VerifyCommand::RunStation(Context& c, ModuleLink& link) {
    const auto now = ReadConfig(c, link);
    if (!now)
        return kExitModule;
    const auto diffs = DiffConfigs(*now, m_wanted);
    if (c.json)
        c.PrintJson(QJsonObject{{QStringLiteral("equal"), diffs.empty()},
                                {QStringLiteral("differences"), DiffJson(diffs)}});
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
