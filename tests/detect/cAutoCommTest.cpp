#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "detect/cAutoComm.h"
#include "tests/support/DetectRig.h"

using namespace velq;
using namespace velq::test;

namespace {

// The reply timeout of the 8-byte probe at each rate that opens, lowest first.
const std::vector<std::pair<int, int>> kOpenRates = {
    {300, 1200}, {600, 600},  {1200, 300},  {2400, 150},
    {4800, 100}, {9600, 100}, {19200, 100}, {38400, 100},
};

std::string At(std::uint32_t t, const std::string& what) {
    return "@" + std::to_string(t) + " " + what;
}
std::string Began(int port, int rate) {
    return "start COM" + std::to_string(port) + " " + std::to_string(rate);
}
std::string Ended(int port, int rate, bool ok) {
    return "end COM" + std::to_string(port) + " " + std::to_string(rate) + (ok ? " ok" : " fail");
}

// The timeline of a scan in which no port answers: a port in `opening` goes
// through its eight rates, each ended by its timeout, then fails at 56000;
// any other port fails at once at 300. Returns the time of AllOK.
std::uint32_t SilentScan(const std::set<int>& opening, std::uint32_t t,
                         std::vector<std::string>& out,
                         const std::vector<int>& ports = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                          14, 15, 16}) {
    for (int port : ports) {
        if (opening.count(port)) {
            for (const auto& [rate, timeout] : kOpenRates) {
                out.push_back(At(t, Began(port, rate)));
                out.push_back(At(t + timeout, Ended(port, rate, false)));
                t += timeout + 10;
            }
            out.push_back(At(t, Began(port, 56000)));
            out.push_back(At(t, Ended(port, 56000, false)));
        } else {
            out.push_back(At(t, Began(port, 300)));
            out.push_back(At(t, Ended(port, 300, false)));
        }
        t += 10;
    }
    out.push_back(At(t, "allok"));
    return t;
}

class Engine : public ::testing::Test {
  protected:
    DetectRig rig;
    std::unique_ptr<cAutoComm> engine;
    std::vector<std::string> log;
    std::vector<Bytes> received;
    bool goOn = false;
    int allOK = 0;
    std::function<void()> atStartDetect, atEndDetect, atRecvData, atAllOK;

    void SetUp() override {
        rig.cycle->BeginDetection();  // as the window does for a scan
        Make();
    }

    void Make() {
        engine = std::make_unique<cAutoComm>();
        cAutoComm* e = engine.get();
        e->StartDetect().Attach([this, e](std::int32_t port, std::int32_t rate) {
            // While a try is reported the properties name it.
            EXPECT_EQ(e->ComPort(), port);
            EXPECT_EQ(e->Baudrate(), rate);
            log.push_back(At(rig.vt.TickCount(), Began(port, rate)));
            if (atStartDetect)
                atStartDetect();
        });
        e->EndDetect().Attach([this, e](std::int32_t port, std::int32_t rate, bool ok) {
            EXPECT_EQ(e->ComPort(), port);
            EXPECT_EQ(e->Baudrate(), rate);
            log.push_back(At(rig.vt.TickCount(), Ended(port, rate, ok)));
            if (atEndDetect)
                atEndDetect();
        });
        e->RecvData().Attach([this, e](const Bytes& data, bool& isContinue) {
            EXPECT_FALSE(isContinue);
            log.push_back(At(rig.vt.TickCount(), "recv COM" + std::to_string(e->ComPort()) + " " +
                                                     std::to_string(e->Baudrate())));
            received.push_back(data);
            isContinue = goOn;
            if (atRecvData)
                atRecvData();
        });
        e->AllOK().Attach([this] {
            ++allOK;
            log.push_back(At(rig.vt.TickCount(), "allok"));
            if (atAllOK)
                atAllOK();
        });
    }

    void Start(const Bytes& probe = kProbe) {
        engine->InitComm(rig.comm, rig.timer1, probe);
        engine->StartAutoDetect();
    }

