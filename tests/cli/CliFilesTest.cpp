// What velq-cli writes and reads: saves that never replace a device, a FIFO
// or what a planted link points at; writes that fail are said and exit 2;
// paths are quoted as they stand. Files and FIFOs live in the test's folder;
// the only device is /dev/full, opened for writing by the shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

bool IsFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct CliFiles : CliSim {
    // velq-cli under sh, for a redirection of stdout.
    CliRun Shell(const std::string& args, int timeoutMs = 20000) {
        return RunProgram("/bin/sh", {"-c", std::string("exec '") + VELQ_CLI_PATH + "' " + args},
                          Home(), timeoutMs);
    }
    std::string Fifo(const char* name) {
        const std::string path = File(name);
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
};

TEST_F(CliFiles, BackupNeverReplacesAFifoNorWritesThroughALinkAtAStationsName) {
    SimProcess& sim = Sim(7, {"--stations", "1,2"});
    const auto contains = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };

    // A FIFO is refused before the line is opened, and stays a FIFO.
    const std::string fifo = Fifo("fifo");
    const CliRun onFifo = Cli({"--port", "COM7", "backup", fifo}, 10000);
    EXPECT_RUN(onFifo, 2);
    EXPECT_TRUE(contains(onFifo.err, "不是普通文件: " + fifo)) << onFifo.err;
    EXPECT_TRUE(IsFifo(fifo));
    EXPECT_EQ(Count(sim.Log(), "rx "), 0) << sim.Log();

    // station-1.json is velq's own name: a link planted there is not
    // followed, its target keeps its bytes, and the other station is saved.
    const std::string folder = File("out");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string victim = File("victim");
    WriteFile(victim, "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/station-1.json").c_str()), 0);
    const CliRun planted =
        Cli({"--port", "COM7", "--station", "1,2", "--timeout", "200", "backup", folder});
    EXPECT_RUN(planted, 2);
    EXPECT_TRUE(contains(planted.err, "不是普通文件: " + folder + "/station-1.json"))
        << planted.err;
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(IsLink(folder + "/station-1.json"));
    EXPECT_EQ(
        QJsonDocument::fromJson(ReadFile(folder + "/station-2.json"))["line"]["station"].toInt(),
        2);

    // A name the operator typed that links to a file of theirs is written
    // through, as an editor does: the link stays, its file takes the backup.
    const std::string mine = File("mine.json");
    WriteFile(mine, "old");
    const std::string typed = File("typed.json");
    ASSERT_EQ(::symlink(mine.c_str(), typed.c_str()), 0);
    EXPECT_RUN(Cli({"--port", "COM7", "backup", typed}), 0);
    EXPECT_TRUE(IsLink(typed));
    EXPECT_EQ(QJsonDocument::fromJson(ReadFile(mine))["format"].toString(), "velq-module-config");
}

TEST_F(CliFiles, AWriteThatFailsIsSaidAndExitsTwo) {
    Sim(7);
    const std::string csvFifo = Fifo("rows.fifo");
    const std::string verifyFifo = Fifo("template.fifo");
    const struct {
        const char* name;
        std::string args;
        std::string says;
        const char* never;  // what must not be claimed
    } rows[] = {
        {"backup to stdout", "--port COM7 backup - > /dev/full", "写入失败: stdout: 设备上没有空间",
         nullptr},
        {"read --json", "--port COM7 --json read id > /dev/full",
         "写入失败: stdout: 设备上没有空间", nullptr},
        {"watch to stdout", "--port COM7 watch --interval 10 > /dev/full",
         "写入失败: stdout: 设备上没有空间", nullptr},
        {"watch --csv", "--port COM7 watch --count 1 --csv /dev/full",
         "写入失败: /dev/full: 设备上没有空间", "rows in"},
        {"watch --output", "--port COM7 watch --count 1 --output /dev/full",
         "写入失败: /dev/full: 设备上没有空间", nullptr},
        {"watch --csv into a FIFO no one reads", "--port COM7 watch --count 1 --csv " + csvFifo,
         "写入失败: " + csvFifo + ": 没有那个设备或地址", "rows in"},
        {"verify a FIFO no one writes", "--port COM7 verify " + verifyFifo,
         "不是普通文件: " + verifyFifo, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without the checks the first three exit 0, watch runs for ever and
        // the FIFOs hold velq-cli in open(): each is bounded here.
        const CliRun run = Shell(row.args, 10000);
        EXPECT_RUN(run, 2);
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        if (row.never) {
            EXPECT_EQ(run.err.find(row.never), std::string::npos) << run.err;
        }
    }
    EXPECT_TRUE(IsFifo(csvFifo));
    EXPECT_TRUE(IsFifo(verifyFifo));
}

// A path is quoted as it stands, whatever %N it holds.
TEST_F(CliFiles, APathWithAPercentNumberIsSaidAsItIs) {
    SimProcess& sim = Sim(7);
    const std::string csv = File("a%3b%1.csv");
    const CliRun watch =
        Cli({"--port", "COM7", "watch", "--count", "1", "--interval", "10", "--csv", csv});
    EXPECT_RUN(watch, 0);
    EXPECT_NE(watch.err.find("1 rows in " + csv + " (0 missed)"), std::string::npos) << watch.err;

    // The port as a path of the operator's, a link to the simulator's terminal.
    const std::string port = File("pt%1s%2");
    ASSERT_EQ(::symlink(sim.TerminalPath().c_str(), port.c_str()), 0);
    const CliRun influx = Cli({"--port", port, "watch", "--count", "1", "--format", "influx"});
    EXPECT_RUN(influx, 0);
    EXPECT_EQ(influx.out.rfind("velq,station=1,port=" + port + " ch1=", 0), 0u) << influx.out;
}

}  // namespace
}  // namespace velq::test
