#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/PollSchedule.h"
#include "tests/session/ScriptedBus.h"

namespace velq {
namespace {

using test::ScriptedBus;

struct Rig {
    explicit Rig(std::set<std::uint8_t> answering, std::vector<std::uint8_t> polled = {1, 5, 17},
                 int intervalMs = 1000)
        : bus(std::move(answering)),
          poll(*bus.cycle, bus.vt, bus.vt, std::move(polled), intervalMs, [this] {
              return static_cast<std::int64_t>(1'800'000'000'000LL + bus.vt.TickCount());
          }) {
        poll.StateChanged().Attach([this](const PolledStation& s, PolledStation::State) {
            changes.push_back(std::to_string(s.station) +
                              (s.state == PolledStation::State::BackedOff
                                   ? " off " + std::to_string(s.backOffMs)
                               : s.state == PolledStation::State::NoLine ? " down"
                                                                         : " up"));
        });
    }
    ScriptedBus bus;
    PollSchedule poll;
    std::vector<std::string> changes;
};

// Every station is read in turn, one request at a time, once an interval;
// each reading keeps its own words and its own time.
TEST(PollSchedule, EachStationIsReadOnceAnIntervalInTurnOneAtATime) {
    Rig r({1, 5, 17});
    r.poll.Start();
    r.bus.vt.Advance(10'050);
    for (const std::uint8_t s : {1, 5, 17}) {
        SCOPED_TRACE(s);
        const std::vector<std::uint32_t>& at = r.bus.heard[s];
        ASSERT_EQ(at.size(), 11u);  // at 0, 1000, ... 10000 (plus its place in the round)
        for (std::size_t i = 1; i < at.size(); ++i) {
            EXPECT_GE(at[i] - at[i - 1], 1000u);
            EXPECT_LE(at[i] - at[i - 1], 1100u);
        }
        const PolledStation* p = r.poll.Find(s);
        ASSERT_TRUE(p && p->words);
        EXPECT_TRUE(p->Up());
        EXPECT_EQ((*p->words)[2], r.bus.WordOf(s, 2, 10));
        EXPECT_EQ(p->readWallMs, 1'800'000'000'000LL + p->readTick);
        EXPECT_EQ(p->counts.answered, 11u);
    }
    // One at a time: each request after the last one's reply and the line's gap.
    std::vector<std::uint32_t> all;
    for (const auto& [s, at] : r.bus.heard)
        all.insert(all.end(), at.begin(), at.end());
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_GT(all[i] - all[i - 1], 10u) << i;
    EXPECT_EQ(r.changes, (std::vector<std::string>{"1 up", "5 up", "17 up"}));
}

// A silent station costs at most one time-out per back-off period, which
// doubles from 2 s to 60 s; the others keep their interval; its first answer
// brings it back.
TEST(PollSchedule, ASilentStationIsBackedOffAndTheOthersKeepTheirInterval) {
    Rig r({1, 17});
    r.poll.Start();
    r.bus.vt.Advance(300'000);
    const std::vector<std::uint32_t>& silent = r.bus.heard[5];
    // Three tries an interval apart, then one after each period: 2, 4 ... 32, 60, 60 ...
    ASSERT_GE(silent.size(), 10u);
    std::vector<std::uint32_t> gaps;
    for (std::size_t i = 1; i < silent.size(); ++i)
        gaps.push_back(silent[i] - silent[i - 1]);
    const std::vector<std::uint32_t> periods = {1000,  1000,  2000,  4000, 8000,
                                                16000, 32000, 60000, 60000};
    for (std::size_t i = 0; i < periods.size(); ++i) {
        EXPECT_GE(gaps[i], periods[i]) << i;
        EXPECT_LE(gaps[i], periods[i] + 1000) << i;
    }
    for (const std::uint8_t s : {1, 17}) {
        const std::vector<std::uint32_t>& at = r.bus.heard[s];
        for (std::size_t i = 1; i < at.size(); ++i)
            ASSERT_LE(at[i] - at[i - 1], 1200u) << int(s) << " " << i;
        EXPECT_GE(at.size(), 295u);
    }
    EXPECT_FALSE(r.poll.Find(5)->Up());
    EXPECT_EQ(r.poll.Find(5)->counts.noAnswer, silent.size());
    EXPECT_EQ(r.changes,
              (std::vector<std::string>{"1 up", "17 up", "5 off 2000", "5 off 4000", "5 off 8000",
                                        "5 off 16000", "5 off 32000", "5 off 60000"}));
    r.changes.clear();
    r.bus.stations.insert(5);
    r.bus.vt.Advance(61'000);
    EXPECT_EQ(r.changes, std::vector<std::string>{"5 up"});
    EXPECT_TRUE(r.poll.Find(5)->Up());
    ASSERT_TRUE(r.poll.Find(5)->words);
}

// Another program's request goes onto the line between the polls and gets the
// module's own reply; the polls go on.
TEST(PollSchedule, AForwardedRequestGoesBetweenThePollsAndGetsTheModulesReply) {
    Rig r({1, 5, 17});
    r.poll.Start();
    r.bus.vt.Advance(500);
    std::vector<Outcome> got;
    ASSERT_TRUE(r.poll.Forward(ModbusRequest{5, 0x06, 0x0034, 1, {800}},
                               [&](const Outcome& o) { got.push_back(o); }));
    ASSERT_TRUE(r.poll.Forward(ModbusRequest{5, 0x03, 0x0034, 1, {}},
                               [&](const Outcome& o) { got.push_back(o); }));
    r.bus.vt.Advance(2000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, OutcomeKind::Answer);
    EXPECT_EQ(got[1].kind, OutcomeKind::Answer);
    EXPECT_EQ(GetHEXString(got[1].reply), GetHEXString(WithCRC({5, 3, 2, 0x03, 0x20})));
    EXPECT_EQ(r.bus.heard[1].size(), 3u);
    // Stopping drops what still waits, once.
    int dropped = 0;
    for (int i = 0; i < 3; ++i)
        r.poll.Forward(ModbusRequest{1, 0x03, 0x0000, 1, {}},
                       [&](const Outcome& o) { dropped += o.kind == OutcomeKind::Dropped; });
    r.poll.Stop();
    r.bus.vt.Advance(1000);
    EXPECT_GE(dropped, 2);
    EXPECT_FALSE(r.poll.Forward(ModbusRequest{1, 0x03, 0x0000, 1, {}}, [](const Outcome&) {}));
}

// The line goes away: no station is up until it is back and answers again.
TEST(PollSchedule, NoStationIsUpWhileTheLineIsGone) {
    Rig r({1, 5, 17});
    r.poll.Start();
    r.bus.vt.Advance(2000);
    ASSERT_TRUE(r.poll.Find(5)->Up());
    r.changes.clear();
    r.bus.lib.RemovePort(ScriptedBus::kPort);
    r.poll.LineLost();
    r.bus.comm.CloseComm();
    for (const std::uint8_t s : {1, 5, 17})
        EXPECT_FALSE(r.poll.Find(s)->Up());
    const std::size_t heard = r.bus.heard[1].size();
    r.bus.vt.Advance(5000);
    EXPECT_EQ(r.bus.heard[1].size(), heard);
    r.bus.lib.AddPort(ScriptedBus::kPort);
    ASSERT_EQ(r.bus.comm.OpenComm(ScriptedBus::kPort, 9600, 0, 0), 0);
    r.poll.Restart();
    r.bus.vt.Advance(500);
    for (const std::uint8_t s : {1, 5, 17})
        EXPECT_TRUE(r.poll.Find(s)->Up());
    EXPECT_EQ(r.changes,
              (std::vector<std::string>{"1 down", "5 down", "17 down", "1 up", "5 up", "17 up"}));
}

}  // namespace
}  // namespace velq
