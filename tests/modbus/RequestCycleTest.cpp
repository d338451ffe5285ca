#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/modbus/CrcVectors.h"
#include "tests/modbus/RequestCycleFixture.h"

namespace velq {
namespace {

using Strings = std::vector<std::string>;
using test::kCh1Reply;
using test::kCh1ReplyHex;

class RequestCycleTest : public test::RequestCycleFixture {};

// --- sending ---

TEST_F(RequestCycleTest, ReadOfCh1GoesOutWithItsCrcAndIsEchoedOnce) {
    Open();
    cycle->SendHexCommand("01 03 00 28 00 01");

    ASSERT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(lib.Writes()[0].port, kPort);
    EXPECT_EQ(lib.Writes()[0].bytes, (Bytes{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));
    EXPECT_EQ(log, Strings{"monitor 发送: \r\n01 03 00 28 00 01 04 02"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RequestCycleTest, LowerCaseTextIsSentAndEchoedInUpperCase) {
    Open();
    cycle->SendHexCommand("01 06 00 0c 00 c8");

    ASSERT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(lib.Writes()[0].bytes, (Bytes{0x01, 0x06, 0x00, 0x0C, 0x00, 0xC8, 0x48, 0x5F}));
    EXPECT_EQ(monitor, Strings{"发送: \r\n01 06 00 0C 00 C8 48 5F"});
}

TEST_F(RequestCycleTest, WithoutMonitorTheFrameIsSentButNotEchoed) {
    Open();
    cycle->AllowMonitor = false;
    cycle->SendHexCommand("01 03 00 28 00 01");
    EXPECT_EQ(lib.Writes().size(), 1u);
    EXPECT_TRUE(log.empty());
}

TEST_F(RequestCycleTest, ClosedPortShowsTheMessageAndSendsNothing) {
    // Never opened, then opened and closed again.
    for (const bool openFirst : {false, true}) {
        SCOPED_TRACE(openFirst ? "closed after open" : "never opened");
        if (openFirst) {
            Open();
            comm.CloseComm();
        }
        log.clear();
        boxes.clear();
        cycle->SendHexCommand("01 03 00 28 00 01");

        EXPECT_TRUE(lib.Writes().empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "串口未打开!");
        EXPECT_EQ(boxes[0].title, "");  // the application's title
        EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
        EXPECT_TRUE(monitor.empty());
    }
}

TEST_F(RequestCycleTest, TextThatFailsToParseSendsAndShowsNothing) {
    const char* texts[] = {"", "   ", "01  03 00 28 00 01", "01 03 00 28 00 1G",
                           "01 03 00 28 00 100"};
    for (const bool open : {true, false}) {
        if (open)
            Open();
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(open ? "open: " : "closed: ") + "\"" + text + "\"");
            cycle->SendHexCommand(text);
            EXPECT_TRUE(lib.Writes().empty());
            EXPECT_TRUE(log.empty());
        }
        comm.CloseComm();
    }
}

TEST_F(RequestCycleTest, LongestTextStillGetsItsCrc) {
    Open();
    const Bytes payload = test::CountingBytes(SHRT_MAX);
    cycle->AllowMonitor = false;
    cycle->SendHexCommand(GetHEXString(payload));

    ASSERT_EQ(lib.Writes().size(), 1u);
    const Bytes& frame = lib.Writes()[0].bytes;
    ASSERT_EQ(frame.size(), payload.size() + 2);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.begin()));
    // 0x0065, worked out separately; a count that wrapped would give 0xFFFF.
    EXPECT_EQ(frame[frame.size() - 2], 0x65);
    EXPECT_EQ(frame[frame.size() - 1], 0x00);
}

// --- receiving: timing ---

// The poll that reads the last byte starts the silence; OnComm comes at the
// first poll more than 100 ms later, and Timer1 adds its 300 ms.
TEST_F(RequestCycleTest, ReplyIsProcessedAQuietPeriodAfterTheEndOfTheBurst) {
    struct Row {
        std::uint32_t arrives;
        std::uint32_t onComm;
        std::uint32_t processed;
    };
    const Row rows[] = {
        {1000, 1150, 1450},  // on a poll
        {1001, 1200, 1500},  // just after one: read by the next
        {1049, 1200, 1500},
        {1050, 1200, 1500},
    };
    Open();
    cycle->RequestCode = 2;
    std::uint32_t base = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE("arrives at +" + std::to_string(r.arrives));
        onCommTicks.clear();
        decodeTicks.clear();
        PeerSendsAt(base + r.arrives, kCh1Reply);
        RunUntil(base + r.processed - 1);
        EXPECT_EQ(onCommTicks, std::vector<std::uint32_t>{base + r.onComm});
        EXPECT_TRUE(decodeTicks.empty());
        EXPECT_TRUE(timer1.Enabled());
        RunUntil(base + r.processed);
        EXPECT_EQ(decodeTicks, std::vector<std::uint32_t>{base + r.processed});
        EXPECT_FALSE(timer1.Enabled());  // one tick per countdown
        const std::uint32_t sinceLastByte = base + r.processed - (base + r.arrives);
        EXPECT_GE(sinceLastByte, 400u);
        EXPECT_LT(sinceLastByte, 500u);
        base += 2000;
        RunUntil(base);
    }
}

