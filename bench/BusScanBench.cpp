// The bus scan, in the window (扫描总线) and in velq-cli scan, against one
// simulated module at 9600 baud: the time a scan of stations 1-247 takes
// against what its waits add up to.
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cstdio>

#include "app/BusScanWindow.h"
#include "app/MainMenu.h"
#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "config/SystemSettings.h"
#include "device/StationSurvey.h"
#include "tests/support/SimProcess.h"

namespace velq::bench {

namespace {

constexpr int kSimPort = 11;
// Must lie inside the smoke run's range of stations 1-20 as well as 1-247, or each scan there
// would find no module and count as failed.
constexpr int kModule = 17;
// Feeds the budget and the window's port. The velq-cli command line names no baud rate, and the
// row labels and closing note spell out 9600, so a change here alone would leave those behind.
constexpr int kBaud = 9600;

// What a scan of `stations` may take: each station's request and reply on
// the line (10 bits a byte at 9600 baud) plus the scan's wait, and 10 % more.
struct Budget {
    double lineMs = 0;  // one station's request and reply
    double formulaMs = 0;
    double limitMs = 0;
};

Budget ScanBudget(int stations, int waitMs) {
    Budget b;
    // With the 8 + 17 bytes named in the closing note, this is 250 bits, or 26.04 ms at 9600 baud.
    b.lineMs = static_cast<double>((kSurveyRequestBytes + kSurveyReplyBytes) * 10) * 1000 / kBaud;
    // Charges each station a full reply and a full wait, although one module answers and the
    // others stay silent.
    b.formulaMs = stations * (b.lineMs + waitMs);
    b.limitMs = b.formulaMs * 1.1;
    return b;
}

// velq-cli from its start to its exit, start-up included; -1 when it failed
// or did not list exactly the one module.
double CliScan(const std::vector<std::string>& args) {
    int out = -1;
    const double t0 = NowSeconds();
    const pid_t pid = SpawnWithStdout(args, out, true);
    if (pid < 0)
        return -1;
    std::string text;
    char buf[4096];
    // Drains the output to its end before waiting for the exit; the other way round, a child
    // blocked on a full pipe would never exit.
    for (;;) {
        const ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    // Taken after waitpid, so the time covers the child's exit and not just its last output.
    const double ms = (NowSeconds() - t0) * 1000;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // Output that is not valid JSON gives an empty array here, which the size check below turns
    // into a failure.
    const QJsonArray found =
        QJsonDocument::fromJson(QByteArray::fromStdString(text)).object()["stations"].toArray();
    if (found.size() != 1 || found[0].toObject()["station"].toInt() != kModule)
        return -1;
    return ms;
}

// Judges the slowest run, not the median: against a formula of 1000 ms the limit is 1100 ms, and a
// maximum of 1050 ms passes, shown as +5.0 %. With no samples the verdict is a miss.
void BudgetRow(const std::string& metric, const std::vector<double>& ms, const Budget& b) {
    const Summary s = Summarize(ms);
    char target[96], met[96];
    std::snprintf(target, sizeof target, "≤ %.0f ms (formula %.0f ms + 10 %%)", b.limitMs,
                  b.formulaMs);
    std::snprintf(met, sizeof met, "%s (max %+.1f %% of formula)",
                  YesNo(s.n > 0 && s.max <= b.limitMs).c_str(),
                  s.n > 0 ? (s.max - b.formulaMs) / b.formulaMs * 100 : 0.0);
    Row(metric, s, "ms", 0, target, met);
}

}  // namespace

int RunBusScan(const Options& o) {
    const int last = o.smoke ? 20 : 247;
    const std::string range = "1-" + std::to_string(last);
    // The default setting, which the budget rests on; the wait the window really used is read
    // later and printed beside it in the note.
    const int waitMs = SystemSettings{}.ScanWaitMs;
    const Budget budget = ScanBudget(last, waitMs);

    ConfigHome home;
    test::SimProcess sim(home.Path());
    std::string error;
    if (!sim.Start(VELQ_SIM_PATH,
                   {"--com", std::to_string(kSimPort), "--station", std::to_string(kModule)},
                   error)) {
        std::fprintf(stderr, "velq-bench: %s\n", error.c_str());
        Row("bus scan", "not measured", "—", "velq-sim did not start");
        return 1;
    }
    const int runs = o.runs > 0 ? o.runs : (o.smoke ? 1 : 3);
    int failed = 0;

    // velq-cli first: the window holds the port once it has opened it.
    std::vector<double> cli;
    const std::vector<std::string> cliArgs = {
        VELQ_CLI_PATH, "--port", "COM" + std::to_string(kSimPort), "--json", "scan",
        "--stations",  range};
    for (int i = 0; i < runs; ++i) {
        const double ms = CliScan(cliArgs);
        if (ms < 0)
            ++failed;
        else
            cli.push_back(ms);
    }

    std::vector<double> window;
    int waitShown = 0;
    {
        // The block ends the window's life before the simulator at the other end of its port is
        // stopped.
        RealWindow w(home);
        w.Show();
        if (!w.OpenPort(kSimPort, QString::number(kBaud))) {
            Row("bus scan in the window", "not measured", "—", "port did not open");
            return 1;
        }
        w.Window().Menu().BusScanAction()->trigger();
        BusScanWindow* scanner = w.Window().Menu().BusScanner();
        if (!scanner) {
            Row("bus scan in the window", "not measured", "—", "扫描总线 did not open");
            return 1;
        }
        scanner->FirstStation().setValue(1);
        scanner->LastStation().setValue(last);
        double endedAt = -1;
        bool done = false;
        // Attached once for all runs. Any end of a scan sets the time and so releases the wait
        // below, but only End::Done lets the run count.
        scanner->Scan().Finished().Attach([&](const ScanSummary& summary) {
            endedAt = NowSeconds();
            done = summary.end == ScanSummary::End::Done;
        });
        for (int i = 0; i < runs; ++i) {
            // Without this reset, the second run would see the first one's end time and stop
            // waiting at once.
            endedAt = -1;
            const double t0 = NowSeconds();
            scanner->StartButton().click();
            waitShown = scanner->Scan().WaitPerStationMs();
            // A scan that overruns this wait is cancelled and ends the loop, so the runs still to
            // come are skipped and only one failure is counted.
            if (!RunUntil([&] { return endedAt >= 0; }, static_cast<int>(budget.limitMs) * 3)) {
                Note("a bus scan in the window did not end in three times its limit");
                scanner->CancelButton().click();
                ++failed;
                break;
            }
            const QTableWidget& table = scanner->Table();
            // Rows left over from an earlier scan would fail this too, since exactly one is
            // accepted.
            const bool one = table.rowCount() == 1 && table.item(0, 0) &&
                             table.item(0, 0)->text() == QString::number(kModule);
            if (!done || !one)
                ++failed;
            else
                window.push_back((endedAt - t0) * 1000);
            RunFor(50);
        }
        scanner->close();
    }
    sim.Stop();

    const std::string what = "stations " + range + ", one module (" + std::to_string(kModule) +
                             "), 9600 baud, ScanWaitMs " + std::to_string(waitMs);
    BudgetRow("扫描总线 (window), " + what + ": 开始 → 扫描完成", window, budget);
    BudgetRow("velq-cli scan, " + what + ": start → exit", cli, budget);
    char note[256];
    // The byte counts in this text are written by hand, while lineMs comes from the survey
    // constants; the two have to be changed together.
    std::snprintf(note, sizeof note,
                  "bus scan formula: stations × ((8 + 17 bytes) × 10 bits / 9600 baud + "
                  "ScanWaitMs) = %d × (%.2f + %d) ms; the window waits %d ms per silent station",
                  last, budget.lineMs, waitMs, waitShown);
    Note(note);
    if (failed)
        Note("bus scan bench: " + std::to_string(failed) +
             " runs failed (or found other than the one module) and were left out");
    return 0;
}

}  // namespace velq::bench
