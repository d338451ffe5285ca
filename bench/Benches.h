#pragma once

#include "bench/BenchSupport.h"

namespace velq::bench {

// Each prints its rows of the table; the exit code is 0 unless the
// benchmark itself could not run (no simulator, no port), never for a miss.
int RunMonitor(const Options& o);
int RunIdle(const Options& o);
int RunProbe(const Options& o);
int RunScan(const Options& o);
int RunBusScan(const Options& o);
int RunLatency(const Options& o);
int RunPeer(const Options& o);
int RunStartup(const Options& o);
int RunCliBench(const Options& o);
int RunNetworkBench(const Options& o);
int RunTrend(const Options& o);
int RunTransfer(const Options& o);
int RunSoak(const Options& o);
int RunServeBench(const Options& o);
int RunSiteBench(const Options& o);
int RunListenBench(const Options& o);

}  // namespace velq::bench
