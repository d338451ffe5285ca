// What an open port costs while nothing happens: wake-ups, CPU, heap
// allocations, resident memory; and what one poll allocates.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QLineEdit>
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
#include "serial/QtTimerScheduler.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/VirtualTime.h"
#include "ui_frmMain.h"

namespace velq::bench {

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Voluntary context switches of the whole process: each is a wait in the
// kernel that something then ended, that is, a wake-up.
double WakeUps() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_nvcsw);
}

// A point of an idle run, read without allocating.
struct Sample {
    double wakeUps;
    double cpu;
    double wall;
    std::uint64_t allocations;  // of the UI thread, where the program runs
    std::uint64_t everywhere;   // of every thread
    double rss;
};

Sample Now() {
    return {WakeUps(),           CpuSeconds(),  NowSeconds(),
            ThreadAllocations(), Allocations(), ResidentMB()};
}

// Runs the event loop for segments x segmentMs, with one sample at the start
// and one at the end of each segment, taken by a timer that was set up
// beforehand: one wake-up of its own per segment, no allocation.
std::vector<Sample> SampleIdle(int segments, int segmentMs) {
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(segments) + 1);
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(segmentMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        samples.push_back(Now());
        if (static_cast<int>(samples.size()) > segments)
            loop.quit();
    });
    tick.start();
    // The first sample once the loop runs, after what starting it allocates.
    QTimer::singleShot(0, &loop, [&] { samples.push_back(Now()); });
    loop.exec();
    return samples;
}

struct Rates {
    std::vector<double> wakeUps, cpu, allocations, rss;
    double totalWakeUps = 0, totalCpu = 0;
    std::uint64_t uiAllocations = 0, allAllocations = 0;
    double seconds = 0;
};

Rates RatesOf(const std::vector<Sample>& s) {
    Rates r;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double wall = s[i].wall - s[i - 1].wall;
        r.wakeUps.push_back((s[i].wakeUps - s[i - 1].wakeUps) / wall);
        r.cpu.push_back((s[i].cpu - s[i - 1].cpu) / wall * 100);
        r.allocations.push_back(static_cast<double>(s[i].allocations - s[i - 1].allocations));
    }
    for (const Sample& x : s)
        r.rss.push_back(x.rss);
    if (s.size() > 1) {
        r.seconds = s.back().wall - s.front().wall;
        r.totalWakeUps = (s.back().wakeUps - s.front().wakeUps) / r.seconds;
        r.totalCpu = (s.back().cpu - s.front().cpu) / r.seconds * 100;
        r.uiAllocations = s.back().allocations - s.front().allocations;
        r.allAllocations = s.back().everywhere - s.front().everywhere;
    }
    return r;
}

// The port object's poll alone, over the real Qt backend on a terminal, on
// hand-driven time so that a reply's silence passes without waiting: polls
// that collect a reply, polls of silence, polls that announce its end. The
// Qt event loop runs between the steps, so the backend's wake comes in.
void PollAllocations(const ConfigHome& home, test::Pty& pty, int com, int steps) {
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
    int polls = 0, announced = 0;
    timer.Ticked().Attach([&] { ++polls; });
    comm.OnComm().Attach([&] { ++announced; });
    // Half-way between two polls, so that a wake sets up a poll to come.
    time.Advance(25);
    const Bytes reply = {0x01, 0x03, 0x02, 0x01, 0x5C, 0xB9, 0xED};
    std::vector<double> counts;
    counts.reserve(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i) {
        if (i % 10 == 0) {
            pty.Send(reply);
            RunFor(2);  // the bytes reach the terminal; Qt reads them and wakes the port object
        }
        QCoreApplication::processEvents();
        const int before = polls;
        const std::uint64_t allocations = Allocations();
        time.Advance(50);
        if (polls != before)
            counts.push_back(static_cast<double>(Allocations() - allocations));
    }
    comm.CloseComm();
    if (counts.empty()) {
        Row("heap allocations in one poll (port object, Qt backend, pty)", "not measured", "0",
            "no poll ran");
        return;
    }
    // The first read of an open port sets up Qt Serial Port's read buffer,
    // which then stays for as long as the port is open.
    const double first = counts.front();
    counts.erase(counts.begin());
    const Summary s = Summarize(counts);
    Row("heap allocations in one poll, after the first (port object, Qt backend, pty)", s, "", 0,
        "0", YesNo(s.max == 0));
    char note[256];
    std::snprintf(note, sizeof note,
                  "the poll row: %d replies in %d steps of 50 ms took %d polls (the rest of the "
                  "time nothing polled) and were announced %d times; the first poll after the "
                  "open allocated %.0f times",
                  (steps + 9) / 10, steps, polls, announced, first);
    Note(note);
}

