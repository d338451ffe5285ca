#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/ConfigRegisters.h"
#include "device/Readings.h"
#include "device/Requests.h"
#include "tests/session/SessionRig.h"

namespace velq {
namespace {

using test::SessionRig;

bool IsReadAll(const Bytes& frame) {
    return frame.size() == 8 && frame[1] == 0x03 && frame[2] == 0x00 && frame[3] == 0x28 &&
           frame[5] == 12;
}

// The ticks at which read-all frames went out on port.
std::vector<std::uint32_t> ReadAllTicks(const SessionRig& rig, int port) {
    std::vector<std::uint32_t> ticks;
    for (const auto& w : rig.lib.Writes())
        if (w.port == port && IsReadAll(w.bytes))
            ticks.push_back(w.tick);
    return ticks;
}

// 读取所有 on each lane: the same frame, the same twelve values, the fast
// lane done when the reply is complete, the buttons' lane on Timer1.
TEST(SessionReadAll, SameFrameAndValuesOnEitherLaneAtItsOwnPace) {
    struct Row {
        Lane lane;
        std::uint32_t atLeastMs;
        std::uint32_t atMostMs;
    } rows[] = {{Lane::Fast, 40, 100}, {Lane::Button, 300, 700}};
    for (const Row& row : rows) {
        SessionRig rig;
        rig.AddModule(2);
        ASSERT_EQ(rig.session.Open({2, 9600, 0, 0}), 0);
        std::optional<std::uint32_t> doneAt;
        std::vector<std::int16_t> values;
        rig.session.module().Finished().Attach([&](const DecodedOutcome& d) {
            doneAt = rig.vt.TickCount();
            if (const auto* all = std::get_if<AllChannelsReading>(&d.reading))
                values = all->values;
        });
        const std::uint32_t start = rig.vt.TickCount();
        const auto sent = rig.session.ReadAll(1, row.lane);
        ASSERT_EQ(sent.result, RequestCycle::SubmitResult::Sent);
        rig.vt.Advance(2000);

        ASSERT_EQ(rig.frames.size(), 1u);
        EXPECT_EQ(rig.frames[0], (Bytes{0x01, 0x03, 0x00, 0x28, 0x00, 0x0C, 0xC5, 0xC7}));
        ASSERT_TRUE(doneAt) << int(row.lane);
        EXPECT_GE(*doneAt - start, row.atLeastMs) << int(row.lane);
        EXPECT_LE(*doneAt - start, row.atMostMs) << int(row.lane);
        EXPECT_EQ(values.size(), 12u);
        EXPECT_EQ(sent.handle->Result().kind, OutcomeKind::Answer);
    }
}

// Every end of a read of channel values is one reading for the trend and
// the recording: its channels, the values the module sent (or none for a
// read that failed) and the wall-clock time it ended; other reads are none.
TEST(SessionReadings, EachChannelReadEndsAsOneReadingWithItsValuesAndTime) {
    SessionRig rig;
    rig.AddModule(2);
    ASSERT_EQ(rig.session.Open({2, 9600, 0, 0}), 0);
    rig.session.SetWallClock([&] { return 1'700'000'000'000 + std::int64_t{rig.vt.TickCount()}; });
    std::vector<ChannelRead> readings;
    rig.session.ChannelReadings().Attach([&](const ChannelRead& r) { readings.push_back(r); });
    std::vector<std::int16_t> decoded;
    std::int64_t endedAt = 0;
    rig.session.module().Finished().Attach([&](const DecodedOutcome& d) {
        endedAt = 1'700'000'000'000 + std::int64_t{rig.vt.TickCount()};
        if (const auto* all = std::get_if<AllChannelsReading>(&d.reading))
            decoded = all->values;
    });

    rig.session.ReadAll(1, Lane::Fast);
    rig.vt.Advance(1000);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].station, 1);
    EXPECT_EQ(readings[0].first, 0);
    EXPECT_EQ(readings[0].count, 12);
    ASSERT_TRUE(readings[0].values);
    EXPECT_EQ(*readings[0].values, decoded);
    EXPECT_EQ(readings[0].ms, endedAt);

    // One channel's read on the buttons' lane; a read of other registers is none.
    rig.session.module().Submit(*ReadChannelValue(1, 3));
    rig.vt.Advance(1000);
    rig.session.cycle().Submit(ConfigReads(1)[0], {.lane = Lane::Fast});
    rig.vt.Advance(1000);
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[1].first, 3);
    EXPECT_EQ(readings[1].count, 1);
    ASSERT_TRUE(readings[1].values);
    EXPECT_EQ(readings[1].values->size(), 1u);

    // No answer: a reading without values, for the channels asked.
    rig.modules.clear();
    rig.session.ReadAll(1, Lane::Fast);
    rig.vt.Advance(3000);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_FALSE(readings[2].values);
    EXPECT_EQ(readings[2].count, 12);
    EXPECT_EQ(readings[2].station, 1);
}

