// The port object over a library that says when bytes come: it polls only
// while a burst is on its way, and yet every pick-up and every end of a
// burst falls on the tick a poll running all along gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "serial/ScriptedSerialBackend.h"
#include "serial/Timer.h"
#include "serial/VirtualTime.h"
#include "serial/cComm.h"

using namespace velq;

namespace {

struct Arrival {
    std::int32_t at;  // ms from the open; before it when negative
    std::size_t bytes;
};

struct Pattern {
    const char* name;
    std::uint32_t start;  // tick count at the open
    std::vector<Arrival> arrivals;
    // The owner answering each end of a burst with a request whose reply
    // comes answerIn ms later, answers times over (a continuous read).
    int answers = 0;
    std::uint32_t answerIn = 0;
    std::uint32_t closeAt = 0;   // ms from the open; 0 keeps the port open
    std::uint32_t reopenAt = 0;  // ms from the open; 0 leaves it closed
    std::uint32_t unplugAt = 0;  // ms from the open; 0 keeps the device
};

void PrintTo(const Pattern& p, std::ostream* os) {
    *os << p.name;
}

// What the owner sees, in ms from the open.
struct Trace {
    std::vector<std::pair<std::uint32_t, int>> pickups;  // poll time, bytes read
    std::vector<std::uint32_t> onComm;
    std::vector<std::uint32_t> lost;
    int reads = 0;
    bool timerOnAtEnd = false;
    long long nextDueAtEnd = 0;  // -1: nothing left to wake the program
    bool operator==(const Trace& o) const {
        return pickups == o.pickups && onComm == o.onComm && lost == o.lost;
    }
};

constexpr std::uint32_t kRunMs = 4000;

Trace RunPattern(const Pattern& p, bool onDemand) {
    VirtualTime vt(p.start);
    ScriptedSerialBackend lib(vt);
    if (onDemand)
        lib.NotifyArrivals(vt);
    Timer timer(vt);
    cComm comm(lib, vt);
    comm.InitObject(timer);
    lib.AddPort(1);
    Trace t;
    const auto since = [&] { return vt.TickCount() - p.start; };
    lib.onRead = [&](int, int n) { t.pickups.push_back({since(), n}); };
    int answered = 0;
    comm.OnComm().Attach([&] {
        t.onComm.push_back(since());
        comm.GetData();
        if (answered < p.answers) {
            ++answered;
            lib.PeerSendsIn(1, p.answerIn, Bytes(7, 0x33));
        }
    });
    comm.OnPortLost().Attach([&] { t.lost.push_back(since()); });
    for (const Arrival& a : p.arrivals)
        lib.PeerSendsAt(1, p.start + static_cast<std::uint32_t>(a.at), Bytes(a.bytes, 0x5A));
    EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    if (p.unplugAt) {
        vt.Advance(p.unplugAt);
        lib.RemovePort(1);
    }
    if (p.closeAt) {
        vt.Advance(p.closeAt);
        comm.CloseComm();
        if (p.reopenAt) {
            vt.Advance(p.reopenAt - p.closeAt);
            EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
        }
    }
    vt.Advance(kRunMs - since());
    t.reads = lib.ReadCalls();
    t.timerOnAtEnd = timer.Enabled();
    t.nextDueAtEnd = vt.NextDueIn();
    return t;
}

std::string Show(const Trace& t) {
    std::string s = "pick-ups:";
    for (const auto& [at, n] : t.pickups)
        s += " " + std::to_string(n) + "@" + std::to_string(at);
    s += "; OnComm:";
    for (std::uint32_t at : t.onComm)
        s += " " + std::to_string(at);
    s += "; lost:";
    for (std::uint32_t at : t.lost)
        s += " " + std::to_string(at);
    return s;
}

class cCommOnDemand : public ::testing::TestWithParam<Pattern> {};

TEST_P(cCommOnDemand, PicksUpAndAnnouncesWhenAPollRunningAllAlongWould) {
    const Pattern& p = GetParam();
    const Trace always = RunPattern(p, false);
    const Trace onDemand = RunPattern(p, true);
    ASSERT_FALSE(always.pickups.empty());
    EXPECT_EQ(onDemand, always) << "on demand: " << Show(onDemand)
                                << "\nall along: " << Show(always);
    // And it got there with fewer polls, and nothing left running at the end.
    EXPECT_LT(onDemand.reads, always.reads);
    EXPECT_FALSE(onDemand.timerOnAtEnd);
    EXPECT_EQ(onDemand.nextDueAtEnd, -1);
}

// Polls at 50, 100, 150 ... after the open; a burst ends at the first poll
// that sees more than 100 ms of silence.
INSTANTIATE_TEST_SUITE_P(
    Arrivals, cCommOnDemand,
    ::testing::Values(
        Pattern{"BetweenTwoPolls", 0, {{70, 7}}}, Pattern{"OnAPoll", 0, {{100, 7}}},
        Pattern{"JustBeforeAndJustAfterPolls", 0, {{99, 3}, {151, 4}}},
        Pattern{"PiecesWithinTheGap", 0, {{70, 2}, {160, 2}, {240, 3}}},
        Pattern{"TwoRepliesApart", 0, {{70, 2}, {270, 1}}},
        Pattern{"RightAfterTheEndWasAnnounced", 0, {{70, 7}, {251, 7}}},
        Pattern{"OnThePollThatWouldAnnounce", 0, {{70, 7}, {250, 7}}},
        Pattern{"WaitingBeforeTheOpen", 0, {{-20, 5}}}, Pattern{"AtTheOpen", 0, {{0, 5}}},
        Pattern{"MoreThanOneReadHolds", 0, {{70, 5000}}},
        Pattern{"AfterALongSilence", 0, {{3333, 7}}},
        Pattern{"OpenedOffTheClocksRoundNumbers", 37, {{70, 7}, {333, 7}}},
        Pattern{"AcrossTheWrapOfTheTickCount", 0xFFFFFFA0u, {{70, 7}, {130, 7}, {700, 2}}},
        Pattern{"ContinuousReading", 0, {{70, 7}}, 8, 40},
        Pattern{"RepliesLandingOnPolls", 0, {{70, 7}}, 8, 50},
        Pattern{"ClosedWithABurstAwaitingItsEnd", 0, {{70, 2}, {120, 9}}, 0, 0, 130},
        Pattern{"ReopenedOnAGridOfItsOwn", 0, {{70, 2}, {400, 3}, {611, 3}}, 0, 0, 130, 163},
        Pattern{"UnpluggedWhileWaiting", 0, {{70, 7}}, 0, 0, 0, 0, 777},
        Pattern{"UnpluggedMidBurst", 0, {{70, 7}, {140, 7}}, 0, 0, 0, 0, 120}),
    [](const ::testing::TestParamInfo<Pattern>& i) { return std::string(i.param.name); });

TEST(cCommOnDemandIdle, NothingPollsWhileClosedOrWhileNothingComes) {
    VirtualTime vt;
    ScriptedSerialBackend lib(vt);
    lib.NotifyArrivals(vt);
    Timer timer(vt);
    cComm comm(lib, vt);
    comm.InitObject(timer);
    lib.AddPort(1);
    std::vector<std::uint32_t> onComm;
    comm.OnComm().Attach([&] { onComm.push_back(vt.TickCount()); });

    // Bound, closed: nothing is armed at all.
    vt.Advance(1000);
    EXPECT_EQ(vt.NextDueIn(), -1);

    // Open on a silent line: not one read in ten seconds.
    ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);  // at 1000
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_FALSE(timer.Enabled());
    vt.Advance(10000);
    EXPECT_EQ(lib.ReadCalls(), 0);
    EXPECT_EQ(vt.NextDueIn(), -1);

