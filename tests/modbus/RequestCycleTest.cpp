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
            SendHexCommand("01 03 00 28 00 01");
        else
            EXPECT_EQ(Submit(kReadCh1, 2), Result::Sent);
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
    SendHexCommand("01 06 00 0c 00 c8");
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
        EXPECT_EQ(Submit(kReadCh1, 2), Result::PortClosed);
        EXPECT_EQ(RequestCode(), 2);
        EXPECT_TRUE(log.empty());  // the caller words it

        SendHexCommand("01 03 00 28 00 01");
        EXPECT_TRUE(lib.Writes().empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "串口未打开!");
        EXPECT_EQ(boxes[0].title, "");  // the application's title
        EXPECT_TRUE(boxes[0].information);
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
            SendHexCommand(text);
            EXPECT_TRUE(lib.Writes().empty());
            EXPECT_TRUE(log.empty());
        }
        comm.CloseComm();
    }
}

TEST_F(RequestCycleTest, LongestTextStillGetsItsCrc) {
    Open();
    const Bytes payload = test::CountingBytes(SHRT_MAX);
    SendHexCommand(GetHEXString(payload));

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
        ASSERT_EQ(Submit(kReadCh1, 2), Result::Sent);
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
    Submit(kReadCh1, 2);
    PeerSendsAt(100, {0x01, 0x03, 0x02});
    PeerSendsAt(300, {0x00, 0x7B, 0xF8, 0x67});
    RunUntil(5000);
    // The second end of a burst pushed the processing out by another 300 ms.
    EXPECT_EQ(onCommTicks, (std::vector<std::uint32_t>{250, 450}));
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
    EXPECT_EQ(TickOf("accepted"), 750);
    EXPECT_EQ(cycle->LastReply(), kCh1Reply);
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
        Submit(kReadCh1, 2);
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
    EXPECT_EQ(Submit(kReadCh1, 2), Result::Sent);
    EXPECT_EQ(Submit(kReadCh2, 3), Result::Queued);
    EXPECT_EQ(Submit(readAll, 6), Result::Queued);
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
    EXPECT_EQ(RequestCode(), 6);
}

TEST_F(RequestCycleTest, MoreThanSixteenWaitingAreRefused) {
    Open();
    EXPECT_EQ(Submit(kReadCh1, 2), Result::Sent);
    for (std::size_t i = 0; i < RequestCycle::kMaxWaiting; ++i)
        EXPECT_EQ(Submit(kReadCh2, 3), Result::Queued) << i;
    EXPECT_EQ(Submit(kReadCh2, 3), Result::QueueFull);
    SendHexCommand("01 03 00 29 00 01");
    EXPECT_EQ(monitor, Strings{"请求过多, 已忽略"});
    EXPECT_EQ(cycle->Waiting(), RequestCycle::kMaxWaiting);
    EXPECT_EQ(lib.Writes().size(), 1u);
}

TEST_F(RequestCycleTest, DetectionRefusesRequestsAndDropsWhatWaits) {
    Open();
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
    module->BeginDetection();
    EXPECT_EQ(RequestCode(), -1);
    EXPECT_FALSE(cycle->Pending());
    EXPECT_EQ(cycle->Waiting(), 0u);
    EXPECT_EQ(Submit(kReadCh1, 2), Result::Detecting);
    SendHexCommand("01 03 00 28 00 01");
    EXPECT_EQ(monitor, Strings{"正在自动查找, 已忽略"});
    RunUntil(3000);
    EXPECT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(log.size(), 2u);  // the send and the refusal line: no time-out

    module->EndDetection();
    EXPECT_EQ(Submit(kReadCh1, 2), Result::Sent);
}

TEST_F(RequestCycleTest, DroppedRequestsEndWithoutAWord) {
    Open();
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
    cycle->DropRequests();
    RunUntil(3000);
    EXPECT_EQ(log, Strings{"sent " + kReadCh1Hex});
    EXPECT_EQ(lib.Writes().size(), 1u);
    EXPECT_EQ(Submit(kReadCh2, 3), Result::Sent);
}

// --- no answer, late and stray bytes ---