    // Runs the clock until pred holds or limitMs have passed.
    void RunUntil(const std::function<bool()>& pred, std::uint32_t limitMs = 120000) {
        const std::uint32_t end = rig.vt.TickCount() + limitMs;
        while (!pred() && rig.vt.TickCount() < end)
            rig.vt.AdvanceToNextTick(end - rig.vt.TickCount());
    }
    void RunScan() {
        RunUntil([this] { return allOK > 0; });
    }

    // The log from its first entry equal to `first` on; Kinds drops the times.
    std::vector<std::string> LogFrom(const std::string& first) const {
        auto it = std::find(log.begin(), log.end(), first);
        return {it, log.end()};
    }
    std::vector<std::string> KindsFrom(const std::string& first) const {
        std::vector<std::string> kinds;
        for (const auto& s : log)
            kinds.push_back(s.substr(s.find(' ') + 1));
        auto it = std::find(kinds.begin(), kinds.end(), first);
        return {it, kinds.end()};
    }
};

// --- scans without an answer ---------------------------------------------

TEST_F(Engine, SilentScanTriesEveryRateOfOpeningPortsAndEndsPastPort16) {
    // Ports 2 and 5 open but nothing answers; port 7 is held by another
    // program; the rest do not exist.
    rig.lib.AddPort(2);
    rig.lib.AddPort(5);
    rig.lib.AddPort(7);
    rig.lib.SetTaken(7, true);
    std::vector<std::pair<int, long>> probes;
    rig.lib.onWrite = [&](int port, const Bytes& written) {
        EXPECT_EQ(written, kProbe);
        probes.emplace_back(port, rig.lib.CurrentBaud(port));
    };

    Start();
    RunScan();

    std::vector<std::string> expected;
    const std::uint32_t end = SilentScan({2, 5}, 300, expected);
    EXPECT_EQ(log, expected);
    // 300 ms to the first try, 10 ms per failed port, 2740 ms per silent one.
    EXPECT_EQ(end, 300u + 14 * 10 + 2 * 2740);
    EXPECT_EQ(rig.vt.TickCount(), end);

    std::vector<std::pair<int, long>> expectedProbes;
    for (int port : {2, 5})
        for (const auto& [rate, timeout] : kOpenRates)
            expectedProbes.emplace_back(port, rate);
    EXPECT_EQ(probes, expectedProbes);

    EXPECT_EQ(allOK, 1);
    EXPECT_EQ(engine->ComPort(), 17);
    EXPECT_EQ(engine->BaudIndex(), -1);
    EXPECT_EQ(engine->Baudrate(), 0);
    EXPECT_TRUE(engine->Finished());
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.lib.IsOpen(2));
    EXPECT_FALSE(rig.lib.IsOpen(5));
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_EQ(rig.timer1.Interval(), 10);  // the last interval set; never put back

    // Nothing more happens afterwards.
    rig.vt.Advance(10000);
    EXPECT_EQ(log.size(), expected.size());
}

// A list of ports is scanned in ascending order, each once, with the same
// timing; past its end ComPort reads one more than its last port.
TEST_F(Engine, GivenPortsAreScannedInAscendingOrder) {
    rig.lib.AddPort(33);
    rig.lib.AddPort(3);
    engine->SetPorts({40, 3, 33, 3, 0, 101});
    EXPECT_EQ(engine->Ports(), (std::vector<std::int32_t>{3, 33, 40}));
    Start();
    RunScan();
    std::vector<std::string> expected;
    const std::uint32_t end = SilentScan({3, 33}, 300, expected, {3, 33, 40});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(end, 300u + 10 + 2 * 2740);
    EXPECT_EQ(engine->ComPort(), 41);
    EXPECT_EQ(engine->BaudIndex(), -1);

    // No port at all: the scan ends at its first tick.
    log.clear();
    allOK = 0;
    Make();
    engine->SetPorts({});
    Start();
    RunScan();
    EXPECT_EQ(log, (std::vector<std::string>{At(rig.vt.TickCount(), "allok")}));
    EXPECT_EQ(engine->ComPort(), 17);
}

