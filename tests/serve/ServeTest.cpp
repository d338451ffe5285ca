/*
 * Checks the serving side at three levels over one fixture, a scripted bus polled under virtual
 * time: the decision for a single request, the metrics page as text, and the TCP server over real
 * loopback sockets. The first two take a tick as an argument, so a reading is aged by advancing
 * the virtual clock after polling stops. The TCP tests need Qt events and virtual time to move
 * together, so each wait in them goes through Spin.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <functional>
#include <string>

#include "modbus/MbapFrame.h"
#include "serve/MetricsText.h"
#include "serve/ModbusTcpServer.h"
#include "serve/ServeAnswer.h"
#include "session/PollSchedule.h"
#include "tests/session/ScriptedBus.h"

namespace velq {
namespace {

using test::ScriptedBus;

// Stations 1 and 17 answer, 5 is silent; 9 is not served. After 20 s every
// reading is fresh and 5 is backed off.
struct Served {
    Served() : poll(*bus.cycle, bus.vt, bus.vt, {1, 5, 17}, 1000) {
        poll.Start();
        bus.vt.Advance(20'000);
    }
    // Declared before poll, which is built from its cycle and clock: members are constructed in
    // this order and destroyed in reverse, so the bus outlives the schedule.
    ScriptedBus bus{{1, 17}};
    PollSchedule poll;
};

std::string Hex(const Bytes& b) {
    return GetHEXString(b);
}

TEST(ServeAnswer, EachRequestIsAnsweredFromTheReadingsForwardedOrRefused) {
    Served s;
    const std::uint32_t now = s.bus.vt.TickCount();
    const PolledStation* one = s.poll.Find(1);
    ASSERT_TRUE(one && one->words);
    // The channel registers start at 0x28, so the first row's read of two from 0x2A lands on
    // indexes 0x2A - 0x28 = 2 and 3.
    const std::uint16_t ch3 = (*one->words)[2], ch4 = (*one->words)[3];
    const auto word = [](std::uint16_t w) {
        return Bytes{static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
    };
    // Station, the function as asked, then the byte count: two registers of two bytes make 4.
    Bytes ch34 = {1, 0x04, 4};
    for (const std::uint16_t w : {ch3, ch4})
        for (const std::uint8_t b : word(w))
            ch34.push_back(b);
    struct Row {
        const char* name;
        Bytes body;
        bool allowWrites;
        ServeDecision::Kind kind;
        Bytes reply;  // for Reply
    };
    // A refusal sets the top bit of the function and adds a code: 0x03 becomes 0x83, and a body
    // with no function counts as 0 and gives 0x80. "Past the channels" asks for 0x30 to 0x34, one
    // register beyond the twelve from 0x28 to 0x33, so the whole read is forwarded rather than
    // answered in part.
    const std::vector<Row> rows = {
        {"channels from memory, 04 too",
         {1, 0x04, 0x00, 0x2A, 0x00, 0x02},
         false,
         ServeDecision::Kind::Reply,
         ch34},
        {"not served",
         {9, 0x03, 0x00, 0x28, 0x00, 0x0C},
         false,
         ServeDecision::Kind::Reply,
         {9, 0x83, 0x0A}},
        {"backed off",
         {5, 0x03, 0x00, 0x28, 0x00, 0x0C},
         false,
         ServeDecision::Kind::Reply,
         {5, 0x83, 0x0B}},
        {"write not allowed",
         {1, 0x06, 0x00, 0x34, 0x03, 0x20},
         false,
         ServeDecision::Kind::Reply,
         {1, 0x86, 0x01}},
        {"write allowed",
         {1, 0x06, 0x00, 0x34, 0x03, 0x20},
         true,
         ServeDecision::Kind::Forward,
         {}},
        {"past the channels",
         {1, 0x03, 0x00, 0x30, 0x00, 0x05},
         false,
         ServeDecision::Kind::Forward,
         {}},
        {"other registers",
         {1, 0x03, 0x00, 0x00, 0x00, 0x01},
         false,
         ServeDecision::Kind::Forward,
         {}},
        {"unknown function",
         {1, 0x05, 0x00, 0x00, 0xFF, 0x00},
         true,
         ServeDecision::Kind::Reply,
         {1, 0x85, 0x01}},
        {"no count",
         {1, 0x03, 0x00, 0x28, 0x00, 0x00},
         false,
         ServeDecision::Kind::Reply,
         {1, 0x83, 0x03}},
        {"too short", {1}, false, ServeDecision::Kind::Reply, {1, 0x80, 0x01}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ServeDecision d = DecideServe(row.body, s.poll, now, row.allowWrites);
        EXPECT_EQ(d.kind, row.kind);
        // A forwarded row has no reply to compare.
        if (row.kind == ServeDecision::Kind::Reply) {
            EXPECT_EQ(Hex(d.body), Hex(row.reply));
        }
    }
    // Two intervals on without a new reading, the channels go to the line.
    s.poll.Stop();
    // Polling is stopped first, or this advance would bring in new readings. 2100 is just over two
    // of the 1000 ms intervals.
    s.bus.vt.Advance(2100);
    ASSERT_GE(s.bus.vt.TickCount() - s.poll.Find(1)->readTick, 2000u);
    EXPECT_EQ(
        DecideServe({1, 0x03, 0x00, 0x28, 0x00, 0x0C}, s.poll, s.bus.vt.TickCount(), false).kind,
        ServeDecision::Kind::Forward);
}

TEST(ServeMetrics, ThePageSaysWhatTheReadingsSayAndNothingOld) {
    Served s;
    std::string page = MetricsText("tcp://\"x\"", s.poll, s.bus.vt.TickCount(), 3);
    const PolledStation* one = s.poll.Find(1);
    const std::string port = "port=\"tcp://\\\"x\\\"\"";
    // The newline is part of the match, so a line ending in 1 is not satisfied by one ending in
    // 10.
    const auto has = [&](const std::string& line) {
        return page.find(line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has("velq_up{" + port + ",station=\"1\"} 1"));
    EXPECT_TRUE(has("velq_up{" + port + ",station=\"5\"} 0"));
    // The register holds tenths: 235 is expected as 23.5, and 230 as 23 with no decimal part.
    const std::int16_t ch3 = static_cast<std::int16_t>((*one->words)[2]);
    EXPECT_TRUE(has("velq_channel_value{" + port + ",station=\"1\",channel=\"3\"} " +
                    std::to_string(ch3 / 10) + (ch3 % 10 ? "." + std::to_string(ch3 % 10) : "")));
    EXPECT_EQ(page.find("velq_channel_value{" + port + ",station=\"5\""), std::string::npos);
    EXPECT_TRUE(has("velq_clients 3"));
    // Only the presence of these two series is checked; the trailing space marks where the value
    // would start.
    EXPECT_NE(page.find("velq_requests_total{" + port + ",station=\"5\",outcome=\"no_answer\"} "),
              std::string::npos);
    EXPECT_NE(page.find("velq_reply_seconds{" + port + ",station=\"1\",quantile=\"0.99\"} "),
              std::string::npos);
    // An old reading gives no value, only its age.
    s.poll.Stop();
    s.bus.vt.Advance(5000);
    page = MetricsText("COM7", s.poll, s.bus.vt.TickCount(), 0);
    EXPECT_EQ(page.find("velq_channel_value{"), std::string::npos);
    const std::string age = "velq_reading_age_seconds{port=\"COM7\",station=\"1\"} ";
    const std::size_t at = page.find(age);
    ASSERT_NE(at, std::string::npos);
    // stod stops at the end of the number, so the rest of the page after it does no harm.
    const double seconds = std::stod(page.substr(at + age.size()));
    EXPECT_DOUBLE_EQ(seconds, (s.bus.vt.TickCount() - one->readTick) / 1000.0);
    EXPECT_GE(seconds, 4.9);
}

// Runs the event loop (and virtual time along with it) until done or 10 s.
bool Spin(ScriptedBus& bus, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The limit is real time, so a condition that never comes true fails the test instead of
        // hanging it.
        if (t.elapsed() > 10'000)
            return false;
        // Returns at once when nothing is pending, so virtual time can run well ahead of real
        // time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        bus.vt.Advance(5);
    }
    return true;
}

TEST(ServeTcp, ClientsGetTheirTransactionBackAndABadHeaderClosesTheConnection) {
    Served s;
    s.bus.counting = false;
    s.bus.vt.Advance(1500);
    // The server gets the same virtual clock that stamps the readings; with real time their ages
    // would mean nothing.
    ModbusTcpServer server(
        s.poll, [&] { return s.bus.vt.TickCount(); }, true);
    // Port 0 lets the system pick a free one, which Port() then reports.
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0)) << server.Error().toStdString();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.Port());
    ASSERT_TRUE(Spin(s.bus, [&] { return client.state() == QAbstractSocket::ConnectedState; }));
    // The client can be connected before the server has taken the connection from its queue, so
    // both sides are awaited.
    ASSERT_TRUE(Spin(s.bus, [&] { return server.Clients() == 1; }));
    // Two requests in one packet: one from memory, one onto the line (a write).
    Bytes out = MbapFrame(0x1234, {1, 0x03, 0x00, 0x28, 0x00, 0x01});
    const Bytes write = MbapFrame(0x1235, {17, 0x06, 0x00, 0x34, 0x03, 0x20});
    out.insert(out.end(), write.begin(), write.end());
    client.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
    Bytes in;
    // TCP may deliver the replies in pieces, so bytes are gathered until both fit: 6 of header and
    // 5 of body for the read, 6 and 6 for the echoed write.
    ASSERT_TRUE(Spin(s.bus, [&] {
        const QByteArray got = client.readAll();
        in.insert(in.end(), got.begin(), got.end());
        return in.size() >= 11 + 12;
    }));
    const std::uint16_t ch1 = (*s.poll.Find(1)->words)[0];
    EXPECT_EQ(Hex(Bytes(in.begin(), in.begin() + 11)),
              Hex(MbapFrame(0x1234, {1, 0x03, 0x02, static_cast<std::uint8_t>(ch1 >> 8),
                                     static_cast<std::uint8_t>(ch1)})));
    // Runs to the end of the input, so stray bytes after the second reply fail too.
    EXPECT_EQ(Hex(Bytes(in.begin() + 11, in.end())),
              Hex(MbapFrame(0x1235, {17, 0x06, 0x00, 0x34, 0x03, 0x20})));
    // 0x0320 is 800: the write reached the bus and was not merely echoed.
    EXPECT_EQ((s.bus.written[{17, 0x0034}]), 800);
    // A header that cannot start a frame: closed.
    const Bytes bad = {0x00, 0x01, 0x00, 0x07, 0xFF, 0xFF, 0x01};
    // The protocol field is 7 where Modbus has 0, and the length is 0xFFFF.
    client.write(reinterpret_cast<const char*>(bad.data()), static_cast<qint64>(bad.size()));
    EXPECT_TRUE(Spin(s.bus, [&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(Spin(s.bus, [&] { return server.Clients() == 0; }));
}

// Sixty-four clients at once, each answered under its own transaction.
TEST(ServeTcp, SixtyFourClientsAtOnceAreEachAnswered) {
    Served s;
    s.bus.counting = false;
    s.bus.vt.Advance(1500);
    ModbusTcpServer server(
        s.poll, [&] { return s.bus.vt.TickCount(); }, false);
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.Port());
    }
    ASSERT_TRUE(Spin(s.bus, [&] { return server.Clients() == 64; }));
    for (int i = 0; i < 64; ++i) {
        // The client's index is its transaction number, so a reply sent to the wrong client shows
        // up below.
        const Bytes out =
            MbapFrame(static_cast<std::uint16_t>(i), {17, 0x03, 0x00, 0x28, 0x00, 0x0C});
        clients[i]->write(reinterpret_cast<const char*>(out.data()),
                          static_cast<qint64>(out.size()));
    }
    std::vector<QByteArray> in(64);
    // Each reply is 9 bytes up to and including the byte count, then 12 registers of 2 bytes.
    // Every socket is drained on each pass, even after one is found short.
    ASSERT_TRUE(Spin(s.bus, [&] {
        bool all = true;
        for (int i = 0; i < 64; ++i) {
            in[i] += clients[i]->readAll();
            all = all && in[i].size() >= 9 + 24;
        }
        return all;
    }));
    for (int i = 0; i < 64; ++i) {
        // The casts come first because a plain char may be signed and would extend its sign into
        // the upper bits.
        EXPECT_EQ(static_cast<std::uint8_t>(in[i][0]) << 8 | static_cast<std::uint8_t>(in[i][1]),
                  i);
        EXPECT_EQ(static_cast<std::uint8_t>(in[i][6]), 17);
        EXPECT_EQ(static_cast<std::uint8_t>(in[i][8]), 24);
    }
}

TEST(ServeTcp, AnIdleClientIsClosed) {
    Served s;
    // The last argument is the idle limit, short enough to run out well within Spin's 10 s.
    ModbusTcpServer server(
        s.poll, [&] { return s.bus.vt.TickCount(); }, false, 200);
    ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.Port());
    // Without this wait, a connection that failed outright would also end unconnected and pass for
    // an idle close.
    ASSERT_TRUE(Spin(s.bus, [&] { return client.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(Spin(s.bus, [&] { return client.state() == QAbstractSocket::UnconnectedState; }));
}

}  // namespace
}  // namespace velq