TEST_F(RequestCycleTest, NoAnswerEndsTheRequestAtItsTimeoutAndTheNextGoesOut) {
    for (const int timeout : {1000, 100, 2500}) {
        SCOPED_TRACE(timeout);
        Open();
        ClearLog();
        cycle->SetReplyTimeout(timeout);
        const std::uint32_t sentAt = vt.TickCount() + 20;
        // The 8 bytes are on the line for 8.3 ms at 9600 8N1; the wait begins after them.
        const std::uint32_t endsAt = sentAt + 9 + static_cast<std::uint32_t>(timeout);
        RunUntil(sentAt);
        Submit(kReadCh1, 2);
        Submit(kReadCh2, 3);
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

// A request may bring its own wait (a bus scan's is a few tens of ms); the
// next one goes back to the cycle's.
TEST_F(RequestCycleTest, ARequestsOwnTimeoutAppliesToItAlone) {
    Open();
    ClearLog();
    cycle->SetReplyTimeout(1000);
    const std::uint32_t sentAt = vt.TickCount() + 20;
    RunUntil(sentAt);
    SubmitOptions own;
    own.lane = Lane::Fast;
    own.replyTimeoutMs = 78;
    ASSERT_TRUE(cycle->Submit(kReadCh1, own).handle);
    Submit(kReadCh2, 3, Lane::Fast);
    // 9 ms on the line, then its own 78 ms.
    RunUntil(sentAt + 9 + 78);
    EXPECT_EQ(TickOf("no answer"), static_cast<long>(sentAt + 9 + 78));
    const auto second = static_cast<std::uint32_t>(TickOf("sent 01 03 00 29"));
    ASSERT_GT(second, 0u);
    RunUntil(second + 9 + 999);
    EXPECT_EQ(log.size(), 3u) << "the second waits the cycle's 1000 ms";
    RunUntil(second + 9 + 1000);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(RequestCycle::LineTimeMs(comm, 8), 9);
    EXPECT_EQ(RequestCycle::LineTimeMs(comm, 17), 18);
    cycle->DropRequests();
}

// Over Modbus TCP a late answer to an older request may come while the next
// waits: it is dropped, and the wait goes on to the request's own time-out
// from its send, not a fresh one from the older answer.
TEST_F(RequestCycleTest, AnOlderAnswerOverModbusTcpKeepsTheRequestsOwnTimeout) {
    Open();
    cycle->SetFraming(Framing::ModbusTcp);
    cycle->SetReplyTimeout(1000);
    std::vector<Bytes> older;
    const auto olderId = cycle->OlderReply().Attach([&](const Bytes& b) { older.push_back(b); });
    ClearLog();
    SubmitOptions own;
    own.lane = Lane::Fast;
    own.replyTimeoutMs = 78;
    ASSERT_TRUE(cycle->Submit(kReadCh1, own).handle);
    ASSERT_TRUE(cycle->Submit(kReadCh1, own).handle);
    // 13 ms on the line and 78: the first has ended, the second just gone out.
    RunUntil(vt.TickCount() + 95);
    const auto first = static_cast<std::uint32_t>(TickOf("no answer"));
    ASSERT_GT(first, 0u);
    // The first one's answer (transaction 1) comes while the second waits.
    const std::uint32_t lateAt = first + 30;
    PeerSendsAt(lateAt, {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x7B});
    RunUntil(lateAt + 2000);
    ASSERT_EQ(older.size(), 1u);
    std::vector<std::uint32_t> noAnswers;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("no answer", 0) == 0)
            noAnswers.push_back(ticks[i]);
    ASSERT_EQ(noAnswers.size(), 2u);
    // 78 ms after the second left the line (13 ms after its send), not 78
    // after the older answer, nor the cycle's 1000.
    const auto second = static_cast<std::uint32_t>(TickOf("sent 00 02"));
    EXPECT_EQ(noAnswers[1], second + 13 + 78);
    cycle->DropRequests();
    cycle->OlderReply().Detach(olderId);
}

// A gateway that keeps sending an older transaction's answer cannot keep a
// request pending: every 0.3 s one comes, and the request still ends at its
// own time-out, as 无应答; a run of 16 of them ends it sooner. An answer
// hundreds of transactions old is older too, counted round the 16 bits.
TEST_F(RequestCycleTest, OlderAnswersOverModbusTcpNeverHoldARequestPastItsTimeout) {
    const struct {
        const char* name;
        int timeoutMs;
        std::uint32_t everyMs;
        std::uint16_t behind;  // how far the replayed answer's number lags
        std::size_t older;     // older answers said before the request ends
        std::uint32_t endsAt;  // after its send
    } rows[] = {
        {"one every 0.3 s, 1000 ms time-out", 1000, 300, 1, 3, 13 + 1000},
        {"one every 50 ms: the 16th ends it", 5000, 50, 1, 16, 16 * 50},
        {"300 transactions old", 1000, 300, 300, 3, 13 + 1000},
        {"0x7FFF behind is still older", 1000, 300, 0x7FFF, 3, 13 + 1000},
    };
    Open();
    cycle->SetFraming(Framing::ModbusTcp);
    std::vector<Bytes> older;
    const auto olderId = cycle->OlderReply().Attach([&](const Bytes& b) { older.push_back(b); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cycle->SetReplyTimeout(row.timeoutMs);
        older.clear();
        SubmitOptions fast;
        fast.lane = Lane::Fast;
        // Requests that went unanswered, so that the pending one's number
        // is row.behind past the replayed answer's.
        for (std::uint16_t k = 1; k < row.behind; ++k) {
            SubmitOptions quick = fast;
            quick.replyTimeoutMs = 1;
            const auto s = cycle->Submit(kReadCh1, quick);
            ASSERT_TRUE(s.handle);
            while (!s.handle->Done())
                ASSERT_TRUE(vt.AdvanceToNextTick(1000));
        }
        RunUntil(vt.TickCount() + 10);
        const auto s = cycle->Submit(kReadCh1, fast);
        ASSERT_TRUE(s.handle);
        const std::uint32_t sentAt = vt.TickCount();
        const Bytes& sent = lib.Writes().back().bytes;
        const auto number = static_cast<std::uint16_t>(sent[0] << 8 | sent[1]);
        const auto old = static_cast<std::uint16_t>(number - row.behind);
        const Bytes replay = {static_cast<std::uint8_t>(old >> 8),
                              static_cast<std::uint8_t>(old & 0xFF),
                              0x00,
                              0x00,
                              0x00,
                              0x05,
                              0x01,
                              0x03,
                              0x02,
                              0x00,
                              0x7B};
        // On and on, as far as a request kept pending would ever see.
        for (std::uint32_t at = row.everyMs; at < row.endsAt + 1000; at += row.everyMs)
            PeerSendsAt(sentAt + at, replay);
        while (!s.handle->Done() && vt.TickCount() < sentAt + 20000)
            vt.AdvanceToNextTick(20000);
        ASSERT_TRUE(s.handle->Done()) << "still pending after 20 s";
        EXPECT_EQ(s.handle->Result().kind, OutcomeKind::NoAnswer);
        EXPECT_EQ(older.size(), row.older);
        EXPECT_GE(vt.TickCount(), sentAt + row.endsAt);
        // Within a poll of the port object.
        EXPECT_LE(vt.TickCount(), sentAt + row.endsAt + 50);
        cycle->DropRequests();
        // The rest of the replays are stray to whatever comes next.
        RunUntil(sentAt + row.endsAt + 1100);
    }
    cycle->OlderReply().Detach(olderId);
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
        ASSERT_EQ(Submit(writeAll, 0), Result::Sent);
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
    Submit(kReadCh1, 2);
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
        Submit(kReadCh1, 2);
        if (nextWaits)
            Submit(kReadCh2, 3);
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

// After a no-answer the next request waits until the line has been quiet for
// the late window: a late reply then is stray, never the next one's answer,
// and never merges with it. Off (0), the next request goes at once.
TEST_F(RequestCycleTest, AfterANoAnswerTheNextRequestWaitsForAQuietLine) {
    const std::string ch2Hex = "01 03 00 29 00 01 55 C2";
    const Bytes ch2Reply = WithCRC({0x01, 0x03, 0x02, 0x01, 0xC8});
    const std::string ch2ReplyHex = GetHEXString(ch2Reply);
    constexpr long kNoAnswerAt = 1009;  // 8 bytes on the line, then 1000 ms
    const struct {
        const char* name;
        int window;
        long lateAt;     // CH1's reply comes this long after its request; -1 never
        Strings log;     // CH2 queued behind CH1 and answered 20 ms after it goes
        long ch2SentAt;  // after CH1's request
    } rows[] = {
        // Both replies lost: the late one joins the next answer's burst.
        {"off, late reply after the next answer",
         0,
         1200,
         {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex, "sent " + ch2Hex,
          "rejected crc " + ch2ReplyHex + " " + kCh1ReplyHex},
         kNoAnswerAt},
        {"off, late reply before the next answer",
         0,
         1030,
         {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex, "sent " + ch2Hex,
          "rejected crc " + kCh1ReplyHex + " " + ch2ReplyHex},
         kNoAnswerAt},
        {"late reply in the window",
         500,
         1200,
         {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex, "stray " + kCh1ReplyHex,
          "sent " + ch2Hex, "accepted 3 " + ch2ReplyHex},
         1200 + 500},
        {"late reply just after the no-answer",
         500,
         1030,
         {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex, "stray " + kCh1ReplyHex,
          "sent " + ch2Hex, "accepted 3 " + ch2ReplyHex},
         1050 + 500},
        {"nothing comes late",
         500,
         -1,
         {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex, "sent " + ch2Hex,
          "accepted 3 " + ch2ReplyHex},
         kNoAnswerAt + 500},
        {"a longer window",
         2000,
         1200,
         {"sent " + kReadCh1Hex, "no answer " + kReadCh1Hex, "stray " + kCh1ReplyHex,
          "sent " + ch2Hex, "accepted 3 " + ch2ReplyHex},
         1200 + 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ClearLog();
        cycle->SetLateWindow(row.window);
        const std::uint32_t base = vt.TickCount();
        lib.onWrite = [&](int port, const Bytes& written) {
            if (written == WithCRC(RequestBytes(kReadCh2)))
                lib.PeerSendsIn(port, 20, ch2Reply);
        };
        Submit(kReadCh1, 2);
        Submit(kReadCh2, 3);
        if (row.lateAt >= 0)
            PeerSendsAt(base + static_cast<std::uint32_t>(row.lateAt), kCh1Reply);
        RunUntil(base + 6000);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(TickOf("sent " + ch2Hex), static_cast<long>(base) + row.ch2SentAt);
        lib.onWrite = nullptr;
        cycle->DropRequests();
        comm.CloseComm();
    }
}

// A line that never goes quiet holds the next request no longer than an
// unfinished reply would hold the line.
TEST_F(RequestCycleTest, ALineThatNeverGoesQuietHoldsTheNextRequestAtMostFiveSeconds) {
    Open();
    cycle->SetLateWindow(500);
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
    for (std::uint32_t t = 1100; t < 12000; t += 60)
        PeerSendsAt(t, {0xEE});
    RunUntil(12000);
    const long sent = TickOf("sent 01 03 00 29");
    EXPECT_GE(sent, 1009 + 5000);
    EXPECT_LE(sent, 1009 + 5000 + 500 + 60);
    cycle->DropRequests();
}

// Closing the port or starting a scan ends the window with what waits.
TEST_F(RequestCycleTest, TheLateWindowEndsWithThePort) {
    Open();
    cycle->SetLateWindow(500);
    Submit(kReadCh1, 2);
    RunUntil(1100);
    EXPECT_TRUE(cycle->HoldingForLateReply());
    cycle->DropRequests();
    EXPECT_FALSE(cycle->HoldingForLateReply());
    ClearLog();
    // A new request goes at once.
    EXPECT_EQ(Submit(kReadCh2, 3), Result::Sent);
    cycle->DropRequests();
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
    Submit(kReadCh1, 2);
    RunUntil(3000);
    EXPECT_EQ(log, (Strings{"stray CC", "sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
}

// A whole valid answer reaches the device just before the send, and the port
// object has not read it yet (no poll, no wake between). It came before the
// request, so it is stray, whatever it looks like; the true answer, later,
// is the one taken. On both lanes, and whether the true answer comes at once
// or after the button lane's quiet period would have taken the old frame.
TEST_F(RequestCycleTest, AFrameWaitingUnreadInTheDeviceBeforeASendIsNeverItsAnswer) {
    const Bytes stale = WithCRC({0x01, 0x03, 0x02, 0x00, 0x11});
    const Bytes answer = WithCRC({0x01, 0x03, 0x02, 0x01, 0x00});
    struct Row {
        const char* name;
        Lane lane;
        bool notify;             // the library wakes the port object
        std::uint32_t answerIn;  // ms after the write
    };
    const std::vector<Row> rows = {
        {"button, answer at once", Lane::Button, false, 20},
        {"button, answer after the old frame's quiet period", Lane::Button, false, 600},
        {"fast, answer at once", Lane::Fast, false, 20},
        {"fast on wakes, answer at once", Lane::Fast, true, 20},
        {"fast on wakes, answer late", Lane::Fast, true, 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VirtualTime clock;
        ScriptedSerialBackend line{clock};
        Timer pollTimer{clock};
        Timer quiet{clock};
        cComm port{line, clock};
        port.InitObject(pollTimer);
        quiet.SetInterval(300);
        line.AddPort(kPort);
        if (row.notify)
            line.NotifyArrivals(clock);
        RequestCycle c(port, quiet);
        std::vector<Bytes> strays;
        c.Stray().Attach([&](const Bytes& b) { strays.push_back(b); });
        ASSERT_EQ(port.OpenComm(kPort, 9600, 0, 0), 0);
        clock.Advance(1000);
        // Due now, read by nobody yet.
        line.PeerSendsAt(kPort, clock.TickCount(), stale);
        line.onWrite = [&](int p, const Bytes&) {
            line.PeerSendsIn(p, row.answerIn, answer);
            line.onWrite = nullptr;
        };
        const RequestHandle h = c.Submit(kReadCh1, {.lane = row.lane}).handle;
        ASSERT_TRUE(h);
        clock.Advance(3000);
        ASSERT_TRUE(h->Done());
        EXPECT_EQ(h->Result().kind, OutcomeKind::Answer);
        EXPECT_EQ(GetHEXString(h->Result().reply), GetHEXString(answer));
        ASSERT_EQ(strays.size(), 1u);
        EXPECT_EQ(GetHEXString(strays[0]), GetHEXString(stale));
        c.DropRequests();
        port.CloseComm();
    }
}

// On a loaded machine the event loop may tell of a write after the answer to
// it has come in. The answer is still the request's, but it is judged only
// once the write is confirmed, so the request is said sent before it is said
// answered, on either lane, and a short reply's end of burst is not lost.
TEST_F(RequestCycleTest, AnAnswerBeforeTheWriteIsConfirmedIsTakenAfterItInOrder) {
    const Bytes shortReply = WithCRC({0x01, 0x03, 0x02, 0x00});
    struct Row {
        const char* name;
        Lane lane;
        Bytes reply;
        const char* ends;  // the log line that ends it
    };
    const std::vector<Row> rows = {
        {"fast, whole answer", Lane::Fast, kCh1Reply, "accepted 2 01 03 02 00 7B F8 67"},
        {"fast, short reply", Lane::Fast, shortReply, "rejected"},
        {"button", Lane::Button, kCh1Reply, "accepted 2 01 03 02 00 7B F8 67"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        lib.HoldWrites(true);
        ClearLog();
        AnswerNextWith(row.reply, 10);
        Submit(kReadCh1, 2, row.lane);
        RunUntil(vt.TickCount() + 700);
        // The answer is in, the write not yet said to be done: nothing ended.
        EXPECT_EQ(log, Strings{}) << log.size();
        ASSERT_TRUE(lib.EndHeldWrite(kPort));
        RunUntil(vt.TickCount() + 1000);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], "sent " + kReadCh1Hex);
        EXPECT_EQ(log[1].rfind(row.ends, 0), 0u) << log[1];
        lib.HoldWrites(false);
        cycle->DropRequests();
        comm.CloseComm();
        RunUntil(vt.TickCount() + 1000);
        (void)comm.GetData();
    }
}

// Stray bytes' quiet period is still running when the request goes out: the
// answer gets a quiet period of its own, and is not cut short by theirs.
TEST_F(RequestCycleTest, TheAnswerIsTakenAfterItsOwnQuietPeriod) {
    Open();
    PeerSendsAt(100, {0xAA});  // end of burst at 250, its quiet period to 550
    RunUntil(300);
    Submit(kReadCh1, 2);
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
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
    RunUntil(6049);
    EXPECT_EQ(log.size(), 1u);
    RunUntil(6050);  // the first byte was read at 1050
    // The bytes read up to the poll before: 1010 .. 5960. The one of 6010,
    // still in the device, came before the next request: stray.
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "unfinished 100", "stray 55",
                            "sent 01 03 00 29 00 01 55 C2"}));
    EXPECT_EQ(TickOf("unfinished"), 6050);
}

// --- failures of the line ---

TEST_F(RequestCycleTest, AWriteThatFailsEndsItsRequestAndTheNextGoesOut) {
    Open();
    AnswerNextWith(kCh1Reply);
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
    Submit(kReadCh1, 4);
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
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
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
    EXPECT_EQ(Submit(kReadCh1, 2), Result::Sent);
    EXPECT_EQ(log, (Strings{"send failed " + kReadCh1Hex, "port lost"}));
    EXPECT_FALSE(cycle->Pending());

    // The device is back: the port opens and works again.
    comm.CloseComm();
    lib.AddPort(kPort);
    Open();
    ClearLog();
    AnswerNextWith(kCh1Reply);
    Submit(kReadCh1, 2);
    RunUntil(vt.TickCount() + 1000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex}));
}

// --- detection and modal boxes ---

TEST_F(RequestCycleTest, FrameDuringDetectionStaysWithThePortObject) {
    std::vector<std::uint32_t> timer1Ticks;
    timer1.Ticked().Attach([&] { timer1Ticks.push_back(vt.TickCount()); });
    Open();
    module->BeginDetection();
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
    EXPECT_TRUE(cycle->LastReply().empty());
    EXPECT_TRUE(log.empty());

    // The next request after the scan clears it away before it goes out.
    module->EndDetection();
    Submit(kReadCh1, 2);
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
    Submit(kReadCh1, 2);
    Submit(kReadCh2, 3);
    RunUntil(2000);
    EXPECT_EQ(log, (Strings{"sent " + kReadCh1Hex, "accepted 2 " + kCh1ReplyHex, "stray EE",
                            "box closed", "sent 01 03 00 29 00 01 55 C2"}));
    EXPECT_EQ(cycle->LastReply(), Bytes{0xEE});
}

}  // namespace
}  // namespace velq