TEST_F(RequestCycleTest, TwoPiecesTwoHundredMsApartAreOneFrame) {
    Open();
    cycle->RequestCode = 2;
    PeerSendsAt(1000, {0x01, 0x03, 0x02});
    PeerSendsAt(1200, {0x00, 0x7B, 0xF8, 0x67});
    RunUntil(5000);

    // The second end of a burst pushed the processing out by another 300 ms.
    EXPECT_EQ(onCommTicks, (std::vector<std::uint32_t>{1150, 1350}));
    EXPECT_EQ(decodeTicks, std::vector<std::uint32_t>{1650});
    EXPECT_EQ(log, Strings{"accepted 2 " + kCh1ReplyHex});
    EXPECT_EQ(cycle->ReplyBuf, kCh1Reply);
}

TEST_F(RequestCycleTest, TwoPiecesSixHundredMsApartAreTwoFramesThatBothFail) {
    Open();
    cycle->RequestCode = 2;
    const Bytes first = {0x01, 0x03, 0x02};
    const Bytes second = {0x00, 0x7B, 0xF8, 0x67};
    PeerSendsAt(1000, first);
    PeerSendsAt(1600, second);

    RunUntil(1450);
    EXPECT_EQ(cycle->ReplyBuf, first);
    RunUntil(2050);
    EXPECT_EQ(cycle->ReplyBuf, second);
    RunUntil(5000);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(comm.DataLen(), 0);
}

TEST_F(RequestCycleTest, TwoRepliesInOneQuietPeriodAreJoinedAndFail) {
    Open();
    cycle->RequestCode = 2;
    PeerSendsAt(1000, kCh1Reply);
    PeerSendsAt(1250, kCh1Reply);
    RunUntil(5000);

    Bytes joined = kCh1Reply;
    joined.insert(joined.end(), kCh1Reply.begin(), kCh1Reply.end());
    EXPECT_EQ(cycle->ReplyBuf, joined);
    EXPECT_TRUE(log.empty());
}

// --- receiving: what gets through ---

TEST_F(RequestCycleTest, BadOrShortRepliesAreDroppedWithoutEcho) {
    struct Row {
        const char* name;
        Bytes bytes;
    };
    const Row rows[] = {
        {"last CRC byte wrong", {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x68}},
        {"CRC bytes swapped", {0x01, 0x03, 0x02, 0x00, 0x7B, 0x67, 0xF8}},
        {"payload changed", {0x01, 0x03, 0x02, 0x00, 0x7C, 0xF8, 0x67}},
        {"one byte", {0x01}},
        {"two bytes of the empty CRC", {0xFF, 0xFF}},
    };
    Open();
    cycle->RequestCode = 2;
    std::uint32_t at = 1000;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PeerSendsAt(at, r.bytes);
        RunUntil(at + 1000);
        EXPECT_EQ(cycle->ReplyBuf, r.bytes);
        EXPECT_TRUE(log.empty());
        at += 1000;
    }
}

TEST_F(RequestCycleTest, TimerTickWithNothingCollectedDecodesNothing) {
    Open();
    cycle->RequestCode = 2;
    timer1.SetEnabled(true);
    RunUntil(300);
    // The port object hands over its one stale byte, which is no frame.
    EXPECT_EQ(cycle->ReplyBuf.size(), 1u);
    EXPECT_FALSE(timer1.Enabled());
    EXPECT_TRUE(log.empty());
}

// Every code but detection's gets the reply; what it shows is the window's business.
TEST_F(RequestCycleTest, EveryCodeButDetectionRaisesTheReplyAsAccepted) {
    const std::int32_t codes[] = {0,  1,  2,  6,  7,  21, 31,   57,       58,
                                  59, 60, 61, 62, 63, -2, 1000, INT32_MIN};
    Open();
    std::uint32_t at = 1000;
    for (const std::int32_t code : codes) {
        SCOPED_TRACE("RequestCode " + std::to_string(code));
        log.clear();
        cycle->RequestCode = code;
        PeerSendsAt(at, kCh1Reply);
        RunUntil(at + 1000);
        EXPECT_EQ(log, Strings{"accepted " + std::to_string(code) + " " + kCh1ReplyHex});
        at += 1000;
    }
}

