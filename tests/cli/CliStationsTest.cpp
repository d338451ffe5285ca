// velq-cli with a list of stations on one bus: a result for each, the worst
// exit code, and a silent station that does not stop the others.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

QJsonObject Json(const CliRun& run) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

TEST_F(CliSim, ListOfStationsGivesEachItsOwnResult) {
    Sim(7, {"--stations", "1,3,5"});
    const std::vector<std::string> bus{"--port", "COM7", "--station", "1-5", "--timeout", "100"};
    auto args = bus;
    args.insert(args.end(), {"--json", "read", "channels"});
    const CliRun json = Cli(args);
    EXPECT_RUN(json, 1);
    const QJsonObject doc = Json(json);
    EXPECT_EQ(doc["format"].toString(), "velq-stations");
    const QJsonArray stations = doc["stations"].toArray();
    ASSERT_EQ(stations.size(), 5) << json.out;
    for (int i = 0; i < 5; ++i) {
        const QJsonObject s = stations[i].toObject();
        EXPECT_EQ(s["station"].toInt(), i + 1);
        const bool there = i % 2 == 0;
        EXPECT_EQ(s["exit"].toInt(), there ? 0 : 1) << i + 1;
        EXPECT_EQ(s["channels"].toArray().size(), there ? 12 : 0) << i + 1;
        EXPECT_EQ(s["error"].toString().contains("no answer within 100 ms"), !there) << i + 1;
    }

    args = bus;
    args.insert(args.end(), {"read", "id"});
    const CliRun table = Cli(args);
    EXPECT_RUN(table, 1);
    EXPECT_TRUE(std::regex_search(
        table.out, std::regex("^station 1\n\\d+\n\nstation 2\n\nstation 3\n\\d+\n\nstation 4\n\n"
                              "station 5\n\\d+\n$")))
        << table.out;
    EXPECT_EQ(Count(table.err, "velq-cli: station [24]: read of register 0x0021: no answer"), 2)
        << table.err;
}

TEST_F(CliSim, BackupOfSeveralStationsFillsAFolderAndRestoreVerifyAgreeOnEach) {
    SimProcess& sim = Sim(7, {"--stations", "1,3,5"});
    const std::string folder = File("modules");
    const CliRun backup =
        Cli({"--port", "COM7", "--station", "1,3,5", "--timeout", "200", "backup", folder});
    EXPECT_RUN(backup, 0);
    const QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList({"station-1.json", "station-3.json", "station-5.json"}));
    // Each file is a configuration file of today, and holds its own station.
    EXPECT_EQ(
        QJsonDocument::fromJson(ReadFile(folder + "/station-3.json"))["line"]["station"].toInt(),
        3);

    // A station that does not answer leaves no file, and the others are saved.
    const std::string more = File("more");
    const CliRun partly =
        Cli({"--port", "COM7", "--station", "2,3", "--timeout", "100", "backup", more});
    EXPECT_RUN(partly, 1);
    EXPECT_EQ(QDir(QString::fromStdString(more)).entryList(QDir::Files),
              QStringList({"station-3.json"}));

    // One template to every station, then each verified against it.
    const std::string file = folder + "/station-1.json";
    ASSERT_EQ(Cli({"--port", "COM7", "set", "upper", "--ch", "2", "42"}).exitCode, 0);
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
    EXPECT_RUN(Cli({"--port", "COM7", "--station", "3,5", "verify", file}), 1);
    EXPECT_RUN(Cli({"--port", "COM7", "--station", "3,5", "restore", file}), 0);
    EXPECT_EQ(Count(sim.Log(), "rx 0[35] 06 00 3D 01 A4"), 2) << sim.Log();
    const CliRun verify = Cli({"--port", "COM7", "--station", "1,3,5", "--json", "verify", file});
    EXPECT_RUN(verify, 0);
    for (const QJsonValue s : Json(verify)["stations"].toArray())
        EXPECT_TRUE(s["equal"].toBool()) << s["station"].toInt();

    EXPECT_RUN(Cli({"--port", "COM7", "--station", "1,5", "set", "lower", "--ch", "1", "3"}), 0);
    EXPECT_EQ(Count(sim.Log(), "rx 0[15] 06 00 50 00 1E"), 2) << sim.Log();
}

