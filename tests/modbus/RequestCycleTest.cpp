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
using Result = RequestCycle::SubmitResult;
using test::kCh1Reply;
using test::kCh1ReplyHex;
using test::kReadCh1;
using test::kReadCh1Hex;
using test::kReadCh2;

class RequestCycleTest : public test::RequestCycleFixture {};

// --- sending ---

TEST_F(RequestCycleTest, ReadOfCh1GoesOutWithItsCrcOnce) {
    // As a request and as the hex text of the same request.
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "text" : "request");
        Open();
        ClearLog();
        lib.ClearLog();
        if (asText)
            cycle->SendHexCommand("01 03 00 28 00 01");
        else
            EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::Sent);
        ASSERT_EQ(lib.Writes().size(), 1u);
        EXPECT_EQ(lib.Writes()[0].port, kPort);
        EXPECT_EQ(lib.Writes()[0].bytes, (Bytes{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}));
        EXPECT_EQ(log, Strings{"sent " + kReadCh1Hex});
        EXPECT_TRUE(cycle->Pending());
        EXPECT_TRUE(boxes.empty());
        cycle->DropRequests();
        comm.CloseComm();
    }
}

TEST_F(RequestCycleTest, LowerCaseTextIsSentInUpperCase) {
    Open();
    cycle->SendHexCommand("01 06 00 0c 00 c8");
    ASSERT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(lib.Writes()[0].bytes, (Bytes{0x01, 0x06, 0x00, 0x0C, 0x00, 0xC8, 0x48, 0x5F}));
    EXPECT_EQ(log, Strings{"sent 01 06 00 0C 00 C8 48 5F"});
}

TEST_F(RequestCycleTest, ClosedPortSendsNothingAndStillTakesTheCode) {
    // Never opened, then opened and closed again.
    for (const bool openFirst : {false, true}) {
        SCOPED_TRACE(openFirst ? "closed after open" : "never opened");
        if (openFirst) {
            Open();
            comm.CloseComm();
        }
        ClearLog();
        boxes.clear();
        EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::PortClosed);
        EXPECT_EQ(cycle->RequestCode, 2);
        EXPECT_TRUE(log.empty());  // the caller words it

        cycle->SendHexCommand("01 03 00 28 00 01");
        EXPECT_TRUE(lib.Writes().empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "串口未打开!");
        EXPECT_EQ(boxes[0].title, "");  // the application's title
        EXPECT_EQ(boxes[0].icon, MsgIcon::Information);
        EXPECT_TRUE(monitor.empty());
        EXPECT_FALSE(cycle->Pending());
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
TEST_F(RequestCycleTest, ReplyIsTakenAQuietPeriodAfterTheEndOfTheBurst) {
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
    std::uint32_t base = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE("arrives at +" + std::to_string(r.arrives));
        onCommTicks.clear();
        ClearLog();
        RunUntil(base + 950);
        ASSERT_EQ(cycle->Submit(kReadCh1, 2), Result::Sent);
        PeerSendsAt(base + r.arrives, kCh1Reply);
        RunUntil(base + r.processed - 1);
        EXPECT_EQ(onCommTicks, std::vector<std::uint32_t>{base + r.onComm});
        EXPECT_EQ(log.size(), 1u);  // only the send
        EXPECT_TRUE(timer1.Enabled());
        RunUntil(base + r.processed);
        EXPECT_EQ(log.back(), "accepted 2 " + kCh1ReplyHex);
        EXPECT_EQ(TickOf("accepted"), static_cast<long>(base + r.processed));
        EXPECT_FALSE(timer1.Enabled());  // one tick per countdown
        EXPECT_FALSE(cycle->Pending());
        base += 2000;
        RunUntil(base);
    }
}

