// The menu's 保存模块配置 and 载入模块配置 against two velq-sim modules, in
// real time: the window saves one module's configuration, loads it into the
// other, and velq-cli, reading that module on its own, finds it equal.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ConfigTransfer.h"
#include "app/MainMenu.h"
#include "device/ConfigFile.h"
#include "tests/e2e/LiveWindow.h"
#include "tests/support/CliProcess.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

TEST(LiveConfigTest, SavedFromOneModuleLoadedIntoAnotherVerifiesEqual) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(7));
    SimProcess second(w.sim.ConfigHome());
    std::string error;
    ASSERT_TRUE(second.Start(VELQ_SIM_PATH, {"--com", "8"}, error)) << error;

    // The first module set up as an operator would, with velq-cli.
    const std::string home = w.sim.ConfigHome();
    for (const std::vector<std::string>& set :
         std::vector<std::vector<std::string>>{{"set", "type", "--ch", "3", "4~20mA"},
                                               {"set", "upper", "--ch", "5", "20"},
                                               {"set", "calibration", "--ch", "12", "-7"},
                                               {"set", "sensor-type", "K"}}) {
        std::vector<std::string> args{"--port", "COM7"};
        args.insert(args.end(), set.begin(), set.end());
        const CliRun run = RunProgram(VELQ_CLI_PATH, args, home);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    const QString file = w.dir.filePath(QStringLiteral("module.json"));
    w.services.saveFileName = [&](const QString&, const QString&, const QString&) { return file; };
    w.services.openFileName = [&](const QString&, const QString&, const QString&) { return file; };
    QStringList changes;
    w.services.execDialog = [&](QDialog& dialog) {
        changes << dialog.windowTitle();
        return int(QDialog::Accepted);
    };
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ConfigTransfer& transfer = w.window->Menu().Config();

    ASSERT_TRUE(w.OpenPort(7, QStringLiteral("9600")));
    w.window->Menu().SaveConfigAction()->trigger();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !transfer.Running(); }, 30000));
    ASSERT_TRUE(w.boxes.empty()) << w.boxes.front().text.toStdString();
    ASSERT_TRUE(QFile::exists(file));
    w.ui().cmdClosePort->click();

    ASSERT_TRUE(w.OpenPort(8, QStringLiteral("9600")));
    w.window->Menu().LoadConfigAction()->trigger();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !transfer.Running(); }, 60000));
    EXPECT_EQ(changes, QStringList{QStringLiteral("载入模块配置")});
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text,
              QStringLiteral("已写入 4 项, 共 4 项。\n读回: 全部与写入的值相符。"));
    w.ui().cmdClosePort->click();

    const CliRun verify =
        RunProgram(VELQ_CLI_PATH, {"--port", "COM8", "verify", file.toStdString()}, home);
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    if (HasFailure())
        ADD_FAILURE() << "monitor:\n" << w.MonitorLines().join(QLatin1Char('\n')).toStdString();
}

// One request as velq-sim saw it: its frame, when it came, and when the
// reply before it had left (its last byte on the line).
struct SeenRequest {
    std::string frame;
    double at = 0;
    double afterReplyEnd = -1;  // seconds since the previous reply ended; -1 for the first
};

std::vector<SeenRequest> SeenRequests(const std::string& log) {
    std::vector<SeenRequest> out;
    std::istringstream lines(log);
    std::string line;
    const std::regex rx(R"(^\s*([0-9.]+) rx ([0-9A-F ]+)$)");
    const std::regex end(R"(^\s*([0-9.]+) tx end$)");
    std::smatch m;
    double lastEnd = -1;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, rx)) {
            const double at = std::stod(m[1]);
            out.push_back({m[2], at, lastEnd < 0 ? -1 : at - lastEnd});
        } else if (std::regex_match(line, m, end)) {
            lastEnd = std::stod(m[1]);
        }
    }
    return out;
}

// velq-cli's and the window's requests, frame for frame, each after the reply
// before it has ended and after a gap.
void ExpectSameRequestsWithGaps(const std::vector<SeenRequest>& cli,
                                const std::vector<SeenRequest>& window) {
    std::vector<double> cliGaps, windowGaps;
    for (std::size_t k = 0; k < cli.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window[k].frame, cli[k].frame);
        if (k == 0)
            continue;
        // Never before the reply before it has ended.
        EXPECT_GE(cli[k].afterReplyEnd, 0) << "velq-cli";
        EXPECT_GE(window[k].afterReplyEnd, 0) << "window";
        cliGaps.push_back(cli[k].afterReplyEnd * 1000);
        windowGaps.push_back(window[k].afterReplyEnd * 1000);
    }
    // Both programs wait 4 ms (3.65 rounded up) after the reply's last byte.
    // The simulator stamps that byte and the next request in its own time, and
    // a loaded machine may stamp one of them late; the middle of the gaps
    // still tells a gap from none (a 1 ms gap or a request at once would put
    // every one of them there). The exact gap is checked on virtual time
    // (CliCycleTest, RequestHandleTest).
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    EXPECT_GE(median(cliGaps), 2.5) << "velq-cli";
    EXPECT_GE(median(windowGaps), 2.5) << "window";
}

