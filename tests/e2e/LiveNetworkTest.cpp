// The real window over network ports: velq-sim's TCP servers beside its
// terminal, gateways the test plays itself, and the 网络端口 dialog. Loopback
// only, in real time.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/BusScanWindow.h"
#include "app/MainMenu.h"
#include "app/NetworkPortsDialog.h"
#include "app/StatusBar.h"
#include "modbus/FrameCodec.h"
#include "serial/cComm.h"
#include "session/Reconnect.h"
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
    EXPECT_EQ(w.window->Status().PortText(), tcp + QStringLiteral(" · 已打开"));
    EXPECT_EQ(w.window->Status().DeviceText(),
              QStringLiteral("tcp://127.0.0.1:%1").arg(w.sim.TcpPort()));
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
        LiveWindow::WaitFor([&] { return Monitor().contains(QStringLiteral("无应答: ")); }, 20000));
    EXPECT_TRUE(w.window->session().comm().PortOpen());
    EXPECT_TRUE(w.ui().CH1->text().trimmed().isEmpty());  // blanked by the read, nothing since

    // The gateway goes: a lost port, said with its address, the controls closed.
    gateway.reset();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !w.window->session().comm().PortOpen(); }, 20000));
    EXPECT_TRUE(w.MonitorLines().contains(QStringLiteral("连接已断开: 127.0.0.1:%1").arg(port)))
        << Monitor().toStdString();
    EXPECT_TRUE(w.ui().cmdOpenPort->isEnabled());
    EXPECT_TRUE(w.ui().ComboPort->isEnabled());
    EXPECT_TRUE(w.ui().Combt->isEnabled());
}

TEST_F(LiveNetwork, AutoReconnectNamesTheGatewayAsThePortListDoes) {
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    const quint16 port = gateway.serverPort();
    ASSERT_TRUE(w.StartSim(kSimPort));
    SaveNetworkPorts(*w.store, {Address("tcp://127.0.0.1:" + std::to_string(port))});
    w.Load();
    w.window->Menu().AutoReconnectAction()->setChecked(true);
    const QString entry = QStringLiteral("TCP 127.0.0.1:%1").arg(port);
    ASSERT_TRUE(w.OpenEntry(entry)) << Monitor().toStdString();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return gateway.hasPendingConnections(); }, 20000));

    // The gateway goes, and is back a little later at the same address.
    QTcpSocket* first = gateway.nextPendingConnection();
    gateway.close();
    first->disconnectFromHost();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !w.window->session().comm().PortOpen(); }, 20000));
    EXPECT_TRUE(w.MonitorLines().contains(QStringLiteral("自动重连: 每 2 秒重试 ") + entry))
        << Monitor().toStdString();
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return w.window->session().comm().PortOpen(); }, 20000));
    EXPECT_TRUE(w.MonitorLines().contains(QStringLiteral("连接已恢复: ") + entry))
        << Monitor().toStdString();
    EXPECT_FALSE(Monitor().contains(QStringLiteral("COM%1").arg(NetworkPorts::kFirstPort)));
}

// A gateway whose queue is full on a port of the test's choosing: a
// connection to it is never made.
struct FullGateway {
    int fd = -1;
    std::vector<int> fillers;
    explicit FullGateway(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 0) != 0)
            return;
        for (int i = 0; i < 4; ++i) {
            const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            fillers.push_back(f);
        }
        LiveWindow::WaitFor([] { return false; }, 100);
    }
    bool Ok() const { return !fillers.empty(); }
    ~FullGateway() {
        for (int f : fillers)
            ::close(f);
        ::close(fd);
    }
};

// The longest the event loop stood still while `until` did not hold (at most ms).
qint64 LongestStill(const std::function<bool()>& until, int ms) {
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    ping.start(20);
    LiveWindow::WaitFor(until, ms);
    return std::max(longest, since.elapsed());
}

