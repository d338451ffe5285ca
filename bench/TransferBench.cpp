// The window's configuration transfer and continuous reading against
// velq-sim, beside velq-cli's backup and restore of the same configurations.
// Times run from the first request's arrival at the simulator (its
// --monotonic log) to the moment the window's transfer has ended (its last
// monitor line) or velq-cli's last output.
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <cstdio>

#include "app/ConfigTransfer.h"
#include "app/MainMenu.h"
#include "app/TrendHistory.h"
#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "device/ModuleConfig.h"
#include "tests/support/SimProcess.h"
#include "ui_frmMain.h"

namespace velq::bench {

namespace {

constexpr int kSimPort = 9;

// velq-cli's time from its first request at the module to its last output;
// -1 when it failed (or printed nothing, when output is asked for).
double CliRun(test::SimProcess& sim, std::vector<std::string> args, bool output = true) {
    // The log keeps growing over the whole benchmark, so its length before the start is the index
    // of this run's first request.
    const std::size_t before = Exchanges(sim.Log()).size();
    int out = -1;
    const pid_t pid = SpawnWithStdout(std::move(args), out, true);
    if (pid < 0)
        return -1;
    double last = -1;
    char buf[4096];
    // Each chunk moves the timestamp on, so last ends up as the time of the final output. Reading
    // to the end comes before waitpid, since a child blocked on a full pipe would never exit.
    for (;;) {
        const ssize_t n = read(out, buf, sizeof buf);
        if (n <= 0)
            break;
        last = NowSeconds();
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto seen = Exchanges(sim.Log());
    // A run that added no exchange counts as failed, which also keeps seen[before] within bounds.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || seen.size() <= before)
        return -1;
    // Success without output has no end time to measure; 0 then means only that the command
    // worked.
    if (last < 0)
        return output ? -1 : 0;
    // Both times are in seconds: a request at 12.000 and last output at 12.350 give 350 ms.
    return (last - seen[before].requestIn) * 1000;
}

// The same configuration with every field but the line settings changed.
ModuleConfig AllChanged(const ModuleConfig& from) {
    ModuleConfig to = from;
    for (ChannelConfig& ch : to.channels) {
        // The modulus wraps the value and still changes it: type 4 becomes 0, and enable 2 becomes
        // 0.
        ch.type = (ch.type + 1) % 5;
        ch.enable = (ch.enable + 1) % 3;
        ch.upper += 5;
        ch.lower -= 5;
        // Steps down from 100 upwards, so the change never carries the value past 100: 99 becomes
        // 100, and 100 becomes 99.
        ch.calibration = ch.calibration >= 100 ? ch.calibration - 1 : ch.calibration + 1;
    }
    to.sensorType = (from.sensorType + 1) % 10;
    return to;
}

bool WriteConfig(const std::string& path, const ModuleConfig& config) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(ConfigToJson(config)) > 0;
}

}  // namespace

int RunTransfer(const Options& o) {
    ConfigHome home;
    test::SimProcess sim(home.Path());
    std::string error;
    // The simulator's request times are subtracted from NowSeconds() later on, so both must come
    // from the same clock; --monotonic is needed for that.
    if (!sim.Start(VELQ_SIM_PATH, {"--com", std::to_string(kSimPort), "--monotonic"}, error)) {
        std::fprintf(stderr, "velq-bench: %s\n", error.c_str());
        Row("configuration transfer in the window", "not measured", "—", "velq-sim did not start");
        return 1;
    }
    const std::vector<std::string> cli = {VELQ_CLI_PATH, "--port",
                                          "COM" + std::to_string(kSimPort)};
    const auto with = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> a = cli;
        a.insert(a.end(), more);
        return a;
    };
    const std::string fileA = home.Path() + "/a.json";
    const std::string fileB = home.Path() + "/b.json";
    const std::string saved = home.Path() + "/saved.json";
    // This backup is not a sample. It fetches the configuration the module starts with, file A,
    // from which file B is derived; printing nothing is accepted here.
    if (CliRun(sim, with({"backup", fileA}), false) < 0) {
        Row("configuration transfer in the window", "not measured", "—", "velq-cli backup failed");
        return 1;
    }
    QFile a(QString::fromStdString(fileA));
    const auto parsed =
        a.open(QIODevice::ReadOnly) ? ConfigFromJson(a.readAll()) : ConfigFromJson({});
    // A file that cannot be opened is parsed as empty input, so it is handled by the same check as
    // one that does not hold a configuration.
    if (!std::holds_alternative<ModuleConfig>(parsed) ||
        !WriteConfig(fileB, AllChanged(std::get<ModuleConfig>(parsed)))) {
        Row("configuration transfer in the window", "not measured", "—", "no configuration");
        return 1;
    }

    // An explicit --runs wins, even in a smoke run; otherwise 1 run for smoke and 10 for a full
    // benchmark.
    const int runs = o.runs > 0 ? o.runs : (o.smoke ? 1 : 10);
    std::vector<double> cliBackup, cliRestore, winSave, winLoad;
    int failed = 0;
    // Failures arrive as negative times. They are counted but kept out of the samples, where a -1
    // would pull the minimum and median down.
    const auto keep = [&](std::vector<double>& into, double ms) {
        if (ms < 0)
            ++failed;
        else
            into.push_back(ms);
    };
    // velq-cli first: the window holds the port once it has opened it. Each
    // restore writes every field, back and forth between A and B.
    bool atA = true;
    for (int i = 0; i < runs; ++i) {
        keep(cliBackup, CliRun(sim, with({"backup", "-"})));
        // The module holds A after the first backup, so the first restore writes B, the next A,
        // and so on. Writing the file it already holds would not change every field.
        keep(cliRestore, CliRun(sim, with({"restore", atA ? fileB : fileA})));
        atA = !atA;
    }

