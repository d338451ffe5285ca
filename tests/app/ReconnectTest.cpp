#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QPushButton>
#include <map>
#include <optional>
#include <string>

#include "app/MainMenu.h"
#include "app/ReadInterval.h"
#include "app/StatusBar.h"
#include "app/TrendHistory.h"
#include "serial/cComm.h"
#include "session/Reconnect.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// A lost port with 自动重连 on: the module on the scripted line, the USB
// adapters' serial numbers as the test says.
class ReconnectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        f.services.adapterSerials = [this] { return serials; };
    }
    void Load(bool reconnect) {
        f.Load({3, 12});
        f.window->Menu().AutoReconnectAction()->setChecked(reconnect);
    }
    // 连续读取 at ms, through its menu entry and dialog.
    void StartContinuous(int ms) {
        f.onDialog = [ms](QDialog& d) {
            auto* ask = qobject_cast<QInputDialog*>(&d);
            if (!ask)
                return int(QDialog::Rejected);
            ask->setIntValue(ms);
            return int(QDialog::Accepted);
        };
        f.window->Menu().ContinuousReadAction()->setChecked(true);
        f.onDialog = nullptr;
    }
    int Lines(const QString& text) const { return f.MonitorLines().filter(text).size(); }

    WindowFixture f;
    std::map<int, std::string> serials;
    std::optional<ScriptedModule> module;
};

TEST_F(ReconnectTest, TheSamePortComesBackWithItsLineAndReadingGoesOn) {
    Load(true);
    EXPECT_EQ(f.Stored("Config/AutoReconnect"), QStringLiteral("1"));
    module.emplace(f, 3);
    ASSERT_TRUE(f.OpenPort(3, QStringLiteral("9600")));
    StartContinuous(500);
    ASSERT_TRUE(f.window->session().Continuous().Running());
    f.Advance(2000);
    const int before = module->requests;
    EXPECT_GE(before, 3);

    f.serial.RemovePort(3);
    f.Advance(1000);
    EXPECT_FALSE(f.window->session().comm().PortOpen());
    EXPECT_EQ(Lines(QStringLiteral("串口已断开: COM3")), 1);
    EXPECT_EQ(Lines(QStringLiteral("自动重连: 每 2 秒重试 COM3")), 1);
    EXPECT_TRUE(f.window->session().AutoReconnect().Retrying());
    // Still gone: it keeps trying, quietly.
    f.Advance(6000);
    EXPECT_FALSE(f.window->session().comm().PortOpen());

    f.serial.AddPort(3);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().comm().PortOpen());
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("COM3")).size(), 3);
    EXPECT_EQ(Lines(QStringLiteral("串口已恢复: COM3")), 1);
    EXPECT_EQ(Lines(QStringLiteral("已重新连接")), 0);
    EXPECT_EQ(f.serial.CurrentBaud(3), 9600);
    EXPECT_FALSE(f.ui().cmdOpenPort->isEnabled());
    EXPECT_FALSE(f.ui().Combt->isEnabled());
    EXPECT_FALSE(f.window->session().AutoReconnect().Retrying());
    EXPECT_TRUE(f.window->session().Continuous().Running());
    EXPECT_EQ(f.window->session().Continuous().IntervalMs(), 500);
    EXPECT_TRUE(f.window->Menu().ContinuousReadAction()->isChecked());
    f.Advance(2000);
    EXPECT_GE(module->requests, before + 3);
    // The outage is a gap in the trend.
    const auto& rows = f.window->Menu().History().Rows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const TrendHistory::Row& r) { return r.failed == 0x0FFF; }));
}

TEST_F(ReconnectTest, AnAdapterFoundByItsSerialNumberUnderAnotherNumber) {
    serials = {{3, "FT8A1"}};
    Load(true);
    module.emplace(f, 3);
    ASSERT_TRUE(f.OpenPort(3, QStringLiteral("19200")));
    EXPECT_EQ(f.window->session().AutoReconnect().Serial(), "FT8A1");
    f.serial.RemovePort(3);
    f.Advance(1000);
    ASSERT_FALSE(f.window->session().comm().PortOpen());

    // Another adapter takes COM3: it is not the module's line.
    serials = {{3, "OTHER"}};
    f.serial.AddPort(3);
    f.Advance(4100);
    EXPECT_FALSE(f.window->session().comm().PortOpen());

    // The module's adapter comes back as COM12.
    serials = {{3, "OTHER"}, {12, "FT8A1"}};
    module.reset();
    module.emplace(f, 12);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().comm().PortOpen());
    EXPECT_EQ(f.window->session().comm().PortNumber(), 12);
    EXPECT_EQ(f.serial.CurrentBaud(12), 19200);
    EXPECT_EQ(Lines(QStringLiteral("COM12 (原COM3) 已重新连接")), 1);
    EXPECT_EQ(Lines(QStringLiteral("串口已恢复: COM12")), 1);
    EXPECT_EQ(f.ui().ComboPort->currentText(), QStringLiteral("COM12"));
    EXPECT_EQ(f.ui().Combt->currentText(), QStringLiteral("19200"));

    // Lost again, it is COM12's adapter it looks for now.
    f.serial.RemovePort(12);
    f.Advance(1000);
    EXPECT_EQ(Lines(QStringLiteral("自动重连: 每 2 秒重试 COM12")), 1);
}

