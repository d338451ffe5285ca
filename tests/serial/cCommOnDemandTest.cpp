// The port object over a library that says when bytes come: it polls only
// while a burst is on its way, and yet every pick-up and every end of a
// burst falls on the tick a poll running all along gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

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

// A library whose wake the test gives by hand, at moments a timer cannot
// reach: in the very millisecond of the open, and from inside a read (as Qt
// raises readyRead when a read pulls in what the device holds).
class HandWokenLibrary final : public PComm {
  public:
    explicit HandWokenLibrary(ScriptedSerialBackend& lib) : m_lib(lib) {}
    void Wake() {
        if (m_wake)
            m_wake();
    }
    // Runs inside each read, after the bytes due have been taken.
    std::function<void()> duringRead;

    int sio_open(int port) override { return m_lib.sio_open(port); }
    int sio_close(int port) override {
        m_wake = nullptr;
        return m_lib.sio_close(port);
    }
    int sio_ioctl(int port, int baud, int mode) override {
        return m_lib.sio_ioctl(port, baud, mode);
    }
    int sio_flowctrl(int port, int mode) override { return m_lib.sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return m_lib.sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return m_lib.sio_RTS(port, mode); }
    long sio_getbaud(int port) override { return m_lib.sio_getbaud(port); }
    int sio_GetWriteTimeouts(int port, std::uint32_t& t) override {
        return m_lib.sio_GetWriteTimeouts(port, t);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t t) override {
        return m_lib.sio_SetWriteTimeouts(port, t);
    }
    int sio_write(int port, const std::uint8_t* buf, int len) override {
        return m_lib.sio_write(port, buf, len);
    }
    int sio_read(int port, std::uint8_t* buf, int len) override {
        const int n = m_lib.sio_read(port, buf, len);
        if (duringRead)
            duringRead();
        return n;
    }
    bool sio_notify(int, std::function<void()> wake) override {
        m_wake = std::move(wake);
        return true;
    }

  private:
    ScriptedSerialBackend& m_lib;
    std::function<void()> m_wake;
};

struct HandWoken : ::testing::Test {
    static constexpr std::uint32_t kOpenedAt = 1000;
    VirtualTime vt{kOpenedAt};
    ScriptedSerialBackend lib{vt};
    HandWokenLibrary hand{lib};
    Timer timer{vt};
    cComm comm{hand, vt};
    std::vector<std::pair<std::uint32_t, int>> pickups;  // ms from the open, bytes
    std::vector<std::uint32_t> onComm;

    void SetUp() override {
        comm.InitObject(timer);
        lib.AddPort(1);
        lib.onRead = [this](int, int n) { pickups.push_back({Since(), n}); };
        comm.OnComm().Attach([this] { onComm.push_back(Since()); });
        ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
        ASSERT_FALSE(timer.Enabled());
    }
    std::uint32_t Since() const { return vt.TickCount() - kOpenedAt; }
};

// Bytes that wake the port object in its open's own millisecond, or any later
// one, are picked up on the open's 50 ms grid, as a poll running all along
// would: never at once on a grid point nobody polls, never a poll late.
TEST_F(HandWoken, AWakeRightAfterTheOpenIsPickedUpOnTheOpensGrid) {
    struct Row {
        std::uint32_t wakeAt;  // ms from the open
        std::uint32_t pickedUpAt;
    };
    for (const Row r : {Row{0, 50}, Row{1, 50}, Row{49, 50}, Row{50, 50}, Row{51, 100}}) {
        SCOPED_TRACE(r.wakeAt);
        comm.CloseComm();
        vt.Advance(1000 - Since() % 1000);  // a fresh open on a round second
        pickups.clear();
        onComm.clear();
        const std::uint32_t open = vt.TickCount();
        ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
        const auto since = [&] { return vt.TickCount() - open; };
        lib.PeerSendsAt(1, open + r.wakeAt, Bytes(7, 0x5A));
        vt.Advance(r.wakeAt);
        hand.Wake();
        vt.Advance(1000 - since());
        ASSERT_EQ(pickups.size(), 1u);
        EXPECT_EQ(pickups[0].first - (open - kOpenedAt), r.pickedUpAt);
        EXPECT_EQ(pickups[0].second, 7);
        // The end: the first poll that sees more than 100 ms of silence.
        ASSERT_EQ(onComm.size(), 1u);
        EXPECT_EQ(onComm[0] - (open - kOpenedAt), r.pickedUpAt + 150);
        EXPECT_EQ(comm.GetData(), Bytes(7, 0x5A));
        EXPECT_FALSE(timer.Enabled());
    }
}

// A wake from inside a poll's own read (bytes that came while it ran) keeps
// the polls going: the bytes are read at the next poll, not left on the line
// until some later burst wakes the port again.
TEST_F(HandWoken, BytesThatComeWhileAPollRunsAreReadAtTheNextPoll) {
    lib.PeerSendsAt(1, kOpenedAt + 70, Bytes(7, 0x11));
    vt.Advance(70);
    hand.Wake();  // polls at 100 (pick-up), 150, 200, and 250 ends the burst
    bool sent = false;
    hand.duringRead = [&] {
        if (sent || Since() != 250)
            return;
        sent = true;
        lib.PeerSendsIn(1, 0, Bytes(3, 0x22));
        hand.Wake();
    };
    std::vector<Bytes> taken;
    comm.OnComm().Attach([&] { taken.push_back(comm.GetData()); });
    vt.Advance(1000);
    EXPECT_TRUE(sent);
    EXPECT_EQ(pickups, (std::vector<std::pair<std::uint32_t, int>>{{100, 7}, {300, 3}}));
    EXPECT_EQ(onComm, (std::vector<std::uint32_t>{250, 450}));
    EXPECT_EQ(taken, (std::vector<Bytes>{Bytes(7, 0x11), Bytes(3, 0x22)}));
    EXPECT_EQ(lib.PendingBytes(1), 0u);
    EXPECT_FALSE(timer.Enabled());
}

// With prompt reads, a wake from inside the read it started is the same read:
// it does not read again over the bytes still being taken.
TEST_F(HandWoken, APromptReadIsNotEnteredAgainFromItsOwnWake) {
    comm.SetPromptReads(true);
    lib.PeerSendsAt(1, kOpenedAt + 70, {0x01, 0x02, 0x03});
    bool sent = false;
    hand.duringRead = [&] {
        if (sent)
            return;
        sent = true;
        lib.PeerSendsIn(1, 0, {0x04, 0x05});
        hand.Wake();
    };
    vt.Advance(70);
    hand.Wake();
    EXPECT_EQ(comm.PeekData(), (Bytes{0x01, 0x02, 0x03}));
    vt.Advance(1000);
    EXPECT_EQ(pickups, (std::vector<std::pair<std::uint32_t, int>>{{70, 3}, {100, 2}}));
    EXPECT_EQ(onComm, (std::vector<std::uint32_t>{250}));
    EXPECT_EQ(comm.GetData(), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05}));
}

}  // namespace
