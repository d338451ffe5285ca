// backup: the module's whole configuration as a file.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "cli/CliText.h"
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"
#include "session/SafeFile.h"

namespace velq::cli {

namespace {

// Prepare settles where the output goes and refuses unusable targets; RunStation then reads one
// module and writes its JSON there, relying on the two fields Prepare set.
class BackupCommand : public ModuleCommand {
  public:
    AtBroadcast AtStationZero() const override { return AtBroadcast::Refused; }
    const char* Name() const override { return "backup"; }
    const char* Synopsis() const override { return "[FILE|-|FOLDER]"; }
    const char* Summary() const override {
        return "Saves the module's whole configuration as a JSON file.";
    }
    const char* Details() const override {
        return "Without FILE, or with -, the file goes to stdout. Into a FOLDER (one that "
               "exists, or\n"
               "any path when --station names several) each station's file is station-N.json.\n";
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    QString PathFor(std::uint8_t station) const;

    // Empty or "-" means stdout; otherwise a file, or a folder when m_folder is set.
    QString m_file;
    bool m_folder = false;
};

int BackupCommand::Prepare(Context& c, const Arguments& a) {
    const QStringList params = a.Params();
    if (params.size() > 1)
        return Usage(c, QStringLiteral("backup takes at most one FILE"));
    // value(0) gives an empty string when no parameter came, which counts as stdout.
    m_file = params.value(0);
    const bool toStdout = m_file.isEmpty() || m_file == QLatin1String("-");
    const QFileInfo info(m_file);
    // With a path "out" that does not exist, one station writes the file out, while stations 2 and
    // 3 make it a folder holding station-2.json and station-3.json.
    m_folder = !toStdout && (info.isDir() || c.stations.size() > 1);
    if (c.stations.size() > 1 && toStdout)
        return Usage(c,
                     QStringLiteral("backup of several stations takes a FOLDER for their files"));
    // info.isDir() is false here, so only the number of stations can have set m_folder.
    if (m_folder && info.exists() && !info.isDir())
        return Usage(
            c,
            QStringLiteral("%1 is a file: backup of several stations takes a FOLDER").arg(m_file));
    // A device, a FIFO or a socket is never replaced: said before the line opens.
    if (!m_folder && !toStdout && info.exists() && !info.isFile()) {
        c.Error(ErrorCode::NotRegularFile,
                QCoreApplication::translate("velq-cli", "不是普通文件: ") + m_file);
        return kExitUsage;
    }
    // mkpath also makes missing parents and succeeds when the folder is already there.
    if (m_folder && !QDir().mkpath(m_file)) {
        c.Error(ErrorCode::WriteFailed, QStringLiteral("%1: cannot make the folder").arg(m_file));
        return kExitUsage;
    }
    return kExitDone;
}

QString BackupCommand::PathFor(std::uint8_t station) const {
    return m_folder ? QDir(m_file).filePath(QStringLiteral("station-%1.json").arg(station))
                    : m_file;
}

// The configuration is read in full before any output is touched, so a failed read leaves an
// earlier backup as it was. A module that cannot be read gives kExitModule, a failed write
// kExitUsage.
int BackupCommand::RunStation(Context& c, ModuleRequests& link) {
    const auto config = ReadConfig(c, link);
    if (!config)
        return kExitModule;
    const QByteArray json = ConfigToJson(*config);
    // The same test as toStdout in Prepare; the two must stay alike, or "-" would be taken for a
    // file name.
    if (m_file.isEmpty() || m_file == QLatin1String("-")) {
        if (Write(c.out, json))
            return kExitDone;
        c.OutFailed();
        return kExitUsage;
    }
    // Written whole or not at all: a file left half-written by a full disk
    // must never pass for a configuration. station-N.json is our own name in
    // the operator's folder: a link planted there is not followed.
    const QString path = PathFor(c.station);
    // SaveWhole returns a failure or nothing, so entering this branch means the file was not
    // saved.
    if (const auto failure =
            SaveWhole(path, json, m_folder ? NameFrom::Program : NameFrom::Operator)) {
        c.Error(CodeOf(*failure), failure->Text());
        return kExitUsage;
    }
    c.Info(QStringLiteral("saved %1").arg(path));
    // Reached only when a file was written: the stdout branch has returned by now, so this
    // document never mixes with the configuration there.
    if (c.json)
        c.PrintJson(Document("backup", {{QStringLiteral("file"), path}}));
    return kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakeBackupCommand() {
    return std::make_unique<BackupCommand>();
}

}  // namespace velq::cli
