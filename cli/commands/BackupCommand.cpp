// backup: the module's whole configuration as a file.
#include <QSaveFile>

#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"

namespace velq::cli {

namespace {

class BackupCommand : public ModuleCommand {
  public:
    const char* Name() const override { return "backup"; }
    const char* Synopsis() const override { return "[FILE|-]"; }
    const char* Summary() const override {
        return "Saves the module's whole configuration as a JSON file.";
    }
    const char* Details() const override {
        return "Without FILE, or with -, the file goes to stdout.\n";
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override {
        const QStringList params = a.Params();
        if (params.size() > 1)
            return Usage(c, QStringLiteral("backup takes at most one FILE"));
        m_file = params.value(0);
        return kExitDone;
    }
    int RunStation(Context& c, ModuleLink& link) override;

  private:
    QString m_file;
};

int BackupCommand::RunStation(Context& c, ModuleLink& link) {
    const auto config = ReadConfig(c, link);
    if (!config)
        return kExitModule;
    const QByteArray json = ConfigToJson(*config);
    if (m_file.isEmpty() || m_file == QLatin1String("-")) {
        std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), c.out);
        std::fflush(c.out);
        return kExitDone;
    }
    // Written whole or not at all: a file left half-written by a full disk
    // must never pass for a configuration.
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
        c.Error(QStringLiteral("%1: %2").arg(m_file, out.errorString()));
        return kExitModule;
    }
    c.Note(QStringLiteral("saved %1").arg(m_file));
    return kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakeBackupCommand() {
    return std::make_unique<BackupCommand>();
}

}  // namespace velq::cli
