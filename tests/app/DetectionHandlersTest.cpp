#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <set>

#include "app/DetectionHandlers.h"
#include "detect/cAutoComm.h"
#include "modbus/FrameCodec.h"
#include "tests/support/DetectRig.h"
#include "tests/support/StackRig.h"
#include "ui_frmMain.h"

using namespace velq;
using namespace velq::test;

namespace {

QString StartLine(int port, int rate) {
    return QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate);
}
QString EndLine(int port, int rate, bool ok) {
    return QStringLiteral("完成检测: COM-%1, 波特率 = %2, ").arg(port).arg(rate) +
           (ok ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时"));
}
// A port that is not there: said once, as the port's fault, not the rate's.
QString AbsentLine(int port) {
    return QStringLiteral("COM%1: 串口不存在").arg(port);
}
// The scripted port runs no rate above 38400: the try there ends as a refused
// open, said with the rate.
QString EndOrRefused(int port, int rate) {
    return rate > 38400 ? QStringLiteral("COM%1: 不支持的波特率 %2").arg(port).arg(rate)
                        : EndLine(port, rate, false);
}

// The main window's controls and the objects it lends a scan, put together
// the way the window builds them: the request cycle first, then detection.
class Window : public ::testing::Test {
  protected:
    StackRig rig;
    Ui::frmMain& ui = rig.ui;
    DetectionHandlers& detection = rig.stack->detection;
    int decoded = 0;

    void SetUp() override {
        rig.SetAllowMonitor(true);
        rig.module().Finished().Attach([this](const DecodedOutcome& d) {
            if (d.outcome.Answered())
                ++decoded;
        });
        // The rig has started the session as the window's load does: an idle detector.
        ui.CH1->setText("12.5");
        ui.just1->setText("1.5");
        ui.fhGPRSaddr->setText("7");
        ui.bt->setCurrentIndex(5);
        ui.Combt->setCurrentIndex(5);  // 9600
    }

    // A module on port that answers the probe, after delayMs, only at rate.
    void ModuleAt(int port, long rate, std::uint32_t delayMs = 20) {
        rig.lib.onWrite = [this, port, rate, delayMs](int p, const Bytes& written) {
            if (p == port && rig.lib.CurrentBaud(p) == rate && written == kProbe)
                rig.lib.PeerSendsIn(p, delayMs, ProbeReply());
        };
    }

    void ListPorts(const QStringList& names, int selected) {
        ui.ComboPort->clear();
        ui.ComboPort->addItems(names);
        ui.ComboPort->setCurrentIndex(selected);
    }

    void ClickAndRun() {
        ui.Command1->click();
        rig.vt.Advance(120000);
    }
};

TEST_F(Window, ScanWithoutModuleWritesEveryTryAndLeavesTheSelectionsAlone) {
    rig.lib.AddPort(2);  // opens, never answers
    ListPorts({"COM1", "COM2", "COM3"}, 1);
    std::set<Bytes> probes;
    rig.lib.onWrite = [&](int, const Bytes& written) { probes.insert(written); };

    ui.Command1->click();
    // The click has blanked the fields, put bt on its first entry and
    // handed the port and Timer1 to a new detector.
    EXPECT_EQ(ui.CH1->text(), " ");
    EXPECT_EQ(ui.just1->text(), " ");
    EXPECT_EQ(ui.fhGPRSaddr->text(), " ");
    EXPECT_EQ(ui.bt->currentIndex(), 0);
    EXPECT_FALSE(ui.Command1->isEnabled());
    EXPECT_EQ(rig.module().CurrentRequestCode(), -1);
    ASSERT_NE(detection.Detector(), nullptr);
    EXPECT_TRUE(detection.DetectTimer().Enabled());
    EXPECT_EQ(detection.DetectTimer().Interval(), 300);
    EXPECT_FALSE(rig.timer1.Enabled());
    rig.vt.Advance(120000);

    std::vector<QString> expected;
    for (int port = 1; port <= 16; ++port) {
        if (port == 2) {
            for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000}) {
                expected.push_back(StartLine(port, rate));
                expected.push_back(EndOrRefused(port, rate));
            }
        } else {
            expected.push_back(StartLine(port, 300));
            expected.push_back(AbsentLine(port));
        }
    }
    // Nothing answered: the scan says so after its last try.
    expected.push_back(QStringLiteral("未找到模块"));
    EXPECT_EQ(rig.monitor, expected);

    EXPECT_EQ(probes, (std::set<Bytes>{{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}}));
    EXPECT_EQ(ui.ComboPort->currentIndex(), 1);
    EXPECT_EQ(ui.Combt->currentIndex(), 5);
    EXPECT_TRUE(ui.Command1->isEnabled());
    EXPECT_EQ(detection.Detector(), nullptr);  // released in AllOK
    EXPECT_EQ(rig.timer1.Ticked().ListenerCount(), 1u);
    EXPECT_EQ(rig.comm().OnComm().ListenerCount(), 1u);
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_EQ(rig.timer1.Interval(), 10);
    EXPECT_FALSE(rig.comm().PortOpen());
    EXPECT_EQ(rig.module().CurrentRequestCode(), -1);
    EXPECT_EQ(ui.CH1->text(), " ");
    EXPECT_EQ(ui.bt->currentIndex(), 0);
}

