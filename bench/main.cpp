// velq-bench WHAT [--runs N] [--seconds S] [--minutes M] [--loaded]
// WHAT: monitor, idle, probe, scan, busscan, latency, peer, cli, transfer, startup,
// trend, soak, serve, site [--lines N], or smoke (a few seconds of those that need no display:
// monitor, probe, idle, trend, one run of cli against the simulator, a bus scan of a few stations,
// and a short soak). Prints rows of the table for scripts/bench.sh.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Module1.h"
#include "bench/Benches.h"

using namespace velq::bench;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: velq-bench "
                 "monitor|idle|probe|scan|busscan|latency|peer|cli|network|transfer|startup|trend|"
                 "soak|serve|site|listen|"
                 "smoke "
                 "[--runs N] [--seconds S] [--minutes M] [--lines N] [--loaded]\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2)
        return Usage();
    const std::string what = argv[1];
    Options o;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--loaded")
            o.loaded = true;
        else if (arg == "--runs" && i + 1 < argc)
            o.runs = std::atoi(argv[++i]);
        else if (arg == "--minutes" && i + 1 < argc)
            o.soakMinutes = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--lines" && i + 1 < argc)
            o.lines = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc)
            o.seconds = std::max(2, std::atoi(argv[++i]));
        else
            return Usage();
    }
    // Watched from outside as a separate process: needs no application here.
    if (what == "startup")
        return RunStartup(o);

    // The window runs offscreen unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The font substitution the program makes, so the window draws the same text.
    velq::InstallFontSubstitutes();

    if (what == "monitor")
        return RunMonitor(o);
    if (what == "idle")
        return RunIdle(o);
    if (what == "probe")
        return RunProbe(o);
    if (what == "scan")
        return RunScan(o);
    if (what == "busscan")
        return RunBusScan(o);
    if (what == "latency")
        return RunLatency(o);
    if (what == "peer")
        return RunPeer(o);
    if (what == "cli")
        return RunCliBench(o);
    if (what == "network")
        return RunNetworkBench(o);
    if (what == "trend")
        return RunTrend(o);
    if (what == "transfer")
        return RunTransfer(o);
    if (what == "soak")
        return RunSoak(o);
    if (what == "serve")
        return RunServeBench(o);
    if (what == "site")
        return RunSiteBench(o);
    if (what == "listen")
        return RunListenBench(o);
    if (what == "smoke") {
        o.smoke = true;
        int rc = RunMonitor(o);
        rc |= RunProbe(o);
        rc |= RunIdle(o);
        rc |= RunCliBench(o);
        rc |= RunNetworkBench(o);
        rc |= RunTrend(o);
        rc |= RunBusScan(o);
        rc |= RunSoak(o);
        rc |= RunServeBench(o);
        rc |= RunSiteBench(o);
        rc |= RunListenBench(o);
        return rc;
    }
    return Usage();
}
