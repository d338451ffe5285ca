// velq-cli beside mbpoll against the same velq-sim, each run a process of its
// own: a read of CH1-CH12, a backup and a restore of a whole configuration.
// Times run from the request's arrival at the simulator (its --monotonic log)
// to the last output the program printed, so process start-up is left out of
// both sides; mbpoll's side of backup and restore is the sum of its round
// trips for the same registers, one request per run of mbpoll.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "device/ModuleConfig.h"
#include "tests/support/SimProcess.h"

namespace velq::bench {

namespace {

constexpr int kSimPort = 8;
// The silence Modbus RTU asks between frames at 9600 baud, 8N1: 3.5
// characters of 10 bits. A program that sends the next request sooner breaks
// the line's framing; mbpoll's runs, one per request, leave it out.
constexpr double kGapMs = 3.5 * 10 * 1000 / 9600;

struct Timed {
    int exitCode = -1;
    double lastOutput = -1;  // NowSeconds() of the last stdout bytes
    std::string out;
};

Timed RunTimed(std::vector<std::string> args) {
    Timed t;
    int out = -1;
    const pid_t pid = SpawnWithStdout(std::move(args), out, true);
    if (pid < 0)
        return t;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0)
            break;
        t.lastOutput = NowSeconds();
        t.out.append(buf, static_cast<std::size_t>(n));
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        t.exitCode = WEXITSTATUS(status);
    return t;
}

// The part of a run the line bounds: from the first request's arrival at the
// module to the end of the last reply, beside its limit: the module's own
// time for each exchange (its delay and the reply's bytes on the line, as
// velq-sim paced them) and the 3.5-character gap before every request after
// the first. The pseudo-terminal hands a request over at once, so a
// request's own line time is not in either.
struct LineBound {
    double ms = -1;
    double limitMs = -1;
};

LineBound LineBoundOf(const std::vector<Exchange>& seen, std::size_t from) {
    LineBound b;
    if (seen.size() <= from || seen.back().replyOut < 0)
        return b;
    double limit = 0;
    for (std::size_t i = from; i < seen.size(); ++i) {
        if (seen[i].replyOut < 0)
            return b;
        limit += (seen[i].replyOut - seen[i].requestIn) * 1000 + (i > from ? kGapMs : 0);
    }
    b.ms = (seen.back().replyOut - seen[from].requestIn) * 1000;
    b.limitMs = limit;
    return b;
}

// One run: the program's time from its first request at the module to its
// last output, or -1 when it failed or the simulator saw nothing.
double RunAgainst(test::SimProcess& sim, const std::vector<std::string>& args,
                  LineBound* bound = nullptr) {
    const std::size_t before = Exchanges(sim.Log()).size();
    const Timed t = RunTimed(args);
    const auto seen = Exchanges(sim.Log());
    if (t.exitCode != 0 || seen.size() <= before || t.lastOutput < 0)
        return -1;
    if (bound)
        *bound = LineBoundOf(seen, before);
    return (t.lastOutput - seen[before].requestIn) * 1000;
}

std::vector<std::string> Mbpoll(const std::string& device, const ModbusRequest& r) {
    std::vector<std::string> a = {"mbpoll",
                                  "-m",
                                  "rtu",
                                  "-b",
                                  "9600",
                                  "-P",
                                  "none",
                                  "-a",
                                  "1",
                                  "-0",
                                  "-1",
                                  "-o",
                                  "1",
                                  "-t",
                                  "4",
                                  "-r",
                                  std::to_string(r.address)};
    if (r.function == 0x06) {
        a.insert(a.end(), {device, "--", std::to_string(r.values[0])});
    } else {
        a.insert(a.end(), {"-c", std::to_string(r.count), device});
    }
    return a;
}

// mbpoll's side: each request a run of its own, the round trips summed with
// the line's gap between them.
double MbpollSum(test::SimProcess& sim, const std::string& device,
                 const std::vector<ModbusRequest>& requests) {
    double sum = 0;
    for (const ModbusRequest& r : requests) {
        const double ms = RunAgainst(sim, Mbpoll(device, r));
        if (ms < 0)
            return -1;
        sum += ms + (sum > 0 ? kGapMs : 0);
    }
    return sum;
}

void Ratio(const std::string& metric, const Summary& cli, const Summary& peer, double limit) {
    const double ratio = peer.median > 0 ? cli.median / peer.median : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f×", ratio);
    Row(metric, buf, "≤ " + Format(limit, "", 1) + "× (medians)",
        YesNo(ratio > 0 && ratio <= limit));
}

bool Keep(std::vector<double>& into, double ms) {
    if (ms < 0)
        return false;
    into.push_back(ms);
    return true;
}

// mbpoll's request to another station.
std::vector<std::string> MbpollAt(const std::string& device, int station, const ModbusRequest& r) {
    std::vector<std::string> a = Mbpoll(device, r);
    a[8] = std::to_string(station);  // after "-a"
    return a;
}

void FleetRows(const Options& o, const std::string& cli, int runs);

}  // namespace