TEST_F(RequestCycleTest, TwoPiecesTwoHundredMsApartAreOneReply) {
    Open();
    cycle->Submit(kReadCh1, 2);
    PeerSendsAt(100, {0x01, 0x03, 0x02});
    PeerSendsAt(300, {0x00, 0x7B, 0xF8, 0x67});
    RunUntil(5000);
    // The second end of a burst pushed the processing out by another 300 ms.
    EXPECT_EQ(onCommTicks, (std::vector<std::uint32_t>{250, 450}));
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
    EXPECT_EQ(TickOf("accepted"), 750);
    EXPECT_EQ(cycle->ReplyBuf, kCh1Reply);
}

// Pieces too far apart, and replies too close together, are no answer; the
// request ends with the first bytes it took, and what comes later is stray.
TEST_F(RequestCycleTest, PiecesApartOrRepliesJoinedAreRejected) {
    Bytes joined = kCh1Reply;
    joined.insert(joined.end(), kCh1Reply.begin(), kCh1Reply.end());
    struct Row {
        const char* name;
        std::uint32_t secondAt;
        Bytes first;
        Bytes second;
        Strings expected;
    };
    const Row rows[] = {
        {"600 ms apart",
         700,
         {0x01, 0x03, 0x02},
         {0x00, 0x7B, 0xF8, 0x67},
         {"sent " + kReadCh1Hex, "rejected crc 01 03 02", "stray 00 7B F8 67"}},
        {"two replies in one quiet period",
         350,
         kCh1Reply,
         kCh1Reply,
         {"sent " + kReadCh1Hex, "rejected crc " + GetHEXString(joined)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Open();
        ClearLog();
        const std::uint32_t base = vt.TickCount();
        cycle->Submit(kReadCh1, 2);
        PeerSendsAt(base + 100, r.first);
        PeerSendsAt(base + r.secondAt, r.second);
        RunUntil(base + 5000);
        EXPECT_EQ(log, r.expected);
        EXPECT_EQ(comm.DataLen(), 0);
        cycle->DropRequests();
        comm.CloseComm();
    }
}

// --- one at a time ---

// Three quick clicks: each request goes out when the one before has ended,
// and each answer is taken for its own request.
TEST_F(RequestCycleTest, QueuedRequestsGoOutInOrderOneAfterTheOther) {
    Open();
    const ModbusRequest readAll{1, 0x03, 0x0028, 12, {}};
    Bytes allReply = {0x01, 0x03, 24};
    for (int i = 0; i < 12; ++i) {
        allReply.push_back(0x00);
        allReply.push_back(static_cast<std::uint8_t>(i + 1));
    }
    allReply = WithCRC(allReply);
    const Bytes ch2Reply = WithCRC({0x01, 0x03, 0x02, 0x01, 0x00});
    // The module answers each request 20 ms after it, by its register count.
    lib.onWrite = [&](int port, const Bytes& w) {
        lib.PeerSendsIn(port, 20, w[5] == 12 ? allReply : (w[3] == 0x28 ? kCh1Reply : ch2Reply));
    };
    RunUntil(100);
    EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::Sent);
    EXPECT_EQ(cycle->Submit(kReadCh2, 3), Result::Queued);
    EXPECT_EQ(cycle->Submit(readAll, 6), Result::Queued);
    EXPECT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(cycle->Waiting(), 2u);
    RunUntil(5000);

    EXPECT_EQ(log,
              (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex,
                       "sent 01 03 00 29 00 01 55 C2", "accepted 3 " + GetHEXString(ch2Reply),
                       "sent 01 03 00 28 00 0C C5 C7", "accepted 6 " + GetHEXString(allReply)}));
    // The next goes out in the same tick that ends the one before.
    EXPECT_EQ(ticks[1], ticks[2]);
    EXPECT_EQ(ticks[3], ticks[4]);
    EXPECT_EQ(cycle->RequestCode, 6);
}

