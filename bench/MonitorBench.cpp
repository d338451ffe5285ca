// The cost of one AddMonitorLine as the monitor box fills up.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "ui_frmMain.h"

namespace velq::bench {

int RunMonitor(const Options& o) {
    ConfigHome home;
    test::Pty pty;  // one port, so the load lists something and shows no box
    home.Link(5, pty.SlavePath());
    RealWindow w(home);
    w.Show();
    QPlainTextEdit& box = *w.ui().txtMonitor;

    // The request cycle's echo of a read of CH1 and of its reply.
    const QString lines[] = {QStringLiteral("发送: \r\n01 03 00 28 00 01 04 02"),
                             QStringLiteral("接收: \r\n01 03 02 01 5C B9 DD")};
    const std::vector<int> levels =
        o.smoke ? std::vector<int>{1000} : std::vector<int>{1000, 10000, 100000};
    const int samples = o.runs > 0 ? o.runs : (o.smoke ? 20 : 300);

    std::vector<Summary> calls;
    std::size_t next = 0;
    for (int level : levels) {
        const double fillFrom = NowSeconds();
        while (box.document()->blockCount() < level) {
            w.Window().AddMonitorLine(lines[next++ % 2]);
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
            withPaint.push_back((t2 - t0) * 1000);
        }
        const Summary s = Summarize(call);
        calls.push_back(s);
        char name[128];
        std::snprintf(name, sizeof name, "AddMonitorLine at 10^%d lines",
                      level == 1000    ? 3
                      : level == 10000 ? 4
                                       : 5);
        std::string target = "flat";
        std::string met = "—";
        if (calls.size() > 1) {
            // Flat: the typical call at this size costs at most twice what it does at 10^3.
            const bool flat = s.median <= 2 * calls.front().median;
            met = YesNo(flat);
            if (level == 100000) {
                target = "flat, p99 < 1 ms";
                met = YesNo(flat && s.p99 < 1.0);
            }
        }
        Row(name, s, "ms", 3, target, met);
        Row(std::string(name) + ", with the repaint that follows", Summarize(withPaint), "ms", 3,
            "—", "—");
        char fill[160];
        std::snprintf(fill, sizeof fill, "filling the monitor to %d lines took %.2f s", level,
                      fillSeconds);
        Note(fill);
    }
    return 0;
}

}  // namespace velq::bench