TEST(SessionContinuous, ReadsAtTheIntervalAndNeverAheadOfTheModule) {
    SessionRig rig;
    auto& module = rig.AddModule(3);
    ASSERT_EQ(rig.session.Open({3, 9600, 0, 0}), 0);
    ContinuousReading& reading = rig.session.Continuous();
    std::vector<int> started;
    reading.Started().Attach([&](int ms) { started.push_back(ms); });

    reading.Start(500);
    rig.vt.Advance(2010);
    EXPECT_EQ(started, std::vector<int>{500});
    auto ticks = ReadAllTicks(rig, 3);
    ASSERT_EQ(ticks.size(), 5u);  // at once, then every 500 ms
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 500u);

    // A module slower than the interval: the next read waits for its answer.
    module.replyDelayMs = 700;
    rig.lib.ClearLog();
    rig.vt.Advance(6000);
    ticks = ReadAllTicks(rig, 3);
    ASSERT_GE(ticks.size(), 3u);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 700u);
    EXPECT_LE(rig.session.cycle().Waiting(), 0u);

    // The interval keeps to its bounds.
    reading.Start(99);
    EXPECT_EQ(reading.IntervalMs(), ContinuousReading::kMinIntervalMs);
    reading.Start(ContinuousReading::kMaxIntervalMs + 1);
    EXPECT_EQ(reading.IntervalMs(), ContinuousReading::kMaxIntervalMs);
}

TEST(SessionContinuous, HeldRefusedOrClosedItReadsNoMore) {
    SessionRig rig;
    rig.AddModule(3);
    ASSERT_EQ(rig.session.Open({3, 9600, 0, 0}), 0);
    ContinuousReading& reading = rig.session.Continuous();
    std::vector<bool> stopped;
    reading.Stopped().Attach([&](bool bySelf) { stopped.push_back(bySelf); });

    // Held: no read goes in until it is let go.
    bool held = true;
    reading.SetHold([&] { return held; });
    reading.Start(200);
    rig.vt.Advance(1000);
    EXPECT_TRUE(ReadAllTicks(rig, 3).empty());
    held = false;
    rig.vt.Advance(250);
    EXPECT_EQ(ReadAllTicks(rig, 3).size(), 1u);

    // The station source refuses: the reading stops by itself.
    int asked = 0;
    reading.SetStationSource([&]() -> std::optional<std::uint8_t> {
        ++asked;
        return std::nullopt;
    });
    rig.vt.Advance(1000);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(reading.Running());
    EXPECT_EQ(stopped, std::vector<bool>{true});

    // Closing the line stops it.
    reading.SetStationSource([] { return std::optional<std::uint8_t>(1); });
    reading.Start(200);
    rig.session.Close();
    EXPECT_FALSE(reading.Running());
    EXPECT_EQ(stopped, (std::vector<bool>{true, false}));
    const std::size_t sent = rig.lib.Writes().size();
    rig.vt.Advance(2000);
    EXPECT_EQ(rig.lib.Writes().size(), sent);

    // Started on a closed line, it stops at its first read.
    reading.Start(200);
    EXPECT_FALSE(reading.Running());
    EXPECT_EQ(stopped.back(), true);
}

// A lost line with 自动重连 on, the adapters' serial numbers as the test says.
struct ReconnectRig : SessionRig {
    ReconnectRig() {
        session.AutoReconnect().SetSerialSource([this] { return serials; });
        session.Lost().Attach([this](std::int32_t port) { lost.push_back(port); });
        session.AutoReconnect().RetryStarted().Attach(
            [this](int port) { retries.push_back(port); });
        session.AutoReconnect().Restored().Attach([this](const LineChoice& line, int was) {
            restored.push_back({line.port, was});
            baudAtRestore = line.baud;
        });
    }
    std::map<int, std::string> serials;
    std::vector<std::int32_t> lost;
    std::vector<int> retries;
    std::vector<std::pair<int, int>> restored;
    int baudAtRestore = 0;
};

