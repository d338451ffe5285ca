/*
 * Plays bus traffic from a scripted serial line into a listener on virtual time and checks the
 * request outcomes it reports, the per-station statistics built from them, and the capture file
 * that stores frames. Bytes are scheduled on the scripted backend, advancing the clock delivers
 * them through the port object to the listener, and each settled event reaches a handler that
 * stores it or feeds the counters. Expectations hold only once time has run past the last
 * request's time-out. The capture tests use neither line nor clock.
 */
#include "session/LineListener.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include "modbus/FrameCodec.h"

#include "modbus/LineStatistics.h"
#include "serial/Global.h"
#include "serial/ReceiveOnlyComm.h"
#include "session/PcapFile.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"
#include "tests/support/Frames.h"

namespace velq {
namespace {

constexpr int kPort = 3;

// A port object over the scripted line with its writes cut off, as listening
// opens it, and a listener on it.
struct Rig {
    Rig() {
        InitSerialTables();
        lib.AddPort(kPort);
        comm.InitObject(poll);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0);
        listener.onEvent = [this](const HeardEvent& e) { events.push_back(e); };
    }
    // The clock starts at 1000, so PeerSendsAt ticks are absolute: 1100 is 100 ms into the test,
    // while Advance and PeerSendsIn count from now.
    VirtualTime vt{1000};
    ScriptedSerialBackend lib{vt};
    // The port object writes through this guard, while tests script and inspect lib beneath it, so
    // lib.Writes() shows whatever got past. Members are built in declaration order, each after
    // those it refers to.
    ReceiveOnlyComm guard{lib};
    Timer poll{vt};
    cComm comm{guard, vt};
    LineListener listener{comm, vt, vt, BusFramerOptions{300'000, 20'000}};
    std::vector<HeardEvent> events;
};

TEST(LineListener, HearsPairsWithTheirTimesAndSettlesTimeOuts) {
    Rig rig;
    rig.lib.PeerSendsAt(kPort, 1100, ReadRequest(5, 0x28, 2));
    rig.lib.PeerSendsAt(kPort, 1112, ReadReply(5, 0x03, {412, 733}));
    rig.lib.PeerSendsAt(kPort, 1300, ReadRequest(7, 0x1E, 1));
    // Runs to tick 2000, 700 ms after the unanswered request at 1300, long enough for it to end as
    // NoReply.
    rig.vt.Advance(1000);
    ASSERT_EQ(rig.events.size(), 2u);
    EXPECT_EQ(rig.events[0].kind, HeardEvent::Kind::Pair);
    EXPECT_EQ(rig.events[0].request->station, 5);
    // The reply came 12 ms after the request, give or take the polls.
    EXPECT_GE(rig.events[0].ReplyMs(), 0.0);
    EXPECT_LE(rig.events[0].ReplyMs(), 60.0);
    EXPECT_EQ(rig.events[1].kind, HeardEvent::Kind::NoReply);
    EXPECT_EQ(rig.events[1].request->station, 7);
    // A read request is 8 bytes; a reply with two registers is 3 + 4 + 2 = 9.
    EXPECT_EQ(rig.listener.BytesHeard(), 8u + 9u + 8u);
}

TEST(LineListener, PortObjectNeverWrites) {
    Rig rig;
    const Bytes frame = ReadRequest(5, 0x28, 12);
    EXPECT_FALSE(rig.comm.SendData(frame));
    bool done = false;
    // Starts as true so that the false expected below can only come from the callback.
    bool written = true;
    rig.comm.SendDataQueued(frame, [&](bool ok) {
        done = true;
        written = ok;
    });
    rig.vt.Advance(500);
    EXPECT_TRUE(done);
    EXPECT_FALSE(written);
    EXPECT_TRUE(rig.lib.Writes().empty());
    // One refusal from SendData and one from the queued send.
    EXPECT_EQ(rig.guard.RefusedWrites(), 2);
    // Still listening after the refused writes.
    rig.lib.PeerSendsIn(kPort, 10, ReadRequest(5, 0x28, 1));
    rig.lib.PeerSendsIn(kPort, 20, ReadReply(5, 0x03, {1}));
    rig.vt.Advance(200);
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].kind, HeardEvent::Kind::Pair);
    EXPECT_TRUE(rig.lib.Writes().empty());
}

