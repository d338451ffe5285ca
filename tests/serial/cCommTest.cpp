/*
 * Drives a serial port object against a scripted backend and a clock moved by hand, so that calls,
 * time-outs and event ticks can be compared exactly. A successful open starts a 50 ms timer whose
 * ticks move waiting bytes into one receive buffer, and a long enough silence after a read ends
 * the burst and raises OnComm. The event carries no bytes: they stay in the buffer until GetData
 * or TakeBurst removes them. OpenComm answers 0 for success, 1 when the port or a setting fails, 2
 * when already open and 3 for an unknown rate. A test binds the timer with InitObject and scripts
 * its ports before opening, then lets time pass with Advance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serial/Global.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

using namespace velq;

namespace {

using Names = std::vector<std::string>;

// A port object on the scripted library and hand-driven time, bound to its
// polling timer the way the main window binds it.
struct Rig {
    // Records the tick of each OnComm, so tests can check when a burst was announced as well as
    // how often. This listener is attached first and therefore runs before those a test adds.
    explicit Rig(std::uint32_t start = 0) : vt(start) {
        comm.InitObject(timer);
        comm.OnComm().Attach([this] { onCommAt.push_back(vt.TickCount()); });
    }
    std::uint32_t WriteTimeout(int port) {
        std::uint32_t t = 0;
        lib.sio_GetWriteTimeouts(port, t);
        return t;
    }

    // The order of these members matters. The clock is built first because the others hold on to
    // it, and comm is destroyed before the timer and the backend, which its destructor still uses
    // to stop polling and close the port.
    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    Timer timer{vt};
    cComm comm{lib, vt};
    std::vector<std::uint32_t> onCommAt;
};

// Byte i is (i * 7 + seed) mod 256, so seed 1 gives 1, 8, 15 and so on. As 7 is odd, a value
// recurs only after 256 bytes, which exposes shifted or missing pieces, and different seeds keep
// two bursts apart.
Bytes Pattern(std::size_t n, int seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFF);
    return b;
}

}  // namespace

// --- opening ---

TEST(cCommOpen, InitObjectStopsTheTimerUntilASuccessfulOpen) {
    VirtualTime vt;
    ScriptedSerialBackend lib(vt);
    lib.AddPort(4);
    Timer timer(vt);
    // The timer is already running at another interval, so both the stop and the change to 50 ms
    // must come from InitObject.
    timer.Restart(300);
    cComm comm(lib, vt);
    comm.InitObject(timer);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 50);
    vt.Advance(500);
    EXPECT_EQ(lib.ReadCalls(), 0);

    ASSERT_EQ(comm.OpenComm(4, 9600, 0, 0), 0);
    EXPECT_TRUE(timer.Enabled());
    vt.Advance(100);
    EXPECT_EQ(lib.ReadCalls(), 2);  // one poll every 50 ms
}

TEST(cCommOpen, FirstOpenAppliesTheInitialLineSettingsInOrder) {
    Rig r;
    r.lib.AddPort(4);
    ASSERT_EQ(r.comm.OpenComm(4, 9600, 0, 0), 0);
    EXPECT_TRUE(r.comm.PortOpen());
    EXPECT_TRUE(r.lib.IsOpen(4));
    // The time-outs come last because they are worked out from the rate that sio_getbaud reports,
    // not from the rate asked for.
    EXPECT_EQ(r.lib.CallNames(), (Names{"sio_open", "sio_ioctl", "sio_flowctrl", "sio_DTR",
                                        "sio_RTS", "sio_getbaud", "sio_SetWriteTimeouts"}));
    const auto& c = r.lib.Calls();
    for (const auto& call : c)
        EXPECT_EQ(call.port, 4) << call.name;
    EXPECT_EQ(c[1].a, 12);  // 9600
    EXPECT_EQ(c[1].b, PComm::kParityNone | PComm::kDataBits8 | PComm::kStopBits1);
    EXPECT_EQ(c[2].a, 0);  // no flow control
    EXPECT_EQ(c[3].a, 1);  // DTR raised
    EXPECT_EQ(c[4].a, 1);  // RTS raised
    EXPECT_EQ(c[6].a, 100);
    EXPECT_EQ(r.comm.DataBitsCode(), 3);
    EXPECT_EQ(r.comm.ReplyGap(), 100);
}

TEST(cCommOpen, WhileOpenReturnsTwoAndChangesNothing) {
    Rig r;
    r.lib.AddPort(4);
    r.lib.AddPort(5);
    // Stop index 1 and parity index 2 give the codes 4 and 24. The refused call below asks for
    // index 0 in both, so a setting stored too early would show up as a 0.
    ASSERT_EQ(r.comm.OpenComm(4, 9600, 1, 2), 0);
    r.lib.ClearLog();
    EXPECT_EQ(r.comm.OpenComm(5, 300, 0, 0), 2);
    EXPECT_TRUE(r.lib.Calls().empty());
    EXPECT_EQ(r.comm.PortNumber(), 4);
    EXPECT_EQ(r.comm.BaudCode(), 12);
    EXPECT_EQ(r.comm.StopBitsCode(), 4);
    EXPECT_EQ(r.comm.ParityCode(), 24);
    EXPECT_TRUE(r.comm.PortOpen());
    EXPECT_TRUE(r.timer.Enabled());
}

TEST(cCommOpen, RateOutsideTheTableReturnsThreeAndTouchesNoPort) {
    for (const int rate : {43000, 56000, 14400, 0, -9600}) {
        SCOPED_TRACE(rate);
        // From a bound object (timer off) and from a closed one (timer still on).
        for (const bool wasOpened : {false, true}) {
            Rig r;
            r.lib.AddPort(2);
            r.lib.AddPort(3);
            if (wasOpened) {
                ASSERT_EQ(r.comm.OpenComm(2, 9600, 0, 0), 0);
                r.comm.CloseComm();
            }
            r.lib.ClearLog();
            // The port number and the stop and parity codes are stored even though the rate is
            // refused: index 1 becomes 4 for stop bits and 8 for parity, and the baud code becomes
            // -1.
            EXPECT_EQ(r.comm.OpenComm(3, rate, 1, 1), 3);
            EXPECT_TRUE(r.lib.Calls().empty());
            EXPECT_EQ(r.comm.BaudCode(), -1);
            EXPECT_EQ(r.comm.PortNumber(), 3);
            EXPECT_EQ(r.comm.StopBitsCode(), 4);
            EXPECT_EQ(r.comm.ParityCode(), 8);
            EXPECT_FALSE(r.comm.PortOpen());
            // A refused rate leaves the timer as it was: off after InitObject alone, still on
            // after an open and a close. A port that fails to open is different, as it stops the
            // timer.
            EXPECT_EQ(r.timer.Enabled(), wasOpened);
        }
    }
}

TEST(cCommOpen, PortThatDoesNotOpenReturnsOneAndIsClosedAgain) {
    // Each script prepares port 7 after the rig exists. The lambdas capture nothing, which is what
    // lets them convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*script)(ScriptedSerialBackend&);
    };
    const Case cases[] = {
        {"missing", [](ScriptedSerialBackend&) {}},
        {"held by another program",
         [](ScriptedSerialBackend& lib) {
             lib.AddPort(7);
             lib.SetTaken(7, true);
         }},
        {"refused",
         [](ScriptedSerialBackend& lib) {
             lib.AddPort(7);
             lib.FailNext("sio_open", 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.lib.AddPort(2);
        ASSERT_EQ(r.comm.OpenComm(2, 9600, 0, 0), 0);
        r.comm.CloseComm();  // the timer goes on polling
        c.script(r.lib);
        r.lib.ClearLog();
        EXPECT_EQ(r.comm.OpenComm(7, 9600, 0, 0), 1);
        // Even a failed sio_open is followed by sio_close on the same number, and no line setting
        // is tried in between.
        EXPECT_EQ(r.lib.CallNames(), (Names{"sio_open", "sio_close"}));
        EXPECT_EQ(r.lib.Calls()[1].port, 7);
        EXPECT_FALSE(r.comm.PortOpen());
        EXPECT_FALSE(r.lib.IsOpen(7));
        EXPECT_FALSE(r.timer.Enabled());
    }
}

TEST(cCommOpen, RejectedSettingEndsTheStepsAndClosesThePort) {
    const Names steps = {"sio_ioctl", "sio_flowctrl", "sio_DTR", "sio_RTS"};
    for (std::size_t failing = 0; failing < steps.size(); ++failing) {
        SCOPED_TRACE(steps[failing]);
        Rig r;
        r.lib.AddPort(4);
        // The failure is used up by the first open, so the retry at the end of the loop needs no
        // reset of the script.
        r.lib.FailNext(steps[failing], 4);
        EXPECT_EQ(r.comm.OpenComm(4, 9600, 0, 0), 1);
        Names expected = {"sio_open"};
        // The failing step is itself in the log, hence the + 1. With failing = 1 the calls are
        // sio_open, sio_ioctl, sio_flowctrl, sio_close.
        expected.insert(expected.end(), steps.begin(), steps.begin() + failing + 1);
        expected.push_back("sio_close");
        EXPECT_EQ(r.lib.CallNames(), expected);
        EXPECT_FALSE(r.lib.IsOpen(4));
        EXPECT_FALSE(r.comm.PortOpen());
        EXPECT_FALSE(r.timer.Enabled());
        // Nothing is left half-open: the next try succeeds.
        EXPECT_EQ(r.comm.OpenComm(4, 9600, 0, 0), 0);
    }
}

TEST(cCommOpen, StopAndParityIndexesMapToCodesAndOthersKeepThePrevious) {
    struct Row {
        int stop, parity;
        int stopCode, parityCode;
    };
    // In sequence on one object; the first row keeps the initial codes.
    const Row rows[] = {
        {2, 3, 0, 0}, {1, 2, 4, 24}, {2, 3, 4, 24}, {0, 1, 0, 8}, {-1, 5, 0, 8}, {1, 0, 4, 0},
    };
    Rig r;
    r.lib.AddPort(4);
    // The order of the rows is part of the test. Row three asks for 2 and 3, which have no code,
    // and so keeps the 4 and 24 of row two; row five likewise keeps the 0 and 8 of row four.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "stop " << row.stop << " parity " << row.parity);
        ASSERT_EQ(r.comm.OpenComm(4, 19200, row.stop, row.parity), 0);
        EXPECT_EQ(r.comm.StopBitsCode(), row.stopCode);
        EXPECT_EQ(r.comm.ParityCode(), row.parityCode);
        EXPECT_EQ(r.lib.CurrentMode(4), row.parityCode | PComm::kDataBits8 | row.stopCode);
        // Without this close the next row would get 2 from OpenComm and its codes would not be
        // applied.
        r.comm.CloseComm();
    }
}

// --- probing ---

TEST(cCommPortList, ListsTheOpenablePortsAndClosesEveryNumberTried) {
    Rig r;
    r.lib.AddPort(1);
    r.lib.AddPort(3);
    r.lib.AddPort(5);
    r.lib.SetTaken(5, true);
    // The wrong size and the filler 42 show that the call resizes the list to 100 entries and
    // zeroes those it does not use.
    std::vector<std::int32_t> list(7, 42);
    EXPECT_EQ(r.comm.GetComPortList(list), 2);
    std::vector<std::int32_t> expected(100, 0);
    expected[0] = 1;
    expected[1] = 3;
    EXPECT_EQ(list, expected);

    const auto& calls = r.lib.Calls();
    // One open and one close for each of the numbers 1 to 100. Number p has its open at index 2 *
    // (p - 1) and its close right after it, so port 3 sits at 4 and 5.
    ASSERT_EQ(calls.size(), 200u);
    for (int p = 1; p <= 100; ++p) {
        EXPECT_EQ(calls[2 * (p - 1)].name, "sio_open");
        EXPECT_EQ(calls[2 * (p - 1)].port, p);
        EXPECT_EQ(calls[2 * p - 1].name, "sio_close");
        EXPECT_EQ(calls[2 * p - 1].port, p);
        EXPECT_FALSE(r.lib.IsOpen(p));
    }

    // 100 is the last number tried. Found ports are packed at the front, so it lands at index 2
    // behind ports 1 and 3.
    r.lib.AddPort(100);
    EXPECT_EQ(r.comm.GetComPortList(list), 3);
    EXPECT_EQ(list[2], 100);
    EXPECT_EQ(list.size(), 100u);
}

// --- writing ---

TEST(cCommSend, WriteTimeOutFollowsTheRateAndIsRestoredAfterTheWrite) {
    struct Row {
        int rate;
        std::uint32_t during;
    };
    // The values fit 512000 / rate, rounded, with a floor of 512: 300 gives 1706.67 and so 1707,
    // while 1200 gives 427 and is raised to 512. The length of the frame plays no part, as the
    // one-byte writes of the next test fit the same rule.
    const Row rows[] = {{50, 10240}, {300, 1707}, {600, 853},
                        {1200, 512}, {9600, 512}, {921600, 512}};
    const Bytes frame = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        Rig r;
        r.lib.AddPort(1);
        ASSERT_EQ(r.comm.OpenComm(1, row.rate, 0, 0), 0);
        EXPECT_EQ(r.WriteTimeout(1), 100u);
        r.comm.SendData(frame);
        ASSERT_EQ(r.lib.Writes().size(), 1u);
        // The backend notes the time-out in force at the moment of the write, so this sees the
        // raised value although it is already back to 100 when SendData returns.
        EXPECT_EQ(r.lib.Writes()[0].timeout, row.during);
        EXPECT_EQ(r.lib.Writes()[0].bytes, frame);
        EXPECT_EQ(r.WriteTimeout(1), 100u);
    }
    // Outside a write the time-out is 100 ms at every rate of the table.
    InitSerialTables();
    // The names in the table are the rates in decimal digits, so they convert directly to the
    // argument of OpenComm.
    for (const auto& row : BaudTable()) {
        Rig r;
        r.lib.AddPort(1);
        ASSERT_EQ(r.comm.OpenComm(1, std::stoi(row.name), 0, 0), 0);
        EXPECT_EQ(r.WriteTimeout(1), 100u) << row.name;
    }
}

TEST(cCommSend, TimeOutsOfADeviceReportingAnOddRate) {
    // What the device reports is what counts, rounded halves to even; a
    // device that reports no rate gets the floors instead of a division by 0.
    struct Row {
        long reported;
        std::uint32_t outside, during;
    };
    // The outside values fit three times the rounded 1000 / rate, with a floor of 100. For 16,
    // 62.5 rounds to 62 and gives 186; for 3, 333 gives 999 and not 1000, so the rounding comes
    // before the multiplication.
    const Row rows[] = {{16, 186, 32000}, {8, 375, 64000}, {3, 999, 170667}, {0, 100, 512}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reported);
        Rig r;
        r.lib.AddPort(1);
        // This has to precede the open, because OpenComm asks the device for its rate while it
        // sets up the time-outs.
        r.lib.ReportBaud(1, row.reported);
        ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
        EXPECT_EQ(r.WriteTimeout(1), row.outside);
        r.comm.SendData({0x01});
        ASSERT_EQ(r.lib.Writes().size(), 1u);
        EXPECT_EQ(r.lib.Writes()[0].timeout, row.during);
    }
}

TEST(cCommSend, OnSendFollowsEveryWriteInAttachOrderEvenOnAClosedPort) {
    Rig r;
    r.lib.AddPort(1);
    struct Heard {
        char who;
        Bytes bytes;
        std::size_t writesSoFar;
    };
    std::vector<Heard> heard;
    // The loop variable is captured by value, since a reference to it would dangle once the loop
    // moves on. The rest is captured by reference and outlives the sends.
    for (const char who : {'a', 'b'})
        r.comm.OnSend().Attach([&, who](const Bytes& b) {
            heard.push_back({who, b, r.lib.Writes().size()});
        });
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    const Bytes f1 = {0x01, 0x06}, f2 = {0x02};
    r.comm.SendData(f1);
    r.comm.CloseComm();
    r.comm.SendData(f2);  // callers check PortOpen; the object does not
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].who, 'a');
    EXPECT_EQ(heard[1].who, 'b');
    EXPECT_EQ(heard[0].bytes, f1);
    EXPECT_EQ(heard[0].writesSoFar, 1u);  // raised after the write
    EXPECT_EQ(heard[2].who, 'a');
    EXPECT_EQ(heard[2].bytes, f2);
    EXPECT_EQ(r.lib.Writes().size(), 1u);  // nothing reached the closed port
}

// --- receiving ---

TEST(cCommPoll, BurstEndsOnlyAfterMoreThanReplyGapOfSilence) {
    Rig r;
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);  // polls at 50, 100, 150 ...
    r.lib.PeerSendsAt(1, 70, {0x01, 0x03, 0x02});  // collected by the poll at 100
    r.vt.Advance(200);
    EXPECT_TRUE(r.onCommAt.empty());  // exactly 100 ms of silence is not enough
    EXPECT_EQ(r.comm.DataLen(), 3);
    r.vt.Advance(50);
    // Silence counts from the poll that read the bytes, not from their arrival at 70. At 200 it is
    // exactly 100 ms, which is not more than the gap; at 250 it is 150 and the burst ends.
    EXPECT_EQ(r.onCommAt, (std::vector<std::uint32_t>{250}));
    r.vt.Advance(1000);
    EXPECT_EQ(r.onCommAt.size(), 1u);  // once per burst
}

TEST(cCommPoll, PiecesWithinTheGapMakeOneBurst) {
    Rig r;
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    r.lib.PeerSendsAt(1, 70, {0x01, 0x03});
    r.lib.PeerSendsAt(1, 160, {0x02, 0x00});
    r.lib.PeerSendsAt(1, 240, {0x05, 0xB8, 0x44});  // last read at 250
    r.vt.Advance(1000);
    // The pieces are read at 100, 200 and 250, never more than 100 ms apart. After the last read
    // the poll at 350 sees exactly 100 ms, so the end is found at 400.
    EXPECT_EQ(r.onCommAt, (std::vector<std::uint32_t>{400}));
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x01, 0x03, 0x02, 0x00, 0x05, 0xB8, 0x44}));
}

TEST(cCommPoll, TwoRepliesBeforeGetDataAreAnnouncedTwiceAndJoined) {
    Rig r;
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    r.lib.PeerSendsAt(1, 70, {0x11, 0x03});
    // Read at 300 and announced at 450. Announcing the first burst did not empty the buffer, so
    // this byte is appended behind it.
    r.lib.PeerSendsAt(1, 270, {0x22});
    r.vt.Advance(600);
    EXPECT_EQ(r.onCommAt, (std::vector<std::uint32_t>{250, 450}));
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x11, 0x03, 0x22}));
    EXPECT_EQ(r.comm.DataLen(), 0);
}

TEST(cCommGetData, WithNothingCollectedGivesTheOldFirstByte) {
    Rig r;
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x00}));  // nothing ever arrived
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    r.lib.PeerSendsIn(1, 10, {0xAB, 0xCD});
    r.vt.Advance(300);
    EXPECT_EQ(r.comm.GetData(), (Bytes{0xAB, 0xCD}));
    // GetData resets the length but leaves the bytes in place, and with a length of 0 it still
    // returns one byte, whatever stands first in the buffer. A caller has to look at DataLen to
    // tell this from real data.
    EXPECT_EQ(r.comm.GetData(), (Bytes{0xAB}));
    EXPECT_EQ(r.comm.DataLen(), 0);
    // A later, shorter burst is collected from the start again.
    r.lib.PeerSendsIn(1, 10, {0x01});
    r.vt.Advance(300);
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x01}));
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x01}));
}

TEST(cCommPoll, BytesPastTheReceiveBufferAreDroppedAndPollingGoesOn) {
    Rig r;
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 115200, 0, 0), 0);
    const Bytes flood = Pattern(cComm::kRecvBufSize + 3000, 1);
    r.lib.PeerSendsIn(1, 10, flood);  // read 1024 bytes a poll
    // The buffer holds 20480 bytes, so the flood is 23480 and takes 23 polls, or 1150 ms. The 2000
    // ms leave room for the silence that ends the burst.
    r.vt.Advance(2000);
    EXPECT_EQ(r.lib.PendingBytes(1), 0u);
    EXPECT_EQ(r.onCommAt.size(), 1u);
    EXPECT_EQ(r.comm.DataLen(), static_cast<std::int32_t>(cComm::kRecvBufSize));
    EXPECT_EQ(r.comm.GetData(), Bytes(flood.begin(), flood.begin() + cComm::kRecvBufSize));

    // A buffer that is nearly full takes what fits of the next burst.
    const Bytes first = Pattern(20000, 2), second = Pattern(1000, 3);
    r.lib.PeerSendsIn(1, 10, first);
    r.vt.Advance(2000);
    r.lib.PeerSendsIn(1, 10, second);
    r.vt.Advance(500);
    EXPECT_EQ(r.onCommAt.size(), 3u);
    Bytes expected = first;
    // The first burst was announced but not taken, so only 20480 - 20000 = 480 bytes are free for
    // the second one.
    expected.insert(expected.end(), second.begin(), second.begin() + 480);
    EXPECT_EQ(r.comm.GetData(), expected);

    // Taking the data makes the whole buffer usable again; an earlier overflow has no effect on
    // later bursts.
    r.lib.PeerSendsIn(1, 10, {0x09, 0x08});
    r.vt.Advance(300);
    EXPECT_EQ(r.onCommAt.size(), 4u);
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x09, 0x08}));
}

class cCommWrap : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(cCommWrap, SilenceIsMeasuredAcrossTheWrapOfTheTickCount) {
    // Sums with s wrap modulo 2^32 just as the clock does. From 0xFFFFFF60 the read falls on
    // 0xFFFFFFC4 and the announcement on 90, and their unsigned difference is still 150. The start
    // 0x7FFFFF38 reaches 0x80000000 at s + 200, where a signed comparison would go wrong.
    const std::uint32_t s = GetParam();
    Rig r(s);
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    r.lib.PeerSendsAt(1, s + 70, {0x01, 0x02});  // read at s + 100
    r.vt.Advance(200);
    EXPECT_TRUE(r.onCommAt.empty());
    r.vt.Advance(50);
    EXPECT_EQ(r.onCommAt, (std::vector<std::uint32_t>{s + 250}));
    r.lib.PeerSendsAt(1, s + 270, {0x03});
    r.vt.Advance(400);
    EXPECT_EQ(r.onCommAt, (std::vector<std::uint32_t>{s + 250, s + 450}));
}

// The wrap falling before the read, between read and end, and on a poll.
INSTANTIATE_TEST_SUITE_P(Starts, cCommWrap,
                         ::testing::Values(0u, 0x7FFFFF38u, 0xFFFFFFA0u, 0xFFFFFF60u, 0xFFFFFF38u));

// --- closing and the end ---

TEST(cCommClose, BurstPendingAtCloseIsStillAnnouncedAndKeptForTheNextOpen) {
    Rig r;
    r.lib.AddPort(1);
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    r.lib.PeerSendsAt(1, 70, {0x05, 0x06});
    r.vt.Advance(100);
    r.comm.CloseComm();
    EXPECT_FALSE(r.comm.PortOpen());
    EXPECT_FALSE(r.lib.IsOpen(1));
    EXPECT_TRUE(r.timer.Enabled());  // still polling the closed port
    r.lib.PeerSendsAt(1, 110, {0x07});
    const int reads = r.lib.ReadCalls();
    r.vt.Advance(200);
    EXPECT_GT(r.lib.ReadCalls(), reads);
    // The end of a burst is found by the timer and not by the port, so the announcement comes at
    // the same tick as it would with the port open.
    EXPECT_EQ(r.onCommAt, (std::vector<std::uint32_t>{250}));
    EXPECT_EQ(r.comm.DataLen(), 2);  // a closed port reads nothing

    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    // Opening does not clear the buffer. Whoever wants only fresh bytes after a reopen must first
    // take what is left.
    EXPECT_EQ(r.comm.GetData(), (Bytes{0x05, 0x06}));
}

TEST(cCommEnd, TerminationStopsTheTimerClosesThePortAndStopsListening) {
    VirtualTime vt;
    ScriptedSerialBackend lib(vt);
    Timer timer(vt);
    lib.AddPort(2);
    // Held by pointer so that the object can be destroyed while the timer and the backend live on
    // and can be inspected.
    auto comm = std::make_unique<cComm>(lib, vt);
    comm->InitObject(timer);
    ASSERT_EQ(comm->OpenComm(2, 9600, 0, 0), 0);
    lib.ClearLog();
    comm.reset();
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(lib.IsOpen(2));
    EXPECT_EQ(lib.CallNames(), (Names{"sio_close"}));
    // The owner's timer lives on; its ticks no longer reach the object.
    timer.SetEnabled(true);
    // Four ticks fall in this time. A handler still attached to the timer would run on a destroyed
    // object.
    vt.Advance(200);
    EXPECT_EQ(lib.ReadCalls(), 0);

    // Never opened, never bound: closing is harmless.
    lib.ClearLog();
    { cComm idle(lib, vt); }
    // The destructor issues sio_close without regard to whether a port was opened, and it copes
    // with having no timer bound.
    EXPECT_EQ(lib.CallNames(), (Names{"sio_close"}));
}

TEST(cCommEvents, OnCommReachesListenersInAttachOrder) {
    Rig r;  // its own listener comes first
    r.lib.AddPort(1);
    std::vector<char> order;
    Bytes taken;
    std::int32_t lenSeenByB = -1;
    r.comm.OnComm().Attach([&] {
        order.push_back('A');
        taken = r.comm.GetData();
    });
    // The value returned by Attach is kept because Detach needs it to find this listener again.
    const auto b = r.comm.OnComm().Attach([&] {
        order.push_back('B');
        lenSeenByB = r.comm.DataLen();
    });
    r.comm.OnComm().Attach([&] { order.push_back('C'); });
    ASSERT_EQ(r.comm.OpenComm(1, 9600, 0, 0), 0);
    r.lib.PeerSendsIn(1, 10, {0x42});
    r.vt.Advance(300);
    EXPECT_EQ(order, (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_EQ(r.onCommAt.size(), 1u);
    EXPECT_EQ(taken, (Bytes{0x42}));
    // All listeners share the one buffer, so the first to call GetData leaves nothing for those
    // after it.
    EXPECT_EQ(lenSeenByB, 0);  // A had taken the bytes before B ran

    r.comm.OnComm().Detach(b);
    r.lib.PeerSendsIn(1, 10, {0x43});
    r.vt.Advance(300);
    EXPECT_EQ(order, (std::vector<char>{'A', 'B', 'C', 'A', 'C'}));
}

// --- port state and the reads of a reader that knows its frame ---

// The port object says itself when its port opened, closed or went away:
// once each, and a close of a port that was not open says nothing.
TEST(cCommPortState, OpenedClosedAndLostComeFromThePortObject) {
    Rig r;
    r.lib.AddPort(2);
    std::vector<cComm::PortState> seen;
    r.comm.OnPortState().Attach([&](cComm::PortState s) { seen.push_back(s); });
    r.comm.CloseComm();                            // never opened
    EXPECT_EQ(r.comm.OpenComm(5, 9600, 0, 0), 1);  // no such port
    EXPECT_TRUE(seen.empty());

    ASSERT_EQ(r.comm.OpenComm(2, 9600, 0, 0), 0);
    r.comm.CloseComm();
    r.comm.CloseComm();
    EXPECT_EQ(seen, (std::vector{cComm::PortState::Opened, cComm::PortState::Closed}));

    seen.clear();
    ASSERT_EQ(r.comm.OpenComm(2, 9600, 0, 0), 0);
    r.lib.RemovePort(2);
    r.vt.Advance(200);  // the polls find the device gone, and say so once
    r.comm.CloseComm();
    // Losing the device does not close the port object. It counts as open until CloseComm, which
    // is why Closed still follows Lost.
    EXPECT_EQ(seen, (std::vector{cComm::PortState::Opened, cComm::PortState::Lost,
                                 cComm::PortState::Closed}));
}

// With prompt reads on, a wake reads at once; the bytes are left in place
// by a peek, and a take ends their burst so that no announcement follows.
TEST(cCommPromptReads, AWakeReadsAtOnceAndATakenBurstIsNotAnnounced) {
    Rig r;
    r.lib.AddPort(2);
    r.lib.NotifyArrivals(r.vt);
    ASSERT_EQ(r.comm.OpenComm(2, 9600, 0, 0), 0);
    std::vector<std::uint32_t> received;
    r.comm.OnReceive().Attach([&] { received.push_back(r.vt.TickCount()); });

    r.comm.SetPromptReads(true);
    r.lib.PeerSendsAt(2, 23, {0x01, 0x02});
    // Stops after the arrival at 23 and before the first poll at 50, so the read can only have
    // come from the wake.
    r.vt.Advance(24);
    EXPECT_EQ(received, std::vector<std::uint32_t>{23});
    EXPECT_EQ(r.comm.PeekData(), (Bytes{0x01, 0x02}));
    EXPECT_EQ(r.comm.DataLen(), 2);
    EXPECT_EQ(r.comm.TakeBurst(), (Bytes{0x01, 0x02}));
    EXPECT_EQ(r.comm.DataLen(), 0);
    r.vt.Advance(500);
    EXPECT_TRUE(r.onCommAt.empty());

    // Off again: the bytes wait for the poll on the grid of the open.
    r.comm.SetPromptReads(false);
    received.clear();
    r.lib.PeerSendsAt(2, 1023, {0x03});
    // The clock goes from 524 to 1224. Prompt reads did not shift the polls, so the byte is read
    // at 1050; at 1150 the silence is exactly 100 ms, and the burst is announced at 1200.
    r.vt.Advance(700);
    EXPECT_EQ(received, std::vector<std::uint32_t>{1050});
    EXPECT_EQ(r.onCommAt, std::vector<std::uint32_t>{1200});
}