    // A reply: polls from its pick-up to its end, then none again.
    lib.PeerSendsIn(1, 20, {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47});  // at 11020
    vt.Advance(1000);
    EXPECT_EQ(onComm, (std::vector<std::uint32_t>{11200}));
    EXPECT_EQ(lib.ReadCalls(), 4);  // 11050 brings it, 11100 and 11150 silence, 11200 ends it
    EXPECT_EQ(lib.Wakes(), 1);
    EXPECT_EQ(comm.DataLen(), 7);
    EXPECT_EQ(vt.NextDueIn(), -1);

    // Closed with bytes on their way to the next poll: that poll never runs,
    // and bytes on the closed port wake nothing.
    lib.PeerSendsIn(1, 20, {0x09});  // at 12020; the poll would come at 12050
    vt.Advance(25);
    EXPECT_EQ(lib.Wakes(), 2);
    EXPECT_TRUE(timer.Enabled());
    comm.CloseComm();
    EXPECT_FALSE(timer.Enabled());
    lib.PeerSendsIn(1, 20, {0x0A});
    vt.Advance(5000);
    EXPECT_EQ(lib.ReadCalls(), 4);
    EXPECT_EQ(lib.Wakes(), 2);
    EXPECT_EQ(vt.NextDueIn(), -1);
    EXPECT_EQ(comm.GetData(), (Bytes{0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}));
}

}  // namespace
