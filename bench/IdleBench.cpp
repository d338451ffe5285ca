// What an open port costs while nothing happens: CPU, heap allocations per
// poll, resident memory.
#include <time.h>

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/CountingAllocator.h"
#include "bench/Stats.h"
#include "serial/PortMap.h"
#include "serial/QtSerialBackend.h"
#include "serial/Timer.h"
#include "serial/VirtualTime.h"
#include "serial/cComm.h"

namespace velq::bench {

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The port object's poll alone, over the real Qt backend on a terminal, on
// hand-driven time so that a reply's silence passes without waiting: idle
// polls, polls that collect a reply, polls that announce its end.
void PollAllocations(const ConfigHome& home, test::Pty& pty, int com, int polls) {
    VirtualTime time;
    QtSerialBackend serial{PortMap(home.PortsFolder())};
    Timer timer(time);
    cComm comm(serial, time);
    comm.InitObject(timer);
    if (comm.OpenComm(com, 9600, 0, 0) != 0) {
        Row("heap allocations in one poll (port object, Qt backend, pty)", "not measured", "0",
            "port did not open");
        return;
    }
    int announced = 0;
    comm.OnComm().Attach([&] { ++announced; });
    const Bytes reply = {0x01, 0x03, 0x02, 0x01, 0x5C, 0xB9, 0xDD};
    std::vector<double> counts;
    counts.reserve(static_cast<std::size_t>(polls));
    for (int i = 0; i < polls; ++i) {
        if (i % 10 == 0)
            pty.Send(reply);
        const std::uint64_t before = Allocations();
        time.Advance(50);  // one tick of the polling timer
        counts.push_back(static_cast<double>(Allocations() - before));
    }
    comm.CloseComm();
    // The first read of an open port sets up Qt Serial Port's read buffer,
    // which then stays for as long as the port is open.
    const double first = counts.front();
    counts.erase(counts.begin());
    const Summary s = Summarize(counts);
    Row("heap allocations in one poll, after the first (port object, Qt backend, pty)", s, "", 0,
        "0", YesNo(s.max == 0));
    char note[256];
    std::snprintf(note, sizeof note,
                  "the %d polls of the port object collected %d replies and announced %d; the "
                  "first poll after the open allocated %.0f times (Qt's read buffer)",
                  polls, (polls + 9) / 10, announced, first);
    Note(note);
}

// The floor under any 50 ms poll on this machine: the same event loop
// waking every 50 ms with nothing to do, no window and no port.
void EventLoopFloor(int seconds) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    std::vector<double> share;
    share.reserve(static_cast<std::size_t>(seconds) + 1);
    int ticks = 0;
    double cpu = CpuSeconds(), wall = NowSeconds();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks % 20)
            return;
        const double c = CpuSeconds(), w = NowSeconds();
        share.push_back((c - cpu) / (w - wall) * 100);
        cpu = c;
        wall = w;
    });
    timer.start(50);
    RunFor(seconds * 1000 + 25);
    Row("for scale: the bare event loop waking every 50 ms (no window, no port)", Summarize(share),
        "%", 3, "—", "—");
}

}  // namespace

int RunIdle(const Options& o) {
    if (!kCountingAllocations)
        Note("this build does not count allocations (sanitizers): allocation rows are 0");
    ConfigHome home;
    test::Pty windowPort, harnessPort;
    home.Link(5, windowPort.SlavePath());
    home.Link(6, harnessPort.SlavePath());

    EventLoopFloor(o.smoke ? 1 : std::min(o.seconds, 20));
    PollAllocations(home, harnessPort, 6, o.smoke ? 100 : 1000);

    RealWindow w(home);
    w.Show();
    if (!w.OpenPort(5, QStringLiteral("9600"))) {
        Row("idle CPU", "not measured", "≤ 0.1 % of a core", "port did not open");
        return 1;
    }
    RunFor(1000);

    // Sampled at the end of every tick of the polling timer, after the port
    // object's own poll, into memory reserved beforehand.
    struct Sample {
        std::uint64_t allocations;  // of the UI thread, where the program runs
        std::uint64_t everywhere;   // of every thread
        double cpu;
        double wall;
        double rss;
    };
    const int seconds = o.smoke ? 2 : o.seconds;
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(seconds) * 40 + 100);
    Timer& poll = w.Window().timerPCComm();
    const auto id = poll.Ticked().Attach([&] {
        if (samples.size() == samples.capacity())
            return;
        const bool everySecond = samples.size() % 20 == 0;
        samples.push_back({ThreadAllocations(), Allocations(), CpuSeconds(), NowSeconds(),
                           everySecond ? ResidentMB() : 0.0});
    });
    RunFor(seconds * 1000);
    poll.Ticked().Detach(id);

    std::vector<double> perPoll, share, rss;
    for (std::size_t i = 1; i < samples.size(); ++i)
        perPoll.push_back(static_cast<double>(samples[i].allocations - samples[i - 1].allocations));
    for (std::size_t i = 20; i < samples.size(); i += 20) {
        const Sample& a = samples[i - 20];
        const Sample& b = samples[i];
        share.push_back((b.cpu - a.cpu) / (b.wall - a.wall) * 100);
    }
    for (std::size_t i = 0; i < samples.size(); i += 20)
        rss.push_back(samples[i].rss);

    double total = 0;
    if (samples.size() > 1)
        total = (samples.back().cpu - samples.front().cpu) /
                (samples.back().wall - samples.front().wall) * 100;
    char met[64];
    std::snprintf(met, sizeof met, "%s (%.3f %% over %d s)", YesNo(total <= 0.1).c_str(), total,
                  seconds);
    Row("idle CPU, port open and polling (share of one core, per second)", Summarize(share), "%", 3,
        "≤ 0.1 %", met);
    const Summary allocs = Summarize(perPoll);
    Row("heap allocations per 50 ms poll, whole idle program (UI thread)", allocs, "", 0, "0",
        YesNo(allocs.max == 0));
    if (samples.size() > 1) {
        const std::uint64_t ui = samples.back().allocations - samples.front().allocations;
        const std::uint64_t all = samples.back().everywhere - samples.front().everywhere;
        if (all != ui)
            Note("other threads of the idle program (Qt's own workers) allocated " +
                 std::to_string(all - ui) + " times in " + std::to_string(seconds) + " s");
    }
    const Summary mem = Summarize(rss);
    char peak[64];
    std::snprintf(peak, sizeof peak, "%s (peak %.1f MB)", YesNo(mem.max <= 60).c_str(),
                  PeakResidentMB());
    Row("resident memory, idle with the port open", mem, "MB", 1, "≤ 60 MB", peak);
    char note[128];
    std::snprintf(note, sizeof note, "idle run: %zu polls in %d s", samples.size(), seconds);
    Note(note);
    return 0;
}

}  // namespace velq::bench
