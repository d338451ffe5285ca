// commission end to end: modules come one after another at the factory
// settings, each gets its station and the template, and one that fails a
// step leaves its station to the next. What becomes of a station a module
// may hold, case by case on hand-driven time: CliCommissionCycleTest.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

TEST_F(CliSim, CommissionGivesEachModuleItsStationAndSkipsOneThatFails) {
    // The first module does not take the program's reboot key.
    SimProcess* module = &Sim(7, {"--reboot-key", "0x1234", "--seed", "11"});
    const std::string file = File("template.json");
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
    QJsonObject root = QJsonDocument::fromJson(ReadFile(file)).object();
    QJsonObject line = root["line"].toObject();
    line["baud"] = "19200";
    root["line"] = line;
    QJsonArray channels = root["channels"].toArray();
    QJsonObject ch1 = channels[0].toObject();
    ch1["upper"] = 20;
    channels[0] = ch1;
    root["channels"] = channels;
    WriteFile(file, QJsonDocument(root).toJson());
    const std::string record = File("modules.csv");
    // An earlier run's record, cut off in the middle of its only module's line.
    WriteFile(record,
              "time,random_id,station,result,not_read_back\n2026-12-31T12:00:00.000+08:00,47");

    auto run =
        Start({"--port", "COM7", "commission", file, "--stations", "2-3", "--record", record});
    ASSERT_TRUE(run->WaitFor("failed (the reboot key was not taken)", 20000))
        << run->Out() << run->Err();
    EXPECT_NE(run->Err().find("请连接下一个模块"), std::string::npos);
    // Still on the line at the factory settings, the failed module is only
    // looked at, never taken again.
    const std::size_t failedAt = module->Log().size();
    const auto since = [&] { return module->Log().substr(failedAt); };
    const std::string idRead = R"(rx 01 03 00 21 00 01 )";
    QElapsedTimer looking;
    for (looking.start(); Count(since(), idRead) < 2 && looking.elapsed() < 20000;)
        QThread::msleep(20);
    ASSERT_GE(Count(since(), idRead), 2) << since();
    EXPECT_EQ(Count(since(), R"(rx [0-9A-F]{2} [0-9A-F]{2} )"), Count(since(), idRead)) << since();

    // The next modules, each on the line in turn as the operator swaps them.
    const auto swap = [&](const char* seed) {
        module->Stop();
        module = &Sim(7, {"--seed", seed});
    };
    swap("12");
    ASSERT_TRUE(run->WaitFor("station 2: module", 20000)) << run->Out() << run->Err();
    swap("13");
    ASSERT_TRUE(run->WaitFor("station 3: module", 20000)) << run->Out() << run->Err();
    const CliRun done = run->Finish(10000);
    EXPECT_RUN(done, 1);  // one module failed along the way

    // The record: time, random ID, station, result, fields not read back.
    const QStringList lines = QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << ReadFile(record).toStdString();
    EXPECT_EQ(lines[0], "time,random_id,station,result,not_read_back");
    for (const QString& l : lines)  // the cut line gone, nothing glued onto it
        EXPECT_EQ(l.count(','), 4) << l.toStdString();
    EXPECT_TRUE(lines[1].contains(",2,\"the reboot key was not taken\","))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",2,\"ok\",")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(",3,\"ok\",")) << lines[3].toStdString();

    // The last module holds its station and line through a power cycle, and
    // the template's channels.
    ASSERT_TRUE(module->Signal(SIGUSR1));
    const std::vector<std::string> at3{"--port", "COM7", "--station", "3", "--baud", "19200"};
    auto on3 = [&](std::vector<std::string> args) {
        args.insert(args.begin(), at3.begin(), at3.end());
        return Cli(args);
    };
    EXPECT_RUN(on3({"--retries", "5", "--timeout", "300", "read", "id"}), 0);
    EXPECT_RUN(on3({"verify", file}), 0);
    EXPECT_RUN(on3({"read", "ch", "1"}), 0);
}

TEST_F(CliSim, CommissionRefusesTwoModulesAtTheFactoryStation) {
    SimProcess& sim = Sim(7, {"--clash", "1"});
    const std::string file = File("template.json");
    WriteFile(file, "");
    // A template from a module on its own.
    {
        SimProcess alone(Home());
        std::string error;
        ASSERT_TRUE(alone.Start(VELQ_SIM_PATH, {"--com", "8"}, error)) << error;
        ASSERT_EQ(Cli({"--port", "COM8", "backup", file}).exitCode, 0);
    }
    auto run = Start({"--port", "COM7", "commission", file, "--stations", "2"});
    ASSERT_TRUE(run->WaitFor("总线上有多个模块在出厂站号应答", 20000, true)) << run->Err();
    ASSERT_TRUE(run->Signal(SIGINT));
    const CliRun done = run->Finish(10000);
    EXPECT_RUN(done, 130);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(Writes(sim), 0) << "nothing is written while two modules answer";
}

}  // namespace
}  // namespace velq::test