TEST_F(LiveNetwork, ConnectingNeverHoldsTheWindow) {
    // A module may take 5 s to answer, and a gateway as long to take the connection.
    w.services.system.ReplyTimeoutMs = 5000;
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    const quint16 port = gateway.serverPort();
    ASSERT_TRUE(w.StartSim(kSimPort));
    SaveNetworkPorts(*w.store, {Address("tcp://127.0.0.1:" + std::to_string(port))});
    w.Load();
    const QString entry = QStringLiteral("TCP 127.0.0.1:%1").arg(port);
    w.ui().ComboPort->setCurrentIndex(w.ui().ComboPort->findText(entry));

    // The operator's open of a gateway that never takes the connection: the
    // window goes on, a click that sends waits for the connection, 关闭 gives
    // the attempt up at once.
    gateway.close();
    {
        FullGateway full(port);
        ASSERT_TRUE(full.Ok());
        w.ui().cmdOpenPort->click();
        EXPECT_TRUE(w.window->Connecting());
        EXPECT_FALSE(w.ui().cmdOpenPort->isEnabled());
        EXPECT_TRUE(w.ui().cmdClosePort->isEnabled());
        w.ui().Slaveaddr->setText(QStringLiteral("1"));
        w.ui().Command8->click();  // queued: no "串口未打开!"
        EXPECT_LT(LongestStill([] { return false; }, 1500), 1000);
        QElapsedTimer t;
        t.start();
        w.ui().cmdClosePort->click();
        EXPECT_LT(t.elapsed(), 500);
        EXPECT_FALSE(w.window->Connecting());
        EXPECT_FALSE(w.window->session().comm().Opening());
        EXPECT_TRUE(w.ui().cmdOpenPort->isEnabled());
    }

    // Open, then lost, with 自动重连 on, and the gateway back but never
    // taking the connection: every retry lets the window run.
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, port));
    w.window->Menu().AutoReconnectAction()->setChecked(true);
    ASSERT_TRUE(w.OpenEntry(entry)) << Monitor().toStdString();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return gateway.hasPendingConnections(); }, 20000));
    QTcpSocket* first = gateway.nextPendingConnection();
    gateway.close();
    first->disconnectFromHost();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return !w.window->session().comm().PortOpen(); }, 20000));
    FullGateway full(port);
    ASSERT_TRUE(full.Ok());
    Reconnect& reconnect = w.window->session().AutoReconnect();
    ASSERT_TRUE(reconnect.Retrying());
    // Two retries and more, each waiting for its connection up to 5 s.
    EXPECT_LT(LongestStill([] { return false; }, 7000), 1000);
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return reconnect.Attempting(); }, 5000));
    // Switched off in the middle of an attempt: at once, and nothing after.
    QElapsedTimer t;
    t.start();
    w.window->Menu().AutoReconnectAction()->setChecked(false);
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_FALSE(reconnect.Retrying());
    EXPECT_FALSE(reconnect.Attempting());
    EXPECT_FALSE(w.window->session().comm().Opening());
    LiveWindow::WaitFor([] { return false; }, 2500);
    EXPECT_FALSE(w.window->session().comm().Opening());
    EXPECT_FALSE(w.window->session().comm().PortOpen());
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

TEST_F(LiveNetwork, ModbusTcpShowsTheWireAndFillsTheFields) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ASSERT_TRUE(w.OpenEntry(mbap)) << Monitor().toStdString();
    w.ui().Command12->click();
    ASSERT_TRUE(w.WaitForReply());
    w.ui().Command8->click();
    ASSERT_TRUE(w.WaitForReply());
    // The bytes on the wire: the MBAP header, a transaction number each, no CRC.
    EXPECT_EQ(w.Echoes(QStringLiteral("发送: ")),
              (QStringList{QStringLiteral("00 01 00 00 00 06 01 03 00 28 00 0C"),
                           QStringLiteral("00 02 00 00 00 06 01 03 00 28 00 01")}));
    const QStringList received = w.Echoes(kReceived);
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE(received[0].startsWith(QStringLiteral("00 01 00 00 00 1B 01 03 18 ")))
        << received[0].toStdString();
    EXPECT_TRUE(received[1].startsWith(QStringLiteral("00 02 00 00 00 05 01 03 02 ")))
        << received[1].toStdString();
    EXPECT_EQ(received, w.SimSent());
    const Bytes ch1 = HexBytes(received[1]);
    const int value = static_cast<std::int16_t>(ch1.at(9) << 8 | ch1.at(10));
    EXPECT_EQ(std::lround(w.ui().CH1->text().toDouble() * 10), value);
    EXPECT_FALSE(w.ui().CH12->text().trimmed().isEmpty());
}

// 扫描总线 over either kind of network port finds the bus behind it. Over
// RTU over TCP two modules' overlapping bytes come through as on the line;
// a Modbus TCP gateway drops what it cannot check, so the clash is silent.
TEST_F(LiveNetwork, BusScanOverEitherKindFindsTheStationsBehindTheGateway) {
    ASSERT_NO_FATAL_FAILURE(StartSim({"--stations", "1,5,17", "--clash", "5"}));
    w.Load();
    w.ui().Combt->setCurrentIndex(w.ui().Combt->findText(QStringLiteral("9600")));
    struct Row {
        QString entry;
        QStringList stations;
        QStringList second;  // each row's second column
        QString result;
    };
    const QString id = QStringLiteral("id");
    const std::vector<Row> rows = {
        {tcp,
         {"1", "5", "17"},
         {id, BusScanWindow::kClashText, id},
         QStringLiteral("扫描完成: 2 个站应答, 1 个数据冲突")},
        {mbap, {"1", "17"}, {id, id}, QStringLiteral("扫描完成: 2 个站应答")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry.toStdString());
        ASSERT_TRUE(w.OpenEntry(r.entry)) << Monitor().toStdString();
        w.window->Menu().BusScanAction()->trigger();
        BusScanWindow* scan = w.window->Menu().BusScanner();
        ASSERT_NE(scan, nullptr);
        scan->LastStation().setValue(24);
        // Long enough for a loaded machine's simulator to answer in.
        w.window->services().system.ScanWaitMs = 150;
        QElapsedTimer t;
        t.start();
        scan->StartButton().click();
        ASSERT_TRUE(LiveWindow::WaitFor([&] { return !scan->Scan().Running(); }, 30000));
        // 21 silent stations at line time and ScanWaitMs (177 ms at 9600,
        // about 4 s in all); at the one-second reply time-out they alone
        // would take 21 s. The bound leaves a loaded machine room.
        EXPECT_EQ(scan->Scan().WaitPerStationMs(), 27 + 150);
        EXPECT_LT(t.elapsed(), 18000);
        EXPECT_EQ(scan->Status().text(), r.result);
        QStringList stations, second;
        for (int row = 0; row < scan->Table().rowCount(); ++row) {
            stations << scan->Table().item(row, 0)->text();
            const QString text = scan->Table().item(row, 1)->text();
            bool number = false;
            text.toUInt(&number);
            second << (number ? id : text);
        }
        EXPECT_EQ(stations, r.stations);
        EXPECT_EQ(second, r.second);
        scan->close();
        w.ui().cmdClosePort->click();
    }
}