namespace velq {
namespace {

using Result = RequestCycle::SubmitResult;
using test::kCh1Reply;
using test::kReadCh1;
using test::kReadCh2;

class RequestHandleTest : public test::RequestCycleFixture {
  protected:
    // The handle of a request, with every outcome it and the cycle raised.
    struct Watched {
        RequestHandle handle;
        std::vector<OutcomeKind> own;
    };
    Watched Watch(const ModbusRequest& request, Lane lane = Lane::Button) {
        Watched w;
        w.handle = cycle->Submit(request, {.lane = lane}).handle;
        return w;
    }
    std::vector<OutcomeKind> all;
    void SetUp() override {
        cycle->Finished().Attach([this](const Outcome& o) { all.push_back(o.kind); });
    }
};

// Every way a request can end gives its handle exactly one outcome, the same
// one the cycle raises for it, and later events change nothing.
TEST_F(RequestHandleTest, EveryEndingFinishesTheHandleOnce) {
    struct Row {
        const char* name;
        std::function<void()> act;  // after the submit
        OutcomeKind kind;
        ReplyFault fault = ReplyFault::None;
        // On the fast lane a reply is cut at the length asked for: a stream
        // that never stops is a frame with a wrong CRC there.
        bool cutByLength = false;
    };
    const Bytes exception = WithCRC({0x01, 0x83, 0x02});
    Bytes badCrc = kCh1Reply;
    badCrc.back() ^= 0xFF;
    const std::vector<Row> rows = {
        {"answer", [this] { lib.PeerSendsIn(kPort, 20, kCh1Reply); }, OutcomeKind::Answer},
        {"exception", [&] { lib.PeerSendsIn(kPort, 20, exception); }, OutcomeKind::Exception},
        {"crc", [&] { lib.PeerSendsIn(kPort, 20, badCrc); }, OutcomeKind::Rejected,
         ReplyFault::Crc},
        {"station",
         [this] {
             lib.PeerSendsIn(kPort, 20, WithCRC({2, 3, 2, 0, 1}));
         },
         OutcomeKind::Rejected, ReplyFault::Station},
        {"no answer", [] {}, OutcomeKind::NoAnswer},
        {"unfinished",
         [this] {
             for (std::uint32_t in = 20; in < 6000; in += 40)
                 lib.PeerSendsIn(kPort, in, {0x55});
         },
         OutcomeKind::Unfinished, ReplyFault::None, true},
        {"port lost", [this] { lib.RemovePort(kPort); }, OutcomeKind::PortLost},
        {"dropped", [this] { cycle->DropRequests(); }, OutcomeKind::Dropped},
        {"scan", [this] { cycle->BeginDetection(); }, OutcomeKind::Dropped},
    };
    for (const Lane lane : {Lane::Button, Lane::Fast}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (lane == Lane::Fast ? " fast" : " button"));
            lib.AddPort(kPort);
            vt.Advance(0);
            Open();
            all.clear();
            Watched w = Watch(kReadCh1, lane);
            ASSERT_TRUE(w.handle);
            w.handle->Finished().Attach([&w](const Outcome& o) { w.own.push_back(o.kind); });
            row.act();
            RunUntil(vt.TickCount() + 8000);
            const bool cut = row.cutByLength && lane == Lane::Fast;
            const OutcomeKind kind = cut ? OutcomeKind::Rejected : row.kind;
            ASSERT_TRUE(w.handle->Done());
            EXPECT_EQ(w.own, std::vector<OutcomeKind>{kind});
            EXPECT_EQ(all, std::vector<OutcomeKind>{kind});
            EXPECT_EQ(w.handle->Result().kind, kind);
            EXPECT_EQ(w.handle->Result().fault, cut ? ReplyFault::Crc : row.fault);
            EXPECT_EQ(w.handle->Result().request, kReadCh1);
            cycle->DropRequests();
            cycle->EndDetection();
            comm.CloseComm();
            EXPECT_EQ(w.own.size(), 1u);
            // The next row starts on a fresh line.
            RunUntil(vt.TickCount() + 1000);
            (void)comm.GetData();
        }
    }
}