TEST_F(RequestCycleTest, ShortFrameWithAGoodCrcIsStillAccepted) {
    // Only the CRC decides; the listeners get whatever passed it.
    Open();
    cycle->RequestCode = 2;
    PeerSendsAt(1000, {0x01, 0x7E, 0x80});
    RunUntil(2000);
    EXPECT_EQ(log, Strings{"accepted 2 01 7E 80"});
}

TEST_F(RequestCycleTest, WithoutMonitorTheReplyIsStillAccepted) {
    Open();
    cycle->AllowMonitor = false;
    cycle->RequestCode = 2;
    PeerSendsAt(1000, kCh1Reply);
    RunUntil(2000);
    EXPECT_EQ(log, Strings{"accepted 2 " + kCh1ReplyHex});
}

TEST_F(RequestCycleTest, LateReplyIsDecodedByTheRequestCodeCurrentWhenProcessed) {
    Open();
    cycle->RequestCode = 2;
    cycle->SendHexCommand("01 03 00 28 00 01");
    PeerSendsAt(1000, kCh1Reply);
    RunUntil(1200);
    cycle->RequestCode = 3;  // the operator clicked the next read meanwhile
    RunUntil(2000);
    ASSERT_EQ(decodeTicks.size(), 1u);
    EXPECT_EQ(log.back(), "accepted 3 " + kCh1ReplyHex);
}

TEST_F(RequestCycleTest, FrameDuringDetectionStaysWithThePortObject) {
    std::vector<std::uint32_t> timer1Ticks;
    timer1.Ticked().Attach([&] { timer1Ticks.push_back(vt.TickCount()); });
    Open();
    cycle->RequestCode = -1;
    // The detector runs Timer1 for its own ends; the end of a burst must not
    // push its countdown, and the window's tick only stops it.
    PeerSendsAt(1000, kCh1Reply);
    RunUntil(1100);
    timer1.Restart(500);
    RunUntil(3000);
    EXPECT_EQ(onCommTicks, std::vector<std::uint32_t>{1150});
    EXPECT_EQ(timer1Ticks, std::vector<std::uint32_t>{1600});
    EXPECT_FALSE(timer1.Enabled());
    EXPECT_EQ(timer1.Interval(), 500);  // nobody sets it back
    EXPECT_EQ(comm.DataLen(), static_cast<std::int32_t>(kCh1Reply.size()));
    EXPECT_TRUE(cycle->ReplyBuf.empty());
    EXPECT_TRUE(log.empty());

    // Once a command sets another code, the next quiet period takes it.
    cycle->RequestCode = 2;
    timer1.SetEnabled(true);
    RunUntil(4000);
    EXPECT_EQ(comm.DataLen(), 0);
    EXPECT_EQ(log, Strings{"accepted 2 " + kCh1ReplyHex});
}

// A listener may hold a modal box open while timers run (the reset
// confirmation); a reply processed meanwhile is raised on its own, and the
// outer run keeps the frame it took.
TEST_F(RequestCycleTest, ReplyProcessedDuringAModalBoxIsRaisedOnItsOwn) {
    const Bytes resetEcho = {0x01, 0x06, 0x01, 0x09, 0x00, 0x01, 0x99, 0xF4};

    Open();
    cycle->RequestCode = 7;
    int depth = 0;
    std::vector<std::string> outerSaw;
    cycle->Accepted().Attach([&](std::int32_t, const ModbusRequest&, const Bytes& reply) {
        if (depth++ > 0)
            return;
        // The box is open: another frame arrives and is processed inside it.
        PeerSendsAt(vt.TickCount() + 10, kCh1Reply);
        RunUntil(vt.TickCount() + 1000);
        outerSaw.push_back(GetHEXString(reply));
    });
    PeerSendsAt(1000, resetEcho);
    RunUntil(5000);

    const std::string resetHex = GetHEXString(resetEcho);
    EXPECT_EQ(log, (Strings{"accepted 7 " + resetHex, "accepted 7 " + kCh1ReplyHex}));
    EXPECT_EQ(outerSaw, Strings{resetHex});
    // ReplyBuf holds what the latest run took.
    EXPECT_EQ(cycle->ReplyBuf, kCh1Reply);
}

}  // namespace
}  // namespace velq
