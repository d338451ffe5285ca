// A detection scan with no module: how long it takes against the sum of the
// timer intervals the scan is built from.
#include <QEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <set>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "detect/cAutoComm.h"
#include "serial/Global.h"
#include "ui_frmMain.h"

namespace velq::bench {

namespace {

// The scan's own clock, step by step: 300 ms before the first try; on a port
// that opens, each rate's reply timeout and 10 ms to the next try, until a
// rate without a line code ends the port (10 ms); a port that does not open,
// 10 ms.
double ExpectedScanMs(std::size_t probeLength, const std::set<int>& opening) {
    const cAutoComm engine;
    double total = 300;
    for (int port = 1; port <= 16; ++port) {
        if (!opening.count(port)) {
            total += 10;
            continue;
        }
        for (const std::int32_t rate : engine.BaudList()) {
            if (GetBaudCode(rate) < 0) {
                total += 10;
                break;
            }
            // L bytes of 10 bits at R bits/s, times 4.5, in ms; halves to even; 100 at least.
            const double t =
                std::nearbyint(static_cast<double>(probeLength) * 10 / rate * 4.5 * 1000);
            total += std::max(100.0, t) + 10;
        }
    }
    return total;
}

// Notes the moment the detection button is enabled again: the scan's end.
class EnabledWatch : public QObject {
  public:
    double at = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled())
            at = NowSeconds();
        return false;
    }
};

int Count(const QString& text, const QString& what) {
    return static_cast<int>(text.count(what));
}

}  // namespace

int RunScan(const Options& o) {
    ConfigHome home;
    // COM1 and COM2 are terminals with nothing behind them; COM3 to COM16
    // name nothing, whatever devices the machine has.
    test::Pty first, second;
    home.Link(1, first.SlavePath());
    home.Link(2, second.SlavePath());
    for (int port = 3; port <= 16; ++port)
        home.Link(port, home.Path() + "/absent");
    const double expected = ExpectedScanMs(8, {1, 2});

    RealWindow w(home);
    w.Show();
    QPushButton& button = *w.ui().Command1;
    EnabledWatch watch;
    button.installEventFilter(&watch);

    const int runs = o.runs > 0 ? o.runs : 5;
    std::vector<double> ms;
    int tries = 0;
    for (int run = 0; run < runs; ++run) {
        const int endedBefore = Count(w.ui().txtMonitor->toPlainText(), QStringLiteral("完成检测"));
        watch.at = -1;
        const double t0 = NowSeconds();
        button.click();
        if (!RunUntil([&] { return watch.at >= 0; }, static_cast<int>(expected) * 3)) {
            Note("a scan did not end in three times its expected length");
            break;
        }
        ms.push_back((watch.at - t0) * 1000);
        tries = Count(w.ui().txtMonitor->toPlainText(), QStringLiteral("完成检测")) - endedBefore;
        first.Drain();
        second.Drain();
        RunFor(100);
    }
    const Summary s = Summarize(ms);
    const double worst = std::max(std::abs(s.min - expected), std::abs(s.max - expected));
    char target[64], met[96];
    std::snprintf(target, sizeof target, "%.0f ms ± 5 %%", expected);
    std::snprintf(met, sizeof met, "%s (median %+.1f %%)", YesNo(worst <= expected * 0.05).c_str(),
                  (s.median - expected) / expected * 100);
    Row("detection scan, no module (COM1-2 open, COM3-16 absent)", s, "ms", 0, target, met);
    char note[128];
    std::snprintf(
        note, sizeof note,
        "each scan ended %d tries (expected 32: 9 on each open port, 1 on each absent one)", tries);
    Note(note);
    return 0;
}

}  // namespace velq::bench