// --- scans that get an answer --------------------------------------------

class EngineFinds : public Engine, public ::testing::WithParamInterface<long> {};

// A module on port 3 at each of these rates is reported at that rate, also
// where its reply is announced only after the try's own timeout has run out
// (the announcement needs more than 100 ms of silence after the last byte).
TEST_P(EngineFinds, ModuleOnThirdPortIsReportedWithTheTryThatDrewIt) {
    const long rate = GetParam();
    for (int port : {1, 2, 3})
        rig.lib.AddPort(port);
    rig.ModuleAt(3, rate);
    int probesToPort3 = 0;
    auto answer = rig.lib.onWrite;
    rig.lib.onWrite = [&](int port, const Bytes& written) {
        if (port == 3)
            ++probesToPort3;
        answer(port, written);
    };

    Start();
    RunScan();

    const int r = static_cast<int>(rate);
    EXPECT_EQ(KindsFrom(Began(3, r)),
              (std::vector<std::string>{Began(3, r), "recv COM3 " + std::to_string(r),
                                        Ended(3, r, true), "allok"}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], ProbeReply());

    // Ports 1 and 2 were tried in full; no try on port 3 after the answer.
    for (const char* port : {"end COM1 ", "end COM2 "}) {
        EXPECT_EQ(std::count_if(
                      log.begin(), log.end(),
                      [port](const std::string& s) { return s.find(port) != std::string::npos; }),
                  9)
            << port;
    }
    const auto& list = engine->BaudList();
    EXPECT_EQ(probesToPort3, std::find(list.begin(), list.end(), rate) - list.begin() + 1);

    EXPECT_EQ(allOK, 1);
    EXPECT_EQ(engine->ComPort(), 3);
    EXPECT_EQ(engine->Baudrate(), rate);
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_EQ(rig.timer1.Interval(), 300);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineFinds,
                         ::testing::Values(300, 1200, 2400, 9600, 19200, 38400));

TEST_F(Engine, ReplyThatComesInAfterTheTimeoutIsReportedWithTheCurrentTry) {
    // The module answers the probe at 9600 only 130 ms later: the 9600 try
    // has timed out and the 19200 try is on when the reply is announced.
    rig.lib.AddPort(1);
    rig.ModuleAt(1, 9600, 130);

    Start();
    RunScan();

    EXPECT_EQ(KindsFrom(Began(1, 9600)),
              (std::vector<std::string>{Began(1, 9600), Ended(1, 9600, false), Began(1, 19200),
                                        "recv COM1 19200", Ended(1, 19200, true), "allok"}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], ProbeReply());
}

TEST_F(Engine, AnnouncementBetweenTwoTriesIsReportedWithTheTryJustEnded) {
    rig.lib.AddPort(1);
    Start();
    RunUntil([this] { return !log.empty() && log.back() == At(1500, Ended(1, 300, false)); });
    ASSERT_EQ(log.back(), At(1500, Ended(1, 300, false)));
    // 5 ms into the 10 ms before the next try.
    rig.vt.Advance(5);
    rig.comm.OnComm().Raise();
    RunScan();
    EXPECT_EQ(LogFrom(At(1500, Ended(1, 300, false))),
              (std::vector<std::string>{At(1500, Ended(1, 300, false)), At(1805, "recv COM1 300"),
                                        At(1805, Ended(1, 300, true)), At(1805, "allok")}));
}

TEST_F(Engine, ListenerAskingToGoOnGetsTheNextRateOfTheSamePort) {
    rig.lib.AddPort(3);
    rig.ModuleAt(3, 1200);
    goOn = true;

    Start();
    RunScan();

    auto okAt = std::find_if(log.begin(), log.end(), [](const std::string& s) {
        return s.find(Ended(3, 1200, true)) != std::string::npos;
    });
    ASSERT_NE(okAt, log.end());
    const std::uint32_t t = std::stoul(okAt->substr(1));
    ASSERT_NE(okAt + 1, log.end());
    EXPECT_EQ(*(okAt + 1), At(t + 10, Began(3, 2400)));
    // The scan then runs to its end as if nothing had been found.
    EXPECT_EQ(allOK, 1);
    EXPECT_EQ(engine->ComPort(), 17);
    EXPECT_EQ(received.size(), 1u);
}

