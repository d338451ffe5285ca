// Requests as transactions in the real window, on the scripted line and
// hand-driven time: what each reply may change, and what the monitor says
// when a request ends without an answer it took.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/cComm.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velq {
namespace {

constexpr int kPort = 12;

QString Hex(const Bytes& frame) {
    return QString::fromLatin1(GetHEXString(frame));
}

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kCh1Reply = WithCRC({0x01, 0x03, 0x02, 0x00, 0x7B});
const QString kCh1Sent = QStringLiteral("01 03 00 28 00 01 04 02");

// A read of all twelve channels answered with 0x30 bytes of data: twice too many.
Bytes DoubleReadAll() {
    Bytes f = {0x01, 0x03, 0x30};
    f.resize(3 + 0x30, 0x01);
    return WithCRC(f);
}

// The window on one scripted port, open at 9600, station 1.
struct Window {
    WindowFixture f;

    Window() {
        f.Load({kPort});
        f.ui().Slaveaddr->setText(QStringLiteral("1"));
        EXPECT_TRUE(f.OpenPort(kPort));
        m_opened = static_cast<int>(f.MonitorLines().size()) - 1;
    }
    // The module answers the next request with reply, 20 ms after it.
    void AnswerWith(Bytes reply) {
        f.serial.onWrite = [this, reply](int port, const Bytes&) {
            f.serial.PeerSendsIn(port, 20, reply);
            f.serial.onWrite = nullptr;
        };
    }
    // The monitor's lines since the port opened.
    QStringList Lines() const {
        QStringList all = f.MonitorLines();
        all.removeLast();  // the empty line after the last CR LF
        return all.mid(m_opened);
    }
    // Every text box of the window, by name.
    std::vector<std::pair<QString, QString>> Boxes() const {
        std::vector<std::pair<QString, QString>> texts;
        for (const QLineEdit* box : f.window->findChildren<QLineEdit*>())
            if (!qobject_cast<QComboBox*>(box->parentWidget()))
                texts.emplace_back(box->objectName(), box->text());
        return texts;
    }

  private:
    int m_opened = 0;
};

struct ReplyCase {
    const char* name;
    QPushButton* Ui::frmMain::*button;
    Bytes reply;
    // The one box the reply may fill and what it then shows; nullptr: none changes.
    QLineEdit* Ui::frmMain::*field;
    const char* shows;
    // The monitor lines after the request's own two, in order.
    QStringList lines;
    const char* station = "1";
    std::function<void(Ui::frmMain&)> setup = {};
};

QStringList Line(const char* heading, const Bytes& bytes) {
    return {QString::fromUtf8(heading), Hex(bytes)};
}

class ReplyToRequest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyToRequest, ChangesOnlyItsFieldAndSaysWhatHappened) {
    const ReplyCase& c = GetParam();
    Window w;
    Ui::frmMain& u = w.f.ui();
    u.Slaveaddr->setText(QString::fromLatin1(c.station));
    if (c.setup)
        c.setup(u);
    w.AnswerWith(c.reply);
    (u.*c.button)->click();
    auto expected = w.Boxes();  // as the click left them
    if (c.field)
        for (auto& [name, text] : expected)
            if (name == (u.*c.field)->objectName())
                text = QString::fromUtf8(c.shows);
    w.f.Advance(1500);

    const QStringList lines = w.Lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("发送: "));
    EXPECT_EQ(lines.mid(2), c.lines);
    EXPECT_EQ(w.Boxes(), expected);
    EXPECT_TRUE(w.f.boxes.empty());
    EXPECT_FALSE(w.f.window->session().cycle().Pending());
}