// The folder a backup of several stations wrote goes back the same way:
// each station gets its own station-N.json, and the exit code is the worst.
TEST_F(CliSim, RestoreAndVerifyTakeTheFolderABackupOfSeveralWrote) {
    SimProcess& sim = Sim(7, {"--stations", "1,3"});
    const std::string folder = File("modules");
    const std::vector<std::string> bus{"--port", "COM7", "--timeout", "200"};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), bus.begin(), bus.end());
        return Cli(args);
    };
    ASSERT_EQ(run({"--station", "1,3", "backup", folder}).exitCode, 0);
    // Without --station the stations are those of the folder.
    const CliRun same = run({"--json", "verify", folder});
    EXPECT_RUN(same, 0);
    EXPECT_EQ(Json(same)["stations"].toArray().size(), 2) << same.out;

    // Station 3 moves away from its file: only it differs.
    ASSERT_EQ(run({"--station", "3", "set", "upper", "--ch", "2", "42"}).exitCode, 0);
    const CliRun differs = run({"--json", "verify", folder});
    EXPECT_RUN(differs, 1);
    const QJsonArray stations = Json(differs)["stations"].toArray();
    ASSERT_EQ(stations.size(), 2) << differs.out;
    EXPECT_EQ(stations[0]["exit"].toInt(), 0);
    EXPECT_EQ(stations[1]["exit"].toInt(), 1);

    // The restore writes station 3's own file back, and station 1 is left alone.
    const int writesBefore = Writes(sim);
    const CliRun restore = run({"restore", folder});
    EXPECT_RUN(restore, 0);
    EXPECT_NE(restore.out.find("station 3"), std::string::npos) << restore.out;
    EXPECT_EQ(Count(sim.Log(), "rx 03 06 00 3D "), 2) << sim.Log();
    EXPECT_EQ(Writes(sim), writesBefore + 1);
    EXPECT_RUN(run({"--station", "3", "verify", folder}), 0);

    // A station the folder has no file for is refused before anything is sent.
    const int requests = Count(sim.Log(), "rx ");
    const CliRun missing = run({"--station", "1,2", "restore", folder});
    EXPECT_RUN(missing, 2);
    EXPECT_NE(missing.err.find("station-2.json"), std::string::npos) << missing.err;
    EXPECT_EQ(Count(sim.Log(), "rx "), requests);
    const std::string empty = File("empty");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
    const CliRun none = run({"verify", empty});
    EXPECT_RUN(none, 2);
    EXPECT_NE(none.err.find("no station-N.json"), std::string::npos) << none.err;
}

// A command's own options may come before its name, as --json always could:
// --csv, and options with a value, read the same on either side. The scans
// wait long enough for a simulator held up on a loaded machine: a pause of
// its inside a reply longer than the wait is, on the line, a broken frame.
TEST_F(CliSim, ACommandsOptionsBeforeItsNameReadAsAfterIt) {
    Sim(7, {"--stations", "1,3"});
    const CliRun after =
        Cli({"--port", "COM7", "scan", "--stations", "1-3", "--wait", "500", "--csv"});
    EXPECT_RUN(after, 0);
    EXPECT_NE(after.out.find(','), std::string::npos) << after.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--csv", "--port", "COM7", "scan", "--stations", "1-3", "--wait",
                                   "500"},
          std::vector<std::string>{"--port", "COM7", "--stations", "1-3", "--wait=500", "--csv",
                                   "scan"}}) {
        const CliRun before = Cli(args);
        EXPECT_RUN(before, 0);
        // The temperature may move between two scans; the rest stays.
        const auto stations = [](const std::string& csv) {
            QStringList firsts;
            for (const QString& line : QString::fromStdString(csv).split('\n', Qt::SkipEmptyParts))
                firsts << line.section(',', 0, 0);
            return firsts;
        };
        EXPECT_EQ(stations(before.out), stations(after.out)) << before.out << after.out;
    }
    const CliRun json = Cli({"--port", "COM7", "read", "id", "--json"});
    EXPECT_RUN(json, 0);
    EXPECT_EQ(Json(json)["format"].toString(), "velq-id") << json.out;
    EXPECT_RUN(Cli({"--port", "COM7", "--bogus", "read", "id"}), 2);
}

struct ListCase {
    const char* name;
    std::vector<std::string> args;  // after --port COM7
    const char* says;
};

std::ostream& operator<<(std::ostream& os, const ListCase& l) {
    return os << l.name;
}

class CliStationList : public CliSim, public ::testing::WithParamInterface<ListCase> {};

