// Detection with the real window, serial library and timers: velq-sim at
// 19200 on COM2 is found by the hidden detection button, in real time.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "config/SystemSettings.h"
#include "serial/cComm.h"
#include "tests/e2e/LiveWindow.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

QStringList Entries(const QComboBox& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.itemText(i));
    return out;
}

// The scan's own lines in the monitor, without the bytes under "收到: ".
QStringList ScanLines(const QStringList& monitor) {
    QStringList out;
    for (const QString& line : monitor)
        for (const char* head :
             {"开始检测: ", "完成检测: ", "收到: ", "检测完成!", "未找到模块", "COM"})
            if (line.startsWith(QString::fromUtf8(head))) {
                out.push_back(line);
                break;
            }
    return out;
}

TEST(LiveDetectionTest, FindsTheModuleAt19200OnCom2) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(2, {"--baud", "19200"}));
    // COM1 does not open; COM3 opens and never answers. The scan must pass
    // the first, and stop at COM2 before it reaches the second.
    ASSERT_TRUE(w.LinkSilentTerminal(3));
    // The last session used COM3 at 9600.
    w.store->setValue(QLatin1String(kConfigComPortKey), QStringLiteral("1"));
    w.store->setValue(QLatin1String(kConfigBaudrateKey), QStringLiteral("5"));
    w.Load();
    ASSERT_EQ(Entries(*w.ui().ComboPort), (QStringList{"COM2", "COM3"}));
    ASSERT_EQ(w.ui().ComboPort->currentText(), QStringLiteral("COM3"));
    ASSERT_EQ(w.ui().Combt->currentText(), QStringLiteral("9600"));

    w.ui().Command1->click();
    EXPECT_FALSE(w.ui().Command1->isEnabled());
    const auto monitor = [&w] { return w.MonitorLines(); };
    ASSERT_TRUE(
        LiveWindow::WaitFor([&] { return monitor().contains(QStringLiteral("检测完成!")); }, 20000))
        << monitor().join(QLatin1Char('\n')).toStdString() << "\nvelq-sim:\n"
        << w.sim.Log();

    QStringList expected{"开始检测: COM-1, 波特率 = 300", "COM1: 串口不存在"};
    for (const char* rate : {"300", "600", "1200", "2400", "4800", "9600"}) {
        expected.push_back(QStringLiteral("开始检测: COM-2, 波特率 = %1").arg(rate));
        expected.push_back(QStringLiteral("完成检测: COM-2, 波特率 = %1, 通讯超时").arg(rate));
    }
    expected.append({"开始检测: COM-2, 波特率 = 19200",
                     "收到: ", "完成检测: COM-2, 波特率 = 19200, 通讯正常", "检测完成!"});
    EXPECT_EQ(ScanLines(monitor()), expected) << w.sim.Log();

    // The reply is the simulator's answer to the probe, shown under "收到: ".
    const QStringList lines = monitor();
    const qsizetype got = lines.indexOf(QStringLiteral("收到: "));
    ASSERT_GE(got, 0);
    ASSERT_FALSE(w.SimSent().isEmpty());
    EXPECT_EQ(lines.value(got + 1), QStringLiteral("    ") + w.SimSent().back());
    EXPECT_TRUE(w.ui().Command1->isEnabled());
    EXPECT_FALSE(w.window->session().comm().PortOpen());

    EXPECT_EQ(w.ui().ComboPort->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(w.ui().Combt->currentText(), QStringLiteral("19200"));

    // What was found works: open it and read CH1.
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    w.ui().cmdOpenPort->click();
    ASSERT_TRUE(w.window->session().comm().PortOpen());
    w.ui().Command8->click();
    ASSERT_TRUE(w.WaitForReply()) << w.sim.Log();
    EXPECT_NE(w.ui().CH1->text().trimmed(), QString());
    EXPECT_TRUE(w.boxes.empty());
}

// A USB adapter is COM33 or above: after ports 1 to 16 the scan goes on
// through every listed port, and finds the module on COM40.
TEST(LiveDetectionTest, FindsTheModuleOnCom40AfterPorts1To16) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(40, {"--baud", "19200"}));
    ASSERT_TRUE(w.LinkSilentTerminal(3));
    w.Load();
    ASSERT_EQ(Entries(*w.ui().ComboPort), (QStringList{"COM3", "COM40"}));
    w.ui().Command1->click();
    const auto monitor = [&w] { return ScanLines(w.MonitorLines()); };
    ASSERT_TRUE(LiveWindow::WaitFor(
        [&] {
            return monitor().contains(QStringLiteral("检测完成!")) ||
                   monitor().contains(QStringLiteral("未找到模块"));
        },
        30000));
    const QStringList lines = monitor();
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"开始检测: COM-40, 波特率 = 19200",
                           "收到: ", "完成检测: COM-40, 波特率 = 19200, 通讯正常", "检测完成!"}))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("COM16: 串口不存在")));
    EXPECT_LT(lines.indexOf(QStringLiteral("COM16: 串口不存在")),
              lines.indexOf(QStringLiteral("开始检测: COM-40, 波特率 = 300")));
    EXPECT_EQ(w.ui().ComboPort->currentText(), QStringLiteral("COM40"));
    EXPECT_EQ(w.ui().Combt->currentText(), QStringLiteral("19200"));
}

// Nothing answers anywhere: the scan ends with its last try and then says so.
TEST(LiveDetectionTest, ScanThatFindsNothingSaysSo) {
    LiveWindow w;
    ASSERT_TRUE(w.LinkSilentTerminal(40));
    w.Load();
    w.ui().Command1->click();
    const auto monitor = [&w] { return ScanLines(w.MonitorLines()); };
    ASSERT_TRUE(LiveWindow::WaitFor(
        [&] {
            return monitor().contains(QStringLiteral("检测完成!")) ||
                   monitor().contains(QStringLiteral("未找到模块"));
        },
        30000));
    const QStringList lines = monitor();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.back(), QStringLiteral("未找到模块"));
    // A pseudo-terminal does not run 56000: the open is refused, and said with the rate.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("COM40: 不支持的波特率 56000"));
    EXPECT_FALSE(lines.contains(QStringLiteral("检测完成!")));
    EXPECT_TRUE(w.ui().Command1->isEnabled());
}

}  // namespace
}  // namespace velq::test
