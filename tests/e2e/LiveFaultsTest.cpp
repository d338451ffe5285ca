// The real window against velq-sim's faults, in real time: what the monitor
// says and what CH1 shows when the module's reply goes wrong on the line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "serial/cComm.h"
#include "tests/e2e/LiveWindow.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;
const QString kSent = QStringLiteral("发送: ");
const QString kReceived = QStringLiteral("接收: ");

struct Fault {
    const char* name;
    std::vector<std::string> simArgs;
    // The monitor lines the read of CH1 ends with, in order: a heading, or
    // the beginning of a line.
    QStringList lines;
    bool filled;  // CH1 shows the module's value
};

class LiveFaults : public ::testing::TestWithParam<Fault> {
  protected:
    LiveWindow w;

    void TearDown() override {
        if (HasFailure())
            ADD_FAILURE() << "monitor:\n"
                          << w.MonitorLines().join(QLatin1Char('\n')).toStdString()
                          << "\nvelq-sim:\n"
                          << w.sim.Log();
    }
};

// Whether lines holds each of wanted, in order, each as a line's beginning.
bool HoldsInOrder(const QStringList& lines, const QStringList& wanted) {
    qsizetype at = 0;
    for (const QString& want : wanted) {
        while (at < lines.size() && !lines[at].startsWith(want))
            ++at;
        if (at == lines.size())
            return false;
        ++at;
    }
    return true;
}

TEST_P(LiveFaults, ReadOfCh1SaysWhatCameAndFillsOnlyFromAnAnswer) {
    const Fault& c = GetParam();
    ASSERT_TRUE(w.StartSim(kSimPort, c.simArgs));
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")));

    w.ui().CH1->setText(QStringLiteral("7"));
    w.ui().Command8->click();
    EXPECT_TRUE(
        LiveWindow::WaitFor([&] { return HoldsInOrder(w.MonitorLines(), c.lines); }, 20000));
    EXPECT_EQ(w.Echoes(kSent), QStringList{QStringLiteral("01 03 00 28 00 01 04 02")});
    if (c.filled) {
        EXPECT_NE(w.ui().CH1->text(), QStringLiteral(" "));
        // The module's bytes, in as many pieces as it sent them.
        EXPECT_EQ(w.Echoes(kReceived), QStringList{w.SimSent().join(QLatin1Char(' '))});
    } else {
        EXPECT_EQ(w.ui().CH1->text(), QStringLiteral(" "));
    }
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_TRUE(w.window->session().comm().PortOpen());
}

INSTANTIATE_TEST_SUITE_P(
    SimFaults, LiveFaults,
    ::testing::Values(
        Fault{"None", {}, {kSent, kReceived}, true},
        Fault{"Drop", {"--drop", "1"}, {kSent, QStringLiteral("无应答: ")}, false},
        Fault{"BadCrc", {"--bad-crc", "1"}, {kSent, QStringLiteral("校验错误, 已丢弃: ")}, false},
        // Random bytes right before the reply make one burst with it.
        Fault{"Noise", {"--noise", "1"}, {kSent, QStringLiteral("校验错误, 已丢弃: ")}, false},
        Fault{"Exception",
              {"--exception", "2"},
              {kSent, kReceived, QStringLiteral("异常响应: 功能码 83, 异常码 02")},
              false},
        // 150 ms apart: two bursts, one reply within Timer1's quiet period.
        Fault{"Split", {"--split", "1"}, {kSent, kReceived}, true},
        Fault{
            "LateWithinTheTimeout", {"--late", "1", "--late-ms", "600"}, {kSent, kReceived}, true},
        Fault{"LaterThanTheTimeout",
              {"--late", "1", "--late-ms", "1500"},
              {kSent, QStringLiteral("无应答: "), QStringLiteral("多余数据, 已丢弃: ")},
              false}),
    [](const auto& info) { return std::string(info.param.name); });

// The module's line goes away: the window closes the port, says so, and opens
// it again once the module is back.
TEST(LiveVanish, TheWindowClosesThePortAndReopensItOnceTheModuleIsBack) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(kSimPort, {"--vanish-after", "1500"}));
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")));
    w.ui().Command8->click();
    ASSERT_TRUE(w.WaitForReply());

    const QString lost = QStringLiteral("串口已断开: COM%1").arg(kSimPort);
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return w.MonitorLines().contains(lost); }, 20000))
        << w.MonitorLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(w.window->session().comm().PortOpen());
    EXPECT_TRUE(w.ui().cmdOpenPort->isEnabled());
    EXPECT_FALSE(w.ui().cmdClosePort->isEnabled());
    EXPECT_TRUE(w.ui().Combt->isEnabled());
    // A click now finds the port closed, as after 关闭.
    w.ui().Command8->click();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text, QStringLiteral("串口未打开!"));
    w.boxes.clear();

    ASSERT_TRUE(w.StartSim(kSimPort));
    ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")))
        << w.MonitorLines().join(QLatin1Char('\n')).toStdString();
    w.ui().Command8->click();
    EXPECT_TRUE(w.WaitForReply());
    EXPECT_NE(w.ui().CH1->text(), QStringLiteral(" "));
    EXPECT_TRUE(w.boxes.empty());
}

}  // namespace
}  // namespace velq::test
