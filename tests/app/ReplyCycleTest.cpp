/*
 * Plays whole request and reply exchanges against the main form: a button is clicked, a prepared
 * frame comes back, and the fields and the monitor log are compared with what that frame should
 * cause. DecodeRig holds the form, the simulated peer and the log. The order within an exchange
 * matters: AnswerWith comes before the click, and Settle after it lets the reply arrive, so checks
 * between click and Settle see the form as the button left it. AfterSend then strips the request
 * from the log, and Received and Monitor build the expected lines in the log's own format.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "tests/app/DecodeRig.h"

using namespace velq;
using namespace velq::test;

namespace {

QString Monitor(const char* text) {
    // The text is decoded as UTF-8 because the expected lines hold Chinese characters, which
    // fromLatin1 would garble.
    return QStringLiteral("monitor ") + QString::fromUtf8(text);
}

QString Received(const Bytes& frame) {
    return QStringLiteral("monitor 接收: \r\n") + QString::fromLatin1(GetHEXString(frame));
}

// Everything from the first received line on: what the reply caused.
std::vector<QString> AfterSend(const std::vector<QString>& log) {
    std::vector<QString> tail;
    bool seen = false;
    for (const QString& line : log) {
        // A later send line is dropped too, because the prefix test comes before the seen test, so
        // the result holds no request even when the log covers several exchanges.
        if (line.startsWith(QStringLiteral("monitor 发送")))
            seen = true;
        else if (seen)
            tail.push_back(line);
    }
    return tail;
}

TEST(ReplyCycle, ReadOfChannel1FromClickToField) {
    DecodeRig rig;
    rig.AnswerWith(WordReply(0x007B));
    rig.ui.CH1->setText(QStringLiteral("7"));
    rig.ui.Command8->click();
    EXPECT_EQ(rig.ui.CH1->text(), QStringLiteral(" "));
    rig.Settle();
    // 0x007B is 123, and channel 1 shows tenths: 12.3.
    EXPECT_EQ(rig.ui.CH1->text(), QStringLiteral("12.3"));
    EXPECT_EQ(AfterSend(rig.log), std::vector<QString>{Received(WordReply(0x007B))});
}

TEST(ReplyCycle, ReadAllFromClickToTwelveFields) {
    DecodeRig rig;
    // Address, function and byte count: twelve registers of two bytes make 24. The loop puts 10 *
    // k in the low byte, at most 120, and in tenths that reads as the plain number k, so a value
    // landing in the wrong field is noticed.
    Bytes frame{0x01, 0x03, 24};
    for (int k = 1; k <= 12; ++k) {
        frame.push_back(0x00);
        frame.push_back(static_cast<std::uint8_t>(10 * k));
    }
    rig.AnswerWith(WithCrc(frame));
    rig.ui.Command12->click();
    rig.Settle();
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(rig.Box(("CH" + std::to_string(k)).c_str())->text(), QString::number(k))
            << "CH" << k;
}

// An exception reply is echoed and named, and no field shows its bytes.
TEST(ReplyCycle, ExceptionRepliesAreNamedAfterTheEcho) {
    struct Case {
        // A pointer to member, since each case gets a new form and its button exists only once
        // that rig is built.
        QPushButton* Ui::frmMain::*button;
        Bytes frame;  // without its CRC
        const char* line;
    };
    const Case cases[] = {
        {&Ui::frmMain::Command8,
         {0x01, 0x83, 0x02},
         "异常响应: 功能码 83, 异常码 02 (非法数据地址)"},
        {&Ui::frmMain::Command12,
         {0x01, 0x83, 0x02},
         "异常响应: 功能码 83, 异常码 02 (非法数据地址)"},
        {&Ui::frmMain::Command12, {0x01, 0x83, 0x01}, "异常响应: 功能码 83, 异常码 01 (非法功能)"},
        {&Ui::frmMain::Command20,
         {0x01, 0x83, 0x03},
         "异常响应: 功能码 83, 异常码 03 (非法数据值)"},
        {&Ui::frmMain::Command58,
         {0x01, 0x83, 0x04},
         "异常响应: 功能码 83, 异常码 04 (从站设备故障)"},
        {&Ui::frmMain::Command47,
         {0x01, 0x83, 0x0B},
         "异常响应: 功能码 83, 异常码 0B (网关目标设备无响应)"},
        {&Ui::frmMain::Command47,
         {0x01, 0x83, 0x06},
         "异常响应: 功能码 83, 异常码 06 (从站设备忙)"},
        {&Ui::frmMain::Command47,
         {0x01, 0x83, 0x7F},
         "异常响应: 功能码 83, 异常码 7F (未定义的异常码)"},
        {&Ui::frmMain::Command46,
         {0x01, 0x84, 0x02},
         "异常响应: 功能码 84, 异常码 02 (非法数据地址)"},
        {&Ui::frmMain::Command52,
         {0x01, 0x83, 0xFF},
         "异常响应: 功能码 83, 异常码 FF (未定义的异常码)"},
        {&Ui::frmMain::Command7,
         {0x01, 0x83, 0x02},
         "异常响应: 功能码 83, 异常码 02 (非法数据地址)"},
        {&Ui::frmMain::Command40,
         {0x01, 0x83, 0x02},
         "异常响应: 功能码 83, 异常码 02 (非法数据地址)"},
        {&Ui::frmMain::Command13,
         {0x01, 0x86, 0x02},
         "异常响应: 功能码 86, 异常码 02 (非法数据地址)"},
        {&Ui::frmMain::Command21,
         {0x01, 0x86, 0x02},
         "异常响应: 功能码 86, 异常码 02 (非法数据地址)"},
    };
    for (const auto& c : cases) {
        DecodeRig rig;
        rig.ui.CHx->setCurrentIndex(0);
        rig.ui.Analog_type1->setCurrentIndex(0);
        rig.ui.fhGPRSaddr->setText(QStringLiteral("5"));
        const Bytes reply = WithCrc(c.frame);
        rig.AnswerWith(reply);
        (rig.ui.*c.button)->click();
        // Taken after the click and before the reply, because the click itself may blank fields;
        // what is compared is the effect of the reply alone.
        const auto before = rig.BoxTexts();
        const QString mav = rig.ui.MAV->text();
        const int bt = rig.ui.bt->currentIndex();
        const int type = rig.ui.Analog_type1->currentIndex();
        rig.Settle();
        const std::string name = (rig.ui.*c.button)->objectName().toStdString();
        EXPECT_EQ(AfterSend(rig.log), (std::vector<QString>{Received(reply), Monitor(c.line)}))
            << name;
        EXPECT_EQ(rig.BoxTexts(), before) << name;
        EXPECT_EQ(rig.ui.MAV->text(), mav) << name;
        EXPECT_EQ(rig.ui.bt->currentIndex(), bt) << name;
        EXPECT_EQ(rig.ui.Analog_type1->currentIndex(), type) << name;
    }
}

// An exception reply is five bytes; shorter or longer ones are not answers.
TEST(ReplyCycle, ExceptionOfTheWrongLengthIsRejected) {
    // With the two CRC bytes these are four and seven bytes long. The CRC is right in both, so it
    // is the length that gets them refused.
    for (const Bytes& frame : {Bytes{0x01, 0x83}, Bytes{0x01, 0x83, 0x02, 0x00, 0x7B}}) {
        DecodeRig rig;
        const Bytes reply = WithCrc(frame);
        rig.AnswerWith(reply);
        rig.ui.Command8->click();
        rig.Settle();
        EXPECT_EQ(AfterSend(rig.log),
                  std::vector<QString>{QStringLiteral("monitor 应答不符 (长度), 已丢弃: \r\n") +
                                       QString::fromLatin1(GetHEXString(reply))});
        EXPECT_EQ(rig.ui.CH1->text(), QStringLiteral(" "));
    }
}

// The box comes first and the echo after it has closed.
TEST(ReplyCycle, ResetConfirmationThenEcho) {
    DecodeRig rig;
    // The key goes out high byte first. A frame that repeats it brings up the box; the second half
    // sends zeros in its place and expects the echo alone.
    const Bytes echo = WithCrc({0x01, 0x06, 0x01, 0x09, kResetKey >> 8, kResetKey & 0xFF});
    rig.AnswerWith(echo);
    rig.ui.Command13->click();
    rig.Settle();
    EXPECT_EQ(AfterSend(rig.log),
              (std::vector<QString>{QStringLiteral("box 复位成功"), Received(echo)}));

    // Without this AfterSend would start at the first exchange's request and return its lines
    // again.
    rig.log.clear();
    const Bytes other = WithCrc({0x01, 0x06, 0x01, 0x09, 0x00, 0x00});
    rig.AnswerWith(other);
    rig.ui.Command13->click();
    rig.Settle();
    EXPECT_EQ(AfterSend(rig.log), std::vector<QString>{Received(other)});
}

// The field is written whether or not the monitor echoes.
TEST(ReplyCycle, WithoutMonitorTheReplyIsShownButNotEchoed) {
    DecodeRig rig;
    rig.SetAllowMonitor(false);
    rig.AnswerWith(WordReply(0x007B));
    rig.ui.Command8->click();
    rig.Settle();
    EXPECT_EQ(rig.ui.CH1->text(), QStringLiteral("12.3"));
    // The whole log is checked, not AfterSend, because the request must not be logged either.
    EXPECT_TRUE(rig.log.empty());
}

// Bytes that come while the reset box is open are said inside it (nothing is
// pending any more); the outer echo, once the box closes, is still the
// reset's own frame.
TEST(ReplyCycle, ReplyDuringTheResetBoxDoesNotChangeTheOuterEcho) {
    DecodeRig rig;
    const Bytes echo = WithCrc({0x01, 0x06, 0x01, 0x09, kResetKey >> 8, kResetKey & 0xFF});
    const Bytes other = WordReply(0x007B);
    rig.onBox = [&](const QString&) {
        rig.onBox = nullptr;
        rig.lib.PeerSendsIn(1, 10, other);
        // Runs the simulated time from inside the box, so the stray frame arrives before the box
        // returns.
        rig.vt.Advance(1000);
    };
    rig.AnswerWith(echo);
    rig.ui.Command13->click();
    rig.Settle();
    EXPECT_EQ(AfterSend(rig.log),
              (std::vector<QString>{QStringLiteral("box 复位成功"),
                                    QStringLiteral("monitor 多余数据, 已丢弃: \r\n") +
                                        QString::fromLatin1(GetHEXString(other)),
                                    Received(echo)}));
}

// A read of all twelve answered with one value fills nothing: every field
// stays as the button left it.
TEST(ReplyCycle, ShortReadAllFillsNoChannel) {
    DecodeRig rig;
    // Seven bytes with a correct CRC, where twelve values need 3 + 24 + 2 = 29.
    const Bytes reply = WithCrc({0x01, 0x03, 0x02, 0x00, 0x7B});
    rig.AnswerWith(reply);
    rig.ui.Command12->click();
    rig.Settle();
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(rig.Box(("CH" + std::to_string(k)).c_str())->text(), QStringLiteral(" "))
            << "CH" << k;
    EXPECT_EQ(AfterSend(rig.log),
              std::vector<QString>{QStringLiteral("monitor 应答不符 (长度), 已丢弃: \r\n") +
                                   QString::fromLatin1(GetHEXString(reply))});
}

TEST(ReplyCycle, RawReadWithNoTypeShowsTheValueAndKeepsDashes) {
    DecodeRig rig;
    rig.ui.CHx->setCurrentIndex(11);
    const Bytes reply = WordReply(0x4E20);
    rig.AnswerWith(reply);
    rig.ui.Command52->click();
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("---"));
    rig.Settle();
    // 0x4E20 is 20000. The raw field shows it as it is, while MAV needs a type to scale by, so it
    // keeps its dashes.
    EXPECT_EQ(rig.ui.CH_data16BitKestra->text(), QStringLiteral("20000"));
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("---"));

    // With a type chosen the same 20000 is shown in thousandths: 20.000mA.
    rig.ui.Analog_type1->setCurrentIndex(5);
    rig.AnswerWith(reply);
    rig.ui.Command52->click();
    rig.Settle();
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("20.000mA"));
}

}  // namespace
