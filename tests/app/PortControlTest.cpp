#include <gtest/gtest.h>

#include <time.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/DetectionHandlers.h"
#include "app/MainMenu.h"
#include "app/PortList.h"
#include "app/WindowStack.h"
#include "config/SystemSettings.h"
#include "config/UserStore.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/cComm.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

enum class Port { Closed, Open, ClosedAfterFailedOpen };

// The enabled states of the port controls, checked all at once.
void ExpectState(Ui::frmMain& u, Port state) {
    const bool open = state == Port::Open;
    const bool lineFree = state == Port::Closed;
    EXPECT_EQ(u.ComboPort->isEnabled(), !open);
    EXPECT_EQ(u.cmdOpenPort->isEnabled(), !open);
    EXPECT_EQ(u.cmdClosePort->isEnabled(), open);
    for (QWidget* w : std::initializer_list<QWidget*>{u.Combt, u.StopBit, u.Parity, u.Command1})
        EXPECT_EQ(w->isEnabled(), lineFree) << w->objectName().toStdString();
}

int OpensOf(const ScriptedSerialBackend& serial, int port) {
    const auto& calls = serial.Calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
        return c.name == "sio_open" && c.port == port;
    }));
}

class PortControlTest : public ::testing::Test {
  protected:
    WindowFixture f;
};

