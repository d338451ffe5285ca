// Reply latency of the real window against velq-sim, and mbpoll's against
// the same simulator for comparison. Both processes stamp on CLOCK_MONOTONIC:
// the simulator when a request is in and when a reply's last byte is out
// (--monotonic), the bench when the value shows.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "serial/cComm.h"
#include "tests/support/SimProcess.h"
#include "ui_frmMain.h"

namespace velq::bench {

namespace {

// The simulator's --com argument, the window's OpenPort and the device path given to mbpoll all
// use this number, so the three meet on one port.
constexpr int kSimPort = 7;

bool StartSim(test::SimProcess& sim) {
    std::string error;
    if (sim.Start(VELQ_SIM_PATH, {"--com", std::to_string(kSimPort), "--monotonic"}, error))
        return true;
    std::fprintf(stderr, "velq-bench: %s\n", error.c_str());
    return false;
}

std::string Lost(int lost, int total) {
    return std::to_string(lost) + " of " + std::to_string(total);
}

}  // namespace

// Pairs the i-th click with the i-th exchange in the simulator's log, so unanswered exchanges stay
// in that list to keep the indexes aligned. A missed target shows only in the rows; the return
// value is 1 only when the simulator or the port fails to start.
int RunLatency(const Options& o) {
    const std::string load = o.loaded ? ", every core busy" : "";
    ConfigHome home;
    test::SimProcess sim(home.Path());
    if (!StartSim(sim)) {
        Row("reply latency" + load, "not measured", "p99 400–460 ms", "velq-sim did not start");
        return 1;
    }
    RealWindow w(home);
    w.Show();
    if (!w.OpenPort(kSimPort, QStringLiteral("9600"))) {
        Row("reply latency" + load, "not measured", "p99 400–460 ms", "port did not open");
        return 1;
    }

    const int reads = o.runs > 0 ? o.runs : (o.smoke ? 5 : 200);
    // Both vectors hold one stamp per read, and -1 means not seen. The handlers write only over a
    // negative entry, so the first event of a read counts and later ones are ignored.
    std::vector<double> shown(static_cast<std::size_t>(reads), -1);
    std::vector<double> announced(static_cast<std::size_t>(reads), -1);
    // Tells both handlers which read to credit. While it is -1 they ignore events, so nothing
    // outside the timed loop is stamped.
    int current = -1;
    // The port object's end-of-reply announcement, after the window's own handler.
    w.Window().session().comm().OnComm().Attach([&] {
        if (current >= 0 && announced[static_cast<std::size_t>(current)] < 0)
            announced[static_cast<std::size_t>(current)] = NowSeconds();
    });
    QLineEdit& ch1 = *w.ui().CH1;
    // The read blanks CH1 (one space); the decoder writes the value.
    QObject::connect(&ch1, &QLineEdit::textChanged, &ch1, [&](const QString& text) {
        if (current >= 0 && shown[static_cast<std::size_t>(current)] < 0 &&
            !text.trimmed().isEmpty())
            shown[static_cast<std::size_t>(current)] = NowSeconds();
    });
    // Clicks at random points of the polling period, as an operator's would be.
    std::mt19937 random(7);
    // Both ends are included, which gives 50 possible pauses in whole milliseconds. The
    // generator's fixed seed repeats the same sequence on each run.
    std::uniform_int_distribution<int> pause(20, 69);
    for (int i = 0; i < reads; ++i) {
        RunFor(pause(random));
        // Set before the click, so that a change raised while click() is still running already
        // belongs to this read.
        current = i;
        w.ui().Command8->click();  // "读取CH1"
        // A read that shows nothing within 3000 ms keeps its -1 and is counted as lost below.
        RunUntil([&] { return shown[static_cast<std::size_t>(i)] >= 0; }, 3000);
    }
    current = -1;
    sim.Stop();
    const std::vector<Exchange> seen = Exchanges(sim.Log());

    std::vector<double> fromLastByte, silence, quiet, roundTrip, turnaround;
    int lost = 0, unmatched = 0;
    for (int i = 0; i < reads; ++i) {
        const double at = shown[static_cast<std::size_t>(i)];
        if (at < 0) {
            ++lost;
            continue;
        }
        // The value was shown, but the log has no finished reply at this index. It gives no sample
        // and is reported in a note, apart from the lost reads.
        if (static_cast<std::size_t>(i) >= seen.size() ||
            seen[static_cast<std::size_t>(i)].replyOut < 0) {
            ++unmatched;
            continue;
        }
        const Exchange& e = seen[static_cast<std::size_t>(i)];
        // With the reply out at 10.000 s, the announcement at 10.120 s and the value at 10.425 s,
        // the total is 425 ms, split into 120 ms of silence and 305 ms after it.
        fromLastByte.push_back((at - e.replyOut) * 1000);
        const double end = announced[static_cast<std::size_t>(i)];
        // A read without an announcement still counts in the total, so the two partial series can
        // hold fewer samples than the whole.
        if (end >= 0) {
            silence.push_back((end - e.replyOut) * 1000);
            quiet.push_back((at - end) * 1000);
        }
        roundTrip.push_back((at - e.requestIn) * 1000);
        turnaround.push_back((e.replyOut - e.requestIn) * 1000);
    }
    const Summary s = Summarize(fromLastByte);
    const bool inside = s.n > 0 && s.p99 >= 400 && s.p99 <= 460;
    std::string met = YesNo(inside && lost == 0);
    if (s.n > 0 && !inside) {
        char by[64];
        // The distance is to the nearer limit: a p99 of 475 ms gives "15 ms over", one of 380 ms
        // "20 ms under".
        std::snprintf(by, sizeof by, " (p99 %.0f ms %s)", s.p99 > 460 ? s.p99 - 460 : 400 - s.p99,
                      s.p99 > 460 ? "over" : "under");
        met += by;
    }
    Row("velq: last reply byte → CH1 shown" + load, s, "ms", 1, "p99 400–460 ms, none lost", met);
    Row("  of which: last reply byte → end of reply announced (OnComm)" + load, Summarize(silence),
        "ms", 1, "100–150 ms", "—");
    Row("  of which: OnComm → CH1 shown (Timer1 and decoding)" + load, Summarize(quiet), "ms", 1,
        "300 ms", "—");
    Row("velq: round trip, request at module → CH1 shown" + load, Summarize(roundTrip), "ms", 1,
        "—", "—");
    Row("velq: reads of CH1 lost" + load, Lost(lost, reads), "0", YesNo(lost == 0));
    const Summary sim_ = Summarize(turnaround);
    char note[200];
    std::snprintf(note, sizeof note,
                  "velq-sim's own share%s: request in → last reply byte out, median %.1f ms "
                  "(5 ms response delay and 7 bytes at 9600 baud)",
                  load.c_str(), sim_.median);
    Note(note);
    if (unmatched)
        Note(std::to_string(unmatched) + " shown values had no reply in the simulator's log");
    return 0;
}

// Takes the time of each value from mbpoll's output through a pipe, then pairs the values in order
// with the answered exchanges of the simulator's log.
int RunPeer(const Options& o) {
    ConfigHome home;
    test::SimProcess sim(home.Path());
    if (!StartSim(sim)) {
        Row("mbpoll: last reply byte → value printed", "not measured", "—",
            "velq-sim did not start");
        return 1;
    }
    const std::string device = sim.PortLinkFolder() + "/COM" + std::to_string(kSimPort);
    const int reads = o.runs > 0 ? o.runs : (o.smoke ? 5 : 200);

    // mbpoll polls register 40 (CH1) every 100 ms; its stdout is made line
    // buffered so that each value is seen when it is printed.
    std::vector<std::string> args = {"stdbuf", "-oL",  "mbpoll", "-m",  "rtu", "-b", "9600",
                                     "-P",     "none", "-a",     "1",   "-0",  "-r", "40",
                                     "-c",     "1",    "-l",     "100", "-o",  "1",  device};
    int out = -1;
    const pid_t pid = SpawnWithStdout(std::move(args), out, false);
    if (pid < 0) {
        Row("mbpoll: last reply byte → value printed", "not measured", "—", "mbpoll did not start");
        return 1;
    }

    std::vector<double> printed;
    int failed = 0;
    std::string pending;
    // Half a second a read on top of 30 s: 200 reads may take 130 s, 5 reads 32.5 s.
    const double deadline = NowSeconds() + 30 + reads * 0.5;
    // Failed reads count towards the quota too, so errors cannot hold the loop until the deadline.
    while (static_cast<int>(printed.size()) + failed < reads && NowSeconds() < deadline) {
        pollfd p{out, POLLIN, 0};
        // The one-second timeout brings the loop back to its deadline check even when mbpoll
        // prints nothing.
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char buf[512];
        const ssize_t n = read(out, buf, sizeof buf);
        // Stamped before parsing, so the work below adds nothing to the latency. Lines that arrive
        // in one read share this time.
        const double at = NowSeconds();
        if (n <= 0)
            break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        // Only complete lines are taken; a line cut by the end of the buffer stays in pending
        // until the rest arrives.
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind("[40]:", 0) == 0)
                printed.push_back(at);
            else if (line.find("failed") != std::string::npos)
                ++failed;
        }
    }
    kill(pid, SIGINT);
    int status = 0;
    // Waits up to about a second, 100 steps of 10 ms, for mbpoll to end after SIGINT.
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    // Zero means the child is still running. If the loop above has already reaped it, this call
    // returns -1 and the kill is skipped, so no signal goes to a pid that is no longer ours.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out);
    sim.Stop();

    // Every request that got a reply printed a value, in order.
    std::vector<Exchange> seen;
    // Unanswered requests are dropped here, unlike in RunLatency: they print no value, and keeping
    // one would shift every later pair.
    for (const Exchange& e : Exchanges(sim.Log()))
        if (e.replyOut >= 0)
            seen.push_back(e);
    std::vector<double> fromLastByte, roundTrip;
    for (std::size_t i = 0; i < printed.size() && i < seen.size(); ++i) {
        fromLastByte.push_back((printed[i] - seen[i].replyOut) * 1000);
        roundTrip.push_back((printed[i] - seen[i].requestIn) * 1000);
    }
    Row("mbpoll (libmodbus): last reply byte → value printed", Summarize(fromLastByte), "ms", 2,
        "—", "—");
    Row("mbpoll (libmodbus): round trip, request at module → value printed", Summarize(roundTrip),
        "ms", 2, "—", "—");
    // Covers failed reads and those not printed in time: of 200 reads with 197 printed and 2
    // failed, 3 are lost.
    const int missing = reads - static_cast<int>(printed.size());
    Row("mbpoll: reads lost", Lost(missing, reads), "—", "—");
    if (failed)
        Note("mbpoll reported " + std::to_string(failed) + " failed reads");
    return 0;
}

}  // namespace velq::bench