// The same on real time and Qt's timers, as the program runs: what each poll
// allocates, counted from just before the port object's handler to just
// after it, so the re-arming of the timer inside a poll is counted too.
void PollAllocationsOnQtTimers(const ConfigHome& home, test::Pty& pty, int com, int replies) {
    SteadyClock clock;
    QtTimerScheduler timers;
    QtSerialBackend serial{PortMap(home.PortsFolder())};
    Timer timer(timers);
    std::uint64_t before = 0;
    // The poll that picks a reply up, the polls of silence after it, and the
    // one that announces its end and stops the timer.
    std::vector<double> pickUp, silence, end;
    for (auto* v : {&pickUp, &silence, &end})
        v->reserve(static_cast<std::size_t>(replies) * 4 + 8);
    bool inBurst = false, announced = false;
    timer.Ticked().Attach([&] {
        announced = false;
        before = Allocations();
    });
    cComm comm(serial, clock);
    comm.InitObject(timer);
    comm.OnComm().Attach([&] { announced = true; });
    timer.Ticked().Attach([&] {
        const double n = static_cast<double>(Allocations() - before);
        (announced ? end : inBurst ? silence : pickUp).push_back(n);
        inBurst = !announced;
    });
    if (comm.OpenComm(com, 9600, 0, 0) != 0)
        return;
    const Bytes reply = {0x01, 0x03, 0x02, 0x01, 0x5C, 0xB9, 0xED};
    for (int i = 0; i < replies; ++i) {
        pty.Send(reply);
        RunFor(300);
    }
    comm.CloseComm();
    if (pickUp.size() > 1)
        pickUp.erase(pickUp.begin());  // Qt's read buffer, set up once per open
    Row("heap allocations in one poll on Qt's timers: the poll that picks a reply up (after the "
        "first)",
        Summarize(pickUp), "", 0, "0", YesNo(Summarize(pickUp).max == 0));
    Row("heap allocations in one poll on Qt's timers: polls of silence", Summarize(silence), "", 0,
        "0", YesNo(Summarize(silence).max == 0));
    Row("heap allocations in one poll on Qt's timers: the poll that announces the end and stops "
        "the timer",
        Summarize(end), "", 0, "0", YesNo(Summarize(end).max == 0));
}

// The floor under any 50 ms poll on this machine: the same event loop
// waking every 50 ms with nothing to do, no window and no port.
double EventLoopFloor(int seconds) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(seconds) + 1);
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks % 20 == 0)
            samples.push_back(Now());
    });
    samples.push_back(Now());
    timer.start(50);
    RunFor(seconds * 1000 + 25);
    const Rates r = RatesOf(samples);
    Row("for scale: the bare event loop waking every 50 ms (no window, no port), CPU",
        Summarize(r.cpu), "%", 3, "—", "—");
    Row("for scale: the bare event loop waking every 50 ms, wake-ups per second",
        Summarize(r.wakeUps), "/s", 1, "—", "—");
    return r.totalCpu;
}

}  // namespace