TEST_F(Window, ScanFindsModuleAt19200OnThirdPortAndSelectsIt) {
    for (int port : {1, 2, 3})
        rig.lib.AddPort(port);
    ModuleAt(3, 19200);
    ListPorts({"COM1", "COM2", "COM3"}, 0);

    ui.Command1->click();
    cAutoComm* during = detection.Detector();
    ui.Command1->click();  // disabled: a second click starts nothing
    EXPECT_EQ(detection.Detector(), during);
    rig.vt.Advance(120000);

    const QString hex = QString::fromLatin1(GetHEXString(ProbeReply()));
    ASSERT_GE(rig.monitor.size(), 5u);
    const std::vector<QString> tail(rig.monitor.end() - 5, rig.monitor.end());
    EXPECT_EQ(tail, (std::vector<QString>{EndLine(3, 9600, false), StartLine(3, 19200),
                                          QStringLiteral("收到: \r\n    ") + hex,
                                          EndLine(3, 19200, true), QStringLiteral("检测完成!")}));
    EXPECT_EQ(hex, "00 03 0A 00 01 00 02 00 03 00 04 00 05 " +
                       QString::fromLatin1(GetHEXString({ProbeReply()[13], ProbeReply()[14]})));

    EXPECT_EQ(ui.ComboPort->currentText(), "COM3");
    EXPECT_EQ(ui.Combt->currentText(), "19200");
    EXPECT_TRUE(ui.Command1->isEnabled());
    EXPECT_EQ(detection.Detector(), nullptr);
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_EQ(rig.timer1.Interval(), 300);
    EXPECT_FALSE(rig.comm().PortOpen());
    // The window's own reply handling never saw the answer.
    EXPECT_EQ(decoded, 0);
    EXPECT_EQ(rig.module().CurrentRequestCode(), -1);
    for (const QString& line : rig.monitor)
        EXPECT_FALSE(line.startsWith(QStringLiteral("接收")));
}

// Several modules answer the probe at station 0 at once and their replies
// overlap: the scan stops on that port and rate, as for any reply, and sends
// the operator to the bus scan.
TEST_F(Window, OverlappingRepliesToTheProbeSendTheOperatorToTheBusScan) {
    rig.lib.AddPort(1);
    ListPorts({"COM1"}, 0);
    const struct {
        const char* what;
        Bytes reply;
        bool hint;
    } rows[] = {
        {"one module", ProbeReply(), false},
        {"a damaged CRC",
         [] {
             Bytes b = ProbeReply();
             b[5] ^= 0x41;
             return b;
         }(),
         true},
        {"a frame cut short",
         [] {
             Bytes b = ProbeReply();
             b.resize(9);
             return b;
         }(),
         true},
        {"an exception from one module", WithCRC({0x01, 0x83, 0x02}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        rig.monitor.clear();
        const Bytes reply = row.reply;
        rig.lib.onWrite = [this, reply](int p, const Bytes& written) {
            if (p == 1 && rig.lib.CurrentBaud(p) == 9600 && written == kProbe)
                rig.lib.PeerSendsIn(p, 20, reply);
        };
        ClickAndRun();
        const bool hinted =
            std::find(rig.monitor.begin(), rig.monitor.end(),
                      QStringLiteral("可能有多个模块同时应答, 请用 工具 → 扫描总线")) !=
            rig.monitor.end();
        EXPECT_EQ(hinted, row.hint);
        EXPECT_EQ(ui.Combt->currentText(), "9600");
        ASSERT_FALSE(rig.monitor.empty());
        EXPECT_EQ(rig.monitor.back(), QStringLiteral("检测完成!"));
    }
}

// A USB adapter is COM33 or above: every port the list holds past 16 is
// tried too, in ascending order, after ports 1 to 16 as they always were.
TEST_F(Window, ListedPortsPast16AreTriedInOrderAndAModuleOnCom40IsFound) {
    for (int port : {2, 33, 40})
        rig.lib.AddPort(port);
    ModuleAt(40, 19200);
    ListPorts({"COM2", "COM40", "COM33"}, 0);
    ClickAndRun();

    std::vector<QString> expected;
    for (int port = 1; port <= 16; ++port) {
        const std::vector<int> rates =
            port == 2 ? std::vector<int>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000}
                      : std::vector<int>{300};
        for (int rate : rates) {
            expected.push_back(StartLine(port, rate));
            expected.push_back(port == 2 ? EndOrRefused(port, rate) : AbsentLine(port));
        }
    }
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000}) {
        expected.push_back(StartLine(33, rate));
        expected.push_back(EndOrRefused(33, rate));
    }
    for (int rate : {300, 600, 1200, 2400, 4800, 9600}) {
        expected.push_back(StartLine(40, rate));
        expected.push_back(EndLine(40, rate, false));
    }
    expected.push_back(StartLine(40, 19200));
    expected.push_back(QStringLiteral("收到: \r\n    ") +
                       QString::fromLatin1(GetHEXString(ProbeReply())));
    expected.push_back(EndLine(40, 19200, true));
    expected.push_back(QStringLiteral("检测完成!"));
    EXPECT_EQ(rig.monitor, expected);
    EXPECT_EQ(ui.ComboPort->currentText(), "COM40");
    EXPECT_EQ(ui.Combt->currentText(), "19200");
}

