// velq-cli's requests on the window's request cycle, on the scripted line and
// hand-driven time: the late window, the retries, the inter-frame gap, the
// line-time-aware time-out and the detection probe, as the commands get them.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "cli/ErrorCode.h"
#include "cli/ModuleRequests.h"
#include "modbus/FrameCodec.h"
#include "modbus/LineStatistics.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq::test {
namespace {

using cli::LineOptions;
using cli::LinkResult;
using cli::ModuleLink;
using cli::ModuleRequests;

constexpr int kPort = 1;
const ModbusRequest kReadCh1{1, 0x03, 0x0028, 1, {}};

// The answer to kReadCh1 with value v.
Bytes Ch1Reply(std::uint8_t v) {
    return WithCRC({0x01, 0x03, 0x02, 0x00, v});
}

// What the module does with one request: answers with `reply` delayMs after
// it (in pieces of `piece` bytes, pieceMs apart), or nothing when reply is empty.
struct Answer {
    Bytes reply;
    std::uint32_t delayMs = 20;
    std::size_t piece = 0;  // 0: all at once
    std::uint32_t pieceMs = 0;
};

class CliCycle : public ::testing::Test {
  protected:
    void Open(LineOptions options = {}) {
        options.port = QStringLiteral("COM1");
        lib.AddPort(kPort);
        lib.NotifyArrivals(vt);
        auto opened = ModuleLink::OpenOn(lib, kPort, vt, vt, options);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ModuleLink>>(opened));
        link = std::make_unique<ModuleRequests>(
            std::move(std::get<std::unique_ptr<ModuleLink>>(opened)), options,
            [this] { return vt.AdvanceToNextTick(60000); });
        link->SetNote([this](const QString& text) { notes.push_back(text.toStdString()); });
        link->SetStatistics(&stats);
        lib.onWrite = [this](int port, const Bytes&) {
            if (next >= answers.size())
                return;
            const Answer& a = answers[next++];
            if (a.reply.empty())
                return;
            const std::size_t piece = a.piece ? a.piece : a.reply.size();
            std::uint32_t in = a.delayMs;
            for (std::size_t at = 0; at < a.reply.size(); at += piece, in += a.pieceMs)
                lib.PeerSendsIn(port, in,
                                Bytes(a.reply.begin() + static_cast<std::ptrdiff_t>(at),
                                      a.reply.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(at + piece, a.reply.size()))));
        };
    }

    std::vector<std::uint32_t> WriteTicks() const {
        std::vector<std::uint32_t> out;
        for (const auto& w : lib.Writes())
            out.push_back(w.tick);
        return out;
    }

    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    LineStatistics stats;
    std::vector<Answer> answers;
    std::size_t next = 0;
    std::vector<std::string> notes;
    std::unique_ptr<ModuleRequests> link;
};

// A reply 1200 ms late against a 1000 ms time-out. With the late window the
// retry waits until the line has been quiet for it: the late reply is said,
// dropped and counted as late, and the retry gets its own answer. Without
// it the retry goes at once and takes the late reply for its own.
TEST_F(CliCycle, ALateReplyIsDroppedBeforeTheRetryAndCounted) {
    const struct {
        const char* name;
        int lateWindowMs;
        std::uint8_t taken;  // the value the retry was answered with
        std::uint64_t late;
    } rows[] = {
        {"late window 500 ms", 500, 2, 1},
        {"late window off", 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LineOptions options;
        options.retries = 1;
        Open(options);
        link->SetLateWindow(row.lateWindowMs);
        answers = {{Ch1Reply(1), 1200}, {Ch1Reply(2), 300}};
        const LinkResult r = link->Run(kReadCh1);
        ASSERT_TRUE(r.Ok()) << cli::ErrorText(r, 1000).toStdString();
        ASSERT_EQ(r.values.size(), 1u);
        EXPECT_EQ(r.values[0], row.taken);
        const auto ticks = WriteTicks();
        ASSERT_EQ(ticks.size(), 2u);
        const LineStatistics::Station total = stats.Total();
        EXPECT_EQ(total.requests, 2u);
        EXPECT_EQ(total.noAnswer, 1u);
        EXPECT_EQ(total.late, row.late);
        if (row.lateWindowMs > 0) {
            // Quiet for 500 ms after the late reply came.
            EXPECT_GE(ticks[1], ticks[0] + 1200 + 500);
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0], "多余数据, 已丢弃: " + GetHEXString(Ch1Reply(1)));
        } else {
            // Gone as soon as the first was given up: 9 ms on the line, 1000 ms.
            EXPECT_EQ(ticks[1], ticks[0] + 9 + 1000);
        }
        link.reset();
        lib.RemovePort(kPort);
        lib.ClearLog();
        stats.Clear();
        notes.clear();
        next = 0;
        vt.Advance(5000);
    }
}