int RunCliBench(const Options& o) {
    ConfigHome home;
    test::SimProcess sim(home.Path());
    std::string error;
    if (!sim.Start(VELQ_SIM_PATH, {"--com", std::to_string(kSimPort), "--monotonic"}, error)) {
        std::fprintf(stderr, "velq-bench: %s\n", error.c_str());
        Row("velq-cli beside mbpoll", "not measured", "—", "velq-sim did not start");
        return 1;
    }
    const std::string device = sim.PortLinkFolder() + "/COM" + std::to_string(kSimPort);
    const std::string cli = VELQ_CLI_PATH;
    const std::vector<std::string> port = {cli, "--port", "COM" + std::to_string(kSimPort)};
    const auto with = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> a = port;
        a.insert(a.end(), more);
        return a;
    };
    const int runs = o.runs > 0 ? o.runs : (o.smoke ? 1 : 50);

    // Two configurations the restores alternate between, 13 fields apart:
    // every upper limit and the sensor type.
    const std::string fileA = home.Path() + "/a.json";
    const std::string fileB = home.Path() + "/b.json";
    const Timed backup = RunTimed(with({"backup", fileA}));
    QFile a(QString::fromStdString(fileA));
    const auto parsed =
        a.open(QIODevice::ReadOnly) ? ConfigFromJson(a.readAll()) : ConfigFromJson({});
    if (backup.exitCode != 0 || !std::holds_alternative<ModuleConfig>(parsed)) {
        Row("velq-cli beside mbpoll", "not measured", "—", "velq-cli backup failed");
        return 1;
    }
    const ModuleConfig configA = std::get<ModuleConfig>(parsed);
    ModuleConfig configB = configA;
    for (ChannelConfig& ch : configB.channels)
        ch.upper += 5;
    configB.sensorType = (configA.sensorType + 1) % 10;
    QFile b(QString::fromStdString(fileB));
    if (!b.open(QIODevice::WriteOnly) || b.write(ConfigToJson(configB)) < 0) {
        Row("velq-cli beside mbpoll", "not measured", "—", "could not write a configuration");
        return 1;
    }
    b.close();

    const std::vector<ModbusRequest> reads = ConfigReads(1);
    // The requests of a restore into `to` from the other one: reads, writes, read-backs.
    const auto restoreOf = [&](const ModuleConfig& from, const ModuleConfig& to) {
        std::vector<ModbusRequest> all = reads;
        const auto writes = RestoreWrites(1, from, to, false);
        for (const ConfigWrite& w : writes)
            all.push_back(w.request);
        for (const ModbusRequest& r : ReadBackReads(1, writes))
            all.push_back(r);
        return all;
    };
    const std::vector<ModbusRequest> toA = restoreOf(configB, configA);
    const std::vector<ModbusRequest> toB = restoreOf(configA, configB);
    const auto writes = RestoreWrites(1, configA, configB, false);
    const std::vector<ModbusRequest>& restoreRequests = toB;

    std::vector<double> cliRead, peerRead, cliBackup, peerBackup, cliRestore, peerRestore;
    // The line-bound part of each backup and restore, and its limit.
    std::vector<double> backupLine, backupLimit, restoreLine, restoreLimit;
    const auto keepBound = [](const LineBound& b, std::vector<double>& ms,
                              std::vector<double>& limit) {
        if (b.ms < 0)
            return;
        ms.push_back(b.ms);
        limit.push_back(b.limitMs);
    };
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        failed += !Keep(cliRead, RunAgainst(sim, with({"read", "channels"})));
        failed += !Keep(peerRead, RunAgainst(sim, Mbpoll(device, {1, 0x03, 0x0028, 12, {}})));
        LineBound bound;
        failed += !Keep(cliBackup, RunAgainst(sim, with({"backup", "-"}), &bound));
        keepBound(bound, backupLine, backupLimit);
        failed += !Keep(peerBackup, MbpollSum(sim, device, reads));
        // Back and forth, so every run writes the same 13 fields; mbpoll then
        // writes the values just restored, so the module stays where it is.
        const bool toFileA = i % 2 == 1;
        bound = {};
        failed +=
            !Keep(cliRestore, RunAgainst(sim, with({"restore", toFileA ? fileA : fileB}), &bound));
        keepBound(bound, restoreLine, restoreLimit);
        failed += !Keep(peerRestore, MbpollSum(sim, device, toFileA ? toA : toB));
    }

    const Summary read = Summarize(cliRead), peer = Summarize(peerRead);
    Row("velq-cli read channels: request at module → CH1-CH12 printed", read, "ms", 2, "—", "—");
    Row("mbpoll -c 12 (libmodbus): request at module → values printed", peer, "ms", 2, "—", "—");
    Ratio("velq-cli / mbpoll, one read of CH1-CH12", read, peer, 1.1);
    const Summary bk = Summarize(cliBackup), pbk = Summarize(peerBackup);
    Row("velq-cli backup (7 reads): first request at module → file printed", bk, "ms", 1, "—", "—");
    Row("mbpoll: the same 7 reads, round trips and the gaps between them summed", pbk, "ms", 1, "—",
        "—");
    Ratio("velq-cli / mbpoll, backup", bk, pbk, 1.3);
    const std::string restoreWhat =
        std::to_string(reads.size()) + " reads, " + std::to_string(writes.size()) + " writes, " +
        std::to_string(restoreRequests.size() - reads.size() - writes.size()) + " read-backs";
    const Summary rs = Summarize(cliRestore), prs = Summarize(peerRestore);
    Row("velq-cli restore (" + restoreWhat + "): first request at module → done", rs, "ms", 1, "—",
        "—");
    Row("mbpoll: the same " + std::to_string(restoreRequests.size()) +
            " requests, round trips and the gaps between them summed",
        prs, "ms", 1, "—", "—");
    Ratio("velq-cli / mbpoll, restore", rs, prs, 1.3);
    // Against the line itself: what the module and the gaps between frames
    // leave no program to save.
    const Summary bl = Summarize(backupLine), blim = Summarize(backupLimit);
    Row("velq-cli backup: first request in → last reply out", bl, "ms", 1, "—", "—");
    Row("the line-time limit of the same exchanges (module time + 3.5-character gaps)", blim, "ms",
        1, "—", "—");
    Ratio("velq-cli backup / the line-time limit", bl, blim, 1.1);
    const Summary rl = Summarize(restoreLine), rlim = Summarize(restoreLimit);
    Row("velq-cli restore: first request in → last reply out", rl, "ms", 1, "—", "—");
    Row("the line-time limit of the same exchanges (module time + 3.5-character gaps)", rlim, "ms",
        1, "—", "—");
    Ratio("velq-cli restore / the line-time limit", rl, rlim, 1.1);
    if (failed)
        Note("velq-cli bench: " + std::to_string(failed) + " runs failed and were left out");
    FleetRows(o, cli, runs);
    return 0;
}