TEST_F(RequestCycleTest, MoreThanSixteenWaitingAreRefused) {
    Open();
    EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::Sent);
    for (std::size_t i = 0; i < RequestCycle::kMaxWaiting; ++i)
        EXPECT_EQ(cycle->Submit(kReadCh2, 3), Result::Queued) << i;
    EXPECT_EQ(cycle->Submit(kReadCh2, 3), Result::QueueFull);
    cycle->SendHexCommand("01 03 00 29 00 01");
    EXPECT_EQ(monitor, Strings{"请求过多, 已忽略"});
    EXPECT_EQ(cycle->Waiting(), RequestCycle::kMaxWaiting);
    EXPECT_EQ(lib.Writes().size(), 1u);
}

TEST_F(RequestCycleTest, DetectionRefusesRequestsAndDropsWhatWaits) {
    Open();
    cycle->Submit(kReadCh1, 2);
    cycle->Submit(kReadCh2, 3);
    cycle->RequestCode = -1;
    cycle->SetDetecting(true);
    EXPECT_FALSE(cycle->Pending());
    EXPECT_EQ(cycle->Waiting(), 0u);
    EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::Detecting);
    cycle->SendHexCommand("01 03 00 28 00 01");
    EXPECT_EQ(monitor, Strings{"正在自动查找, 已忽略"});
    RunUntil(3000);
    EXPECT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(log.size(), 2u);  // the send and the refusal line: no time-out

    cycle->SetDetecting(false);
    EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::Sent);
}

TEST_F(RequestCycleTest, DroppedRequestsEndWithoutAWord) {
    Open();
    cycle->Submit(kReadCh1, 2);
    cycle->Submit(kReadCh2, 3);
    cycle->DropRequests();
    RunUntil(3000);
    EXPECT_EQ(log, Strings{"sent " + kReadCh1Hex});
    EXPECT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(cycle->Submit(kReadCh2, 3), Result::Sent);
}

// --- no answer, late and stray bytes ---

TEST_F(RequestCycleTest, NoAnswerEndsTheRequestAtItsTimeoutAndTheNextGoesOut) {
    for (const int timeout : {1000, 100, 2500}) {
        SCOPED_TRACE(timeout);
        Open();
        ClearLog();
        cycle->ReplyTimeoutMs = timeout;
        const std::uint32_t sentAt = vt.TickCount() + 20;
        // The 8 bytes are on the line for 8.3 ms at 9600 8N1; the wait begins after them.
        const std::uint32_t endsAt = sentAt + 9 + static_cast<std::uint32_t>(timeout);
        RunUntil(sentAt);
        cycle->Submit(kReadCh1, 2);
        cycle->Submit(kReadCh2, 3);
        RunUntil(endsAt - 1);
        EXPECT_EQ(log.size(), 1u);
        RunUntil(endsAt);
        EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex,
                                "sent 01 03 00 29 00 01 55 C2"}));
        EXPECT_EQ(TickOf("no answer"), static_cast<long>(endsAt));
        EXPECT_EQ(TickOf("sent 01 03 00 29"), static_cast<long>(endsAt));
        cycle->DropRequests();
        comm.CloseComm();
    }
}

// The library takes a frame long before its last byte is on the line: at 300
// baud 8N1 a twelve-register write (33 bytes) takes 1100 ms to go out, and the
// module's echo can only begin after that.
TEST_F(RequestCycleTest, TheWaitForAnAnswerBeginsWhenTheFrameHasLeftTheLine) {
    ModbusRequest writeAll;
    writeAll.station = 1;
    writeAll.function = 0x10;
    writeAll.address = 0x00C8;
    writeAll.count = 12;
    writeAll.values.assign(12, 0x0042);
    const Bytes echo = WithCRC({0x01, 0x10, 0x00, 0xC8, 0x00, 0x0C});
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "echo 50 ms after the last byte" : "no echo");
        ASSERT_EQ(comm.OpenComm(kPort, 300, 0, 0), 0);
        ClearLog();
        const std::uint32_t sentAt = vt.TickCount();
        ASSERT_EQ(cycle->Submit(writeAll, 0), Result::Sent);
        ASSERT_EQ(lib.Writes().back().bytes.size(), 33u);
        if (answered)
            PeerSendsAt(sentAt + 1150, echo);
        RunUntil(sentAt + 4000);
        if (answered) {
            EXPECT_EQ(log, (Strings{log.front(), "accepted 0 " + GetHEXString(echo)}));
        } else {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[1].rfind("no answer ", 0), 0u) << log[1];
            EXPECT_EQ(TickOf("no answer"), static_cast<long>(sentAt + 1100 + 1000));
        }
        cycle->DropRequests();
        comm.CloseComm();
    }
}