// The status bar names the device that was opened again, not the one the
// list found when it was made: the adapter may be another node now.
TEST_F(ReconnectTest, TheStatusBarNamesTheDeviceOpenedAgain) {
    std::map<int, std::string> devices{{3, "/dev/ttyUSB0"}};
    f.services.describePorts = [&devices](const std::vector<int>& ports) {
        std::vector<PortFacts> out;
        for (int p : ports) {
            PortFacts facts;
            facts.port = p;
            facts.device = devices.count(p) ? devices[p] : std::string();
            facts.serialNumber = "FT8A1";
            out.push_back(facts);
        }
        return out;
    };
    serials = {{3, "FT8A1"}};
    Load(true);
    module.emplace(f, 3);
    ASSERT_TRUE(f.OpenPort(3, QStringLiteral("9600")));
    EXPECT_EQ(f.window->Status().DeviceText(), QStringLiteral("/dev/ttyUSB0 · FT8A1"));

    // Plugged back in, the same number now leads to another node.
    f.serial.RemovePort(3);
    f.Advance(1000);
    devices[3] = "/dev/ttyUSB1";
    f.serial.AddPort(3);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().comm().PortOpen());
    EXPECT_EQ(f.window->Status().DeviceText(), QStringLiteral("/dev/ttyUSB1 · FT8A1"));

    // Or under another number the list never probed.
    f.serial.RemovePort(3);
    f.Advance(1000);
    serials = {{12, "FT8A1"}};
    devices = {{12, "/dev/ttyUSB4"}};
    module.reset();
    module.emplace(f, 12);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().comm().PortOpen());
    EXPECT_EQ(f.window->session().comm().PortNumber(), 12);
    EXPECT_EQ(f.window->Status().DeviceText(), QStringLiteral("/dev/ttyUSB4 · FT8A1"));
}

TEST_F(ReconnectTest, OffByDefaultAndTheOperatorsChoiceEndsIt) {
    f.Load({3, 12});
    EXPECT_FALSE(f.window->Menu().AutoReconnectAction()->isChecked());
    module.emplace(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    f.serial.RemovePort(3);
    f.Advance(1000);
    f.serial.AddPort(3);
    f.Advance(10000);
    EXPECT_FALSE(f.window->session().comm().PortOpen());
    EXPECT_EQ(Lines(QStringLiteral("自动重连")), 0);

    // On, lost, and the operator opens another port himself: no more tries.
    f.window->Menu().AutoReconnectAction()->setChecked(true);
    ASSERT_TRUE(f.OpenPort(3));
    f.serial.RemovePort(3);
    f.Advance(1000);
    ASSERT_TRUE(f.window->session().AutoReconnect().Retrying());
    ASSERT_TRUE(f.OpenPort(12));
    EXPECT_FALSE(f.window->session().AutoReconnect().Retrying());
    f.serial.AddPort(3);
    f.Advance(5000);
    EXPECT_EQ(f.window->session().comm().PortNumber(), 12);
    EXPECT_EQ(Lines(QStringLiteral("串口已恢复")), 0);

    // Switched off while trying: it stops.
    f.serial.RemovePort(12);
    f.Advance(1000);
    ASSERT_TRUE(f.window->session().AutoReconnect().Retrying());
    f.window->Menu().AutoReconnectAction()->setChecked(false);
    EXPECT_FALSE(f.window->session().AutoReconnect().Retrying());
    EXPECT_EQ(f.Stored("Config/AutoReconnect"), QStringLiteral("0"));
}

// A click while a retry's open is under way waits for it: sent when the port
// opens, and told as a click on a closed port when it does not.
TEST_F(ReconnectTest, AClickDuringARetrysOpenIsSentOrToldThePortIsClosed) {
    Load(true);
    module.emplace(f, 3);
    ASSERT_TRUE(f.OpenPort(3, QStringLiteral("9600")));
    f.serial.RemovePort(3);
    f.Advance(1000);
    ASSERT_TRUE(f.window->session().AutoReconnect().Retrying());
    f.serial.HoldOpens(true);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().Opening());

    // Still gone when the attempt ends.
    f.boxes.clear();
    f.ui().Command8->click();
    EXPECT_TRUE(f.boxes.empty());
    ASSERT_TRUE(f.serial.EndHeldOpen(3));
    f.Advance(10);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("串口未打开!"));
    EXPECT_TRUE(f.window->session().AutoReconnect().Retrying());

    // Back by the next attempt: the click waiting for it is sent, nothing told.
    f.boxes.clear();
    f.serial.AddPort(3);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().Opening());
    const int before = module->requests;
    f.ui().Command8->click();
    ASSERT_TRUE(f.serial.EndHeldOpen(3));
    f.Advance(1000);
    EXPECT_TRUE(f.window->session().comm().PortOpen());
    EXPECT_EQ(module->requests, before + 1);
    EXPECT_TRUE(f.boxes.empty());

    // Given up by the operator (自动重连 switched off in the attempt): the
    // click goes with it, as a pending one goes with 关闭.
    f.serial.RemovePort(3);
    f.Advance(1000);
    f.serial.AddPort(3);
    f.Advance(2100);
    ASSERT_TRUE(f.window->session().Opening());
    f.ui().Command8->click();
    f.window->Menu().AutoReconnectAction()->setChecked(false);
    f.Advance(1000);
    EXPECT_FALSE(f.window->session().Opening());
    EXPECT_TRUE(f.boxes.empty());
}

}  // namespace
}  // namespace velq
