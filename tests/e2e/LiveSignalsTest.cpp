// The window's answer to SIGTERM, SIGINT and SIGHUP, in real time: the port
// is closed (its lock file goes), the settings are on disk, the loop ends
// with 0. The program itself is checked too, for its exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/QuitOnSignals.h"
#include "config/SystemSettings.h"
#include "serial/cComm.h"
#include "tests/e2e/LiveWindow.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;

// Whether a process has a handler of its own for `signal`, from the mask of
// caught signals the system keeps for it.
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && ((mask >> (signal - 1)) & 1u) != 0;
    }
    return false;
}

// Qt's lock file for a terminal, wherever Qt keeps them.
QStringList LockFiles(const std::string& terminal) {
    const QString name = QStringLiteral("LCK..") + QString::fromStdString(terminal).mid(5).replace(
                                                       QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char* dir : {"/run/lock", "/var/lock", "/tmp", "/var/tmp"})
        if (QFileInfo::exists(QDir(QLatin1String(dir)).filePath(name)))
            found << QDir(QLatin1String(dir)).filePath(name);
    return found;
}

struct SignalCase {
    const char* name;
    int signal;
};

class LiveSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(LiveSignals, PortClosedSettingsWrittenLoopEndsWithZero) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(kSimPort, {"--quiet"}));
    w.Load();
    ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")));
    const std::string terminal = w.sim.TerminalPath();
    ASSERT_FALSE(LockFiles(terminal).isEmpty()) << "Qt keeps its lock files elsewhere";
    // A setting changed since the last write, which only a sync puts on disk.
    w.store->setValue(QStringLiteral("Config/SignalTest"), GetParam().name);

    const QuitOnSignals quit([&w](int) { CloseWindowsAndQuit(w.store.get()); });
    ASSERT_TRUE(quit.Installed());
    const int signal = GetParam().signal;
    QTimer::singleShot(100, [signal] { ::kill(::getpid(), signal); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(w.window->Unloaded());
    EXPECT_FALSE(w.window->session().comm().PortOpen());
    EXPECT_TRUE(LockFiles(terminal).isEmpty());
    QSettings onDisk(w.store->fileName(), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(QStringLiteral("Config/SignalTest")).toString(),
              QLatin1String(GetParam().name));
    EXPECT_EQ(onDisk.value(QLatin1String(kConfigComPortNameKey)).toString(),
              QStringLiteral("COM%1").arg(kSimPort));
}

// The program, from the outside: started on the offscreen platform with its
// own settings folder, each signal ends it with 0, promptly.
TEST_P(LiveSignals, ProgramExitsWithZero) {
    QTemporaryDir config, runtime;
    ASSERT_TRUE(config.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess velq;
    velq.setProcessEnvironment(env);
    velq.start(QStringLiteral(VELQ_APP_PATH), {});
    ASSERT_TRUE(velq.waitForStarted(5000));
    // A signal before the program has taken it over would end it the
    // system's way; a loaded machine may take a while to get there.
    const int signal = GetParam().signal;
    for (QDeadlineTimer until(20000); !Catches(velq.processId(), signal) && !until.hasExpired();)
        QThread::msleep(10);
    ASSERT_TRUE(Catches(velq.processId(), signal)) << velq.readAllStandardError().toStdString();
    // Past the splash, with the main window up.
    velq.waitForFinished(2500);
    ASSERT_EQ(velq.state(), QProcess::Running) << velq.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(velq.processId()), signal);
    ASSERT_TRUE(velq.waitForFinished(10000));
    EXPECT_EQ(velq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velq.exitCode(), 0) << velq.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveSignals,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velq::test