// The same read of CH1-CH12 behind a gateway: velq-sim's Modbus TCP and RTU
// over TCP servers on the loopback address, velq-cli over both beside
// mbpoll -m tcp, runs interleaved so that all three see the same machine.
int RunNetworkBench(const Options& o) {
    ConfigHome home;
    test::SimProcess sim(home.Path());
    std::string error;
    if (!sim.Start(VELQ_SIM_PATH, {"--listen", "tcp:0", "--listen", "mbap:0", "--monotonic"},
                   error)) {
        std::fprintf(stderr, "velq-bench: %s\n", error.c_str());
        Row("velq-cli over the network beside mbpoll -m tcp", "not measured", "—",
            "velq-sim did not start");
        return 1;
    }
    const std::string cli = VELQ_CLI_PATH;
    const std::string mbapPort = std::to_string(sim.MbapPort());
    const std::vector<std::string> overMbap = {cli, "--port", "mbap://127.0.0.1:" + mbapPort,
                                               "read", "channels"};
    const std::vector<std::string> overTcp = {
        cli, "--port", "tcp://127.0.0.1:" + std::to_string(sim.TcpPort()), "read", "channels"};
    const std::vector<std::string> peer = {"mbpoll", "-m", "tcp", "-p",       mbapPort, "-a",
                                           "1",      "-0", "-1",  "-t",       "4",      "-r",
                                           "40",     "-c", "12",  "127.0.0.1"};
    const int runs = o.runs > 0 ? o.runs : (o.smoke ? 1 : 50);
    std::vector<double> cliMbap, cliTcp, mbpoll;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        failed += !Keep(cliMbap, RunAgainst(sim, overMbap));
        failed += !Keep(mbpoll, RunAgainst(sim, peer));
        failed += !Keep(cliTcp, RunAgainst(sim, overTcp));
    }
    const Summary m = Summarize(cliMbap), p = Summarize(mbpoll), t = Summarize(cliTcp);
    Row("velq-cli --port mbap:// read channels (Modbus TCP, loopback): request at module → "
        "CH1-CH12 printed",
        m, "ms", 2, "—", "—");
    Row("mbpoll -m tcp -c 12 (libmodbus), same server: request at module → values printed", p, "ms",
        2, "—", "—");
    Ratio("velq-cli mbap:// / mbpoll -m tcp, one read of CH1-CH12", m, p, 1.1);
    Row("velq-cli --port tcp:// read channels (RTU over TCP, loopback): request at module → "
        "CH1-CH12 printed",
        t, "ms", 2, "—", "—");
    Ratio("velq-cli tcp:// / mbpoll -m tcp, one read of CH1-CH12", t, p, 1.1);
    if (failed)
        Note("network bench: " + std::to_string(failed) + " runs failed and were left out");
    return 0;
}

