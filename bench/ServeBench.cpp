// velq-cli serve under load: Modbus TCP clients reading as fast as they can
// and a Prometheus scrape every second, against three simulated stations at
// 9600 baud; beside a pass-through gateway that forwards every client request
// to the line, measured in the same run with the same clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "tests/support/SimProcess.h"

namespace velq::bench {

namespace {

// The same number goes to velq-sim as --com and to serve as COM12, so both sides meet on one line.
constexpr int kSimPort = 12;
// Passed to the gateway and to LineUseOf only. The simulator and serve get no baud argument from
// this bench, so changing the value here does not change theirs.
constexpr int kBaud = 9600;
// The poll check at the end of RunServeBench has 900, 1100 and its target text written out for
// this value, so they change together.
constexpr int kIntervalMs = 1000;

// One GET /metrics a second until stop; the scrape times in ms.
void Scrape(int port, const std::atomic<bool>& stop, std::vector<double>& ms) {
    while (!stop) {
        const double t0 = NowSeconds();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const char req[] = "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
            // The limit holds for each read, so a server that goes silent cannot keep this thread,
            // and the join in RunServeBench, waiting for good.
            timeval limit{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            // One byte less than the array, to leave out the terminating NUL.
            if (write(fd, req, sizeof req - 1) > 0) {
                // To the end of the body its header announces: the server may keep the
                // connection open for the next scrape, as Prometheus's own client does.
                std::string got;
                char buf[8192];
                ssize_t n;
                while ((n = read(fd, buf, sizeof buf)) > 0) {
                    got.append(buf, static_cast<std::size_t>(n));
                    // Both searches run over everything gathered so far, as the header may arrive
                    // in pieces. With the blank line at offset 100 and a Content-Length of 500,
                    // the loop ends once 604 bytes are in. The 15 is the length of
                    // "Content-Length:"; stoul skips the space after it and stops at the line end.
                    // Without that header the loop runs until the server closes or the read times
                    // out.
                    const std::size_t head = got.find("\r\n\r\n");
                    const std::size_t at = got.find("Content-Length:");
                    if (head != std::string::npos && at != std::string::npos &&
                        got.size() >= head + 4 + std::stoul(got.substr(at + 15)))
                        break;
                }
                ms.push_back((NowSeconds() - t0) * 1000);
            }
        }
        if (fd >= 0)
            close(fd);
        // The second is slept in tenths so that stop is noticed quickly. A failed connect passes
        // through here too, so a server that refuses is not hammered.
        for (int i = 0; i < 10 && !stop; ++i)
            usleep(100000);
    }
}

// The output of all client processes merged into one result.
struct ClientRun {
    std::vector<double> ms;
    int errors = 0;
};

// The clients in four processes of threads, so that one interpreter's lock
// does not become the bottleneck being measured.
ClientRun Clients(int port, int clients, int seconds) {
    ClientRun r;
    constexpr int kProcesses = 4;
    std::vector<std::unique_ptr<QProcess>> ps;
    for (int k = 0; k < kProcesses; ++k) {
        // The remainder goes to the first processes: 32 clients make 8 each, 6 would make 2, 2, 1
        // and 1. With fewer than four clients the last shares are 0 and those processes are not
        // started.
        const int n = clients / kProcesses + (k < clients % kProcesses ? 1 : 0);
        if (n == 0)
            continue;
        auto p = std::make_unique<QProcess>();
        // start() does not wait for the script, so all the processes load the server together; the
        // loop below only collects them.
        p->start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VELQ_SOURCE_DIR "/tests/serve/serve_clients.py"),
                  QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("1,5,17"),
                  QString::number(n), QString::number(seconds)});
        ps.push_back(std::move(p));
    }
    for (auto& p : ps) {
        // A minute beyond the run itself, for the interpreter to start and for the last answers to
        // be printed.
        p->waitForFinished((seconds + 60) * 1000);
        std::istringstream in(p->readAllStandardOutput().toStdString());
        std::string line;
        while (std::getline(in, line)) {
            if (line.find(" error ") != std::string::npos)
                ++r.errors;
            // The last word of a line is taken as its time in ms. Any line with a space in it must
            // end in a number, error lines included, since stod throws on other text.
            const std::size_t last = line.rfind(' ');
            if (last != std::string::npos)
                r.ms.push_back(std::stod(line.substr(last + 1)));
        }
    }
    return r;
}