// The port list holds only the ports that opened at load, so the found port
// is looked up by name; one that is not listed leaves the selection alone.
TEST_F(Window, FoundPortIsSelectedByNameAndTheRateEvenWhenThePortIsNotListed) {
    struct Row {
        QStringList ports;
        int selected;
        int expectedIndex;
    };
    const Row rows[] = {
        {{"COM1", "COM2", "COM3"}, 0, 2},
        {{"COM1", "COM3", "COM5"}, 0, 1},  // position 2 would be COM5
        {{"COM1"}, 0, 0},
        {{}, -1, -1},
    };
    rig.lib.AddPort(3);
    ModuleAt(3, 19200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ports.join(",").toStdString());
        ListPorts(row.ports, row.selected);
        ui.Combt->setCurrentIndex(0);
        rig.monitor.clear();
        ClickAndRun();
        ASSERT_FALSE(rig.monitor.empty());
        EXPECT_EQ(rig.monitor.back(), QStringLiteral("检测完成!"));
        EXPECT_EQ(ui.ComboPort->currentIndex(), row.expectedIndex);
        EXPECT_EQ(ui.Combt->currentText(), "19200");
        EXPECT_TRUE(ui.Command1->isEnabled());
    }
}

// A scan owns the port and Timer1: a command clicked meanwhile is refused at
// once and touches nothing, not even the RequestCode some reads set before
// their own checks. Once the scan is over the commands work again.
TEST_F(Window, CommandsDuringAScanAreRefusedAndChangeNothing) {
    rig.lib.AddPort(1);
    ListPorts({"COM1"}, 0);
    std::vector<Bytes> written;
    rig.lib.onWrite = [&](int, const Bytes& w) { written.push_back(w); };
    ui.Slaveaddr->setText("1");
    ui.CHx->setCurrentIndex(-1);
    ui.CH2->setText("9");

    ui.Command1->click();
    rig.vt.Advance(1000);
    rig.monitor.clear();
    ui.Command9->click();   // read CH2
    ui.Command51->click();  // upper limit without a channel
    ui.Command21->click();  // a write
    const QString refused = QStringLiteral("正在自动查找, 已忽略");
    EXPECT_EQ(rig.monitor, (std::vector<QString>{refused, refused, refused}));
    EXPECT_EQ(ui.CH2->text(), "9");
    EXPECT_TRUE(rig.boxes.empty());
    EXPECT_EQ(rig.module().CurrentRequestCode(), -1);

    rig.vt.Advance(120000);
    ASSERT_FALSE(rig.monitor.empty());
    EXPECT_EQ(rig.monitor.back(), QStringLiteral("未找到模块"));
    ASSERT_FALSE(written.empty());
    for (const Bytes& w : written)
        EXPECT_EQ(w, kProbe);

    ui.Command9->click();
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, QStringLiteral("串口未打开!"));
    EXPECT_EQ(ui.CH2->text(), " ");
    EXPECT_EQ(rig.module().CurrentRequestCode(), 3);
}

TEST_F(Window, NextClickStartsAFreshScan) {
    rig.lib.AddPort(1);
    ModuleAt(1, 1200);
    ListPorts({"COM1"}, 0);
    ClickAndRun();
    const auto first = rig.monitor;
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), QStringLiteral("检测完成!"));
    // Timer1 was left at 300 ms by the first scan; the new detector sets its
    // own intervals and scans from port 1 again.
    rig.monitor.clear();
    ClickAndRun();
    EXPECT_EQ(rig.monitor, first);
}

}  // namespace
