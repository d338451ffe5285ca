/*
 * Drives a whole session on a scripted serial line through detection scans, a port lost in the
 * middle of a request, shutdown and the request statistics. A test adds bare ports or simulated
 * modules, opens a line or starts a scan, and then moves the virtual clock on; no Qt event loop is
 * turned here. Afterwards it compares the recorded frames, the events raised and the state the
 * session was left in. Listeners are attached before the action they watch, because the detection
 * events are compared as one full list in order.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "detect/cAutoComm.h"
#include "device/Requests.h"
#include "modbus/FrameCodec.h"
#include "tests/session/SessionRig.h"

namespace velq {
namespace {

using test::SessionRig;

const Bytes kProbe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

// What a scan told its listeners, in order.
struct DetectLog {
    // The handlers capture this, so a log must not be copied or moved once it is built.
    explicit DetectLog(Session& s) {
        s.DetectTry().Attach([this](std::int32_t port, std::int32_t rate) {
            events.push_back({'S', port, rate, false});
        });
        s.DetectReply().Attach([this](const Bytes& data, std::int32_t port, std::int32_t rate) {
            replies.push_back(data);
            events.push_back({'R', port, rate, false});
        });
        s.DetectTryEnded().Attach([this](std::int32_t port, std::int32_t rate, bool ok) {
            events.push_back({'E', port, rate, ok});
        });
        s.DetectionEnded().Attach([this, &s](bool answered) {
            ended.push_back(answered);
            // Said while the scan still has the line.
            detectingAtEnd = s.Detecting();
        });
    }
    struct Event {
        // S for a try begun, R for a reply, E for a try ended.
        char what;
        std::int32_t port;
        std::int32_t rate;
        // Carries a meaning for E alone; S and R store false so that whole events can be compared.
        bool ok;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    std::vector<Bytes> replies;
    std::vector<bool> ended;
    bool detectingAtEnd = false;
};

TEST(SessionDetection, FindsTheModuleAtItsRateAndHandsTheLineBack) {
    SessionRig rig;
    rig.lib.AddPort(1);  // opens, never answers
    rig.AddModule(2, 19200);
    DetectLog log(rig.session);

    // The ports are given as 2, 1, yet the events expected below begin with port 1.
    ASSERT_TRUE(rig.session.StartDetection({2, 1}, kProbe));
    EXPECT_TRUE(rig.session.Detecting());
    // The cycle stands aside: a button's request is refused while the scan runs.
    EXPECT_EQ(rig.session.module().Submit(ReadTemperature(1)).result,
              RequestCycle::SubmitResult::Detecting);
    // A second scan is refused while one runs.
    EXPECT_FALSE(rig.session.StartDetection({1}, kProbe));
    rig.vt.Advance(120000);

    // Port 1 at every rate (silent), then port 2 up to 19200, where it answers.
    std::vector<DetectLog::Event> expected;
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000})
        expected.insert(expected.end(), {{'S', 1, rate, false}, {'E', 1, rate, false}});
    // The rig answers only when the line's current rate equals the module's 19200, so the six
    // slower rates stay silent. 38400 and 56000 are missing because the scan ends at the first
    // answer.
    for (int rate : {300, 600, 1200, 2400, 4800, 9600})
        expected.insert(expected.end(), {{'S', 2, rate, false}, {'E', 2, rate, false}});
    expected.insert(expected.end(),
                    {{'S', 2, 19200, false}, {'R', 2, 19200, false}, {'E', 2, 19200, true}});
    EXPECT_EQ(log.events, expected);
    ASSERT_EQ(log.replies.size(), 1u);
    // The probe asks for five registers, so the reply has station, function and byte count, ten
    // data bytes and two bytes of CRC: 3 + 10 + 2 = 15.
    EXPECT_EQ(log.replies[0].size(), 15u);
    EXPECT_EQ(log.ended, std::vector<bool>{true});
    EXPECT_TRUE(log.detectingAtEnd);

    // Every probe went out as given, and the line is the cycle's again.
    for (const Bytes& frame : rig.frames)
        EXPECT_EQ(frame, kProbe);
    EXPECT_FALSE(rig.session.Detecting());
    EXPECT_EQ(rig.session.Detector(), nullptr);
    EXPECT_FALSE(rig.session.DetectTimer().Enabled());
    EXPECT_EQ(rig.session.ReplyTimer().Interval(), 300);
    // A successful scan leaves the port closed; using the module found takes an Open of its own.
    EXPECT_FALSE(rig.session.PortOpen());
    EXPECT_TRUE(rig.session.StartDetection({1}, kProbe));
}

TEST(SessionDetection, NothingFoundEndsSoAndAnOpenLineIsClosedFirst) {
    SessionRig rig;
    rig.lib.AddPort(3);
    ASSERT_EQ(rig.session.Open({3, 9600, 0, 0}), 0);
    DetectLog log(rig.session);

    ASSERT_TRUE(rig.session.StartDetection({3}, kProbe));
    // Checked before the clock moves, so the open line is already given up when StartDetection
    // returns.
    EXPECT_FALSE(rig.session.PortOpen());
    rig.vt.Advance(120000);
    EXPECT_EQ(log.ended, std::vector<bool>{false});
    EXPECT_TRUE(log.replies.empty());
    EXPECT_EQ(log.events.size(), 18u);  // nine rates, each begun and ended
    // A port lost or closed by the scan itself is no lost line.
    EXPECT_FALSE(rig.session.Detecting());
}

TEST(SessionLine, ALostPortIsClosedAndWhatWasPendingEnds) {
    SessionRig rig;
    auto& module = rig.AddModule(4);
    // Keeps the request pending when the port goes away 100 ms after the submit.
    module.replyDelayMs = 500;
    std::vector<std::int32_t> lost;
    bool openWhenTold = false;
    rig.session.Lost().Attach([&](std::int32_t port) {
        lost.push_back(port);
        openWhenTold = rig.session.PortOpen();
    });
    ASSERT_EQ(rig.session.Open({4, 9600, 0, 0}), 0);
    EXPECT_EQ(rig.session.OpenedLine().port, 4);

    const auto sent = rig.session.module().Submit(ReadTemperature(1), Lane::Fast);
    ASSERT_EQ(sent.result, RequestCycle::SubmitResult::Sent);
    rig.vt.Advance(100);
    rig.lib.RemovePort(4);
    // Gives the session time to notice the loss and also passes the 500 ms at which the reply was
    // due.
    rig.vt.Advance(1000);

    EXPECT_EQ(lost, std::vector<std::int32_t>{4});
    EXPECT_TRUE(openWhenTold);  // the listeners hear of it first
    EXPECT_FALSE(rig.session.PortOpen());
    // The handle is still good after the port is gone, and it tells the submitter how the request
    // ended.
    ASSERT_TRUE(sent.handle->Done());
    EXPECT_EQ(sent.handle->Result().kind, OutcomeKind::PortLost);
    EXPECT_FALSE(rig.session.cycle().Pending());
    // The line's failure says nothing of the module.
    EXPECT_EQ(rig.session.Statistics().Total().requests, 0u);
}

TEST(SessionLine, ShutdownStopsEverythingAndOpensNothingMore) {
    SessionRig rig;
    rig.AddModule(5);
    ASSERT_EQ(rig.session.Open({5, 9600, 0, 0}), 0);
    ASSERT_TRUE(rig.session.PollTimer().Enabled() || rig.session.PollTimer().Interval() == 50);
    // Gives the shutdown a request to end; without it the check on Pending below would prove
    // little.
    rig.session.module().Submit(ReadTemperature(1));
    rig.session.Shutdown();

    EXPECT_FALSE(rig.session.PortOpen());
    EXPECT_FALSE(rig.session.PollTimer().Enabled());
    EXPECT_FALSE(rig.session.ReplyTimer().Enabled());
    EXPECT_FALSE(rig.session.cycle().Pending());
    EXPECT_EQ(rig.session.Detector(), nullptr);
    EXPECT_FALSE(rig.session.StartDetection({5}, kProbe));
    // Counted after the shutdown, so any frame sent by a timer left running in the next 5 s would
    // show as a difference.
    const std::size_t written = rig.frames.size();
    rig.vt.Advance(5000);
    EXPECT_EQ(rig.frames.size(), written);
}

TEST(SessionLine, StatisticsCountEveryEndOfARequest) {
    SessionRig rig;
    rig.AddModule(6);
    ASSERT_EQ(rig.session.Open({6, 9600, 0, 0}), 0);
    // Station 1 answers; station 9 has no module.
    for (std::uint8_t station : {1, 1, 9}) {
        rig.session.module().Submit(ReadTemperature(station), Lane::Fast);
        // Lets one request end, by its answer or by running out of time, before the next is
        // submitted.
        rig.vt.Advance(3000);
    }
    const auto& stations = rig.session.Statistics().Stations();
    ASSERT_EQ(stations.count(1), 1u);
    ASSERT_EQ(stations.count(9), 1u);
    EXPECT_EQ(stations.at(1).requests, 2u);
    EXPECT_EQ(stations.at(1).answered, 2u);
    EXPECT_EQ(stations.at(9).noAnswer, 1u);
}

}  // namespace
}  // namespace velq