// Waits for a line of the process's output matching re; its first capture.
QString WaitFor(QProcess& p, bool fromErr, const QRegularExpression& re, int ms) {
    // Output is gathered and matched as a whole, because one line can arrive over several reads.
    // An empty result means the time ran out.
    QString seen;
    const double until = NowSeconds() + ms / 1000.0;
    while (NowSeconds() < until) {
        p.waitForReadyRead(100);
        seen += QString::fromUtf8(fromErr ? p.readAllStandardError() : p.readAllStandardOutput());
        const auto m = re.match(seen);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

// The label decides the verdict: only "serve" is held to the 5 ms target, and any other name gets
// its figures with the target left blank. Renaming that label at the call would silently drop the
// check.
void Report(const std::string& who, const ClientRun& c, const LineUse& line, int seconds) {
    Row(who + ": client answer time", Summarize(c.ms), "ms", 2, who == "serve" ? "p99 ≤ 5 ms" : "",
        who == "serve" ? YesNo(Summarize(c.ms).p99 <= 5) : "");
    // Whole answers per second by integer division: 96000 answers in 60 s print as 1600. The max
    // keeps a zero duration from dividing by zero.
    Row(who + ": client answers",
        std::to_string(c.ms.size() / std::max(1, seconds)) + " /s, " + std::to_string(c.errors) +
            " errors",
        "", "");
    char share[64];
    std::snprintf(share, sizeof share, "%.1f %%, %.1f requests/s", line.busyShare * 100,
                  line.requests / std::max(1, seconds) * 1.0);
    Row(who + ": line busy", share, "", "");
}

}  // namespace

int RunServeBench(const Options& o) {
    // Smoke wins over a duration given in the options; without either, a run lasts 60 s. The
    // duration is used twice, once for serve and once for the gateway.
    const int seconds = o.smoke ? 3 : (o.seconds > 0 ? o.seconds : 60);
    const int clients = o.smoke ? 4 : 32;
    // Declared before the simulator and the processes that are given its path, so it is destroyed
    // after them.
    ConfigHome home;
    if (!home.Ok())
        return 1;
    test::SimProcess sim(home.Path());
    std::string error;
    if (!sim.Start(VELQ_SIM_PATH,
                   {"--com", std::to_string(kSimPort), "--stations", "1,5,17", "--monotonic"},
                   error)) {
        std::fprintf(stderr, "velq-bench serve: %s\n", error.c_str());
        return 1;
    }
    QProcess serve;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.Path()));
    serve.setProcessEnvironment(env);
    // Port 0 on both addresses lets the system choose free ports; serve prints the chosen ones,
    // and they are read back below.
    serve.start(QStringLiteral(VELQ_CLI_PATH),
                {QStringLiteral("--port"), QStringLiteral("COM%1").arg(kSimPort),
                 QStringLiteral("--station"), QStringLiteral("1,5,17"), QStringLiteral("serve"),
                 QStringLiteral("--interval"), QString::number(kIntervalMs),
                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                 QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")});
    // Two captures from one match, which is why WaitFor, with its single capture, is not used
    // here. The text is also kept for the error message.
    const QRegularExpression both(
        QStringLiteral("Modbus TCP: 127.0.0.1:(\\d+)\\s+metrics: http://127.0.0.1:(\\d+)/metrics"));
    QString said;
    const double until = NowSeconds() + 20;
    QRegularExpressionMatch ports;
    while (NowSeconds() < until && !(ports = both.match(said)).hasMatch()) {
        serve.waitForReadyRead(100);
        said += QString::fromUtf8(serve.readAllStandardError());
    }
    if (!ports.hasMatch()) {
        std::fprintf(stderr, "velq-bench serve: serve did not start: %s\n",
                     said.toUtf8().constData());
        return 1;
    }
    const int tcpPort = ports.captured(1).toInt();
    const int metricsPort = ports.captured(2).toInt();
    usleep(1500 * 1000);  // every station read once
    std::atomic<bool> stop{false};
    // Written by the scraper thread alone until it is joined, and read only after that, so it
    // needs no lock.
    std::vector<double> scrapes;
    std::thread scraper;
    if (metricsPort > 0)
        scraper = std::thread([&] { Scrape(metricsPort, stop, scrapes); });
    // CPU time and clock are read on both sides of the client run, while serve is still alive
    // under its process id. The same t0 and t1 later select this run's part of the simulator's
    // log.
    const double cpu0 = ProcessCpuSeconds(serve.processId());
    const double t0 = NowSeconds();
    const ClientRun served = Clients(tcpPort, clients, seconds);
    const double t1 = NowSeconds();
    const double cpu1 = ProcessCpuSeconds(serve.processId());
    const double rss = ProcessPeakMB(serve.processId());
    stop = true;
    // The thread was never started if no metrics port was found, and joining it then would throw.
    if (scraper.joinable())
        scraper.join();
    // serve has to be gone before the gateway opens the same simulated line, or the requests of
    // both would mix there.
    kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    serve.waitForFinished(20000);
    const LineUse servedLine = LineUseOf(sim.Log(), t0, t1, kBaud);

    // The same clients against a gateway that sends each of their requests to the line.
    QProcess gateway;
    gateway.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(VELQ_SOURCE_DIR "/bench/passthrough_gateway.py"),
         QString::fromStdString(sim.TerminalPath()), QString::number(kBaud), QStringLiteral("0")});
    // The gateway announces its port on standard output, whereas serve uses standard error.
    const QString gwPort =
        WaitFor(gateway, false, QRegularExpression(QStringLiteral("listening (\\d+)")), 20000);
    ClientRun forwarded;
    // Both stay 0 if the gateway does not start; the line use computed from them is then not
    // reported.
    double g0 = 0, g1 = 0;
    if (!gwPort.isEmpty()) {
        g0 = NowSeconds();
        forwarded = Clients(gwPort.toInt(), clients, seconds);
        g1 = NowSeconds();
    }
    gateway.kill();
    gateway.waitForFinished(5000);
    const LineUse gatewayLine = LineUseOf(sim.Log(), g0, g1, kBaud);
    sim.Stop();

    Note("serve: " + std::to_string(clients) +
         " Modbus TCP clients reading CH1-CH12 of stations 1, 5, 17 "
         "as fast as they can for " +
         std::to_string(seconds) +
         " s, a scrape every second, velq-sim at 9600, "
         "--interval 1000");
    Report("serve", served, servedLine, seconds);
    const Summary polls = Summarize(servedLine.polls);
    // Judged by the extremes, so a single interval of 1101 ms fails the row. The count check keeps
    // a run without any polls from passing.
    Row("serve: poll interval (station 1)", polls, "ms", 1, "1000 ± 10 %",
        YesNo(polls.n > 0 && polls.min >= 900 && polls.max <= 1100));
    Row("serve: scrape time", Summarize(scrapes), "ms", 2, "", "");
    char use[64];
    // 1.2 s of CPU time over a 60 s run prints as 2.0 %.
    std::snprintf(use, sizeof use, "%.1f %% of a core, peak RSS %.1f MB",
                  (cpu1 - cpu0) / (t1 - t0) * 100, rss);
    Row("serve: CPU and memory", use, "", "");
    if (gwPort.isEmpty())
        Note("pass-through gateway: did not start (python3-serial?)");
    else
        Report("pass-through gateway", forwarded, gatewayLine, seconds);
    // Missed targets show only in the rows. The value 1 is returned for a set-up failure, and a
    // gateway that did not start is not one.
    return 0;
}

}  // namespace velq::bench