// Another try after no answer or a damaged reply, as often as --retries
// says; an exception, or a reply that answers something else, is final.
TEST_F(CliCycle, RetriesAfterNoAnswerOrABadCrcOnly) {
    Bytes badCrc = Ch1Reply(7);
    badCrc.back() ^= 0xFF;
    const Bytes exception = WithCRC({0x01, 0x83, 0x02});
    const Bytes otherStation = WithCRC({0x02, 0x03, 0x02, 0x00, 0x07});
    const struct {
        const char* name;
        int retries;
        std::vector<Answer> answers;
        LinkResult::Error error;
        std::size_t writes;
    } rows[] = {
        {"two bad CRCs, then the answer",
         2,
         {{badCrc}, {badCrc}, {Ch1Reply(7)}},
         LinkResult::Error::None,
         3},
        {"two bad CRCs, one retry",
         1,
         {{badCrc}, {badCrc}, {Ch1Reply(7)}},
         LinkResult::Error::Crc,
         2},
        {"silence, then the answer", 1, {{}, {Ch1Reply(7)}}, LinkResult::Error::None, 2},
        {"silence throughout", 2, {{}, {}, {}}, LinkResult::Error::Timeout, 3},
        {"an exception is final", 2, {{exception}, {Ch1Reply(7)}}, LinkResult::Error::Exception, 1},
        {"another station's answer is final",
         2,
         {{otherStation}, {Ch1Reply(7)}},
         LinkResult::Error::BadReply,
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LineOptions options;
        options.retries = row.retries;
        options.timeoutMs = 200;
        Open(options);
        answers = row.answers;
        const LinkResult r = link->Run(kReadCh1);
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(lib.Writes().size(), row.writes);
        EXPECT_EQ(stats.Total().requests, row.writes);
        if (r.Ok()) {
            EXPECT_EQ(r.values, std::vector<std::uint16_t>{7});
        }
        link.reset();
        lib.RemovePort(kPort);
        lib.ClearLog();
        stats.Clear();
        next = 0;
        vt.Advance(5000);
    }
}

// A port that does not open says why with its code: a missing port, one
// another program holds, and one the system keeps from this user (which a
// test run as root cannot see on a real device).
TEST_F(CliCycle, APortThatDoesNotOpenHasItsCode) {
    const struct {
        const char* name;
        std::function<void(ScriptedSerialBackend&)> set;
        const char* code;
    } rows[] = {
        {"missing", [](ScriptedSerialBackend&) {}, "port_missing"},
        {"busy", [](ScriptedSerialBackend& l) { l.AddPort(kPort), l.SetTaken(kPort, true); },
         "port_busy"},
        {"no permission",
         [](ScriptedSerialBackend& l) { l.AddPort(kPort), l.SetNoPermission(kPort, true); },
         "permission"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedSerialBackend line{vt};
        row.set(line);
        LineOptions options;
        options.port = QStringLiteral("COM1");
        auto opened = ModuleLink::OpenOn(line, kPort, vt, vt, options);
        ASSERT_TRUE(std::holds_alternative<cli::OpenFailure>(opened));
        EXPECT_EQ(cli::CodeName(cli::CodeOf(std::get<cli::OpenFailure>(opened))), row.code);
    }
}

// The next request keeps 3.5 characters of silence behind a reply (2 ms at
// least above 19200 baud), and the wait for an answer begins when the
// request's last byte has left: at 1200 baud a read's 8 bytes take 67 ms.
TEST_F(CliCycle, TheLinesGapAndTheLineTimeOfTheRequest) {
    const struct {
        int baud;
        std::uint32_t gapMs;
        std::uint32_t lineMs;  // of the 8-byte request
    } rows[] = {{9600, 4, 9}, {1200, 30, 67}, {115200, 2, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.baud);
        LineOptions options;
        options.baud = row.baud;
        options.timeoutMs = 100;
        Open(options);
        link->SetLateWindow(0);
        answers = {{Ch1Reply(1), 5}, {Ch1Reply(2), 5}, {}};
        ASSERT_TRUE(link->Run(kReadCh1).Ok());
        const std::uint32_t repliedAt = vt.TickCount();
        ASSERT_TRUE(link->Run(kReadCh1).Ok());
        const auto ticks = WriteTicks();
        ASSERT_EQ(ticks.size(), 2u);
        EXPECT_EQ(ticks[1], repliedAt + row.gapMs);
        const std::uint32_t thirdAfter = vt.TickCount();
        EXPECT_EQ(link->Run(kReadCh1).error, LinkResult::Error::Timeout);
        const std::uint32_t sentAt = WriteTicks().back();
        EXPECT_GE(sentAt, thirdAfter + row.gapMs);
        EXPECT_EQ(vt.TickCount(), sentAt + row.lineMs + 100);
        link.reset();
        lib.RemovePort(kPort);
        lib.ClearLog();
        next = 0;
        vt.Advance(5000);
    }
}

// Detection's probe takes a reply from any station, complete when its
// length has come, however it is cut up on the way (a USB adapter's 16 ms
// latency timer, a gateway's packing): never ended by a few ms of silence.
// A reply of another length ends after the cycle's silence and still counts.
TEST_F(CliCycle, TheProbeFindsAReplyThatComesInPieces) {
    const ModbusRequest probe{0, 0x03, 0x0000, 5, {}};
    const Bytes full = WithCRC({0x07, 0x03, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5});
    const Bytes shorter = WithCRC({0x07, 0x03, 0x02, 0, 1});
    const struct {
        const char* name;
        Answer answer;
        bool found;
        Bytes reply;
    } rows[] = {
        {"in pieces 16 ms apart", {full, 10, 4, 16}, true, full},
        {"byte by byte, 6 ms apart", {full, 10, 1, 6}, true, full},
        {"all at once", {full, 10}, true, full},
        {"a shorter frame with a good CRC", {shorter, 10}, true, shorter},
        {"silence", {}, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LineOptions options;
        options.timeoutMs = 100;
        Open(options);
        answers = {row.answer};
        Bytes reply;
        const LinkResult r = link->Probe(probe, reply);
        EXPECT_EQ(r.Ok(), row.found);
        EXPECT_EQ(reply, row.reply);
        EXPECT_EQ(lib.PendingBytes(kPort), 0u) << "the rest would spill into the next probe";
        link.reset();
        lib.RemovePort(kPort);
        lib.ClearLog();
        next = 0;
        vt.Advance(5000);
    }
}

}  // namespace
}  // namespace velq::test
