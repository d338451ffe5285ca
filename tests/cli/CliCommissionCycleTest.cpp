// commission on the scripted line and hand-driven time: modules plugged in
// one after another at the factory settings, each given its station and the
// template, and what becomes of a station when a step fails.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <csignal>

#include "tests/cli/VirtualBench.h"

namespace velq::test {
namespace {

constexpr int kCom = 7;
// The modules are plugged in this far apart (ms): commission looks for the
// next one every 300 ms meanwhile.
constexpr std::uint32_t kSwapMs = 30000;

bool IsIdRead(const Bytes& frame, std::uint8_t station) {
    return frame.size() == 8 && frame[0] == station && frame[1] == 0x03 && frame[2] == 0x00 &&
           frame[3] == 0x21;
}
bool IsRebootKey(const Bytes& frame) {
    return frame.size() == 8 && frame[1] == 0x06 && frame[2] == 0x00 && frame[3] == 0x25;
}

std::string ReadText(const std::string& path) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

class CliCommissionCycle : public ::testing::Test {
  protected:
    // A template from a module at the factory settings, to 19200 baud and
    // channel 1's upper limit 20.
    std::string Template() {
        const std::string file = bench.File("template.json");
        bench.Plug(8, 0, VirtualBench::Factory(99));
        const BenchRun backup = bench.Cli({"--port", "COM8", "backup", file});
        EXPECT_EQ(backup.exitCode, 0) << backup.err;
        QFile f(QString::fromStdString(file));
        f.open(QIODevice::ReadOnly);
        QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        QJsonObject line = root["line"].toObject();
        line["baud"] = "19200";
        root["line"] = line;
        QJsonArray channels = root["channels"].toArray();
        QJsonObject ch1 = channels[0].toObject();
        ch1["upper"] = 20;
        channels[0] = ch1;
        root["channels"] = channels;
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QJsonDocument(root).toJson());
        return file;
    }

    static void ExpectCommissioned(const VirtualBench::Module& m, std::uint16_t station) {
        const sim::LineSettings& line = m.sim->Stored();
        EXPECT_EQ(line.station, station);
        EXPECT_EQ(sim::BaudRate(line), 19200);
        EXPECT_EQ(m.sim->Channel(0).upper, 200);  // 20.0 in the file
    }

