/*
 * Checks the status bar's texts at three levels. The StatusBarTest cases work the real window on a
 * simulated serial line: they open, use, close or pull the port and read back what the bar says.
 * The StatusFeedTest case checks the wording made from a request and its reply, without a window,
 * and the StatusBarWidgetTest case checks the order of the parts in a bare bar. The window cases
 * call f.Load first, since Bar() goes through f.window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "app/MainMenu.h"
#include "app/StatusBar.h"
#include "app/StatusFeed.h"
#include "device/ExceptionName.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "serial/cComm.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

class StatusBarTest : public ::testing::Test {
  protected:
    StatusBar& Bar() { return f.window->Status(); }
    // Clicks a button and lets the request end in virtual time.
    void Click(QPushButton* button, int ms = 1500) {
        button->click();
        // Time moves in 10 ms steps with pending events handled after each, so queued signals are
        // delivered along the way and not all at the end. The default 1500 ms makes 150 steps.
        for (int t = 0; t < ms; t += 10) {
            f.Advance(10);
            QCoreApplication::processEvents();
        }
    }
    WindowFixture f;
};

TEST_F(StatusBarTest, SaysThePortInWords) {
    f.Load({3, 12});
    EXPECT_EQ(Bar().PortText(), QStringLiteral("已关闭"));
    EXPECT_TRUE(Bar().DeviceText().isEmpty());

    f.ui().StopBit->setCurrentIndex(1);
    // Index 1 of the stop bits and index 2 of the parity give the 2 and the E of 8E2. Both are
    // chosen before the port opens.
    f.ui().Parity->setCurrentIndex(2);
    ASSERT_TRUE(f.OpenPort(12, QStringLiteral("19200")));
    EXPECT_EQ(Bar().PortText(), QStringLiteral("COM12 · 19200 8E2 · 已打开"));
    // COM12 is /dev/ttyS11 unless a link says otherwise.
    EXPECT_EQ(Bar().DeviceText(), QStringLiteral("/dev/ttyS11"));

    f.ClosePort();
    EXPECT_EQ(Bar().PortText(), QStringLiteral("已关闭"));
    EXPECT_TRUE(Bar().DeviceText().isEmpty());

    // The default line: 8N1.
    f.ui().StopBit->setCurrentIndex(0);
    f.ui().Parity->setCurrentIndex(0);
    ASSERT_TRUE(f.OpenPort(3));
    EXPECT_EQ(Bar().PortText(), QStringLiteral("COM3 · 9600 8N1 · 已打开"));
    f.serial.RemovePort(3);
    // Nobody clicks close here: the program has to notice the missing port and close it by itself.
    // The loop gives it up to 500 ms, ten steps of 50, and the text must then differ from that of
    // a port closed by hand.
    for (int t = 0; t < 500 && f.window->session().comm().PortOpen(); t += 50) {
        f.Advance(50);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(f.window->session().comm().PortOpen());
    EXPECT_EQ(Bar().PortText(), QStringLiteral("串口已断开"));
}

TEST_F(StatusBarTest, AFailedOpenSaysWhyAndTheWindowKeepsItsSize) {
    f.Load({3});
    const QSize size = f.window->size();
    f.serial.SetTaken(3, true);
    EXPECT_FALSE(f.OpenPort(3));
    EXPECT_EQ(Bar().PortText(), QStringLiteral("已关闭"));
    EXPECT_EQ(Bar().LastOutcome(), QStringLiteral("打开COM3失败: 串口被占用"));
    // Texts of any length never move the client area.
    Bar().SetLastOutcome(QString(400, QLatin1Char('x')));
    // Qt applies layout changes through posted events, so a window that grew would show it only
    // after these have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.window->size(), size);
}

TEST_F(StatusBarTest, SaysHowTheLastRequestEnded) {
    f.Load({3});
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    Ui::frmMain& u = f.ui();
    u.Slaveaddr->setText(QStringLiteral("1"));
    u.CHx->setCurrentIndex(0);

    Click(u.Command8);
    EXPECT_EQ(Bar().LastOutcome(), QStringLiteral("CH1 已读取"));
    Click(u.Command12);
    EXPECT_EQ(Bar().LastOutcome(), QStringLiteral("CH1–CH12 已读取"));
    u.fhGPRSaddr->setText(QStringLiteral("1"));
    Click(u.Command21);
    EXPECT_EQ(Bar().LastOutcome(), QStringLiteral("站地址 已写入"));

    // Another station answers; then nobody.
    module.filter = [](const Bytes&, std::optional<Bytes> reply) -> std::optional<Bytes> {
        if (!reply)
            return reply;
        // The CRC is computed anew for the changed station; with the old one the reply would be
        // reported as a CRC error and not as a wrong station.
        Bytes other(reply->begin(), reply->end() - 2);
        other[0] = 7;
        return WithCRC(other);
    };
    Click(u.Command8);
    EXPECT_EQ(Bar().LastOutcome(), QStringLiteral("应答不符 (站号)"));
    module.filter = [](const Bytes&, std::optional<Bytes>) { return std::optional<Bytes>(); };
    Click(u.Command8, 2500);
    EXPECT_EQ(Bar().LastOutcome(), QStringLiteral("无应答"));
}

TEST_F(StatusBarTest, ShowsContinuousReadingWhileItRuns) {
    f.Load({3});
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    // The handler must be in place before the action is triggered. It accepts the dialog with the
    // values it opens with, which give the 1000 ms expected below.
    f.onDialog = [](QDialog&) { return int(QDialog::Accepted); };
    f.window->Menu().ContinuousReadAction()->trigger();
    EXPECT_EQ(Bar().Activity(QStringLiteral("continuous")), QStringLiteral("连续读取 每 1000 ms"));
    // It ends with the port.
    f.ClosePort();
    EXPECT_EQ(Bar().Activity(QStringLiteral("continuous")), QString());
    EXPECT_FALSE(Bar().Shown().contains(QStringLiteral("连续读取")));
}

// An outcome longer than the room left beside continuous reading ends in "…"
// with the whole of it in the tooltip; one that fits has no tooltip.
TEST_F(StatusBarTest, AnOutcomeTooLongForItsRoomIsShortenedWithItsWholeTextInTheTooltip) {
    f.Load({3});
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    f.onDialog = [](QDialog&) { return int(QDialog::Accepted); };
    f.window->Menu().ContinuousReadAction()->trigger();
    // The activity text takes its share of the bar first, so the label has its final width when
    // the long outcome is set.
    QCoreApplication::processEvents();
    auto* label = f.window->findChild<QLabel*>(QStringLiteral("StatusOutcome"));
    ASSERT_NE(label, nullptr);
    const QString whole = QStringLiteral("CH1–CH12 输入类型 异常响应: 网关目标设备无响应 ") +
                          QString(40, QChar(u'长'));
    Bar().SetLastOutcome(whole);
    QCoreApplication::processEvents();
    EXPECT_EQ(Bar().LastOutcome(), whole);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), whole);
    EXPECT_TRUE(Bar().Shown().contains(whole));

    Bar().SetLastOutcome(QStringLiteral("无应答"));
    // No events run between the call and this check, so SetLastOutcome itself has to update the
    // label and drop the old tooltip.
    EXPECT_EQ(label->text(), QStringLiteral("无应答"));
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// The name comes from the request: the offset into a block gives the channel, so ChannelValue + 2
// is CH3, and twelve registers from its start are CH1–CH12. Six registers from the station address
// are given as a plain range, 0x001E to 0x001E + 6 - 1 = 0x0023. Some replies are cut short, as
// the wording needs only their start: in 0x83 the top bit marks an exception, and the next byte is
// its code.
TEST(StatusFeedTest, NamesWhatARequestReadOrWrote) {
    struct Case {
        ModbusRequest request;
        Bytes reply;
        const char* outcome;
    };
    const Case cases[] = {
        {{1, fn::ReadHolding, reg::ChannelValue + 2, 1, {}}, {1, 3, 2, 0, 5}, "CH3 已读取"},
        {{1, fn::ReadHolding, reg::ChannelValue, 12, {}}, {1, 3, 24}, "CH1–CH12 已读取"},
        {{1, fn::WriteSingle, reg::UpperLimit + 11, 1, {200}}, {1, 6}, "CH12 上限 已写入"},
        {{1, fn::WriteMultiple, reg::AnalogType, 12, {}}, {1, 0x10}, "CH1–CH12 输入类型 已写入"},
        {{1, fn::ReadInput, reg::RawValue + 3, 1, {}}, {1, 4, 2, 0, 0}, "CH4 AD值 已读取"},
        {{1, fn::ReadHolding, reg::StationAddress, 1, {}}, {1, 3, 2, 0, 1}, "站地址 已读取"},
        {{1, fn::WriteSingle, reg::Reboot, 1, {0x55AA}}, {1, 6}, "重启模块 已写入"},
        {{1, fn::ReadHolding, reg::StationAddress, 6, {}},
         {1, 3, 12},
         "寄存器 0x001E–0x0023 已读取"},
        {{1, fn::ReadHolding, reg::ChannelValue, 1, {}},
         {1, 0x83, 0x02},
         "CH1 异常响应: 非法数据地址"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusFeed::Accepted(c.request, c.reply), QString::fromUtf8(c.outcome))
            << c.outcome;
    EXPECT_EQ(StatusFeed::Accepted({1, fn::ReadHolding, reg::ChannelValue, 1, {}}, {1, 0x83, 0x20}),
              QStringLiteral("CH1 异常响应: ") + QString::fromUtf8(ExceptionName(0x20)));
    EXPECT_EQ(StatusFeed::Rejected(ReplyFault::Crc), QStringLiteral("校验错误"));
    EXPECT_EQ(StatusFeed::Rejected(ReplyFault::Length), QStringLiteral("应答不符 (长度)"));
}

// The parts keep a fixed order, port, device, outcome, then activities, whatever order they are
// set in, and an empty part leaves no separator. An empty text hides an activity but its key keeps
// its place, so continuous returns ahead of recording.
TEST(StatusBarWidgetTest, ActivitiesComeAndGoByKey) {
    StatusBar bar;
    bar.SetActivity(QStringLiteral("continuous"), QStringLiteral("连续读取 1000 ms"));
    bar.SetActivity(QStringLiteral("recording"), QStringLiteral("记录: a.csv"));
    EXPECT_EQ(bar.Shown(), QStringLiteral("已关闭  |  连续读取 1000 ms  |  记录: a.csv"));
    bar.SetActivity(QStringLiteral("continuous"), QString());
    EXPECT_EQ(bar.Activity(QStringLiteral("continuous")), QString());
    EXPECT_EQ(bar.Shown(), QStringLiteral("已关闭  |  记录: a.csv"));
    // Back in its first place.
    bar.SetActivity(QStringLiteral("continuous"), QStringLiteral("连续读取 500 ms"));
    EXPECT_EQ(bar.Shown(), QStringLiteral("已关闭  |  连续读取 500 ms  |  记录: a.csv"));
    bar.SetDeviceText(QStringLiteral("/dev/pts/3"));
    bar.SetLastOutcome(QStringLiteral("无应答"));
    EXPECT_EQ(
        bar.Shown(),
        QStringLiteral("已关闭  |  /dev/pts/3  |  无应答  |  连续读取 500 ms  |  记录: a.csv"));
}

}  // namespace
}  // namespace velq
