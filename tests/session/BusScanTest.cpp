#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "session/BusScan.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq {
namespace {

constexpr int kPort = 1;
constexpr int kWaitMs = 60;
// 8 + 17 bytes at 9600 baud, 10 bits each, and the scan's 60 ms.
constexpr int kStationMs = 27 + kWaitMs;

// The survey reply of a module at `station` whose random ID is `id`.
Bytes SurveyReply(std::uint8_t station, std::uint16_t id) {
    const std::uint16_t words[] = {station, 3, 251, id, 0, 0};
    Bytes body = {station, 0x03, 12};
    for (std::uint16_t w : words) {
        body.push_back(static_cast<std::uint8_t>(w >> 8));
        body.push_back(static_cast<std::uint8_t>(w));
    }
    return WithCRC(body);
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- what one station's wait heard ----

struct HearingCase {
    const char* name;
    Bytes heard;
    StationKind own;
    std::vector<int> others;  // stations of the whole frames from elsewhere
};

TEST(JudgeStationTest, EachWaitIsJudgedOnWhatItHeard) {
    const Bytes five = SurveyReply(5, 700);
    Bytes overlap = five;
    for (std::size_t i = 0; i < overlap.size(); ++i)
        overlap[i] |= SurveyReply(5, 0x1234)[i];
    // One byte short, with a CRC that fits what is there.
    Bytes shortFrame(five.begin(), five.end() - 3);
    shortFrame = WithCRC(shortFrame);
    Bytes badCrc = five;
    badCrc.back() ^= 0xFF;
    const std::vector<HearingCase> cases = {
        {"nothing", {}, StationKind::Silent, {}},
        {"one answer", five, StationKind::Answered, {}},
        {"an exception", WithCRC({5, 0x83, 0x02}), StationKind::Exception, {}},
        {"two answers one after the other", Join(five, SurveyReply(5, 9)), StationKind::Clash, {}},
        {"two answers on top of each other", overlap, StationKind::Clash, {}},
        {"an answer and its tail of garbage", Join(five, {0x00, 0xFF}), StationKind::Clash, {}},
        {"one byte short, right CRC", shortFrame, StationKind::Clash, {}},
        {"a bad CRC", badCrc, StationKind::Clash, {}},
        {"another station's whole answer", SurveyReply(4, 1), StationKind::Silent, {4}},
        {"another's answer, then its own",
         Join(SurveyReply(4, 1), five),
         StationKind::Answered,
         {4}},
        {"another's exception", WithCRC({9, 0x83, 0x0B}), StationKind::Silent, {9}},
    };
    for (const HearingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StationHearing h = JudgeStation(5, c.heard);
        EXPECT_EQ(h.own.station, 5);
        EXPECT_EQ(h.own.kind, c.own);
        std::vector<int> others;
        for (const ScanStation& s : h.others)
            others.push_back(s.station);
        EXPECT_EQ(others, c.others);
    }
    const StationHearing clean = JudgeStation(5, five);
    ASSERT_TRUE(clean.own.survey);
    EXPECT_EQ(clean.own.survey->randomId, 700);
    EXPECT_EQ(JudgeStation(5, WithCRC({5, 0x83, 0x02})).own.exceptionCode, 0x02);
}

// ---- the scan on the scripted line ----

// A piece of a reply: its bytes come this long after the request was written.
struct Piece {
    std::uint32_t afterMs;
    Bytes bytes;
};

// Port 1 at 9600 8N1 on virtual time, the library saying when bytes come;
// `answers` holds what each station's request is answered with.
class BusScanFixture : public ::testing::Test {
  protected:
    BusScanFixture() {
        comm.InitObject(poll);
        timer1.SetInterval(300);
        lib.AddPort(kPort);
        lib.NotifyArrivals(vt);
        cycle = std::make_unique<RequestCycle>(comm, timer1);
        scan = std::make_unique<BusScan>(*cycle, comm, vt);
        lib.onWrite = [this](int port, const Bytes& written) {
            if (port != kPort || written.empty())
                return;
            sentAt[written[0]] = vt.TickCount();
            for (const Piece& p : answers[written[0]])
                lib.PeerSendsIn(port, p.afterMs, p.bytes);
        };
        scan->Listed().Attach([this](const ScanStation& s) { listed.push_back(s); });
        scan->Finished().Attach([this](const ScanSummary& s) { summary = s; });
    }
    void SetUp() override { ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0); }

    // A module at station that answers delayMs after the request is written.
    void Module(std::uint8_t station, std::uint32_t delayMs, std::uint16_t id = 100) {
        answers[station].push_back({delayMs, SurveyReply(station, id)});
    }
    // Runs the scan to its end; the virtual time it took.
    std::uint32_t Run(int first, int last) {
        const std::uint32_t start = vt.TickCount();
        EXPECT_TRUE(scan->Start(first, last, kWaitMs));
        for (int i = 0; i < 100000 && scan->Running(); ++i)
            vt.Advance(1);
        EXPECT_FALSE(scan->Running());
        return vt.TickCount() - start;
    }
    std::map<int, StationKind> Found() const {
        std::map<int, StationKind> found;
        for (const ScanStation& s : scan->Found())
            found[s.station] = s.kind;
        return found;
    }

    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    Timer poll{vt};
    Timer timer1{vt};
    cComm comm{lib, vt};
    std::unique_ptr<RequestCycle> cycle;
    std::unique_ptr<BusScan> scan;
    std::map<int, std::vector<Piece>> answers;
    std::map<int, std::uint32_t> sentAt;
    std::vector<ScanStation> listed;
    ScanSummary summary;
};

// A duplicate station whose second module answers 20 ms after the first:
// the clash is that station's, and the stations after it are silent.
TEST_F(BusScanFixture, ASecondAnswerLaterThanTheFirstIsThatStationsClash) {
    Module(1, 5, 11);
    Module(5, 5, 55);
    Module(5, 25, 56);
    Module(8, 5, 88);
    Run(1, 8);
    const std::map<int, StationKind> expected = {
        {1, StationKind::Answered}, {5, StationKind::Clash}, {8, StationKind::Answered}};
    EXPECT_EQ(Found(), expected);
    EXPECT_EQ(summary.end, ScanSummary::End::Done);
    EXPECT_EQ(summary.scanned, 8);
    EXPECT_EQ(summary.answered, 2);
    EXPECT_EQ(summary.clashes, 1);
    // Nothing of station 5 was left for station 6: it went out after the
    // second answer and a quiet wait behind it.
    const std::uint32_t lastByte = sentAt[5] + 25;
    EXPECT_GE(sentAt[6], lastByte + kWaitMs);
}

// A module slower than the wait answers while the next station is asked:
// its answer names its own station and is listed there, the next one stays
// silent. A second, late answer at a station already listed makes it a clash.
TEST_F(BusScanFixture, ALateAnswerFromAnotherStationIsListedUnderIt) {
    answers[2].push_back({kStationMs + 20, SurveyReply(2, 22)});
    Module(4, 5, 44);
    answers[4].push_back({kStationMs + kWaitMs + 40, SurveyReply(4, 45)});
    Run(1, 6);
    const std::map<int, StationKind> expected = {{2, StationKind::Answered},
                                                 {4, StationKind::Clash}};
    EXPECT_EQ(Found(), expected);
    ASSERT_EQ(scan->Found().front().survey.has_value(), true);
    EXPECT_EQ(scan->Found().front().survey->randomId, 22);
    // Station 4 was listed when its wait ended, and again when it turned out two.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].station, 4);
    EXPECT_EQ(listed[1].kind, StationKind::Answered);
    EXPECT_EQ(listed[2].kind, StationKind::Clash);
}

// A reply trickling in byte by byte, each byte 40 ms after the last (a slow
// adapter or gateway), keeps its station's wait open until it has all come.
TEST_F(BusScanFixture, AReplyTricklingInExtendsTheQuietWait) {
    Module(3, 5, 33);
    const Bytes second = SurveyReply(3, 34);
    for (std::size_t i = 0; i < second.size(); ++i)
        answers[3].push_back({static_cast<std::uint32_t>(30 + 40 * i), Bytes{second[i]}});
    Run(2, 5);
    const std::map<int, StationKind> expected = {{3, StationKind::Clash}};
    EXPECT_EQ(Found(), expected);
    const std::uint32_t lastByte = sentAt[3] + 30 + 40 * 16;
    EXPECT_GE(sentAt[4], lastByte + kWaitMs);
    EXPECT_LE(sentAt[4], lastByte + kWaitMs + 10);
}

// The wait: a silent station costs the line time of its request and reply
// plus the scan's wait, and a module that answers just inside it is found.
TEST_F(BusScanFixture, ASilentStationCostsTheWaitAndALateModuleInsideItIsFound) {
    EXPECT_EQ(BusScan::WaitPerStationMs(comm, kWaitMs), kStationMs);
    // Its reply begins 9 + 60 + 12 ms after the request began: later than the
    // request's line time and the wait, yet inside the reply's own line time.
    Module(7, 9 + 60 + 12, 77);
    const std::uint32_t took = Run(1, 10);
    const std::map<int, StationKind> expected = {{7, StationKind::Answered}};
    EXPECT_EQ(Found(), expected);
    EXPECT_EQ(sentAt[2] - sentAt[1], static_cast<std::uint32_t>(kStationMs));
    EXPECT_GE(took, 10u * kStationMs);
    // Station 7's wait ends the scan's wait after its answer.
    EXPECT_LE(took, 9u * kStationMs + 9 + 60 + 12 + kWaitMs + 2);
}

TEST_F(BusScanFixture, AnExceptionIsListedAndCancelAndALostPortEndTheScan) {
    answers[2].push_back({5, WithCRC({2, 0x83, 0x02})});
    EXPECT_TRUE(scan->Start(1, 247, kWaitMs));
    EXPECT_FALSE(scan->Start(1, 2, kWaitMs)) << "one scan at a time";
    vt.Advance(3 * kStationMs);
    ASSERT_EQ(scan->Found().size(), 1u);
    EXPECT_EQ(scan->Found()[0].kind, StationKind::Exception);
    EXPECT_EQ(scan->Found()[0].exceptionCode, 0x02);
    scan->Cancel();
    EXPECT_FALSE(scan->Running());
    EXPECT_EQ(summary.end, ScanSummary::End::Cancelled);
    EXPECT_EQ(summary.answered, 1);
    const std::size_t writes = sentAt.size();
    vt.Advance(1000);
    EXPECT_EQ(sentAt.size(), writes);

    // Unplugged while station 10's wait runs on after its answer: no request
    // is pending, and still the scan ends for the lost port.
    answers[10].push_back({5, SurveyReply(10, 1010)});
    ASSERT_TRUE(scan->Start(10, 20, kWaitMs));
    vt.Advance(40);
    lib.RemovePort(kPort);
    for (int i = 0; i < 2000 && scan->Running(); ++i)
        vt.Advance(1);
    EXPECT_FALSE(scan->Running());
    EXPECT_EQ(summary.end, ScanSummary::End::PortLost);

    comm.CloseComm();
    EXPECT_FALSE(scan->Start(1, 2, kWaitMs));
    EXPECT_FALSE(scan->Start(std::vector<int>{0, 1}, kWaitMs));
}

}  // namespace
}  // namespace velq
