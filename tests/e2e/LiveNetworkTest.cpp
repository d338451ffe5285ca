// The real window over network ports: velq-sim's TCP servers beside its
// terminal, gateways the test plays itself, and the 网络端口 dialog. Loopback
// only, in real time.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/MainMenu.h"
#include "app/NetworkPortsDialog.h"
#include "modbus/FrameCodec.h"
#include "serial/cComm.h"
#include "tests/e2e/LiveWindow.h"
#include "tests/support/FaultGateway.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;
const QString kReceived = QStringLiteral("接收: ");

NetworkAddress Address(const std::string& url) {
    return std::get<NetworkAddress>(ParseNetworkAddress(url));
}

struct LiveNetwork : ::testing::Test {
    LiveWindow w;
    QString tcp, mbap;  // their entries in the port list

    void StartSim(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--listen", "tcp:0", "--listen", "mbap:0"});
        ASSERT_TRUE(w.StartSim(kSimPort, args));
        const std::vector<NetworkAddress> entries = {
            Address("tcp://127.0.0.1:" + std::to_string(w.sim.TcpPort())),
            Address("mbap://127.0.0.1:" + std::to_string(w.sim.MbapPort()))};
        SaveNetworkPorts(*w.store, entries);
        tcp = QString::fromStdString(entries[0].EntryText());
        mbap = QString::fromStdString(entries[1].EntryText());
    }
    QString Monitor() const { return w.MonitorLines().join(QLatin1Char('\n')); }

    void TearDown() override {
        EXPECT_TRUE(w.boxes.empty()) << w.boxes.front().text.toStdString();
        if (HasFailure())
            ADD_FAILURE() << "monitor:\n"
                          << Monitor().toStdString() << "\nvelq-sim:\n"
                          << w.sim.Log();
    }
};

TEST_F(LiveNetwork, ListedAfterTheComPortsAndReadOverRtuOverTcp) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    w.Load();
    QComboBox& list = *w.ui().ComboPort;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(0), QStringLiteral("COM4"));
    EXPECT_EQ(list.itemText(1), tcp);
    EXPECT_EQ(list.itemText(2), mbap);

    // The gateway's rate is its own: 300 baud and two stop bits go nowhere.
    w.ui().Combt->setCurrentIndex(w.ui().Combt->findText(QStringLiteral("300")));
    w.ui().StopBit->setCurrentIndex(1);
    ASSERT_TRUE(w.OpenEntry(tcp)) << Monitor().toStdString();
    EXPECT_FALSE(list.isEnabled());
    w.ui().Command12->click();
    ASSERT_TRUE(w.WaitForReply());
    EXPECT_EQ(w.Echoes(kReceived), w.SimSent());
    EXPECT_FALSE(w.ui().CH12->text().isEmpty());
    EXPECT_EQ(w.ui().Combt->currentText(), QStringLiteral("300"));
    EXPECT_EQ(w.store->value(QStringLiteral("Config/ComPortName")).toString(), tcp);
    w.ui().cmdClosePort->click();

    // At the next start the network port is chosen again by its name.
    w.window.reset();
    w.window = std::make_unique<frmMain>(w.services);
    EXPECT_EQ(w.ui().ComboPort->currentText(), tcp);
}

TEST_F(LiveNetwork, ConnectFailuresAndADroppedConnectionAreSaid) {
    std::unique_ptr<FaultGateway> gateway =
        std::make_unique<FaultGateway>(FaultGateway::Behaviour{});
    const int port = gateway->Port();
    ASSERT_TRUE(w.StartSim(kSimPort));
    SaveNetworkPorts(*w.store, {Address("tcp://127.0.0.1:" + std::to_string(port)),
                                Address("tcp://127.0.0.1:1")});
    w.Load();
    // Refused: the controls stay as they were, closed.
    EXPECT_FALSE(w.OpenEntry(QStringLiteral("TCP 127.0.0.1:1")));
    EXPECT_TRUE(w.MonitorLines().contains(QStringLiteral("连接失败: 127.0.0.1:1: 拒绝连接")))
        << Monitor().toStdString();
    EXPECT_TRUE(w.ui().cmdOpenPort->isEnabled());

    // A gateway that never answers: no answer per request, the port stays open.
    const QString entry = QStringLiteral("TCP 127.0.0.1:%1").arg(port);
    ASSERT_TRUE(w.OpenEntry(entry)) << Monitor().toStdString();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    w.ui().Command8->click();
    ASSERT_TRUE(
        LiveWindow::WaitFor([&] { return Monitor().contains(QStringLiteral("无应答: ")); }, 5000));
    EXPECT_TRUE(w.window->comm().PortOpen());
    EXPECT_TRUE(w.ui().CH1->text().trimmed().isEmpty());  // blanked by the read, nothing since

    // The gateway goes: a lost port, said with its address, the controls closed.
    gateway.reset();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !w.window->comm().PortOpen(); }, 5000));
    EXPECT_TRUE(w.MonitorLines().contains(QStringLiteral("连接已断开: 127.0.0.1:%1").arg(port)))
        << Monitor().toStdString();
    EXPECT_TRUE(w.ui().cmdOpenPort->isEnabled());
    EXPECT_TRUE(w.ui().ComboPort->isEnabled());
    EXPECT_TRUE(w.ui().Combt->isEnabled());
}