// velq-cli backup and the window's 保存模块配置 against the same module: the
// same requests on the line, in the same order, each after the line's
// 3.5-character gap behind the reply before it (3.65 ms at 9600 baud).
TEST(LiveConfigTest, WindowAndCliPutTheSameFramesOnTheLineWithTheGap) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(7, {"--monotonic"}));
    const std::string home = w.sim.ConfigHome();
    // velq-cli first: the window holds the port once it has opened it.
    const CliRun backup = RunProgram(
        VELQ_CLI_PATH,
        {"--port", "COM7", "backup", w.dir.filePath(QStringLiteral("cli.json")).toStdString()},
        home);
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::vector<SeenRequest> cli = SeenRequests(w.sim.Log());

    const QString file = w.dir.filePath(QStringLiteral("window.json"));
    w.services.saveFileName = [&](const QString&, const QString&, const QString&) { return file; };
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ConfigTransfer& transfer = w.window->Menu().Config();
    ASSERT_TRUE(w.OpenPort(7, QStringLiteral("9600")));
    w.window->Menu().SaveConfigAction()->trigger();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !transfer.Running(); }, 30000));
    ASSERT_TRUE(QFile::exists(file));
    w.ui().cmdClosePort->click();
    std::vector<SeenRequest> window = SeenRequests(w.sim.Log());
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(cli.size()));

    ASSERT_EQ(cli.size(), 7u) << w.sim.Log();
    ASSERT_EQ(window.size(), cli.size()) << w.sim.Log();
    ExpectSameRequestsWithGaps(cli, window);
}

// velq-cli restore and the window's 载入模块配置 of the same file into the
// same module: the same requests on the line, request for request (the
// twelve-channel blocks whole, the rest field by field, the read-back), each
// after the gap behind the reply before it.
TEST(LiveConfigTest, WindowLoadAndCliRestorePutTheSameFramesOnTheLine) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(7, {"--monotonic"}));
    const std::string home = w.sim.ConfigHome();
    const QString original = w.dir.filePath(QStringLiteral("original.json"));
    const QString changed = w.dir.filePath(QStringLiteral("changed.json"));
    const auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", "COM7"});
        return RunProgram(VELQ_CLI_PATH, args, home);
    };
    const CliRun backup = cli({"backup", original.toStdString()});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    // Every channel field and the sensor type differ: both blocks and the singles.
    QFile in(original);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const auto parsed = ConfigFromJson(in.readAll());
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(parsed));
    ModuleConfig next = std::get<ModuleConfig>(parsed);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        ChannelConfig& c = next.channels[static_cast<std::size_t>(ch)];
        c.type = c.type == 5 ? 4 : 5;
        c.enable = c.enable == 1 ? 0 : 1;
        c.upper = 200 + ch;
        c.calibration = c.calibration == 3 ? 2 : 3;
    }
    next.sensorType = next.sensorType == 2 ? 3 : 2;
    QFile out(changed);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ConfigToJson(next));
    out.close();

    std::size_t mark = SeenRequests(w.sim.Log()).size();
    const CliRun restore = cli({"restore", changed.toStdString()});
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    std::vector<SeenRequest> byCli = SeenRequests(w.sim.Log());
    byCli.erase(byCli.begin(), byCli.begin() + static_cast<std::ptrdiff_t>(mark));
    // The module back as it was, for the window to change the same way.
    const CliRun back = cli({"restore", original.toStdString()});
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    mark = SeenRequests(w.sim.Log()).size();

    w.services.openFileName = [&](const QString&, const QString&, const QString&) {
        return changed;
    };
    w.services.execDialog = [](QDialog&) { return int(QDialog::Accepted); };
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ConfigTransfer& transfer = w.window->Menu().Config();
    ASSERT_TRUE(w.OpenPort(7, QStringLiteral("9600")));
    w.window->Menu().LoadConfigAction()->trigger();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !transfer.Running(); }, 60000));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_TRUE(w.boxes[0].text.contains(QStringLiteral("读回: 全部与写入的值相符。")))
        << w.boxes[0].text.toStdString();
    w.ui().cmdClosePort->click();
    std::vector<SeenRequest> byWindow = SeenRequests(w.sim.Log());
    byWindow.erase(byWindow.begin(), byWindow.begin() + static_cast<std::ptrdiff_t>(mark));

    // 7 reads; 2 blocks, 24 singles and the sensor type; 5 groups read back.
    ASSERT_EQ(byCli.size(), 7u + 2u + 25u + 5u) << w.sim.Log();
    ASSERT_EQ(byWindow.size(), byCli.size()) << w.sim.Log();
    ExpectSameRequestsWithGaps(byCli, byWindow);
}

}  // namespace
}  // namespace velq::test