namespace {

// One fresh simulator for a run that changes the module for good.
double OnFreshModule(const ConfigHome& home, int com, const std::vector<std::string>& args) {
    test::SimProcess sim(home.Path());
    std::string error;
    if (!sim.Start(VELQ_SIM_PATH, {"--com", std::to_string(com), "--monotonic", "--force"}, error))
        return -1;
    return RunAgainst(sim, args);
}

// Raw access, a bus of ten stations, and commissioning, beside their mbpoll
// (or velq-cli) equivalents.
void FleetRows(const Options& o, const std::string& cli, int runs) {
    ConfigHome home;
    test::SimProcess bus(home.Path());
    std::string error;
    if (!bus.Start(VELQ_SIM_PATH,
                   {"--com", "9", "--monotonic", "--stations", "1,2,3,4,5,6,7,8,9,10"}, error)) {
        Row("velq-cli on a bus", "not measured", "—", "velq-sim did not start");
        return;
    }
    const std::string device = bus.PortLinkFolder() + "/COM9";
    std::vector<double> cliRaw, peerRaw, cliBus, peerBus, commission, restoreVerify;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        failed +=
            !Keep(cliRaw, RunAgainst(bus, {cli, "--port", "COM9", "raw", "read", "40", "12"}));
        failed += !Keep(peerRaw, RunAgainst(bus, Mbpoll(device, {1, 0x03, 40, 12, {}})));
        failed += !Keep(cliBus, RunAgainst(bus, {cli, "--port", "COM9", "--station", "1-10", "read",
                                                 "channels"}));
        double sum = 0;
        for (int s = 1; s <= 10 && sum >= 0; ++s) {
            const double ms = RunAgainst(bus, MbpollAt(device, s, {1, 0x03, 0x0028, 12, {}}));
            sum = ms < 0 ? -1 : sum + ms + (s > 1 ? kGapMs : 0);
        }
        failed += !Keep(peerBus, sum);
    }
    // Commissioning one module, the operator's wait left out (it is on the line
    // from the start), against a restore and a verify of the same template.
    const std::string file = home.Path() + "/template.json";
    ModuleConfig wanted;
    wanted.baud = kBaudIndex9600 + 1;
    for (ChannelConfig& ch : wanted.channels)
        ch.upper = 500;
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::WriteOnly) || f.write(ConfigToJson(wanted)) < 0)
        return;
    f.close();
    const int moduleRuns = o.smoke ? 1 : std::max(1, runs / 5);
    for (int i = 0; i < moduleRuns; ++i) {
        failed +=
            !Keep(commission,
                  OnFreshModule(home, 10,
                                {cli, "--port", "COM10", "commission", file, "--stations", "2"}));
        // The verify on the module just restored, as commission does it.
        test::SimProcess module(home.Path());
        std::string why;
        double restore = -1, verify = -1;
        if (module.Start(VELQ_SIM_PATH, {"--com", "10", "--monotonic", "--force"}, why)) {
            restore = RunAgainst(module, {cli, "--port", "COM10", "restore", file, "--with-line"});
            verify = RunAgainst(module, {cli, "--port", "COM10", "verify", file, "--with-line"});
        }
        failed += !Keep(restoreVerify, restore < 0 || verify < 0 ? -1 : restore + verify);
    }

    const Summary raw = Summarize(cliRaw), praw = Summarize(peerRaw);
    Row("velq-cli raw read 40 12: request at module → values printed", raw, "ms", 2, "—", "—");
    Row("mbpoll -r 40 -c 12 -1: request at module → values printed", praw, "ms", 2, "—", "—");
    Ratio("velq-cli / mbpoll, raw read of 12 registers", raw, praw, 1.1);
    const Summary b = Summarize(cliBus), pb = Summarize(peerBus);
    Row("velq-cli --station 1-10 read channels: first request → last station printed", b, "ms", 1,
        "—", "—");
    Row("mbpoll: the same 10 reads, one run per station, round trips and gaps summed", pb, "ms", 1,
        "—", "—");
    Ratio("velq-cli / mbpoll, 10 stations read once", b, pb, 1.1);
    const Summary cm = Summarize(commission), rv = Summarize(restoreVerify);
    Row("velq-cli commission of one module (no operator wait): first request → done", cm, "ms", 0,
        "—", "—");
    Row("velq-cli restore --with-line + verify --with-line of the same template", rv, "ms", 0, "—",
        "—");
    Row("commission against restore + verify + 3 s (medians)",
        Format(cm.median - rv.median, "ms", 0) + " more", "≤ 3000 ms more",
        YesNo(!commission.empty() && cm.median <= rv.median + 3000));
    if (failed)
        Note("velq-cli fleet bench: " + std::to_string(failed) + " runs failed and were left out");
}

}  // namespace

}  // namespace velq::bench