const auto kWrongShape = "应答不符 (长度), 已丢弃: ";

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyToRequest,
    ::testing::Values(
        ReplyCase{"Right", &Ui::frmMain::Command8, kCh1Reply, &Ui::frmMain::CH1, "12.3",
                  Line("接收: ", kCh1Reply)},
        ReplyCase{"WrongStation", &Ui::frmMain::Command8, WithCRC({0x02, 0x03, 0x02, 0x00, 0x7B}),
                  nullptr, nullptr,
                  Line("应答不符 (站号), 已丢弃: ", WithCRC({0x02, 0x03, 0x02, 0x00, 0x7B}))},
        ReplyCase{"WrongFunction", &Ui::frmMain::Command8, WithCRC({0x01, 0x04, 0x02, 0x00, 0x7B}),
                  nullptr, nullptr,
                  Line("应答不符 (功能码), 已丢弃: ", WithCRC({0x01, 0x04, 0x02, 0x00, 0x7B}))},
        // Once shown as "1024" in CH1.
        ReplyCase{
            "WriteEchoToARead", &Ui::frmMain::Command8,
            WithCRC({0x01, 0x06, 0x00, 0x28, 0x04, 0x00}), nullptr, nullptr,
            Line("应答不符 (功能码), 已丢弃: ", WithCRC({0x01, 0x06, 0x00, 0x28, 0x04, 0x00}))},
        ReplyCase{"Short", &Ui::frmMain::Command8, WithCRC({0x01, 0x03, 0x02, 0x00}), nullptr,
                  nullptr, Line(kWrongShape, WithCRC({0x01, 0x03, 0x02, 0x00}))},
        ReplyCase{"Long", &Ui::frmMain::Command8, WithCRC({0x01, 0x03, 0x02, 0x00, 0x7B, 0x00}),
                  nullptr, nullptr,
                  Line(kWrongShape, WithCRC({0x01, 0x03, 0x02, 0x00, 0x7B, 0x00}))},
        // Count 0x18 with two data bytes once wrote CH1.
        ReplyCase{"CountDisagrees", &Ui::frmMain::Command8, WithCRC({0x01, 0x03, 0x18, 0x00, 0x7B}),
                  nullptr, nullptr, Line(kWrongShape, WithCRC({0x01, 0x03, 0x18, 0x00, 0x7B}))},
        // Count 0x30 with 48 bytes once wrote all twelve.
        ReplyCase{"ReadAllWithTwiceTheData", &Ui::frmMain::Command12, DoubleReadAll(), nullptr,
                  nullptr, Line(kWrongShape, DoubleReadAll())},
        ReplyCase{"GluedPair", &Ui::frmMain::Command8, Joined(kCh1Reply, kCh1Reply), nullptr,
                  nullptr, Line("校验错误, 已丢弃: ", Joined(kCh1Reply, kCh1Reply))},
        ReplyCase{"BadCrc",
                  &Ui::frmMain::Command8,
                  {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x68},
                  nullptr,
                  nullptr,
                  Line("校验错误, 已丢弃: ", {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x68})},
        ReplyCase{"TwoBytes",
                  &Ui::frmMain::Command8,
                  {0xFF, 0xFF},
                  nullptr,
                  nullptr,
                  Line("校验错误, 已丢弃: ", {0xFF, 0xFF})},
        ReplyCase{"Exception", &Ui::frmMain::Command8, WithCRC({0x01, 0x83, 0x02}), nullptr,
                  nullptr,
                  Line("接收: ", WithCRC({0x01, 0x83, 0x02})) +
                      QStringList{QStringLiteral("异常响应: 功能码 83, 异常码 02 (非法数据地址)")}},
        // The module answers station 0 with its own address.
        ReplyCase{"StationZeroAnsweredByStation5", &Ui::frmMain::Command8,
                  WithCRC({0x05, 0x03, 0x02, 0x00, 0x7B}), &Ui::frmMain::CH1, "12.3",
                  Line("接收: ", WithCRC({0x05, 0x03, 0x02, 0x00, 0x7B})), "0"},
        // The reset echo repeats the register; another value is echoed, not confirmed.
        ReplyCase{"ResetEchoOfAnotherValue", &Ui::frmMain::Command13,
                  WithCRC({0x01, 0x06, 0x01, 0x09, 0x00, 0x00}), nullptr, nullptr,
                  Line("接收: ", WithCRC({0x01, 0x06, 0x01, 0x09, 0x00, 0x00}))},
        ReplyCase{
            "ResetEchoOfAnotherRegister", &Ui::frmMain::Command13,
            WithCRC({0x01, 0x06, 0x01, 0x08, 0xA5, 0x5A}), nullptr, nullptr,
            Line("应答不符 (寄存器), 已丢弃: ", WithCRC({0x01, 0x06, 0x01, 0x08, 0xA5, 0x5A}))},
        ReplyCase{"BlockWriteEcho", &Ui::frmMain::Command14,
                  WithCRC({0x01, 0x10, 0x00, 0xC8, 0x00, 0x0C}), nullptr, nullptr,
                  Line("接收: ", WithCRC({0x01, 0x10, 0x00, 0xC8, 0x00, 0x0C})), "1",
                  [](Ui::frmMain& u) { u.Analog_type1->setCurrentIndex(1); }},
        ReplyCase{
            "BlockWriteEchoOfAnotherCount", &Ui::frmMain::Command14,
            WithCRC({0x01, 0x10, 0x00, 0xC8, 0x00, 0x0B}), nullptr, nullptr,
            Line("应答不符 (寄存器), 已丢弃: ", WithCRC({0x01, 0x10, 0x00, 0xC8, 0x00, 0x0B})), "1",
            [](Ui::frmMain& u) { u.Analog_type1->setCurrentIndex(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// 读取CH1, 读取CH2, 读取所有 clicked at once: three requests, one after the
// other, and each answer in its own fields.
TEST(Transactions, ThreeQuickClicksFillThreeFieldsInOrder) {
    Window w;
    Ui::frmMain& u = w.f.ui();
    Bytes all = {0x01, 0x03, 24};
    for (int ch = 1; ch <= 12; ++ch) {
        all.push_back(0x00);
        all.push_back(static_cast<std::uint8_t>(100 + ch));
    }
    all = WithCRC(all);
    w.f.serial.onWrite = [&](int port, const Bytes& request) {
        const Bytes reply = request[5] == 12     ? all
                            : request[3] == 0x28 ? kCh1Reply
                                                 : WithCRC({0x01, 0x03, 0x02, 0x00, 0x2A});
        w.f.serial.PeerSendsIn(port, 20, reply);
    };
    u.Command8->click();
    u.Command9->click();
    u.Command12->click();
    EXPECT_EQ(w.f.serial.Writes().size(), 1u);

    // Each answer is in before the next request goes out.
    std::vector<QString> ch1, ch2;
    for (int i = 0; i < 40; ++i) {
        w.f.Advance(50);
        ch1.push_back(u.CH1->text());
        ch2.push_back(u.CH2->text());
    }
    EXPECT_EQ(w.f.serial.Writes().size(), 3u);
    EXPECT_NE(std::find(ch1.begin(), ch1.end(), QStringLiteral("12.3")), ch1.end());
    EXPECT_NE(std::find(ch2.begin(), ch2.end(), QStringLiteral("4.2")), ch2.end());
    for (int ch = 1; ch <= 12; ++ch)
        EXPECT_EQ(w.f.window->findChild<QLineEdit*>(QStringLiteral("CH%1").arg(ch))->text(),
                  QString::number((100 + ch) / 10.0))
            << ch;
    const QStringList lines = w.Lines();
    QStringList headings;
    for (const QString& l : lines)
        if (l.endsWith(QStringLiteral(": ")))
            headings.push_back(l);
    EXPECT_EQ(headings, (QStringList{"发送: ", "接收: ", "发送: ", "接收: ", "发送: ", "接收: "}));
    EXPECT_EQ(lines[1], kCh1Sent);
    EXPECT_EQ(lines[5], QStringLiteral("01 03 00 29 00 01 55 C2"));
    EXPECT_EQ(lines[9], QStringLiteral("01 03 00 28 00 0C C5 C7"));
}

// Requests that end without a reply, on a line that misbehaves.
TEST(Transactions, ARequestThatGetsNoUsableReplySaysSoAndTheFieldStaysBlank) {
    struct Case {
        const char* name;
        std::function<void(Window&)> line;  // what the line does after 读取CH1
        std::uint32_t runMs;
        QStringList lines;  // after the request's own two
    };
    const Case cases[] = {
        // 1000 ms from the last byte on the line, 9 ms after the write at 9600.
        {"no answer", [](Window&) {}, 1009, {"无应答: ", kCh1Sent}},
        {"answer after the time-out",
         [](Window& w) { w.f.PeerSends(kPort, kCh1Reply, 1300); },
         3000,
         {"无应答: ", kCh1Sent, "多余数据, 已丢弃: ", Hex(kCh1Reply)}},
        {"a line that never goes quiet",
         [](Window& w) {
             for (std::uint32_t t = 10; t < 5500; t += 50)
                 w.f.PeerSends(kPort, {0x55}, t);
         },
         5100,
         {"应答未结束, 已丢弃 100 字节"}},
        {"a write that fails", [](Window&) {}, 1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        const bool failWrite = std::string(c.name) == "a write that fails";
        if (failWrite)
            w.f.serial.FailNext("sio_write", kPort, 0);
        w.f.ui().Command8->click();
        c.line(w);
        w.f.Advance(c.runMs);
        const QStringList lines = w.Lines();
        if (failWrite) {
            EXPECT_EQ(lines, (QStringList{"发送失败: ", kCh1Sent}));
        } else {
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines.mid(0, 2), (QStringList{"发送: ", kCh1Sent}));
            EXPECT_EQ(lines.mid(2), c.lines);
        }
        EXPECT_EQ(w.f.ui().CH1->text(), QStringLiteral(" "));
        EXPECT_FALSE(w.f.window->session().cycle().Pending());
    }
}

// The adapter goes away with a request pending and two waiting.
TEST(Transactions, APulledAdapterClosesThePortAndItOpensAgainOnceBack) {
    Window w;
    Ui::frmMain& u = w.f.ui();
    u.Command8->click();
    u.Command9->click();
    u.Command12->click();
    w.f.Advance(30);
    w.f.serial.RemovePort(kPort);
    w.f.Advance(3000);

    EXPECT_EQ(w.Lines(), (QStringList{"发送: ", kCh1Sent, "串口已断开: COM12"}));
    EXPECT_FALSE(w.f.window->session().comm().PortOpen());
    EXPECT_FALSE(w.f.serial.IsOpen(kPort));
    EXPECT_EQ(w.f.window->session().cycle().Waiting(), 0u);
    EXPECT_EQ(w.f.serial.Writes().size(), 1u);
    // The controls are as after 关闭.
    EXPECT_TRUE(u.ComboPort->isEnabled());
    EXPECT_TRUE(u.cmdOpenPort->isEnabled());
    EXPECT_FALSE(u.cmdClosePort->isEnabled());
    EXPECT_TRUE(u.Combt->isEnabled());
    EXPECT_TRUE(u.Command1->isEnabled());

    // Not back yet: the open says so. Back: it opens and works.
    u.cmdOpenPort->click();
    EXPECT_EQ(w.Lines().back(), QStringLiteral("打开COM12失败: 串口不存在"));
    w.f.serial.AddPort(kPort);
    ASSERT_TRUE(w.f.OpenPort(kPort));
    w.AnswerWith(kCh1Reply);
    u.Command8->click();
    w.f.Advance(1000);
    EXPECT_EQ(u.CH1->text(), QStringLiteral("12.3"));
}

TEST(Transactions, WhileDetectionScansACommandIsRefused) {
    Window w;
    Ui::frmMain& u = w.f.ui();
    u.cmdClosePort->click();
    u.Command1->click();
    w.f.Advance(100);
    u.Command8->click();
    EXPECT_EQ(w.Lines().back(), QStringLiteral("正在自动查找, 已忽略"));
    EXPECT_TRUE(w.f.boxes.empty());
}

}  // namespace
}  // namespace velq