// What `read CH1` (01 03 00 28 00 01) gets from a gateway that shapes its
// answer as told: 12.3 in RTU or in Modbus TCP.
Bytes Ch1Answer(bool mbap, const Bytes& request, std::uint16_t protocol = 0,
                std::uint16_t length = 5, int transactionShift = 0) {
    if (!mbap)
        return WithCRC({0x01, 0x03, 0x02, 0x00, 0x7B});
    const int tid = (request.size() >= 2 ? request[0] << 8 | request[1] : 0) + transactionShift;
    return {static_cast<std::uint8_t>(tid >> 8),
            static_cast<std::uint8_t>(tid),
            static_cast<std::uint8_t>(protocol >> 8),
            static_cast<std::uint8_t>(protocol),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),
            0x01,
            0x03,
            0x02,
            0x00,
            0x7B};
}

TEST_F(LiveNetwork, GatewaysThatMisbehave) {
    ASSERT_TRUE(w.StartSim(kSimPort));
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    using B = FaultGateway::Behaviour;
    struct Row {
        const char* what;
        bool mbap;
        B behaviour;
        QString said;  // the monitor line that says what happened
        QString ch1;   // what CH1 shows after
    };
    const QString blank;
    const QString length = QStringLiteral("应答不符 (长度), 已丢弃: ");
    const std::vector<Row> rows = {
        {"accepts and never answers", true, B{}, QStringLiteral("无应答: "), blank},
        {"accepts and never answers (RTU)", false, B{}, QStringLiteral("无应答: "), blank},
        {"closes right after accepting", true, B{nullptr, true}, QStringLiteral("连接已断开: "),
         blank},
        {"one byte every 50 ms", true,
         B{[](const Bytes& r) { return Ch1Answer(true, r); }, false, 1, 50}, kReceived,
         QStringLiteral("12.3")},
        {"one byte every 50 ms (RTU)", false,
         B{[](const Bytes& r) { return Ch1Answer(false, r); }, false, 1, 50}, kReceived,
         QStringLiteral("12.3")},
        {"wrong protocol id", true, B{[](const Bytes& r) { return Ch1Answer(true, r, 1); }}, length,
         blank},
        {"a length that disagrees", true,
         B{[](const Bytes& r) { return Ch1Answer(true, r, 0, 6); }}, length, blank},
        {"a length of 65535", true, B{[](const Bytes& r) { return Ch1Answer(true, r, 0, 0xFFFF); }},
         length, blank},
        {"an older transaction's reply before its own", true, B{[](const Bytes& r) {
             Bytes both = Ch1Answer(true, r, 0, 5, -1);
             both.back() = 0x7C;
             const Bytes own = Ch1Answer(true, r);
             both.insert(both.end(), own.begin(), own.end());
             return both;
         }},
         QStringLiteral("应答不符 (事务号), 已丢弃: "), QStringLiteral("12.3")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FaultGateway gateway(r.behaviour);
        const NetworkAddress a = Address((r.mbap ? "mbap://127.0.0.1:" : "tcp://127.0.0.1:") +
                                         std::to_string(gateway.Port()));
        w.networkPorts.SetEntries({a});
        w.window->ListNetworkPorts();
        w.ui().txtMonitor->clear();
        const bool opened = w.OpenEntry(QString::fromStdString(a.EntryText()));
        // A gateway that lets go at once may be seen to do so before the
        // open is looked at, on a loaded machine; the click then meets a
        // closed port (串口未打开!), which is not what this row checks.
        if (!opened && !r.behaviour.closeOnAccept)
            ADD_FAILURE() << Monitor().toStdString();
        if (!r.behaviour.closeOnAccept || w.window->session().comm().PortOpen())
            w.ui().Command8->click();
        ASSERT_TRUE(LiveWindow::WaitFor(
            [&] {
                return Monitor().contains(r.said) &&
                       (r.said != kReceived || !w.ui().CH1->text().trimmed().isEmpty());
            },
            8000))
            << Monitor().toStdString();
        EXPECT_EQ(w.ui().CH1->text().trimmed(), r.ch1) << Monitor().toStdString();
        if (w.window->session().comm().PortOpen())
            w.ui().cmdClosePort->click();
    }
}

}  // namespace
}  // namespace velq::test