int RunIdle(const Options& o) {
    if (!kCountingAllocations)
        Note("this build does not count allocations (sanitizers): allocation rows are 0");
    ConfigHome home;
    test::Pty windowPort, harnessPort;
    home.Link(5, windowPort.SlavePath());
    home.Link(6, harnessPort.SlavePath());

    const double floor = EventLoopFloor(o.smoke ? 1 : std::min(o.seconds, 20));
    PollAllocations(home, harnessPort, 6, o.smoke ? 100 : 1000);
    PollAllocationsOnQtTimers(home, harnessPort, 6, o.smoke ? 3 : 20);

    RealWindow w(home);
    w.Show();
    if (!w.OpenPort(5, QStringLiteral("9600"))) {
        Row("idle wake-ups", "not measured", "≤ 1 per second", "port did not open");
        return 1;
    }
    // The caret of a text box with the focus blinks, and every blink is a
    // wake-up; the operator's click on "打开" leaves the focus on the button.
    if (QWidget* focus = QApplication::focusWidget())
        if (qobject_cast<QLineEdit*>(focus))
            focus->clearFocus();
    RunFor(1000);

    int polls = 0;
    Event<>& poll = w.Window().session().PollTicked();
    const auto id = poll.Attach([&] { ++polls; });
    const int seconds = o.smoke ? 2 : o.seconds;
    const int segmentMs = o.smoke ? 1000 : 10000;
    const Rates idle = RatesOf(SampleIdle(std::max(1, seconds * 1000 / segmentMs), segmentMs));
    poll.Detach(id);

    char met[96];
    std::snprintf(met, sizeof met, "%s (%.2f /s over %.0f s)",
                  YesNo(idle.totalWakeUps <= 1).c_str(), idle.totalWakeUps, idle.seconds);
    Row("wake-ups per second, port open on a silent line, no focus in a text box (whole process, "
        "per " +
            std::to_string(segmentMs / 1000) + " s)",
        Summarize(idle.wakeUps), "/s", 2, "≤ 1 /s", met);
    std::snprintf(met, sizeof met, "%s (%.3f %% over %.0f s)",
                  YesNo(idle.totalCpu <= floor).c_str(), idle.totalCpu, idle.seconds);
    Row("idle CPU, port open on a silent line (share of one core, per " +
            std::to_string(segmentMs / 1000) + " s)",
        Summarize(idle.cpu), "%", 3, "≤ the bare event loop row", met);
    const Summary allocs = Summarize(idle.allocations);
    Row("heap allocations while idle with the port open, whole program (UI thread, per " +
            std::to_string(segmentMs / 1000) + " s)",
        allocs, "", 0, "0", YesNo(idle.uiAllocations == 0));
    char note[200];
    std::snprintf(note, sizeof note,
                  "idle run: the port object polled %d times in %.0f s; the sampling timer itself "
                  "wakes the process once per %d s",
                  polls, idle.seconds, segmentMs / 1000);
    Note(note);
    if (idle.allAllocations != idle.uiAllocations)
        Note("other threads of the idle program (Qt's own workers) allocated " +
             std::to_string(idle.allAllocations - idle.uiAllocations) + " times in " +
             std::to_string(seconds) + " s");
    const Summary mem = Summarize(idle.rss);
    char peak[64];
    std::snprintf(peak, sizeof peak, "%s (peak %.1f MB)", YesNo(mem.max <= 60).c_str(),
                  PeakResidentMB());
    Row("resident memory, idle with the port open", mem, "MB", 1, "≤ 60 MB", peak);

    // For comparison: the same, with the caret blinking in a text box.
    if (!o.smoke) {
        w.ui().Slaveaddr->setFocus();
        RunFor(1000);
        const Rates caret = RatesOf(SampleIdle(1, 10000));
        char value[64];
        std::snprintf(value, sizeof value, "%.2f /s", caret.totalWakeUps);
        Row("for comparison: wake-ups per second, the same with the focus in a text box (its "
            "caret blinks)",
            value, "—", "—");
        w.ui().Slaveaddr->clearFocus();
    }
    return 0;
}

}  // namespace velq::bench