TEST(SessionReconnect, TheLineComesBackWithItsSettingsAndTheReadingGoesOn) {
    ReconnectRig rig;
    rig.AddModule(3, 19200);
    rig.session.AutoReconnect().SetEnabled(true);
    ASSERT_EQ(rig.session.Open({3, 19200, 0, 0}), 0);
    rig.session.Continuous().Start(500);
    rig.vt.Advance(1000);

    rig.lib.RemovePort(3);
    rig.vt.Advance(1000);
    EXPECT_EQ(rig.lost, std::vector<std::int32_t>{3});
    EXPECT_EQ(rig.retries, std::vector<int>{3});
    EXPECT_FALSE(rig.session.PortOpen());
    EXPECT_FALSE(rig.session.Continuous().Running());
    EXPECT_TRUE(rig.session.AutoReconnect().Retrying());
    rig.vt.Advance(6000);  // still gone: it keeps trying
    EXPECT_TRUE(rig.restored.empty());

    rig.lib.AddPort(3);
    rig.lib.ClearLog();
    rig.vt.Advance(2100);
    ASSERT_TRUE(rig.session.PortOpen());
    EXPECT_EQ(rig.restored, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(rig.baudAtRestore, 19200);
    EXPECT_EQ(rig.lib.CurrentBaud(3), 19200);
    EXPECT_FALSE(rig.session.AutoReconnect().Retrying());
    ASSERT_TRUE(rig.session.Continuous().Running());
    EXPECT_EQ(rig.session.Continuous().IntervalMs(), 500);
    rig.vt.Advance(1000);
    EXPECT_GE(ReadAllTicks(rig, 3).size(), 2u);
}

TEST(SessionReconnect, AnAdapterIsFoundByItsSerialNumberAndOnlyThere) {
    ReconnectRig rig;
    rig.serials = {{3, "FT8A1"}};
    rig.AddModule(3);
    rig.session.AutoReconnect().SetEnabled(true);
    ASSERT_EQ(rig.session.Open({3, 9600, 0, 0}), 0);
    EXPECT_EQ(rig.session.AutoReconnect().Serial(), "FT8A1");
    rig.lib.RemovePort(3);
    rig.vt.Advance(1000);

    // Another adapter takes COM3: not the module's line.
    rig.serials = {{3, "OTHER"}};
    rig.lib.AddPort(3);
    rig.vt.Advance(4100);
    EXPECT_FALSE(rig.session.PortOpen());

    // The module's adapter comes back as COM12.
    rig.serials = {{3, "OTHER"}, {12, "FT8A1"}};
    rig.lib.AddPort(12);
    rig.vt.Advance(2100);
    ASSERT_TRUE(rig.session.PortOpen());
    EXPECT_EQ(rig.session.comm().PortNumber(), 12);
    EXPECT_EQ(rig.restored, (std::vector<std::pair<int, int>>{{12, 3}}));
    // Lost again, it is COM12 it waits for now.
    rig.lib.RemovePort(12);
    rig.vt.Advance(1000);
    EXPECT_EQ(rig.retries, (std::vector<int>{3, 12}));
}

TEST(SessionReconnect, OffOrOverriddenItLeavesTheLineAlone) {
    ReconnectRig rig;
    rig.AddModule(3);
    rig.lib.AddPort(12);
    ASSERT_EQ(rig.session.Open({3, 9600, 0, 0}), 0);
    rig.lib.RemovePort(3);
    rig.vt.Advance(1000);
    rig.lib.AddPort(3);
    rig.vt.Advance(10000);
    EXPECT_FALSE(rig.session.PortOpen());  // off by default
    EXPECT_TRUE(rig.retries.empty());

    // On, lost, and another line is opened: no more tries.
    rig.session.AutoReconnect().SetEnabled(true);
    ASSERT_EQ(rig.session.Open({3, 9600, 0, 0}), 0);
    rig.lib.RemovePort(3);
    rig.vt.Advance(1000);
    ASSERT_TRUE(rig.session.AutoReconnect().Retrying());
    ASSERT_EQ(rig.session.Open({12, 9600, 0, 0}), 0);
    EXPECT_FALSE(rig.session.AutoReconnect().Retrying());
    rig.lib.AddPort(3);
    rig.vt.Advance(5000);
    EXPECT_EQ(rig.session.comm().PortNumber(), 12);

    // A scan takes the ports: retrying ends at its next try. (Port 20 stays
    // silent at every rate, so the scan outlasts that try.)
    rig.lib.AddPort(20);
    rig.lib.RemovePort(12);
    rig.vt.Advance(1000);
    ASSERT_TRUE(rig.session.AutoReconnect().Retrying());
    ASSERT_TRUE(
        rig.session.StartDetection({20}, Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}));
    rig.vt.Advance(2100);
    ASSERT_TRUE(rig.session.Detecting());
    EXPECT_FALSE(rig.session.AutoReconnect().Retrying());
    EXPECT_TRUE(rig.restored.empty());

    // Switched off while trying: it stops.
    rig.vt.Advance(120000);
    ASSERT_FALSE(rig.session.Detecting());
    rig.lib.AddPort(12);
    ASSERT_EQ(rig.session.Open({12, 9600, 0, 0}), 0);
    rig.lib.RemovePort(12);
    rig.vt.Advance(1000);
    ASSERT_TRUE(rig.session.AutoReconnect().Retrying());
    rig.session.AutoReconnect().SetEnabled(false);
    EXPECT_FALSE(rig.session.AutoReconnect().Retrying());
}

}  // namespace
}  // namespace velq