// A port that takes time to open (a connection to a gateway): a request made
// meanwhile waits in the queue and goes out once it is open; it ends as
// dropped when the open fails or is given up, and the caller hears nothing
// from the open that it would not hear from a closed port.
TEST_F(RequestHandleTest, ARequestWhileThePortOpensWaitsForIt) {
    lib.HoldOpens(true);
    struct Row {
        const char* name;
        std::function<void()> end;  // of the open
        bool opened;
    };
    const std::vector<Row> rows = {
        {"opened", [this] { ASSERT_TRUE(lib.EndHeldOpen(kPort)); }, true},
        {"refused",
         [this] {
             lib.FailNext("sio_open", kPort, PComm::kConnectRefused);
             ASSERT_TRUE(lib.EndHeldOpen(kPort));
         },
         false},
        {"given up", [this] { comm.CloseComm(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lib.ClearLog();
        all.clear();
        std::vector<std::int32_t> results;
        comm.OpenCommQueued(kPort, 9600, 0, 0,
                            [&results](std::int32_t r) { results.push_back(r); });
        ASSERT_TRUE(comm.Opening());
        EXPECT_FALSE(comm.PortOpen());
        // A second open while one is under way.
        comm.OpenCommQueued(kPort, 9600, 0, 0,
                            [&results](std::int32_t r) { results.push_back(r); });
        EXPECT_EQ(results, std::vector<std::int32_t>{2});
        const RequestCycle::Submitted s = cycle->Submit(kReadCh1, {.lane = Lane::Fast});
        EXPECT_EQ(s.result, RequestCycle::SubmitResult::Queued);
        RunUntil(vt.TickCount() + 3000);
        EXPECT_TRUE(lib.Writes().empty());  // nothing goes out before the port is open
        EXPECT_FALSE(s.handle->Done());

        if (row.opened)
            lib.PeerSendsIn(kPort, 30, kCh1Reply);
        row.end();
        RunUntil(vt.TickCount() + 3000);
        EXPECT_FALSE(comm.Opening());
        ASSERT_TRUE(s.handle->Done());
        if (row.opened) {
            EXPECT_EQ(results, (std::vector<std::int32_t>{2, 0}));
            ASSERT_EQ(lib.Writes().size(), 1u);
            EXPECT_EQ(s.handle->Result().kind, OutcomeKind::Answer);
            EXPECT_TRUE(comm.PortOpen());
        } else {
            // A refusal is said as a failed open; one given up says nothing.
            const std::vector<std::int32_t> said = std::string(row.name) == "given up"
                                                       ? std::vector<std::int32_t>{2}
                                                       : std::vector<std::int32_t>{2, 1};
            EXPECT_EQ(results, said);
            EXPECT_TRUE(lib.Writes().empty());
            EXPECT_EQ(s.handle->Result().kind, OutcomeKind::Dropped);
            EXPECT_FALSE(comm.PortOpen());
            // Closed now: a click is refused as on any closed port.
            EXPECT_EQ(cycle->Submit(kReadCh1).result, RequestCycle::SubmitResult::PortClosed);
        }
        comm.CloseComm();
        RunUntil(vt.TickCount() + 1000);
    }
}

// The fast lane takes a reply when the length its request asks for has come
// (the port object reading on the library's wake), an exception frame at its
// five bytes, a short reply at the end of its burst; the next request keeps
// the line's gap. The buttons' lane takes the same reply 400 ms later.
TEST_F(RequestHandleTest, FastLaneEndsByLengthAndKeepsTheGap) {
    lib.NotifyArrivals(vt);
    const Bytes exception = WithCRC({0x01, 0x83, 0x02});
    const Bytes shortReply = WithCRC({0x01, 0x03, 0x02, 0x00});
    struct Row {
        const char* name;
        Lane lane;
        Bytes reply;
        OutcomeKind kind;
        std::uint32_t endsAt;  // after the submit
    };
    const std::vector<Row> rows = {
        {"answer", Lane::Fast, kCh1Reply, OutcomeKind::Answer, 20},
        {"exception", Lane::Fast, exception, OutcomeKind::Exception, 20},
        {"short", Lane::Fast, shortReply, OutcomeKind::Rejected, 150},
        {"button", Lane::Button, kCh1Reply, OutcomeKind::Answer, 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        lib.ClearLog();
        const std::uint32_t start = vt.TickCount();
        AnswerNextWith(row.reply);
        Watched first = Watch(kReadCh1, row.lane);
        Watched second = Watch(kReadCh2, row.lane);
        std::uint32_t endedAt = 0;
        first.handle->Finished().Attach([&](const Outcome&) { endedAt = vt.TickCount(); });
        RunUntil(start + 1000);
        ASSERT_TRUE(first.handle->Done());
        EXPECT_EQ(first.handle->Result().kind, row.kind);
        EXPECT_EQ(endedAt - start, row.endsAt);
        // The first byte came 20 ms after the send, 9 ms of it the request on the line.
        EXPECT_EQ(first.handle->Result().replyMs, std::optional<std::uint32_t>{11});
        ASSERT_EQ(lib.Writes().size(), 2u);
        const std::uint32_t gap = row.lane == Lane::Fast ? 4 : 0;
        EXPECT_EQ(lib.Writes()[1].tick - start, row.endsAt + gap);
        cycle->DropRequests();
        comm.CloseComm();
        RunUntil(vt.TickCount() + 1000);
        (void)comm.GetData();
    }
}

TEST(InterFrameGap, ThreeAndAHalfCharactersAtLeastTwoMilliseconds) {
    struct Row {
        std::int32_t rate;
        std::int32_t stopBit;  // 1: two stop bits
        std::int32_t parity;   // 2: even
        int gap;
    };
    for (const Row row : {Row{300, 0, 0, 117}, Row{1200, 0, 0, 30}, Row{9600, 0, 0, 4},
                          Row{9600, 1, 2, 5}, Row{19200, 0, 0, 2}, Row{115200, 0, 0, 2}}) {
        SCOPED_TRACE(row.rate);
        VirtualTime vt;
        ScriptedSerialBackend lib{vt};
        lib.AddPort(1);
        cComm comm{lib, vt};
        ASSERT_EQ(comm.OpenComm(1, row.rate, row.stopBit, row.parity), 0);
        EXPECT_EQ(RequestCycle::InterFrameGapMs(comm), row.gap);
    }
}

// The length a reply will have, from the request and its first bytes, the
// way a framing with another header and checksum would ask too.
TEST(ExpectedReplyLength, FromTheRequestAndTheFunctionByte) {
    const ModbusRequest write06{1, 0x06, 0x25, 1, {7}};
    const ModbusRequest write10{1, 0x10, 0x30, 12, std::vector<std::uint16_t>(12, 1)};
    const ModbusRequest readAll{1, 0x03, 0x28, 12, {}};
    const ModbusRequest raw{1, 0x04, 0x00, 2, {}};
    EXPECT_EQ(ExpectedReplyLength(kReadCh1, {}), std::nullopt);
    EXPECT_EQ(ExpectedReplyLength(kReadCh1, {0x01}), std::nullopt);
    EXPECT_EQ(ExpectedReplyLength(kReadCh1, {0x01, 0x03}), 7u);
    EXPECT_EQ(ExpectedReplyLength(readAll, {0x01, 0x03}), 29u);
    EXPECT_EQ(ExpectedReplyLength(raw, {0x01, 0x04}), 9u);
    EXPECT_EQ(ExpectedReplyLength(readAll, {0x01, 0x83}), 5u);
    EXPECT_EQ(ExpectedReplyLength(write06, {0x01, 0x06}), 8u);
    EXPECT_EQ(ExpectedReplyLength(write10, {0x01, 0x90}), 5u);
    EXPECT_EQ(ExpectedReplyLength(write10, {0x01, 0x10}), 8u);
    // Another function than asked: the length asked for; MatchReply says why not.
    EXPECT_EQ(ExpectedReplyLength(kReadCh1, {0x01, 0x04}), 7u);
    EXPECT_EQ(ExpectedReplyLength(ModbusRequest{1, 0x2B, 0, 1, {}}, {0x01, 0x2B}), std::nullopt);
    // A header of seven bytes and no checksum.
    const FrameShape tcp{7, 0};
    EXPECT_EQ(ExpectedReplyLength(readAll, Bytes(7, 0), tcp), std::nullopt);
    Bytes head(7, 0);
    head.push_back(0x03);
    EXPECT_EQ(ExpectedReplyLength(readAll, head, tcp), 7u + 2 + 24);
    head.back() = 0x83;
    EXPECT_EQ(ExpectedReplyLength(readAll, head, tcp), 9u);
}

}  // namespace
}  // namespace velq
