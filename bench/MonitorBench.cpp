// The cost of one AddMonitorLine as lines pile up, and what the box holds on
// to once it keeps only its tail.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "config/SystemSettings.h"
#include "ui_frmMain.h"

namespace velq::bench {

namespace {

const char* Power(long long lines) {
    switch (lines) {
        case 1000:
            return "10^3";
        case 10000:
            return "10^4";
        case 100000:
            return "10^5";
        default:
            return "10^6";
    }
}

}  // namespace

int RunMonitor(const Options& o) {
    ConfigHome home;
    test::Pty pty;  // one port, so the load lists something and shows no box
    home.Link(5, pty.SlavePath());
    RealWindow w(home);
    w.Show();
    QPlainTextEdit& box = *w.ui().txtMonitor;
    const double startMB = ResidentMB();

    // The request cycle's echo of a read of CH1 and of its reply: two lines each.
    const QString lines[] = {QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"),
                             QStringLiteral("接收: \r\n01 03 02 01 5C B9 ED")};
    const std::vector<long long> levels =
        o.smoke ? std::vector<long long>{1000}
                : std::vector<long long>{1000, 10000, 100000, 1000000};
    const int samples = o.runs > 0 ? o.runs : (o.smoke ? 20 : 300);

    // Every call on the way, the fill included: the tail must keep the cost
    // flat once lines start leaving from the top.
    std::vector<double> every;
    every.reserve(static_cast<std::size_t>(levels.back() / 2 + levels.size() * samples + 16));
    std::vector<Summary> calls;
    long long appended = 0;  // lines
    std::size_t next = 0;
    for (long long level : levels) {
        const double fillFrom = NowSeconds();
        while (appended < level) {
            const double t0 = NowSeconds();
            w.Window().AddMonitorLine(lines[next++ % 2]);
            every.push_back((NowSeconds() - t0) * 1000);
            appended += 2;
            if (next % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        const double fillSeconds = NowSeconds() - fillFrom;

        std::vector<double> call, withPaint;
        for (int i = 0; i < samples; ++i) {
            const double t0 = NowSeconds();
            w.Window().AddMonitorLine(lines[next++ % 2]);
            const double t1 = NowSeconds();
            // What the operator waits for: the box laid out and painted anew.
            QCoreApplication::processEvents();
            const double t2 = NowSeconds();
            call.push_back((t1 - t0) * 1000);
            every.push_back(call.back());
            withPaint.push_back((t2 - t0) * 1000);
            appended += 2;
        }
        const Summary s = Summarize(call);
        calls.push_back(s);
        const std::string name = std::string("AddMonitorLine at ") + Power(level) + " lines";
        std::string target = "flat";
        std::string met = "—";
        if (calls.size() > 1) {
            // Flat: the typical call at this size costs at most twice what it does at 10^3.
            const bool flat = s.median <= 2 * calls.front().median;
            met = YesNo(flat);
            if (level >= 100000) {
                target = "flat, p99 < 1 ms";
                met = YesNo(flat && s.p99 < 1.0);
            }
        }
        Row(name, s, "ms", 3, target, met);
        Row(name + ", with the repaint that follows", Summarize(withPaint), "ms", 3, "—", "—");
        char fill[200];
        std::snprintf(
            fill, sizeof fill,
            "appending up to %lld lines took %.2f s; after the timed calls the box held %d "
            "lines and the process %.1f MB",
            level, fillSeconds, box.document()->blockCount() - 1, ResidentMB());
        Note(fill);
    }

    const double endMB = ResidentMB();
    const Summary all = Summarize(every);
    char name[160];
    std::snprintf(name, sizeof name,
                  "AddMonitorLine, every call while %s lines are appended (the box keeps %d)",
                  Power(levels.back()), SystemSettings{}.MonitorLines);
    Row(name, all, "ms", 3, "p99 < 1 ms", YesNo(all.p99 < 1.0));
    char met[96];
    std::snprintf(met, sizeof met, "%s (%.1f MB before the first line)",
                  YesNo(levels.back() < 1000000 || endMB <= 80).c_str(), startMB);
    Row(std::string("resident memory after ") + Power(levels.back()) + " lines",
        Format(endMB, "MB", 1), levels.back() >= 1000000 ? "≤ 80 MB" : "—", met);
    return 0;
}

}  // namespace velq::bench