// Another master polls stations 1, 5 and 17; what the listener hears is
// counted per station as the window counts its own requests.
TEST(HeardStatistics, EachRequestEndsOnceAsTheWindowWouldCountIt) {
    Rig rig;
    LineStatistics stats;
    HeardStatistics heard(stats);
    // Replaces the handler set by the Rig constructor, so rig.events stays empty here.
    rig.listener.onEvent = [&](const HeardEvent& e) { heard.Add(e); };
    std::uint32_t t = 1100;
    // Schedules one request at t, plus its reply unless that is empty, then moves t on by 600 ms.
    // Even the reply 400 ms late thus arrives 200 ms before the next request would.
    const auto ask = [&](std::uint8_t station, std::uint32_t replyAfter, Bytes reply) {
        rig.lib.PeerSendsAt(kPort, t, ReadRequest(station, 0x28, 1));
        if (!reply.empty())
            rig.lib.PeerSendsAt(kPort, t + replyAfter, std::move(reply));
        t += 600;
    };
    for (int i = 0; i < 3; ++i)
        ask(1, 20, ReadReply(1, 0x03, {100}));
    ask(5, 30, WithCRC({5, 0x83, 0x02}));  // an exception
    ask(5, 0, {});                         // nothing
    Bytes bad = ReadReply(5, 0x03, {7});
    bad.back() ^= 0xFF;
    ask(5, 30, bad);                         // its CRC fails
    ask(17, 30, ReadReply(18, 0x03, {1}));   // another station answers
    ask(17, 400, ReadReply(17, 0x03, {1}));  // after the time-out: late
    // Eight requests leave t at 5900; advancing that far from 1000 ends at 6900, 1000 ms beyond t,
    // so the last ones have settled.
    rig.vt.Advance(t - 1000 + 1000);

    const auto& st = stats.Stations();
    ASSERT_EQ(st.size(), 3u);
    const LineStatistics::Station& s1 = st.at(1);
    EXPECT_EQ(s1.requests, 3u);
    EXPECT_EQ(s1.answered, 3u);
    ASSERT_TRUE(s1.ReplyPercentile(50));
    EXPECT_GE(*s1.ReplyPercentile(50), 0);
    EXPECT_LE(*s1.ReplyPercentile(50), 60);
    const LineStatistics::Station& s5 = st.at(5);
    EXPECT_EQ(s5.requests, 3u);
    // The exception counts as an answer, so 1 answered + 1 silent + 1 bad CRC make up the 3
    // requests.
    EXPECT_EQ(s5.answered, 1u);
    EXPECT_EQ(s5.exceptions, (std::map<int, std::uint64_t>{{2, 1}}));
    EXPECT_EQ(s5.noAnswer, 1u);
    EXPECT_EQ(s5.crc, 1u);
    const LineStatistics::Station& s17 = st.at(17);
    EXPECT_EQ(s17.requests, 2u);
    EXPECT_EQ(s17.mismatch[0], 1u);  // not counted again when it times out
    EXPECT_EQ(s17.noAnswer, 1u);
    // The late reply is counted on top of the noAnswer its request had already ended with; the two
    // requests are one mismatch and one noAnswer.
    EXPECT_EQ(s17.late, 1u);
    EXPECT_EQ(s17.answered, 0u);
    EXPECT_EQ(stats.Total().requests, 8u);
}

