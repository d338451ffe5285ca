// A site of many lines on one machine: N velq-sim buses of 32 stations, one
// velq-cli serve per bus, and one Prometheus scraping every serve every 5 s.
// Asks Prometheus afterwards whether every station's velq_up held at 1, and
// for the scrape durations; reads each serve's CPU and memory from /proc and
// each bus's line time from the simulator's log.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "tests/support/SimProcess.h"

namespace velq::bench {

namespace {

// Used for reckoning line time only; neither the simulators nor the serves are given it.
constexpr int kBaud = 9600;
// Bus i is COM(40 + i) for its simulator and its serve alike, so 20 lines take COM40 to COM59.
constexpr int kFirstCom = 40;

// Binding to port 0 makes the system pick a number. The socket closes on return, which leaves the
// port for Prometheus to bind.
int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// GET path on 127.0.0.1:port; the body, empty on failure.
QByteArray HttpGet(int port, const QString& pathAndQuery) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!s.waitForConnected(5000))
        return {};
    // HTTP/1.0: the whole body as it is, never in chunks.
    s.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.0\r\nHost: x\r\n\r\n");
    // An HTTP/1.0 server closes the connection after the body, and that close ends the loop. Ten
    // seconds of silence end it as well.
    QByteArray all;
    while (s.waitForReadyRead(10000))
        all += s.readAll();
    all += s.readAll();
    const int head = all.indexOf("\r\n\r\n");
    // Either version is accepted, since a server may answer a 1.0 request with a 1.1 status line.
    // Any status but 200 counts as failure, which the wait for Prometheus relies on.
    if (!QRegularExpression(QStringLiteral("^HTTP/1\\.[01] 200"))
             .match(QString::fromLatin1(all.left(16)))
             .hasMatch() ||
        head < 0)
        return {};
    return all.mid(head + 4);
}

// The values of an instant query, one per series.
std::vector<double> Query(int port, const QString& promql) {
    QUrlQuery q;
    // QUrlQuery takes its items as already percent-encoded, so the = signs and quotes of an
    // expression are encoded before it is added and are not encoded a second time.
    q.addQueryItem(QStringLiteral("query"), QString::fromUtf8(QUrl::toPercentEncoding(promql)));
    const QByteArray body =
        HttpGet(port, QStringLiteral("/api/v1/query?") + q.toString(QUrl::FullyEncoded));
    std::vector<double> values;
    // A failed request or unexpected JSON falls through this chain as empty objects, so the caller
    // gets an empty vector and no error.
    const QJsonArray result = QJsonDocument::fromJson(body)
                                  .object()[QStringLiteral("data")]
                                  .toObject()[QStringLiteral("result")]
                                  .toArray();
    for (const QJsonValue& r : result)
        values.push_back(
            r.toObject()[QStringLiteral("value")].toArray().at(1).toString().toDouble());
    return values;
}

}  // namespace