TEST_P(CliStationList, IsRefusedBeforeAnythingIsSent) {
    SimProcess& sim = Sim(7);
    std::vector<std::string> args{"--port", "COM7"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CliRun run = Cli(args);
    EXPECT_RUN(run, 2);
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(Count(sim.Log(), "rx "), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliStationList,
    ::testing::Values(
        ListCase{"range_backwards", {"--station", "5-3", "read", "id"}, "a list such as 1,3,5-9"},
        ListCase{"past_255", {"--station", "250-256", "read", "id"}, "(0 to 255)"},
        ListCase{"not_a_number", {"--station", "1,x", "read", "id"}, "a list such as"},
        ListCase{"one_past_255", {"--station", "256", "read", "id"}, "站地址超出范围"},
        ListCase{"reset_comm_takes_one", {"--station", "1,2", "reset-comm"}, "takes one station"},
        ListCase{"backup_of_several_to_stdout", {"--station", "1,2", "backup"}, "takes a FOLDER"}),
    [](const auto& info) { return std::string(info.param.name); });

// Station 0 reaches every module on a bus: a read there is a collision and
// is refused; a write goes only with --broadcast. Nothing reaches the line
// before the refusal.
TEST_F(CliSim, StationZeroIsRefusedForReadsAndWritesNeedBroadcast) {
    SimProcess& sim = Sim(7, {"--stations", "1,5"});
    const std::string file = File("module.json");
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
    struct Row {
        std::vector<std::string> command;
        const char* says;
    };
    const char* const kNoRead = "站地址0为广播地址, 不能读取";
    const char* const kNoWrite = "--broadcast";
    const Row rows[] = {
        {{"read", "id"}, kNoRead},
        {{"read", "channels"}, kNoRead},
        {{"backup", File("zero.json")}, kNoRead},
        {{"verify", file}, kNoRead},
        {{"scan", "--stations", "0-3"}, kNoRead},
        {{"set", "upper", "--ch", "2", "42"}, kNoWrite},
        {{"restore", file}, kNoWrite},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command.front());
        std::vector<std::string> args{"--port", "COM7", "--station", "0", "--timeout", "200"};
        if (row.command.front() == "scan")
            args.resize(2);
        args.insert(args.end(), row.command.begin(), row.command.end());
        const CliRun run = Cli(args);
        EXPECT_RUN(run, 2);
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(Writes(sim), 0) << sim.Log();
    EXPECT_EQ(Count(sim.Log(), "rx 00 "), 0) << sim.Log();
    // Asked for, the write goes to station 0.
    const CliRun asked = Cli({"--port", "COM7", "--station", "0", "--timeout", "200", "set",
                              "upper", "--ch", "2", "42", "--broadcast"});
    EXPECT_EQ(asked.err.find("站地址0"), std::string::npos) << asked.err;
    EXPECT_GT(Count(sim.Log(), "rx 00 06 "), 0) << sim.Log() << asked.err;
}

// A module slower than the scan's wait answers while a later station is
// asked: scan lists it under its own station, and the station asked
// meanwhile is not taken for a clash.
TEST_F(CliSim, ScanListsALateAnswerUnderTheStationItNames) {
    Sim(7, {"--stations", "2", "--response-delay", "150"});
    const CliRun run =
        Cli({"--port", "COM7", "--json", "scan", "--stations", "1-12", "--wait", "40"});
    EXPECT_RUN(run, 0);
    const QJsonArray stations = Json(run)["stations"].toArray();
    ASSERT_EQ(stations.size(), 1) << run.out;
    EXPECT_EQ(stations[0].toObject()["station"].toInt(), 2) << run.out;
    EXPECT_TRUE(stations[0].toObject()["id"].isDouble()) << run.out;
}

// scan reads each station once: the modules that answer with their ID and
// temperature, a station two modules answer as a clash, and exit 1 when none
// answered. ports lists the simulator's port with its device.
TEST_F(CliSim, ScanListsTheStationsOnTheBusAndTheClash) {
    Sim(7, {"--stations", "1,5,17", "--clash", "5"});
    const CliRun json =
        Cli({"--port", "COM7", "--json", "scan", "--stations", "1-20", "--wait", "40"});
    EXPECT_RUN(json, 0);
    const QJsonObject doc = Json(json);
    const QJsonArray stations = doc["stations"].toArray();
    ASSERT_EQ(stations.size(), 3) << json.out;
    const int expected[] = {1, 5, 17};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject s = stations[i].toObject();
        SCOPED_TRACE(expected[i]);
        EXPECT_TRUE(s["station"].isDouble());
        EXPECT_EQ(s["station"].toInt(), expected[i]);
        const bool clash = expected[i] == 5;
        EXPECT_EQ(s["clash"].toBool(), clash) << json.out;
        if (!clash) {
            EXPECT_TRUE(s["id"].isDouble()) << json.out;
            EXPECT_TRUE(s["temperature"].isDouble()) << json.out;
        }
    }
    EXPECT_NE(stations[0].toObject()["id"], stations[2].toObject()["id"]) << json.out;

    const CliRun csv = Cli({"--port", "COM7", "scan", "--stations", "5,17", "--csv"});
    EXPECT_RUN(csv, 0);
    EXPECT_EQ(csv.out.find("station,id,temperature,baud,stop_bits,parity,status\n"), 0u) << csv.out;
    EXPECT_NE(csv.out.find("5,,,,,,数据冲突 (可能有重复站号)"), std::string::npos) << csv.out;

    const CliRun none = Cli({"--port", "COM7", "scan", "--stations", "2-4,200"});
    EXPECT_RUN(none, 1);
    EXPECT_NE(none.out.find("no station answered"), std::string::npos) << none.out;
    EXPECT_RUN(Cli({"--port", "COM7", "scan", "--wait", "5"}), 2);

    const CliRun ports = Cli({"--json", "ports"});
    EXPECT_RUN(ports, 0);
    bool listed = false;
    for (const QJsonValue p : Json(ports)["ports"].toArray())
        if (p["name"].toString() == "COM7")
            listed = p["port"].toInt() == 7 && !p["device"].toString().isEmpty();
    EXPECT_TRUE(listed) << ports.out;
}

}  // namespace
}  // namespace velq::test
