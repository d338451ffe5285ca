// velq-cli stopped by SIGINT or SIGTERM: the request on the line is finished,
// the command reports what it did, the port is let go (its lock file goes),
// and the exit code says which signal it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <chrono>
#include <csignal>
#include <thread>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

struct SignalCase {
    const char* name;
    int signal;
    int code;
};

std::ostream& operator<<(std::ostream& os, const SignalCase& s) {
    return os << s.name;
}

class CliSignal : public CliSim, public ::testing::WithParamInterface<SignalCase> {
  protected:
    // Qt's lock file for the simulator's terminal, wherever Qt keeps them.
    static QStringList LockFiles(const SimProcess& sim) {
        const QString name =
            QStringLiteral("LCK..") + QFileInfo(QString::fromStdString(sim.TerminalPath()))
                                          .filePath()
                                          .mid(5)
                                          .replace(QLatin1Char('/'), QLatin1Char('_'));
        QStringList found;
        for (const char* dir : {"/run/lock", "/var/lock", "/tmp", "/var/tmp"})
            if (QFileInfo::exists(QDir(QLatin1String(dir)).filePath(name)))
                found << QDir(QLatin1String(dir)).filePath(name);
        return found;
    }
};

TEST_P(CliSignal, WatchReportsItsRowsAndLetsThePortGo) {
    SimProcess& sim = Sim(7);
    const std::string csv = File("watch.csv");
    auto run = Start({"--port", "COM7", "watch", "--interval", "50", "--csv", csv});
    // Rows go to the file and a log gets no counter: the file says how far it got.
    QElapsedTimer waited;
    waited.start();
    while (ReadFile(csv).count('\n') < 3 && waited.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_GE(ReadFile(csv).count('\n'), 3) << run->Err();
    EXPECT_FALSE(LockFiles(sim).isEmpty()) << "the port is held while watch runs";
    ASSERT_TRUE(run->Signal(GetParam().signal));
    const CliRun done = run->Finish(10000);
    EXPECT_RUN(done, GetParam().code);
    EXPECT_NE(done.err.find(" rows in "), std::string::npos) << done.err;
    EXPECT_NE(done.err.find("velq-cli: interrupted"), std::string::npos) << done.err;
    EXPECT_GE(ReadFile(csv).count('\n'), 3);
    EXPECT_TRUE(LockFiles(sim).isEmpty()) << LockFiles(sim).join(' ').toStdString();
    EXPECT_RUN(Cli({"--port", "COM7", "read", "id"}), 0);
}

TEST_P(CliSignal, RestoreFinishesTheWriteOnTheLineAndReports) {
    SimProcess& sim = Sim(7);
    const std::string file = BackupWithNewLimits();
    ASSERT_FALSE(HasFailure());

    auto run = Start({"--port", "COM7", "restore", file});
    // The signal comes once the third write (CH2.upper) is on its way.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim.Log().find(" 06 00 3D ") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(run->Signal(GetParam().signal));
    const CliRun done = run->Finish(10000);
    EXPECT_RUN(done, GetParam().code);

    // Every write that went out was answered and read back, and the report
    // counts exactly those.
    const std::string log = sim.Log();
    const int sent = Count(log, "rx 01 06 ");
    EXPECT_EQ(Count(log, "tx 01 06 "), sent) << log;
    EXPECT_LT(sent, 24) << "the signal came too late to cut the restore short";
    EXPECT_NE(done.out.find("written and read back: " + std::to_string(sent) + " of 24"),
              std::string::npos)
        << done.out;
    EXPECT_NE(done.out.find("not written: "), std::string::npos) << done.out;
    EXPECT_TRUE(LockFiles(sim).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, CliSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, 130},
                                           SignalCase{"SIGTERM", SIGTERM, 143}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velq::test