int RunSiteBench(const Options& o) {
    const int lines = o.smoke ? 2 : (o.lines > 0 ? o.lines : 20);
    const int stations = o.smoke ? 4 : 32;
    const int seconds = o.smoke ? 6 : (o.seconds > 0 ? o.seconds : 600);
    const int scrapeS = o.smoke ? 1 : 5;
    // A round of 32 stations needs about 1490 ms of line time at 9600 baud, so an interval of 1000
    // ms could not be held. The four stations of a smoke run need about 186 ms.
    const int intervalMs = o.smoke ? 1000 : 2500;
    ConfigHome home;
    if (!home.Ok())
        return 1;
    QString list;
    // Builds "1,2,3,4" for the simulator; serve is given the same stations as the range 1-4.
    for (int s = 1; s <= stations; ++s)
        list += (s > 1 ? QStringLiteral(",") : QString()) + QString::number(s);

    std::vector<std::unique_ptr<test::SimProcess>> sims;
    for (int i = 0; i < lines; ++i) {
        sims.push_back(std::make_unique<test::SimProcess>(home.Path()));
        std::string error;
        if (!sims.back()->Start(VELQ_SIM_PATH,
                                {"--com", std::to_string(kFirstCom + i), "--stations",
                                 list.toStdString(), "--monotonic"},
                                error, 60000)) {
            std::fprintf(stderr, "velq-bench site: %s\n", error.c_str());
            return 1;
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.Path()));
    // Held by pointer because a QProcess can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> serves;
    std::vector<int> metricsPorts;
    for (int i = 0; i < lines; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        // All serves are started first and waited for in the next loop, so that their start-up
        // times overlap.
        p->start(QStringLiteral(VELQ_CLI_PATH),
                 {QStringLiteral("--port"), QStringLiteral("COM%1").arg(kFirstCom + i),
                  QStringLiteral("--station"), QStringLiteral("1-%1").arg(stations),
                  QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("serve"),
                  QStringLiteral("--interval"), QString::number(intervalMs),
                  QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0")});
        serves.push_back(std::move(p));
    }
    const QRegularExpression bound(QStringLiteral("metrics: http://127.0.0.1:(\\d+)/metrics"));
    // Each process gets its own minute. The ports are gathered in the order of serves, and one
    // that does not announce its port ends the bench.
    for (auto& p : serves) {
        QString said;
        QRegularExpressionMatch m;
        const double until = NowSeconds() + 60;
        while (NowSeconds() < until && !(m = bound.match(said)).hasMatch()) {
            p->waitForReadyRead(100);
            said += QString::fromUtf8(p->readAllStandardError());
        }
        if (!m.hasMatch()) {
            std::fprintf(stderr, "velq-bench site: serve did not start: %s\n",
                         said.toUtf8().constData());
            return 1;
        }
        metricsPorts.push_back(m.captured(1).toInt());
    }

    // Prometheus, with a storage and a config of its own.
    const QString dir = QString::fromStdString(home.Path()) + QStringLiteral("/prometheus");
    QDir().mkpath(dir);
    QString targets;
    for (const int port : metricsPorts)
        targets += QStringLiteral("'127.0.0.1:%1',").arg(port);
    // Drops the comma after the last target.
    targets.chop(1);
    QFile conf(dir + QStringLiteral("/prometheus.yml"));
    conf.open(QIODevice::WriteOnly);
    // arg() replaces every %1 at once, so the scrape timeout equals the interval; Prometheus
    // refuses a timeout longer than the interval. The second arg() then fills %2 with the targets.
    // The job name has to stay velq, because the queries below select by it.
    conf.write(QStringLiteral("global:\n  scrape_interval: %1s\n  scrape_timeout: %1s\n"
                              "scrape_configs:\n  - job_name: velq\n    static_configs:\n"
                              "      - targets: [%2]\n")
                   .arg(scrapeS)
                   .arg(targets)
                   .toUtf8());
    // Closing writes the buffered text to disk before Prometheus reads it.
    conf.close();
    const int promPort = FreePort();
    QProcess prometheus;
    // Merged so that the message printed on a failed start includes what Prometheus wrote to
    // standard error.
    prometheus.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.start(QStringLiteral("/usr/bin/prometheus"),
                     {QStringLiteral("--config.file=") + conf.fileName(),
                      QStringLiteral("--storage.tsdb.path=") + dir + QStringLiteral("/data"),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(promPort)});
    bool ready = false;
    // HttpGet returns nothing while the port is closed or the answer is not 200, so both count as
    // not ready yet. With connections refused at once, the 300 tries last about a minute.
    for (int i = 0; i < 300 && !ready; ++i) {
        ready = !HttpGet(promPort, QStringLiteral("/-/ready")).isEmpty();
        if (!ready)
            usleep(200 * 1000);
    }
    if (!ready) {
        std::fprintf(stderr, "velq-bench site: prometheus did not start: %s\n",
                     prometheus.readAll().constData());
        return 1;
    }

    // Every station answered once before the measured span begins.
    usleep(static_cast<useconds_t>(std::max(intervalMs, 3000) * 1000 + 2 * scrapeS * 1000000));
    // Kept in the order of serves; the loop after the span subtracts by index.
    std::vector<double> cpu0;
    for (auto& p : serves)
        cpu0.push_back(ProcessCpuSeconds(p->processId()));
    const double t0 = NowSeconds();
    // Slept a second at a time because usleep counts microseconds: a 32-bit count would overflow
    // after about 71 minutes.
    for (int left = seconds; left > 0; --left)
        usleep(1000 * 1000);
    // The real length of the span is measured, since the sleeps add up to somewhat more than the
    // seconds asked for.
    const double t1 = NowSeconds();
    std::vector<double> cpu, rss;
    for (std::size_t i = 0; i < serves.size(); ++i) {
        // 3 s of CPU time over 600 s gives 0.5. This and the peak memory are read while the
        // processes still run.
        cpu.push_back((ProcessCpuSeconds(serves[i]->processId()) - cpu0[i]) / (t1 - t0) * 100);
        rss.push_back(ProcessPeakMB(serves[i]->processId()));
    }

    // The window reaches back from the moment of each query, so the queries follow the span
    // directly. The wait before the span, 13 s in a full run, keeps start-up samples out of it.
    const QString span = QStringLiteral("[%1s]").arg(seconds);
    const std::vector<double> upNow = Query(promPort, QStringLiteral("count(velq_up == 1)"));
    // The minimum over the window is 1 only if no sample was 0, so one missed poll seen by a
    // scrape takes a station out of the count.
    const std::vector<double> upAll =
        Query(promPort, QStringLiteral("count(min_over_time(velq_up%1) == 1)").arg(span));
    // up is written by Prometheus itself for each target, 1 for a scrape that succeeded; it is
    // compared with the number of lines, not of stations.
    const std::vector<double> targetsUp =
        Query(promPort, QStringLiteral("count(min_over_time(up{job=\"velq\"}%1) == 1)").arg(span));
    // One value per target, in seconds; not const because it is turned into ms before it is
    // reported.
    std::vector<double> scrapeP99 =
        Query(promPort,
              QStringLiteral("quantile_over_time(0.99, scrape_duration_seconds{job=\"velq\"}%1)")
                  .arg(span));
    std::vector<double> scrapeMedian = Query(
        promPort, QStringLiteral("quantile_over_time(0.5, scrape_duration_seconds{job=\"velq\"}%1)")
                      .arg(span));
    // The inner maximum is per target over time, the outer one across targets, which leaves one
    // number.
    const std::vector<double> samples = Query(
        promPort,
        QStringLiteral("max(max_over_time(scrape_samples_scraped{job=\"velq\"}%1))").arg(span));

    // Every query has to be answered before this point.
    prometheus.terminate();
    prometheus.waitForFinished(20000);
    // All are signalled before any is waited for, so they shut down side by side.
    for (auto& p : serves)
        kill(static_cast<pid_t>(p->processId()), SIGTERM);
    for (auto& p : serves)
        p->waitForFinished(20000);
    // busy gets one share per bus, while rounds pools the poll intervals of all buses into one
    // set.
    std::vector<double> busy, rounds;
    for (auto& sim : sims) {
        sim->Stop();
        const LineUse u = LineUseOf(sim->Log(), t0, t1, kBaud);
        busy.push_back(u.busyShare * 100);
        rounds.insert(rounds.end(), u.polls.begin(), u.polls.end());
    }

    const int total = lines * stations;
    Note("site: " + std::to_string(lines) + " velq-sim buses of " + std::to_string(stations) +
         " stations at 9600 (" + std::to_string(total) + " modules), one serve each (--interval " +
         std::to_string(intervalMs) + "), one Prometheus scraping all every " +
         std::to_string(scrapeS) + " s, " + std::to_string(seconds) + " s measured");
    // count() over no matching series gives an empty result in PromQL, not 0, so an empty vector
    // is read as 0 here. A query that failed reads the same way.
    const auto first = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v.front(); };
    Row("site: stations with velq_up 1 the whole span",
        std::to_string(static_cast<int>(first(upAll))) + " of " + std::to_string(total) + " (" +
            std::to_string(static_cast<int>(first(upNow))) + " at the end)",
        "all", YesNo(static_cast<int>(first(upAll)) == total));
    Row("site: targets up the whole span",
        std::to_string(static_cast<int>(first(targetsUp))) + " of " + std::to_string(lines), "all",
        YesNo(static_cast<int>(first(targetsUp)) == lines));
    // Prometheus reports durations in seconds; the rows are in ms.
    for (double& v : scrapeP99)
        v *= 1000;
    for (double& v : scrapeMedian)
        v *= 1000;
    Row("site: scrape duration p99, per target", Summarize(scrapeP99), "ms", 2, "", "");
    Row("site: scrape duration median, per target", Summarize(scrapeMedian), "ms", 2, "", "");
    Row("site: samples a scrape", std::to_string(static_cast<int>(first(samples))), "", "");
    Row("site: serve CPU, per process", Summarize(cpu), "% of a core", 2, "", "");
    Row("site: serve peak RSS, per process", Summarize(rss), "MB", 1, "", "");
    // The busiest bus decides. The check for empty comes first because max_element would otherwise
    // return an end iterator that must not be dereferenced.
    Row("site: line busy at 9600, per bus", Summarize(busy), "%", 1, "< 100 %",
        YesNo(!busy.empty() && *std::max_element(busy.begin(), busy.end()) < 100));
    // A poll is 8 request bytes and 29 reply bytes, 10 bits each, plus two
    // 3.5-character gaps: the round of every station against the interval.
    const double pollMs = (37 * 10.0 + 2 * 3.5 * 11) * 1000 / kBaud;
    // The sum above is 370 bits of data and 77 of gaps, 447 bits or 46.6 ms at 9600 baud. A full
    // run prints 1490 ms of line a round in 2500 ms.
    char need[96];
    std::snprintf(need, sizeof need, "%.0f ms of line a round (%d × %.1f ms) in %d ms",
                  pollMs * stations, stations, pollMs, intervalMs);
    Row("site: line time a bus needs at 9600", need, "", "");
    // Judged by the 99th percentile, against 2750 ms in a full run, so a few late polls among many
    // do not fail it.
    Row("site: poll interval held (station 1, all buses)", Summarize(rounds), "ms", 0,
        std::to_string(intervalMs) + " ± 10 %",
        YesNo(!rounds.empty() && Summarize(rounds).p99 <= intervalMs * 1.1));
    // As in the serve bench, a missed target does not change the return value; only a failed
    // set-up returns 1.
    return 0;
}

}  // namespace velq::bench