// Broadcasts, noise and replies nobody asked for end no request.
TEST(HeardStatistics, WhatEndsNoRequestIsNotCounted) {
    Rig rig;
    LineStatistics stats;
    HeardStatistics heard(stats);
    rig.listener.onEvent = [&](const HeardEvent& e) { heard.Add(e); };
    // Station 0 is the Modbus broadcast address, which no station replies to.
    rig.lib.PeerSendsAt(kPort, 1100, WithCRC(RequestBytes({0, 0x06, 0x1E, 1, {5}})));
    rig.lib.PeerSendsAt(kPort, 1300, Bytes{0xFF, 0xFE, 0xFD});
    rig.lib.PeerSendsAt(kPort, 1500, ReadReply(9, 0x03, {1, 2}));
    rig.vt.Advance(1000);
    EXPECT_EQ(rig.listener.Counts().broadcasts, 1u);
    EXPECT_EQ(rig.listener.Counts().orphans, 1u);
    EXPECT_TRUE(stats.Stations().empty());
}

TEST(HeardStatistics, HintsForOneStationFromItsOwnCounts) {
    Rig rig;
    LineStatistics stats;
    HeardStatistics heard(stats);
    rig.listener.onEvent = [&](const HeardEvent& e) { heard.Add(e); };
    std::uint32_t t = 1100;
    // Each 400 ms round has station 1 answer after 20 ms, then asks station 9, which stays silent
    // for the 340 ms until the next round.
    for (int i = 0; i < 12; ++i, t += 400) {
        rig.lib.PeerSendsAt(kPort, t, ReadRequest(1, 0x28, 1));
        rig.lib.PeerSendsAt(kPort, t + 20, ReadReply(1, 0x03, {1}));
        rig.lib.PeerSendsAt(kPort, t + 60, ReadRequest(9, 0x28, 1));
    }
    rig.vt.Advance(t);
    using Hint = LineStatistics::Hint;
    EXPECT_EQ(LineStatistics::HintsOf(stats.Stations().at(9)), std::vector<Hint>{Hint::AllSilent});
    EXPECT_TRUE(LineStatistics::HintsOf(stats.Stations().at(1)).empty());
    EXPECT_TRUE(stats.Hints().empty());
}

// Reads four bytes in the host's byte order; memcpy allows any alignment. The caller must keep at
// + 4 within the array.
std::uint32_t U32(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

TEST(PcapFile, HeaderAndOnePacketPerFrame) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.pcap"));
    PcapFile pcap;
    ASSERT_TRUE(pcap.Open(path));
    const Bytes request = ReadRequest(5, 0x28, 12);
    const Bytes reply = ReadReply(5, 0x03, {1, 2});
    ASSERT_TRUE(pcap.Write(request, 1'700'000'000'123'456));
    ASSERT_TRUE(pcap.Write(reply, 1'700'000'001'000'001));
    ASSERT_TRUE(pcap.Close());
    EXPECT_EQ(pcap.Packets(), 2u);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // A 24-byte file header, then a 16-byte header before each frame of 8 and 9 bytes. Being
    // fatal, this check keeps the fixed offsets below inside the data.
    ASSERT_EQ(b.size(), 24 + 16 + 8 + 16 + 9);
    EXPECT_EQ(U32(b, 0), 0xA1B2C3D4u);
    EXPECT_EQ(U32(b, 20), 147u);
    EXPECT_EQ(U32(b, 24), 1'700'000'000u);
    // The microsecond time stamp is split: 1'700'000'000'123'456 gives 1'700'000'000 seconds and
    // 123'456 microseconds.
    EXPECT_EQ(U32(b, 28), 123'456u);
    EXPECT_EQ(U32(b, 32), 8u);
    EXPECT_EQ(U32(b, 36), 8u);
    EXPECT_EQ(Bytes(b.begin() + 40, b.begin() + 48), request);
    // The second packet's header starts at 24 + 16 + 8 = 48 and its frame at 64.
    EXPECT_EQ(U32(b, 48), 1'700'000'001u);
    EXPECT_EQ(U32(b, 52), 1u);
    EXPECT_EQ(Bytes(b.begin() + 64, b.end()), reply);
}

TEST(PcapFile, UnwritablePathIsAnError) {
    PcapFile pcap;
    EXPECT_FALSE(pcap.Open(QStringLiteral("/nonexistent-dir/x.pcap")));
    EXPECT_FALSE(pcap.ErrorText().isEmpty());
    EXPECT_FALSE(pcap.Write({1, 2, 3}, 0));
}

}  // namespace
}  // namespace velq