// --- the timer shared with the window ------------------------------------

// On a timer shared with the cycle (the window gives the engine its own), the
// cycle's tick handler switches the timer off on every tick. Attached before
// the engine's, it runs first and the engine's restart stands; attached
// after, it undoes each restart and the scan stalls after its first try.
TEST_F(Engine, WindowTickHandlerMustRunBeforeTheEnginesOnASharedTimer) {
    struct Row {
        bool windowFirst;
        bool finishes;
    };
    for (const Row row : {Row{true, true}, Row{false, false}}) {
        SCOPED_TRACE(row.windowFirst ? "window first" : "engine first");
        DetectRig r;
        r.lib.AddPort(1);
        if (!row.windowFirst)
            r.cycle.reset();
        cAutoComm e;
        int starts = 0, ends = 0, done = 0;
        e.StartDetect().Attach([&](std::int32_t, std::int32_t) { ++starts; });
        e.EndDetect().Attach([&](std::int32_t, std::int32_t, bool) { ++ends; });
        e.AllOK().Attach([&] { ++done; });
        e.InitComm(r.comm, r.timer1, kProbe);
        if (!row.windowFirst)
            r.cycle = std::make_unique<RequestCycle>(r.comm, r.timer1);
        r.cycle->BeginDetection();
        e.StartAutoDetect();
        r.vt.Advance(60000);
        if (row.finishes) {
            EXPECT_EQ(starts, 9 + 15);
            EXPECT_EQ(done, 1);
        } else {
            EXPECT_EQ(starts, 1);
            EXPECT_EQ(ends, 0);
            EXPECT_EQ(done, 0);
            EXPECT_FALSE(r.timer1.Enabled());
        }
        r.cycle.reset();
    }
}

// --- lifecycle ------------------------------------------------------------

TEST_F(Engine, ReplyTimeoutRoundsHalvesToEvenAndHasA100MsFloor) {
    struct Row {
        std::size_t length;
        std::int32_t rate;
        int expected;
    };
    const Row rows[] =
        {
            {8, 300, 1200},  {8, 600, 600},    {8, 1200, 300},
            {8, 2400, 150},  {8, 4800, 100},   {8, 9600, 100},
            {8, 38400, 100}, {8, 115200, 100}, {3, 1200, 112},  // 112.5 -> even below
            {5, 1200, 188},                                     // 187.5 -> even above
            {9, 1200, 337},                                     // 337.49999999999994 in doubles
            {0, 300, 100},   {8, 0, 100},      {1u << 30, 300, INT_MAX},
        };
    for (const Row& row : rows) {
        EXPECT_EQ(cAutoComm::ReplyTimeout(row.length, row.rate), row.expected)
            << row.length << " bytes at " << row.rate;
    }
}

TEST_F(Engine, BindingClosesThePortAndArmsNothingUntilStarted) {
    rig.lib.AddPort(4);
    ASSERT_EQ(rig.comm.OpenComm(4, 9600, 0, 0), 0);
    rig.timer1.Restart(50);
    EXPECT_EQ(engine->Baudrate(), 0);
    EXPECT_EQ(engine->ComPort(), 0);
    EXPECT_EQ(engine->BaudList(), (std::vector<std::int32_t>{300, 600, 1200, 2400, 4800, 9600,
                                                             19200, 38400, 56000, 57600, 115200}));

    engine->InitComm(rig.comm, rig.timer1, kProbe);
    EXPECT_FALSE(rig.comm.PortOpen());
    EXPECT_FALSE(rig.lib.IsOpen(4));
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_EQ(rig.timer1.Interval(), 300);
    EXPECT_EQ(engine->DetectState(), 0);

    // An idle engine leaves an announcement alone, and the bytes with the port object.
    rig.lib.AddPort(5);
    ASSERT_EQ(rig.comm.OpenComm(5, 9600, 0, 0), 0);
    rig.lib.PeerSendsIn(5, 10, {0x01, 0x02});
    rig.vt.Advance(400);  // polled and announced
    EXPECT_EQ(rig.comm.DataLen(), 2);
    EXPECT_EQ(engine->DetectState(), 0);
    EXPECT_FALSE(rig.timer1.Enabled());
    EXPECT_TRUE(log.empty());
    rig.comm.CloseComm();

    // Binding again moves the engine rather than listening twice.
    engine->InitComm(rig.comm, rig.timer1, kProbe);
    EXPECT_EQ(rig.timer1.Ticked().ListenerCount(), 2u);
    EXPECT_EQ(rig.comm.OnComm().ListenerCount(), 2u);
}