    VirtualBench bench;
};

// A module that fails a step stays at the factory station: it is looked at
// again and again but never taken or written to again, and its station goes
// to the next module. The record has a line per module.
TEST_F(CliCommissionCycle, AModuleSeenOnceIsNeverTakenAgain) {
    const std::string file = Template();
    sim::ModuleConfig wrongKey = VirtualBench::Factory(11);
    wrongKey.rebootKey = 0x1234;  // refuses the program's key
    VirtualBench::Module& failing = bench.Plug(kCom, 0, wrongKey);
    VirtualBench::Module& second = bench.Plug(kCom, kSwapMs, VirtualBench::Factory(12));
    VirtualBench::Module& third = bench.Plug(kCom, 2 * kSwapMs, VirtualBench::Factory(13));
    const std::string record = bench.File("modules.csv");

    const BenchRun run =
        bench.Cli({"--port", "COM7", "commission", file, "--stations", "2-3", "--record", record});
    ASSERT_FALSE(run.cutOff) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;  // one module failed along the way
    EXPECT_NE(run.out.find("failed (the reboot key was not taken): station 2 goes to the next"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("station 2: module"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("station 3: module"), std::string::npos) << run.out;

    // After the key was refused the module heard only looks for a new one.
    std::size_t refused = 0;
    while (refused < failing.heard.size() && !IsRebootKey(failing.heard[refused]))
        ++refused;
    ASSERT_LT(refused, failing.heard.size());
    int looks = 0;
    for (std::size_t i = refused + 1; i < failing.heard.size(); ++i) {
        EXPECT_TRUE(IsIdRead(failing.heard[i], 1)) << GetHEXString(failing.heard[i]);
        looks += IsIdRead(failing.heard[i], 1);
    }
    EXPECT_GE(looks, 50) << "looked at every 300 ms until the next module came";
    EXPECT_EQ(failing.sim->Active().station, 1);

    ExpectCommissioned(second, 2);
    ExpectCommissioned(third, 3);
    // The second, now at 19200, is not heard at the factory settings.
    for (std::size_t i = 0; i < second.heard.size(); ++i)
        if (second.heardAt[i] >= third.pluggedAt)
            ADD_FAILURE() << "still asked after the third came: " << GetHEXString(second.heard[i]);

    const QStringList lines =
        QString::fromStdString(ReadText(record)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << ReadText(record);
    EXPECT_EQ(lines[0], "time,random_id,station,result,not_read_back");
    EXPECT_TRUE(lines[1].contains(",2,\"the reboot key was not taken\","))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",2,\"ok\",")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(",3,\"ok\",")) << lines[3].toStdString();
}

// Once the reboot key went out and was echoed or got no answer, the module
// may have restarted at its new station: when it does not answer there
// within 5 s, the station is still its (可能已写入) and the next module gets
// the next one. A refused key leaves the module at the factory station, and
// its station goes to the next module.
TEST_F(CliCommissionCycle, AStationAModuleMayHoldGoesToNoOneElse) {
    const std::string file = Template();
    using Filter =
        std::function<std::optional<Bytes>(const Bytes&, std::optional<Bytes>, std::uint32_t&)>;
    const Filter keepsQuietOnTheKey = [](const Bytes& request, std::optional<Bytes> reply,
                                         std::uint32_t&) -> std::optional<Bytes> {
        if (IsRebootKey(request))
            return std::nullopt;  // restarted before its echo went out
        return reply;
    };
    const struct {
        const char* name;
        sim::Millis bootMs;
        Filter filter;
        std::uint16_t rebootKey;
        const char* result;        // the first module's in the record
        const char* says;          // on stdout
        std::uint16_t nextGets;    // the station the next module gets
        std::uint16_t firstHolds;  // the station the first module answers at
    } rows[] = {
        {"echoed, then silent past the confirmation", 10000, nullptr, 0x55AA,
         "可能已写入: not answering at its new settings",
         "station 2 可能已写入, the next module gets the next station", 3, 2},
        {"no echo, then silent past the confirmation", 10000, keepsQuietOnTheKey, 0x55AA,
         "可能已写入: not answering at its new settings",
         "station 2 可能已写入, the next module gets the next station", 3, 2},
        {"no echo, then at its new station in time", 1000, keepsQuietOnTheKey, 0x55AA, "ok",
         "station 2: module", 3, 2},
        {"the key refused", 200, nullptr, 0x1234, "the reboot key was not taken",
         "station 2 goes to the next module", 2, 1},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t t0 = bench.Time().TickCount() + 1000;
        sim::ModuleConfig first = VirtualBench::Factory(21 + n);
        first.bootMs = row.bootMs;
        first.rebootKey = row.rebootKey;
        VirtualBench::Module& m1 = bench.Plug(kCom, t0, first);
        m1.filter = row.filter;
        VirtualBench::Module& m2 = bench.Plug(kCom, t0 + kSwapMs, VirtualBench::Factory(41 + n));
        bench.Time().Advance(1000);
        const std::string record = bench.File("record-" + std::to_string(n++) + ".csv");
        // As many stations as the two modules take.
        const std::string stations = row.nextGets == 3 ? "2-3" : "2";
        const BenchRun run = bench.Cli(
            {"--port", "COM7", "commission", file, "--stations", stations, "--record", record});
        ASSERT_FALSE(run.cutOff) << run.out << run.err;
        EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.exitCode, std::string(row.result) == "ok" ? 0 : 1) << run.err;
        EXPECT_EQ(m1.sim->Active().station, row.firstHolds);
        ExpectCommissioned(m2, row.nextGets);
        const QStringList lines =
            QString::fromStdString(ReadText(record)).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << ReadText(record);
        EXPECT_TRUE(
            lines[1].contains(QStringLiteral(",2,\"%1\",").arg(QString::fromUtf8(row.result))))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",%1,\"ok\",").arg(row.nextGets)))
            << lines[2].toStdString();
        bench.Time().Advance(kSwapMs);
    }
}

}  // namespace
}  // namespace velq::test
