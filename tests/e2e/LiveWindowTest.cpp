// The real window against velq-sim over a pseudo-terminal, in real time: the
// frames go through the real serial library, and what the window shows is
// what the module put on the line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>

#include "modbus/FrameCodec.h"
#include "tests/e2e/LiveWindow.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;
const QString kSent = QStringLiteral("发送: ");
const QString kReceived = QStringLiteral("接收: ");

// The signed 16-bit value at `at` (high byte first).
int Word(const Bytes& frame, std::size_t at) {
    return static_cast<std::int16_t>(frame.at(at) << 8 | frame.at(at + 1));
}

// A channel field holds the register's value in tenths, or the module's error mark.
::testing::AssertionResult ShowsChannelValue(const QString& text, int value) {
    if (value == -2048)
        return text == QStringLiteral("错误") ? ::testing::AssertionSuccess()
                                              : ::testing::AssertionFailure()
                                                    << "\"" << text.toStdString()
                                                    << "\" for the error mark";
    static const QRegularExpression tenths(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[1-9])?$"));
    if (!tenths.match(text).hasMatch() || std::lround(text.toDouble() * 10) != value)
        return ::testing::AssertionFailure()
               << "\"" << text.toStdString() << "\" for the value " << value;
    return ::testing::AssertionSuccess();
}

struct LiveWindowTest : ::testing::Test {
    LiveWindow w;

    void SetUp() override {
        ASSERT_TRUE(w.StartSim(kSimPort));
        w.Load();
        ASSERT_EQ(w.ui().ComboPort->count(), 1) << "only the simulator's port is listed";
        w.ui().Slaveaddr->setText(QStringLiteral("1"));
        ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")))
            << w.MonitorLines().join(QLatin1Char('\n')).toStdString();
    }

    void TearDown() override {
        EXPECT_TRUE(w.boxes.empty()) << w.boxes.front().text.toStdString();
        if (HasFailure())
            ADD_FAILURE() << "monitor:\n"
                          << w.MonitorLines().join(QLatin1Char('\n')).toStdString()
                          << "\nvelq-sim:\n"
                          << w.sim.Log();
    }

    // Clicks and waits for the echo of the reply; the reply's bytes.
    Bytes Exchange(QPushButton* button) {
        button->click();
        if (!w.WaitForReply())
            return {};
        return HexBytes(w.Echoes(kReceived).back());
    }
};

TEST_F(LiveWindowTest, ReadOfCh1ShowsTheValueTheModuleSent) {
    const Bytes reply = Exchange(w.ui().Command8);
    ASSERT_EQ(reply.size(), 7u);

    EXPECT_EQ(w.Echoes(kSent), QStringList{QStringLiteral("01 03 00 28 00 01 04 02")});
    // The echo is the simulator's reply byte for byte, and a whole frame.
    EXPECT_EQ(w.Echoes(kReceived), w.SimSent());
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3), (Bytes{0x01, 0x03, 0x02}));
    EXPECT_TRUE(CheckCRC(reply, static_cast<std::int16_t>(reply.size())));
    EXPECT_TRUE(ShowsChannelValue(w.ui().CH1->text(), Word(reply, 3)));
}

TEST_F(LiveWindowTest, ReadAllShowsTwelveChannelValues) {
    const Bytes reply = Exchange(w.ui().Command12);
    ASSERT_EQ(reply.size(), 3u + 24u + 2u);

    EXPECT_EQ(w.Echoes(kSent), QStringList{QStringLiteral("01 03 00 28 00 0C C5 C7")});
    EXPECT_EQ(w.Echoes(kReceived), w.SimSent());
    const QLineEdit* const fields[] = {w.ui().CH1, w.ui().CH2,  w.ui().CH3,  w.ui().CH4,
                                       w.ui().CH5, w.ui().CH6,  w.ui().CH7,  w.ui().CH8,
                                       w.ui().CH9, w.ui().CH10, w.ui().CH11, w.ui().CH12};
    for (std::size_t ch = 0; ch < 12; ++ch)
        EXPECT_TRUE(ShowsChannelValue(fields[ch]->text(), Word(reply, 3 + 2 * ch)))
            << "CH" << ch + 1;
}

// velq-sim waits 5 ms before it answers; a pseudo-terminal spends no time
// putting the request on a line. 通信统计's reply time counts from when the
// request had left, so it shows the module's wait, never 0.
TEST_F(LiveWindowTest, ReplyTimesShowTheModulesWait) {
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(Exchange(w.ui().Command12).empty());
    const auto& stations = w.window->session().Statistics().Stations();
    ASSERT_EQ(stations.count(1), 1u);
    const auto p50 = stations.at(1).ReplyPercentile(0.5);
    ASSERT_TRUE(p50.has_value());
    EXPECT_GE(*p50, 4);
    EXPECT_LT(*p50, 500);
}

// Clicked at once: each request goes out when the one before is answered.
TEST_F(LiveWindowTest, ThreeQuickClicksAreAnsweredInOrder) {
    w.ui().Command8->click();
    w.ui().Command9->click();
    w.ui().Command12->click();
    ASSERT_TRUE(LiveWindow::WaitFor([&] { return w.Echoes(kReceived).size() == 3; }, 20000));

    EXPECT_EQ(w.Echoes(kSent), (QStringList{QStringLiteral("01 03 00 28 00 01 04 02"),
                                            QStringLiteral("01 03 00 29 00 01 55 C2"),
                                            QStringLiteral("01 03 00 28 00 0C C5 C7")}));
    EXPECT_EQ(w.Echoes(kReceived), w.SimSent());
    // Every echo of a request comes after the reply to the one before.
    const QStringList lines = w.MonitorLines();
    QStringList headings;
    for (const QString& line : lines)
        if (line == kSent || line == kReceived)
            headings.push_back(line);
    EXPECT_EQ(headings, (QStringList{kSent, kReceived, kSent, kReceived, kSent, kReceived}));
    const Bytes all = HexBytes(w.Echoes(kReceived).back());
    ASSERT_EQ(all.size(), 29u);
    EXPECT_TRUE(ShowsChannelValue(w.ui().CH2->text(), Word(all, 5)));
}

TEST_F(LiveWindowTest, WriteIsEchoedAndReadsBack) {
    w.ui().fhGPRSaddr->setText(QStringLiteral("7"));
    const Bytes echo = Exchange(w.ui().Command21);
    ASSERT_EQ(echo.size(), 8u);

    // The module echoes a function 06 write; the monitor shows the same
    // eight bytes going out and coming back.
    const QStringList sent = w.Echoes(kSent);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("01 06 00 1E 00 07 "))) << sent[0].toStdString();
    EXPECT_EQ(w.Echoes(kReceived), sent);

    // The new address is stored (it takes effect at the next restart).
    w.ui().fhGPRSaddr->setText(QString());
    const Bytes readBack = Exchange(w.ui().Command20);
    ASSERT_EQ(readBack.size(), 7u);
    EXPECT_EQ(w.ui().fhGPRSaddr->text(), QStringLiteral("7"));
    EXPECT_EQ(w.Echoes(kReceived), w.SimSent());
}

}  // namespace
}  // namespace velq::test