TEST_F(Engine, FinishedScanIgnoresLaterAnnouncementsAndTicks) {
    struct Row {
        const char* name;
        bool reply;
    };
    for (const Row row : {Row{"past port 16", false}, Row{"after a reply", true}}) {
        SCOPED_TRACE(row.name);
        DetectRig r;
        r.cycle->BeginDetection();
        r.lib.AddPort(1);
        if (row.reply)
            r.ModuleAt(1, 300);
        cAutoComm e;
        int events = 0;
        e.StartDetect().Attach([&](std::int32_t, std::int32_t) { ++events; });
        e.EndDetect().Attach([&](std::int32_t, std::int32_t, bool) { ++events; });
        e.RecvData().Attach([&](const Bytes&, bool&) { ++events; });
        e.AllOK().Attach([&] { ++events; });
        e.InitComm(r.comm, r.timer1, kProbe);
        e.StartAutoDetect();
        r.vt.Advance(60000);
        ASSERT_TRUE(e.Finished());
        const int before = events;
        const std::int32_t port = e.ComPort();
        const std::int32_t rate = e.Baudrate();

        r.comm.OnComm().Raise();
        EXPECT_FALSE(r.timer1.Enabled());
        r.timer1.Restart(10);  // the window uses its timer again
        r.vt.Advance(100);
        EXPECT_EQ(events, before);  // in particular, no try on port 17
        EXPECT_EQ(e.ComPort(), port);
        EXPECT_EQ(e.Baudrate(), rate);
        r.timer1.SetEnabled(false);
    }
}

// The owner releases the engine from its AllOK handler, inside the engine's
// own tick; a release from any other handler must not crash either.
TEST_F(Engine, ReleaseFromInsideAHandlerStopsTheEngineCleanly) {
    struct Row {
        const char* at;
        bool reply;
    };
    const Row rows[] = {{"AllOK", false},
                        {"AllOK", true},
                        {"StartDetect", false},
                        {"EndDetect", false},
                        {"RecvData", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.at) + (row.reply ? " after a reply" : ""));
        log.clear();
        allOK = 0;
        atStartDetect = atEndDetect = atRecvData = atAllOK = nullptr;
        rig.lib.AddPort(2);
        rig.lib.onWrite = nullptr;
        if (row.reply)
            rig.ModuleAt(2, 300);
        Make();
        auto release = [this] { engine.reset(); };
        const std::string at = row.at;
        if (at == "AllOK")
            atAllOK = release;
        if (at == "StartDetect")
            atStartDetect = release;
        if (at == "EndDetect")
            atEndDetect = release;
        if (at == "RecvData")
            atRecvData = release;
        Start();
        RunUntil([this] { return !engine; }, 60000);
        ASSERT_FALSE(engine);
        const std::size_t logged = log.size();
        // Only the window's handlers are left on the lent objects.
        EXPECT_EQ(rig.timer1.Ticked().ListenerCount(), 1u);
        EXPECT_EQ(rig.comm.OnComm().ListenerCount(), 1u);
        rig.timer1.Restart(10);
        rig.comm.OnComm().Raise();
        rig.vt.Advance(100);
        EXPECT_EQ(log.size(), logged);
        rig.comm.CloseComm();
    }
}

}  // namespace