TEST_F(PortControlTest, LoadWithPorts3And12) {
    frmMain& w = f.Load({3, 12});
    Ui::frmMain& u = f.ui();
    EXPECT_TRUE(f.boxes.empty());
    ASSERT_EQ(u.ComboPort->count(), 2);
    EXPECT_EQ(u.ComboPort->itemText(0), QStringLiteral("COM3"));
    EXPECT_EQ(u.ComboPort->itemText(1), QStringLiteral("COM12"));
    // No stored settings: the first port and the first rate.
    EXPECT_EQ(u.ComboPort->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(u.Combt->currentText(), QStringLiteral("300"));
    EXPECT_EQ(u.StopBit->currentText(), QStringLiteral("1"));
    EXPECT_EQ(u.Parity->currentText(), QStringLiteral("None"));
    ExpectState(u, Port::Closed);
    // Every number was probed and nothing was left open.
    for (int p = 1; p <= 100; ++p)
        EXPECT_EQ(OpensOf(f.serial, p), 1) << p;
    EXPECT_FALSE(f.serial.IsOpen(3));
    EXPECT_FALSE(f.serial.IsOpen(12));

    EXPECT_TRUE(w.AllowMonitor());
    EXPECT_NE(w.detection().Detector(), nullptr);
    EXPECT_EQ(w.session().PollTimer().Interval(), 50);
    EXPECT_FALSE(w.session().PollTimer().Enabled());
    EXPECT_EQ(w.session().ReplyTimer().Interval(), 300);
    EXPECT_FALSE(w.session().ReplyTimer().Enabled());
    EXPECT_EQ(f.MonitorLines(), (QStringList{"本软件不支持43000波特率", "电流电压软件切换", ""}));
}

TEST_F(PortControlTest, LoadWithNoPortWarnsAndOpenDoesNothing) {
    f.store->setValue(kConfigBaudrateKey, "5");
    f.Load({});
    Ui::frmMain& u = f.ui();
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("未发现串口!"));
    EXPECT_EQ(f.boxes[0].title, QStringLiteral("警告"));
    EXPECT_EQ(f.boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(u.ComboPort->count(), 0);
    EXPECT_EQ(u.Combt->currentText(), QStringLiteral("9600"));  // restored all the same
    ExpectState(u, Port::Closed);

    f.serial.ClearLog();
    f.store->remove(kConfigBaudrateKey);
    u.cmdOpenPort->click();
    EXPECT_TRUE(f.serial.Calls().empty());
    EXPECT_FALSE(f.store->contains(kConfigComPortKey));
    EXPECT_FALSE(f.store->contains(kConfigBaudrateKey));
    ExpectState(u, Port::Closed);
}

// A port the user may not open is named at load only when it is why no port was found.
TEST_F(PortControlTest, PortRefusedForPermissionIsNamedWhenNoPortOpened) {
    for (const bool anotherOpens : {false, true}) {
        SCOPED_TRACE(anotherOpens ? "another port opens" : "the only port");
        WindowFixture g;
        g.serial.AddPort(5);
        g.serial.SetNoPermission(5, true);
        g.Load(anotherOpens ? std::initializer_list<int>{3} : std::initializer_list<int>{});
        if (anotherOpens) {
            EXPECT_TRUE(g.boxes.empty());
            EXPECT_EQ(g.ui().ComboPort->count(), 1);
        } else {
            ASSERT_EQ(g.boxes.size(), 1u);
            EXPECT_EQ(
                g.boxes[0].text,
                QStringLiteral("未发现串口!\n有串口无权限打开: 请将用户加入 dialout 组后重新登录"));
            EXPECT_EQ(g.boxes[0].title, QStringLiteral("警告"));
        }
    }
}

TEST_F(PortControlTest, OpenAndCloseWithTheChosenLineSettings) {
    f.Load({3, 12});
    Ui::frmMain& u = f.ui();
    u.StopBit->setCurrentIndex(1);
    u.Parity->setCurrentIndex(2);
    ASSERT_TRUE(f.OpenPort(12, "19200"));
    EXPECT_TRUE(f.serial.IsOpen(12));
    EXPECT_EQ(f.serial.CurrentBaud(12), 19200);
    EXPECT_EQ(f.serial.CurrentMode(12), PComm::kDataBits8 | PComm::kStopBits2 | PComm::kParityEven);
    EXPECT_TRUE(f.window->session().PollTimer().Enabled());
    ExpectState(u, Port::Open);
    EXPECT_EQ(f.Stored(kConfigComPortKey), QStringLiteral("1"));
    EXPECT_EQ(f.Stored(kConfigBaudrateKey), QStringLiteral("6"));
    EXPECT_EQ(f.MonitorLines().size(), 3);  // a good open writes nothing

    f.ClosePort();
    EXPECT_FALSE(f.serial.IsOpen(12));
    ExpectState(u, Port::Closed);
}

struct FailedOpen {
    const char* name;
    const char* baud;
    void (*script)(ScriptedSerialBackend&);
    const char* line;
};

class FailedOpenTest : public ::testing::TestWithParam<FailedOpen> {
  protected:
    WindowFixture f;
};

// A failed open says why in the monitor and leaves the line settings free,
// so the operator can pick another rate and try again.
TEST_P(FailedOpenTest, ReportsAndStaysClosedWithSettingsFree) {
    const FailedOpen& c = GetParam();
    f.Load({3, 12});
    c.script(f.serial);
    EXPECT_FALSE(f.OpenPort(12, c.baud));
    Ui::frmMain& u = f.ui();
    EXPECT_FALSE(f.serial.IsOpen(12));
    ExpectState(u, Port::Closed);
    EXPECT_EQ(f.MonitorLines().at(2), QString::fromUtf8(c.line));
    // Stored as for a good open.
    EXPECT_EQ(f.Stored(kConfigComPortKey), QStringLiteral("1"));
    EXPECT_EQ(f.Stored(kConfigBaudrateKey),
              QString::number(u.Combt->findText(QString::fromLatin1(c.baud))));

    f.serial.SetTaken(12, false);
    f.serial.SetNoPermission(12, false);
    f.serial.AddPort(12);
    ASSERT_TRUE(f.OpenPort(12, "9600"));
    ExpectState(u, Port::Open);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedOpenTest,
    ::testing::Values(
        FailedOpen{"RateWithoutCode", "43000", [](ScriptedSerialBackend&) {},
                   "打开COM12失败: 不支持的波特率 43000"},
        FailedOpen{"OtherRateWithoutCode", "56000", [](ScriptedSerialBackend&) {},
                   "打开COM12失败: 不支持的波特率 56000"},
        FailedOpen{"RateTheDeviceRefuses", "115200",
                   [](ScriptedSerialBackend& s) { s.FailNext("sio_ioctl", 12, PComm::kBadBaud); },
                   "打开COM12失败: 不支持的波特率 115200"},
        FailedOpen{"PortTaken", "9600", [](ScriptedSerialBackend& s) { s.SetTaken(12, true); },
                   "打开COM12失败: 串口被占用"},
        FailedOpen{"PortUnplugged", "9600", [](ScriptedSerialBackend& s) { s.RemovePort(12); },
                   "打开COM12失败: 串口不存在"},
        FailedOpen{"NoPermission", "9600",
                   [](ScriptedSerialBackend& s) { s.SetNoPermission(12, true); },
                   "打开COM12失败: 没有权限, 请将用户加入 dialout 组后重新登录"},
        FailedOpen{"SettingRejected", "9600",
                   [](ScriptedSerialBackend& s) { s.FailNext("sio_ioctl", 12); },
                   "打开COM12失败: 参数无效"},
        FailedOpen{"ModemLineRejected", "9600",
                   [](ScriptedSerialBackend& s) { s.FailNext("sio_DTR", 12); },
                   "打开COM12失败: 参数无效"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortControlTest, PortAndRateAreRememberedAcrossRuns) {
    f.Load({3, 12});
    ASSERT_TRUE(f.OpenPort(12, "115200"));
    f.window.reset();
    EXPECT_FALSE(f.serial.IsOpen(12));

    f.Load({});  // ports are already scripted
    EXPECT_EQ(f.ui().ComboPort->currentText(), QStringLiteral("COM12"));
    EXPECT_EQ(f.ui().Combt->currentText(), QStringLiteral("115200"));
}

// The port is remembered by name: the list is renumbered when a port comes,
// and an index would then pick the new one.
TEST_F(PortControlTest, ChosenPortStaysChosenWhenAnotherAppears) {
    f.Load({1, 7});
    ASSERT_TRUE(f.OpenPort(7));
    EXPECT_EQ(f.Stored(kConfigComPortKey), QStringLiteral("1"));
    EXPECT_EQ(f.Stored(kConfigComPortNameKey), QStringLiteral("COM7"));
    f.window.reset();

    f.Load({5});
    EXPECT_EQ(f.ui().ComboPort->currentText(), QStringLiteral("COM7"));
    EXPECT_TRUE(f.MonitorLines().filter(QStringLiteral("未找到")).isEmpty());
}

struct NamedPortCase {
    const char* name;
    std::vector<int> ports;
    std::optional<const char*> index;
    std::optional<const char*> portName;
    const char* selected;  // empty: nothing selected
    bool saysNotFound;
};

class NamedPortTest : public ::testing::TestWithParam<NamedPortCase> {
  protected:
    WindowFixture f;
};

TEST_P(NamedPortTest, NameWinsOverTheIndex) {
    const NamedPortCase& c = GetParam();
    if (c.index)
        f.store->setValue(kConfigComPortKey, QString::fromLatin1(*c.index));
    if (c.portName)
        f.store->setValue(kConfigComPortNameKey, QString::fromLatin1(*c.portName));
    for (int p : c.ports)
        f.serial.AddPort(p);
    f.Load({});
    EXPECT_EQ(f.ui().ComboPort->currentText(), QString::fromLatin1(c.selected));
    const QStringList said = f.MonitorLines().filter(QStringLiteral("上次使用的"));
    if (c.saysNotFound) {
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(
            said[0],
            QStringLiteral("上次使用的%1未找到").arg(QString::fromLatin1(*c.portName).trimmed()));
    } else {
        EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
    }
    if (!*c.selected) {
        // Nothing chosen: the open button opens nothing, certainly not another port.
        f.serial.ClearLog();
        f.ui().cmdOpenPort->click();
        EXPECT_TRUE(f.serial.Calls().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NamedPortTest,
    ::testing::Values(
        NamedPortCase{"NameListed", {1, 5, 7}, "1", "COM7", "COM7", false},
        NamedPortCase{"NameWithoutIndex", {1, 5, 7}, std::nullopt, "COM1", "COM1", false},
        NamedPortCase{"NameWithSpaces", {1, 5, 7}, "0", " COM5 ", "COM5", false},
        NamedPortCase{"NameNotListed", {1, 5}, "1", "COM7", "", true},
        NamedPortCase{"NoPortsAtAll", {}, "0", "COM7", "", true},
        NamedPortCase{"NoNameUsesTheIndex", {1, 5, 7}, "1", std::nullopt, "COM5", false},
        NamedPortCase{"EmptyNameUsesTheIndex", {1, 5, 7}, "2", "", "COM7", false},
        NamedPortCase{"NoPortNameUsesTheIndex", {1, 5, 7}, "1", "ttyUSB0", "COM5", false},
        NamedPortCase{"NumberPastTheLastPort", {1, 5, 7}, "0", "COM1000", "COM1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortTooltip, DeviceAndWhatTheAdapterSays) {
    const struct {
        PortFacts facts;
        const char* text;
    } rows[] = {
        {{33, "/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A10K5R3L", ""},
         "/dev/ttyUSB0 · FT232R USB UART · FTDI · A10K5R3L"},
        {{33, "/dev/ttyUSB0", "FT232R USB UART", "", "A10K5R3L", "/dev/serial/by-id/x"},
         "/dev/ttyUSB0 · FT232R USB UART · A10K5R3L"},
        {{1, "/dev/ttyS0", "", "", "", ""}, "/dev/ttyS0"},
        {{4, "", "", "", "", ""}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PortTooltip(row.facts), QString::fromUtf8(row.text));
}

// Each entry keeps its text; its tooltip names the device, at load and
// after a refresh of the list.
TEST_F(PortControlTest, EntriesSayWhatIsBehindTheNumber) {
    std::vector<std::vector<int>> asked;
    f.services.describePorts = [&asked](const std::vector<int>& ports) {
        asked.push_back(ports);
        std::vector<PortFacts> out;
        for (int p : ports) {
            PortFacts facts;
            facts.port = p;
            facts.device = p >= 33 ? "/dev/ttyUSB" + std::to_string(p - 33) : "/dev/ttyS2";
            if (p >= 33) {
                facts.description = "FT232R USB UART";
                facts.serialNumber = "A10K5R3L";
            }
            out.push_back(facts);
        }
        return out;
    };
    f.Load({3, 33});
    QComboBox& list = *f.ui().ComboPort;
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(1), QStringLiteral("COM33"));
    EXPECT_EQ(list.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(list.itemData(1, Qt::ToolTipRole).toString(),
              QStringLiteral("/dev/ttyUSB0 · FT232R USB UART · A10K5R3L"));
    EXPECT_EQ(list.toolTip(), QStringLiteral("通信端口"));  // the list's own stays

    f.serial.AddPort(34);
    f.window->Menu().RefreshPortsAction()->trigger();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemData(2, Qt::ToolTipRole).toString(),
              QStringLiteral("/dev/ttyUSB1 · FT232R USB UART · A10K5R3L"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], (std::vector<int>{3, 33, 34}));
}

// A store that cannot be written is said once, with its path; a good one says nothing.
TEST_F(PortControlTest, SettingsThatCannotBeSavedAreSaidOnce) {
    const struct {
        const char* name;
        std::function<QString(const QDir&)> path;
        int lines;
    } rows[] = {
        {"writable", [](const QDir& d) { return d.filePath(QStringLiteral("ok.conf")); }, 0},
        {"folder in its place",
         [](const QDir& d) {
             d.mkdir(QStringLiteral("velq.conf"));
             return d.filePath(QStringLiteral("velq.conf"));
         },
         1},
        {"a file where its folder should be",
         [](const QDir& d) {
             QFile(d.filePath(QStringLiteral("plain"))).open(QIODevice::WriteOnly);
             return d.filePath(QStringLiteral("plain/velq.conf"));
         },
         1},
    };
    for (const auto& row : rows) {
        WindowFixture w;
        const QString path = row.path(QDir(w.dir.path()));
        QSettings store(path, QSettings::IniFormat);
        w.services.store = &store;
        w.Load({3, 12});
        w.OpenPort(12);
        w.ClosePort();
        w.OpenPort(3);
        const QStringList said = w.MonitorLines().filter(QStringLiteral("设置无法保存"));
        ASSERT_EQ(said.size(), row.lines) << row.name;
        if (row.lines) {
            EXPECT_TRUE(said[0].contains(path)) << said[0].toStdString();
        }
        w.window.reset();
    }
}

// A settings file that does not parse is kept as velq.conf.bad, said once,
// and the new file is written without a word of "cannot be saved".
TEST_F(PortControlTest, AnUnreadableSettingsFileIsKeptAndSaidOnce) {
    WindowFixture w;
    const QString path = w.dir.filePath(QStringLiteral("velq.conf"));
    const QByteArray garbage("[Config]\nComPort=1\nnot a settings line\n\x89PNG\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    // As the program starts; whatever made a QSettings on the file before
    // (the program once did, for its name) does not hide its fault.
    w.store.reset();
    { QSettings(path, QSettings::IniFormat).allKeys(); }
    const UserStore user = OpenUserStore(path);
    w.services.store = user.store.get();
    w.services.settingsNotice = user.Notice();
    w.Load({3, 12});
    // The first port: what the broken file said of ComPort is not taken.
    EXPECT_EQ(w.ui().ComboPort->currentText(), QStringLiteral("COM3"));
    w.OpenPort(12);
    w.ClosePort();
    w.OpenPort(3);
    const QStringList lines = w.MonitorLines();
    EXPECT_EQ(lines
                  .filter(QStringLiteral("设置文件无法读取, 已改用默认值 (原文件已保存为 "
                                         "velq.conf.bad)"))
                  .size(),
              1);
    EXPECT_TRUE(lines.filter(QStringLiteral("设置无法保存")).isEmpty());
    w.window.reset();

    QFile bad(path + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), garbage);
    QSettings again(path, QSettings::IniFormat);
    EXPECT_EQ(again.status(), QSettings::NoError);
    EXPECT_EQ(again.value(QLatin1String(kConfigComPortKey)).toString(), QStringLiteral("0"));
}

// A settings file whose lock stays (another velq, a stale or junk lock): its
// values are taken, it is said once, and no write waits on it or reaches it.
TEST_F(PortControlTest, ALockedSettingsFileIsReadSaidOnceAndLeftAlone) {
    WindowFixture w;
    const QString path = w.dir.filePath(QStringLiteral("velq.conf"));
    const QByteArray file("[Config]\nComPortName=COM12\n");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    QLockFile held(path + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    w.store.reset();
    const UserStore user = OpenUserStore(path, 200);
    w.services.store = user.store.get();
    w.services.settingsNotice = user.Notice();
    w.Load({3, 12});
    EXPECT_EQ(w.ui().ComboPort->currentText(), QStringLiteral("COM12"));
    w.OpenPort(3);
    w.ClosePort();
    const QStringList lines = w.MonitorLines();
    EXPECT_EQ(lines.filter(QStringLiteral("设置文件被锁定, 本次不保存设置")).size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("设置无法保存")).isEmpty());
    w.window.reset();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), file);
}

struct StoredCase {
    const char* name;
    std::optional<const char*> comPort;
    std::optional<const char*> baudrate;
    int portIndex;
    const char* rate;
};

class StoredSettingsTest : public ::testing::TestWithParam<StoredCase> {
  protected:
    WindowFixture f;
};

// What a stored value the store holds, or lacks, selects at load (ports COM3, COM12).
TEST_P(StoredSettingsTest, SelectsAtLoad) {
    const StoredCase& c = GetParam();
    if (c.comPort)
        f.store->setValue(kConfigComPortKey, QString::fromLatin1(*c.comPort));
    if (c.baudrate)
        f.store->setValue(kConfigBaudrateKey, QString::fromLatin1(*c.baudrate));
    f.Load({3, 12});
    EXPECT_EQ(f.ui().ComboPort->currentIndex(), c.portIndex);
    EXPECT_EQ(f.ui().Combt->currentText(), QString::fromLatin1(c.rate));
    EXPECT_TRUE(f.boxes.empty());
    if (c.portIndex < 0) {
        // Nothing selected: the open button does nothing.
        f.serial.ClearLog();
        f.ui().cmdOpenPort->click();
        EXPECT_TRUE(f.serial.Calls().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredSettingsTest,
    ::testing::Values(StoredCase{"Missing", std::nullopt, std::nullopt, 0, "300"},
                      StoredCase{"Valid", "1", "11", 1, "115200"},
                      StoredCase{"FirstEntries", "0", "0", 0, "300"},
                      StoredCase{"Spaces", " 1 ", " 5", 1, "9600"},
                      // What is no number reads as a missing key.
                      StoredCase{"NotNumbers", "COM3", "fast", 0, "300"},
                      StoredCase{"Empty", "", "", 0, "300"},
                      StoredCase{"Fractions", "1.0", "5.5", 0, "300"},
                      StoredCase{"PastTheEnd", "2", "12", -1, "300"},
                      StoredCase{"Negative", "-1", "-1", -1, "300"},
                      StoredCase{"Huge", "99999999999", "99999999999", -1, "300"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortControlTest, ClearLeavesOneSpaceAndTheNextLineFollowsIt) {
    frmMain& w = f.Load({3, 12});
    w.AddMonitorLine(QStringLiteral("before"));
    f.ui().Command23->click();
    EXPECT_EQ(f.ui().txtMonitor->toPlainText(), QStringLiteral(" "));
    w.AddMonitorLine(QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"));
    EXPECT_EQ(f.MonitorLines(), (QStringList{" 发送: ", "01 03 00 28 00 01 04 02", ""}));
    // The caret sits after the last character, so the box shows its end.
    EXPECT_TRUE(f.ui().txtMonitor->textCursor().atEnd());
}

TEST_F(PortControlTest, UnloadClosesThePortAndStopsPolling) {
    frmMain& w = f.Load({3, 12});
    ASSERT_TRUE(f.OpenPort(3));
    f.ui().Slaveaddr->setText(QStringLiteral("1"));
    f.ui().Command8->click();  // pending when the window closes
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.Unloaded());
    EXPECT_FALSE(w.session().cycle().Pending());
    EXPECT_FALSE(f.serial.IsOpen(3));
    EXPECT_EQ(w.detection().Detector(), nullptr);
    EXPECT_FALSE(w.session().PollTimer().Enabled());
    // Nothing reads the port any more.
    const int reads = f.serial.ReadCalls();
    const QStringList lines = f.MonitorLines();
    f.Advance(2000);
    EXPECT_EQ(f.serial.ReadCalls(), reads);
    EXPECT_EQ(f.MonitorLines(), lines);  // no time-out is said for it
}

TEST_F(PortControlTest, DestroyingTheWindowClosesThePort) {
    f.Load({3, 12});
    ASSERT_TRUE(f.OpenPort(12));
    f.window.reset();
    EXPECT_FALSE(f.serial.IsOpen(12));
}

// The window's hooks as the subsystems see them: an untitled box carries the
// application's title, and a request and its reply are echoed in the monitor.
TEST_F(PortControlTest, HooksAndEchoThroughTheWindow) {
    frmMain& w = f.Load({3, 12});
    w.Hooks().MessageBox(QStringLiteral("串口未打开!"), QString(), MsgIcon::Warning);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].title, f.services.system.AppTitle);
    EXPECT_EQ(f.boxes[0].icon, MsgIcon::Warning);

    ASSERT_TRUE(f.OpenPort(12));
    w.session().module().SetRequestCode(0);
    w.SendHexCommand("01 06 00 25 55 AA");
    ASSERT_EQ(f.serial.Writes().size(), 1u);
    f.PeerSends(12, f.serial.Writes()[0].bytes, 20);  // a write is answered by its echo
    f.Advance(1000);
    const QStringList lines = f.MonitorLines();
    const QString frame = QString::fromLatin1(GetHEXString(f.serial.Writes()[0].bytes));
    EXPECT_EQ(lines.mid(2), (QStringList{"发送: ", frame, "接收: ", frame, ""}));
}

// Appending must not slow down as the monitor fills, nor once old lines
// leave from the top at each append.
TEST_F(PortControlTest, AppendingStaysCheapAsTheMonitorGrows) {
    f.services.system.MonitorLines = 200000;
    frmMain& w = f.Load({3, 12});
    QPlainTextEdit& box = *f.ui().txtMonitor;
    const QString line = QStringLiteral("接收: \r\n01 03 02 00 7B F8 67");
    // The thread's own processor time: what the appends cost, whatever else
    // a loaded machine runs meanwhile.
    const auto cpuNs = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    auto timeBatch = [&] {
        const qint64 start = cpuNs();
        for (int i = 0; i < 1000; ++i)
            w.AddMonitorLine(line);
        return cpuNs() - start;
    };
    const qint64 early = timeBatch();
    QString full;
    for (int i = 0; i < 200000; ++i)
        full += QStringLiteral("01 03 02 00 7B F8 67\n");
    box.setPlainText(full);
    const qint64 late = timeBatch();
    // The notice, the last 200000 lines, the empty line after the last CR LF.
    EXPECT_EQ(box.blockCount(), 1 + 200000 + 1);
    EXPECT_EQ(box.document()->firstBlock().text(), QStringLiteral("… 之前的记录已省略 2000 行"));
    EXPECT_TRUE(box.toPlainText().endsWith(QStringLiteral("接收: \n01 03 02 00 7B F8 67\n")));
    // Rebuilding the whole text for each line would make the late batch
    // thousands of times slower; allow a wide margin for a busy machine.
    EXPECT_LT(late, early * 10);
}

}  // namespace
}  // namespace velq