TEST_F(LiveNetwork, TheDialogAddsEditsAndRemovesAndVelqConfKeepsThem) {
    ASSERT_TRUE(w.StartSim(kSimPort));
    std::vector<QString> problems;
    w.services.execDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<NetworkPortsDialog&>(d);
        dialog.Kind().setCurrentIndex(1);  // Modbus TCP
        dialog.Address().setText(QStringLiteral("10.0.0.5"));
        dialog.AddButton().click();  // port 502 when omitted
        dialog.Address().setText(QStringLiteral("::1:502"));
        dialog.AddButton().click();
        problems.push_back(dialog.Problem().text());
        dialog.Address().setText(QStringLiteral("tcp://[::1]:5020"));
        dialog.AddButton().click();
        dialog.Address().setText(QStringLiteral("gw.local:70000"));
        dialog.AddButton().click();
        problems.push_back(dialog.Problem().text());
        dialog.Address().setText(QStringLiteral("tcp://10.0.0.5:4001"));
        dialog.AddButton().click();
        // The first one edited, the second removed.
        dialog.List().setCurrentRow(0);
        dialog.Address().setText(QStringLiteral("10.0.0.6:1502"));
        dialog.ChangeButton().click();
        dialog.List().setCurrentRow(1);
        dialog.RemoveButton().click();
        return static_cast<int>(QDialog::Accepted);
    };
    w.Load();
    QAction* action = w.window->Menu().NetworkPortsAction();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], QStringLiteral("地址无效: IPv6 地址须写在方括号内 ([::1]:502)"));
    EXPECT_EQ(problems[1], QStringLiteral("地址无效: 端口号无效: 70000 (1-65535)"));
    QComboBox& list = *w.ui().ComboPort;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(1), QStringLiteral("MBAP 10.0.0.6:1502"));
    EXPECT_EQ(list.itemText(2), QStringLiteral("TCP 10.0.0.5:4001"));
    w.store->sync();
    QStringList refused;
    const auto kept = LoadNetworkPorts(*w.store, refused);
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_EQ(kept, (std::vector<NetworkAddress>{Address("mbap://10.0.0.6:1502"),
                                                 Address("tcp://10.0.0.5:4001")}));
    // Not while a port is open.
    ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")));
    EXPECT_FALSE(action->isEnabled());
}

TEST_F(LiveNetwork, AStoredEntryThatDoesNotParseIsLeftOutAndSaid) {
    ASSERT_TRUE(w.StartSim(kSimPort));
    w.store->beginWriteArray(QStringLiteral("NetworkPorts"), 3);
    const char* stored[] = {"tcp://127.0.0.1:5020", "tcp://127.0.0.1", "mbap://[::1"};
    for (int i = 0; i < 3; ++i) {
        w.store->setArrayIndex(i);
        w.store->setValue(QStringLiteral("Address"), QString::fromLatin1(stored[i]));
    }
    w.store->endArray();
    w.store->setValue(QStringLiteral("NetworkPorts/size"), 100000);
    w.Load();
    EXPECT_EQ(w.ui().ComboPort->count(), 2);
    EXPECT_TRUE(
        w.MonitorLines().contains(QStringLiteral("网络端口设置无效, 已忽略: tcp://127.0.0.1")))
        << Monitor().toStdString();
}

}  // namespace
}  // namespace velq::test
