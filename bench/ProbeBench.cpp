// The probe of port numbers 1-100 that the main window's load runs.
#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "serial/PortMap.h"
#include "serial/QtSerialBackend.h"
#include "serial/cComm.h"

namespace velq::bench {

int RunProbe(const Options& o) {
    ConfigHome home;
    // As when the simulator runs: one linked terminal, the rest the machine's
    // own devices (the defaults of every number without a link).
    test::Pty pty;
    home.Link(7, pty.SlavePath());
    SteadyClock clock;
    QtSerialBackend serial{PortMap(home.PortsFolder())};
    cComm comm(serial, clock);

    std::vector<std::int32_t> ports;
    const int found = comm.GetComPortList(ports);  // warms the file-system caches
    const int runs = o.runs > 0 ? o.runs : (o.smoke ? 3 : 50);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t0 = NowSeconds();
        comm.GetComPortList(ports);
        ms.push_back((NowSeconds() - t0) * 1000);
    }
    const Summary s = Summarize(ms);
    Row("port probe COM1-COM100 at load", s, "ms", 2, "≤ 20 ms", YesNo(s.p99 <= 20));

    std::string list;
    for (int i = 0; i < found; ++i)
        list += (i ? ", COM" : "COM") + std::to_string(ports[static_cast<std::size_t>(i)]);
    char note[256];
    std::snprintf(note, sizeof note,
                  "the probe found %d port(s): %s (COM7 is the bench's terminal)", found,
                  list.empty() ? "none" : list.c_str());
    Note(note);
    return 0;
}

}  // namespace velq::bench