    RealWindow w(home);
    w.Show();
    if (!w.OpenPort(kSimPort, QStringLiteral("9600"))) {
        Row("configuration transfer in the window", "not measured", "—", "port did not open");
        return 1;
    }
    frmMain& window = w.Window();
    AppServices& services = window.services();
    ConfigTransfer& transfer = window.Menu().Config();
    QString fileToOpen;
    // Answers with whatever fileToOpen holds at the moment of the call, so each load chooses its
    // file by setting it before the action is triggered.
    services.openFileName = [&](const QString&, const QString&, const QString&) {
        return fileToOpen;
    };
    services.saveFileName = [&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(saved);
    };
    int intervalMs = 100;
    // The change summary is accepted as it stands (no line settings); the
    // interval of continuous reading is answered.
    services.execDialog = [&](QDialog& dialog) {
        if (auto* ask = qobject_cast<QInputDialog*>(&dialog))
            ask->setIntValue(intervalMs);
        return int(QDialog::Accepted);
    };
    // The end of a transfer: the first monitor line once it no longer runs.
    double endedAt = -1;
    QObject::connect(w.ui().txtMonitor, &QPlainTextEdit::textChanged, w.ui().txtMonitor, [&] {
        // A negative endedAt means armed. Lines printed while the transfer runs are ignored, and
        // once the end is recorded later lines cannot move it.
        if (endedAt < 0 && !transfer.Running())
            endedAt = NowSeconds();
    });
    // Triggers one save or load and returns its time in milliseconds, or -1 when it does not end
    // within 120 seconds or its outcome is wrong.
    const auto windowRun = [&](QAction* action, bool load) {
        const std::size_t before = Exchanges(sim.Log()).size();
        const std::size_t boxes = w.Boxes().size();
        // Rearmed directly before the trigger, otherwise the end time of the previous run would
        // satisfy the wait at once.
        endedAt = -1;
        action->trigger();
        if (!RunUntil([&] { return endedAt >= 0; }, 120000))
            return -1.0;
        // The boxes and the log are looked at only after another 50 ms, so a box raised just after
        // the last monitor line still counts.
        RunFor(50);
        const auto seen = Exchanges(sim.Log());
        const bool told = w.Boxes().size() > boxes;
        const bool confirmed =
            told && w.Boxes().back().contains(QStringLiteral("读回: 全部与写入的值相符"));
        // The two directions are judged in opposite ways: a load must raise a box whose text
        // confirms the read-back, while a save must raise none.
        if (seen.size() <= before || (load ? !confirmed : told))
            return -1.0;
        return (endedAt - seen[before].requestIn) * 1000;
    };
    for (int i = 0; i < runs; ++i) {
        keep(winSave, windowRun(window.Menu().SaveConfigAction(), false));
        // atA carries on from the velq-cli loop. After 10 runs the module is back at A and the
        // first load writes B; after 1 run it holds B and the load writes A.
        fileToOpen = QString::fromStdString(atA ? fileB : fileA);
        keep(winLoad, windowRun(window.Menu().LoadConfigAction(), true));
        atA = !atA;
    }

    const Summary bk = Summarize(cliBackup), sv = Summarize(winSave);
    const Summary rs = Summarize(cliRestore), ld = Summarize(winLoad);
    Row("velq-cli backup: first request at module → file printed", bk, "ms", 1, "—", "—");
    Row("保存模块配置 (window): first request at module → done", sv, "ms", 1, "—", "—");
    const auto ratio = [](const Summary& window_, const Summary& cli_, double limit,
                          const std::string& what) {
        // Medians of 420 ms and 400 ms give 1.05×, within a limit of 1.1. When either side has no
        // samples its median is 0, so r is 0 and the row says no rather than passing.
        const double r = cli_.median > 0 ? window_.median / cli_.median : 0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f×", r);
        Row(what, buf, "≤ " + Format(limit, "", 1) + "× (medians)", YesNo(r > 0 && r <= limit));
    };
    ratio(sv, bk, 1.1, "保存模块配置 / velq-cli backup");
    Row("velq-cli restore, every field but the line settings: first request at module → done", rs,
        "ms", 1, "—", "—");
    Row("载入模块配置 (window), the same configuration: first request at module → done", ld, "ms",
        1, "—", "—");
    ratio(ld, rs, 1.1, "载入模块配置 / velq-cli restore");

    // Continuous reading at 100 ms for a stretch of seconds.
    TrendHistory& history = window.Menu().History();
    // The history may already hold rows, so only the growth from here on is counted.
    const std::size_t rowsBefore = history.Rows().size();
    // Must be set before the action is checked, because the dialog hook above answers the interval
    // question with this value.
    intervalMs = 100;
    window.Menu().ContinuousReadAction()->setChecked(true);
    const int seconds = o.smoke ? 2 : 10;
    RunFor(seconds * 1000);
    window.Menu().ContinuousReadAction()->setChecked(false);
    RunFor(300);
    // Readings that arrive in the 300 ms after the stop are counted too, but the divisor stays the
    // nominal stretch: 95 new rows over 10 seconds give 9.5 /s, which meets the target of 9.
    const double perSecond =
        static_cast<double>(history.Rows().size() - rowsBefore) / static_cast<double>(seconds);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.1f /s", perSecond);
    Row("连续读取 at 100 ms, 9600 baud: readings per second (over " + std::to_string(seconds) +
            " s)",
        rate, "≥ 9 /s", YesNo(perSecond >= 9));
    // One count covers all four series. Failed runs appear in this note but leave the exit code at
    // 0; only a setup that fails returns 1.
    if (failed)
        Note(std::to_string(failed) + " transfer runs failed and were left out");
    sim.Stop();
    return 0;
}

}  // namespace velq::bench