TEST_F(RequestCycleTest, AReplyThatBeginsInTimeIsTakenWhenItEnds) {
    Open();
    RunUntil(500);
    cycle->Submit(kReadCh1, 2);
    PeerSendsAt(1440, {0x01, 0x03});  // the last poll before the time-out reads it
    PeerSendsAt(1540, {0x02, 0x00, 0x7B, 0xF8, 0x67});
    RunUntil(4000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
}

// RTU carries no transaction number: a reply later than the time-out is
// stray when nothing waits, and is taken for the next request when that has
// the same shape.
TEST_F(RequestCycleTest, AReplyLaterThanTheTimeoutIsNotTheLateRequestsAnswer) {
    for (const bool nextWaits : {false, true}) {
        SCOPED_TRACE(nextWaits ? "the next request waits" : "nothing waits");
        Open();
        ClearLog();
        const std::uint32_t base = vt.TickCount();
        cycle->Submit(kReadCh1, 2);
        if (nextWaits)
            cycle->Submit(kReadCh2, 3);
        PeerSendsAt(base + 1200, kCh1Reply);
        RunUntil(base + 4000);
        Strings expected = {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex};
        if (nextWaits) {
            expected.push_back("sent 01 03 00 29 00 01 55 C2");
            expected.push_back("accepted 3 " + kCh1ReplyHex);
        } else {
            expected.push_back("stray " + kCh1ReplyHex);
        }
        EXPECT_EQ(log, expected);
        cycle->DropRequests();
        comm.CloseComm();
    }
}

TEST_F(RequestCycleTest, BytesWhileNothingIsPendingAreStrayAndClearedBeforeASend) {
    Open();
    // At their end of burst.
    PeerSendsAt(100, {0xAA, 0xBB});
    RunUntil(1000);
    EXPECT_EQ(log, Strings{"stray AA BB"});
    EXPECT_EQ(TickOf("stray"), 550);

    // Still coming in when a request goes out: cleared first, never its answer.
    ClearLog();
    PeerSendsAt(1100, {0xCC});
    RunUntil(1160);
    AnswerNextWith(kCh1Reply);
    cycle->Submit(kReadCh1, 2);
    RunUntil(3000);
    EXPECT_EQ(log, (Strings{"stray CC", "sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
}

// Stray bytes' quiet period is still running when the request goes out: the
// answer gets a quiet period of its own, and is not cut short by theirs.
TEST_F(RequestCycleTest, TheAnswerIsTakenAfterItsOwnQuietPeriod) {
    Open();
    PeerSendsAt(100, {0xAA});  // end of burst at 250, its quiet period to 550
    RunUntil(300);
    cycle->Submit(kReadCh1, 2);
    PeerSendsAt(500, {0x01, 0x03, 0x02});
    PeerSendsAt(620, {0x00, 0x7B, 0xF8, 0x67});
    RunUntil(3000);
    EXPECT_EQ(log, (Strings{"stray AA", "sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
    EXPECT_EQ(TickOf("accepted"), 1100);
}

TEST_F(RequestCycleTest, ALineThatNeverGoesQuietEndsItsRequestFiveSecondsAfterItsFirstByte) {
    Open();
    for (std::uint32_t t = 1010; t < 13000; t += 50)
        PeerSendsAt(t, {0x55});
    RunUntil(1000);
    cycle->Submit(kReadCh1, 2);
    cycle->Submit(kReadCh2, 3);
    RunUntil(6049);
    EXPECT_EQ(log.size(), 1u);
    RunUntil(6050);  // the first byte was read at 1050
    // The bytes read up to the poll before: 1010 .. 5960.
    EXPECT_EQ(log,
              (Strings{"sent " + kReadCh1Hex, "unfinished 100", "sent 01 03 00 29 00 01 55 C2"}));
    EXPECT_EQ(TickOf("unfinished"), 6050);
}

// --- failures of the line ---

TEST_F(RequestCycleTest, AWriteThatFailsEndsItsRequestAndTheNextGoesOut) {
    Open();
    AnswerNextWith(kCh1Reply);
    cycle->Submit(kReadCh1, 2);
    cycle->Submit(kReadCh2, 3);
    cycle->Submit(kReadCh1, 4);
    lib.FailNext("sio_write", kPort, 3);  // three bytes of eight went out
    RunUntil(3000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex,
                            "send failed 01 03 00 29 00 01 55 C2", "sent " + kReadCh1Hex,
                            "no answer " + kReadCh1Hex}));
    EXPECT_EQ(ticks[2], ticks[3]);
}

TEST_F(RequestCycleTest, PortLostMidRequestDropsItAndWhatWaits) {
    int lost = 0;
    comm.OnPortLost().Attach([&] {
        ++lost;
        Log("port lost");
    });
    Open();
    RunUntil(100);
    cycle->Submit(kReadCh1, 2);
    cycle->Submit(kReadCh2, 3);
    RunUntil(220);
    lib.RemovePort(kPort);
    RunUntil(5000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "port lost"}));
    EXPECT_EQ(TickOf("port lost"), 250);  // the next poll
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(cycle->Pending());
    EXPECT_EQ(cycle->Waiting(), 0u);
    EXPECT_EQ(lib.Writes().size(), 1u);

    // A write to the vanished device fails, then the loss is said.
    comm.CloseComm();
    lib.AddPort(kPort);
    Open();
    lib.RemovePort(kPort);
    ClearLog();
    EXPECT_EQ(cycle->Submit(kReadCh1, 2), Result::Sent);
    EXPECT_EQ(log, (Strings{"send failed " + kReadCh1Hex, "port lost"}));
    EXPECT_FALSE(cycle->Pending());

    // The device is back: the port opens and works again.
    comm.CloseComm();
    lib.AddPort(kPort);
    Open();
    ClearLog();
    AnswerNextWith(kCh1Reply);
    cycle->Submit(kReadCh1, 2);
    RunUntil(vt.TickCount() + 1000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
}

// --- detection and modal boxes ---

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

    // The next request clears it away before it goes out.
    cycle->Submit(kReadCh1, 2);
    EXPECT_EQ(log, (Strings{"stray " + kCh1ReplyHex, "sent " + kReadCh1Hex}));
    EXPECT_EQ(comm.DataLen(), 0);
}

// A reading may hold a modal box open while timers run (the reset
// confirmation): what arrives meanwhile is stray, and the next request goes
// out only once the box has closed.
TEST_F(RequestCycleTest, NextRequestWaitsForAModalBoxOverAnAcceptedReply) {
    Open();
    int depth = 0;
    onAccepted = [&](std::int32_t, const Bytes&) {
        if (depth++ > 0)
            return;
        PeerSendsAt(vt.TickCount() + 10, {0xEE});
        RunUntil(vt.TickCount() + 1000);
        Log("box closed");
    };
    AnswerNextWith(kCh1Reply);
    cycle->Submit(kReadCh1, 2);
    cycle->Submit(kReadCh2, 3);
    RunUntil(2000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex, "stray EE",
                            "box closed", "sent 01 03 00 29 00 01 55 C2"}));
    EXPECT_EQ(cycle->ReplyBuf, Bytes{0xEE});
}

}  // namespace
}  // namespace velq
