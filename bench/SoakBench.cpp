// Left running: 连续读取 at 200 ms against velq-sim with drop, bad-crc, split
// and late faults at 5 % each, the simulator vanishing every sixth of the run
// and coming back (自动重连 on), and every reading recorded. At the end the
// recording and the window's fields are checked against what the simulator
// logged that it sent.
#include <sys/resource.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "app/ReadInterval.h"
#include "app/RecordingControl.h"
#include "app/WindowStack.h"
#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "device/ModuleCycle.h"
#include "device/NumberText.h"
#include "modbus/RequestCycle.h"
#include "serial/cComm.h"
#include "session/Reconnect.h"
#include "tests/support/SimProcess.h"
#include "ui_frmMain.h"

namespace velq::bench {

namespace {

constexpr int kSimPort = 7;
using Values = std::array<std::string, 12>;

std::vector<std::string> SimArgs(int vanishMs) {
    return {"--com",          std::to_string(kSimPort),
            "--drop",         "0.05",
            "--bad-crc",      "0.05",
            "--split",        "0.05",
            "--late",         "0.05",
            "--seed",         "21",
            "--vanish-after", std::to_string(vanishMs)};
}

// The channel values of every twelve-channel reply the simulator logged:
// the pieces of one reply (a split one comes in two) joined, CRC or not.
void SentValues(const std::string& log, std::set<Values>& sent) {
    std::istringstream in(log);
    std::string line;
    std::vector<int> reply;
    const auto flush = [&] {
        if (reply.size() >= 27 && reply[1] == 0x03 && reply[2] == 24) {
            Values v;
            for (int k = 0; k < 12; ++k)
                v[static_cast<std::size_t>(k)] = ChannelValueText(
                    static_cast<std::int16_t>(reply[3 + 2 * k] << 8 | reply[4 + 2 * k]));
            sent.insert(v);
        }
        reply.clear();
    };
    while (std::getline(in, line)) {
        if (line.find(" rx ") != std::string::npos) {
            flush();
            continue;
        }
        const auto tx = line.find(" tx ");
        if (tx == std::string::npos || line.find("tx end") != std::string::npos)
            continue;
        std::istringstream hex(line.substr(tx + 4));
        std::string byte;
        while (hex >> byte && byte.size() == 2 && byte[0] != '(')
            reply.push_back(std::stoi(byte, nullptr, 16));
    }
    flush();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string Mb(double mb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", mb);
    return text;
}

}  // namespace

int RunSoak(const Options& o) {
    // The run, and how often the simulator vanishes: six times in the run.
    const int minutes = o.soakMinutes;
    const int runMs = o.smoke ? 12000 : minutes * 60 * 1000;
    const int vanishes = o.smoke ? 2 : 6;
    const int vanishMs = runMs / vanishes;
    // The first RSS reading: after 5 minutes of the hour, a minute of the five.
    const int earlyMs = o.smoke ? runMs / 4 : (minutes >= 60 ? 5 : 1) * 60 * 1000;
    const std::string name =
        o.smoke ? std::string("soak smoke") : "soak " + std::to_string(minutes) + " min";

    ConfigHome home;
    std::vector<std::unique_ptr<test::SimProcess>> sims;
    const auto startSim = [&] {
        sims.push_back(std::make_unique<test::SimProcess>(home.Path()));
        std::string error;
        if (sims.back()->Start(VELQ_SIM_PATH, SimArgs(vanishMs), error))
            return true;
        std::fprintf(stderr, "velq-bench: %s\n", error.c_str());
        return false;
    };
    if (!startSim()) {
        Row(name, "not measured", "—", "velq-sim did not start");
        return 1;
    }
    RealWindow w(home);
    w.Show();
    MainMenu& menu = w.Window().Menu();
    menu.AutoReconnectAction()->setChecked(true);
    if (!w.OpenPort(kSimPort, QStringLiteral("9600"))) {
        Row(name, "not measured", "—", "port did not open");
        return 1;
    }
    const QString base = QString::fromStdString(home.Path()) + QStringLiteral("/soak.csv");
    menu.Recording().Start(base, ReadingRecorder::Rotation::Hour);
    w.Window().session().Continuous().Start(200);
    menu.ContinuousReadAction()->setChecked(true);

    // Every accepted reading of the twelve channels, as the fields show it.
    std::vector<Values> shown;
    // After the readings view, so the fields hold what this reply brought.
    w.Window().session().module().Finished().Attach([&](const DecodedOutcome& d) {
        const Outcome& o = d.outcome;
        if (o.kind != OutcomeKind::Answer || o.request.address != 0x0028 || o.request.count != 12 ||
            o.reply.size() != 29)
            return;
        Ui::frmMain& ui = w.ui();
        QLineEdit* fields[12] = {ui.CH1, ui.CH2, ui.CH3, ui.CH4,  ui.CH5,  ui.CH6,
                                 ui.CH7, ui.CH8, ui.CH9, ui.CH10, ui.CH11, ui.CH12};
        Values v;
        for (int k = 0; k < 12; ++k)
            v[static_cast<std::size_t>(k)] = fields[k]->text().trimmed().toStdString();
        shown.push_back(v);
    });
    int restored = 0;
    w.Window().session().AutoReconnect().Restored().Attach(
        [&](const LineChoice&, int) { ++restored; });

    const double wallStart = NowSeconds();
    const double cpuStart = CpuSeconds();
    double early = 0;
    int vanished = 0;
    // The simulator vanishes by itself; it is started again a little later,
    // as an adapter plugged back in. The run ends once its time is up and
    // every vanishing has had its chance to be reconnected.
    const auto elapsedMs = [&] { return (NowSeconds() - wallStart) * 1000; };
    while (elapsedMs() < runMs + 60000) {
        if (elapsedMs() >= runMs && vanished >= vanishes && restored >= vanished)
            break;
        RunFor(250);
        if (early == 0 && elapsedMs() >= earlyMs)
            early = ResidentMB();
        if (vanished < vanishes && sims.back()->WaitExit(0) != -1) {
            ++vanished;
            RunFor(3000);
            if (!startSim())
                break;
        }
    }
    const double late = ResidentMB();
    const double wall = NowSeconds() - wallStart;
    const double cpu = CpuSeconds() - cpuStart;
    w.Window().session().Continuous().Stop();
    const qint64 recorded = menu.Recording().Recorder().TotalLines();
    const bool stillRecording = menu.Recording().Recorder().Recording();
    menu.Recording().Stop();
    for (auto& sim : sims)
        sim->Stop();

    std::set<Values> sent;
    for (const auto& sim : sims)
        SentValues(sim->Log(), sent);
    int wrongFields = 0;
    for (const Values& v : shown)
        if (!sent.count(v))
            ++wrongFields;
    // The recording read back: every line a reading the simulator sent.
    int wrongLines = 0;
    qint64 lines = 0;
    const QDir dir(QString::fromStdString(home.Path()));
    for (const QString& file : dir.entryList({QStringLiteral("soak-*.csv")}, QDir::Files)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();  // the header
        while (!f.atEnd()) {
            const QStringList cells =
                QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char(','));
            if (cells.size() != 14)
                continue;
            ++lines;
            Values v;
            for (int k = 0; k < 12; ++k)
                v[static_cast<std::size_t>(k)] = cells[2 + k].toStdString();
            if (!sent.count(v))
                ++wrongLines;
        }
    }
    const long missing = static_cast<long>(shown.size()) - static_cast<long>(lines);

    Row(name + ": accepted readings", std::to_string(shown.size()), "—", "—");
    Row(name + ": fields or recorded lines with a value velq-sim did not send",
        std::to_string(wrongFields + wrongLines), "0", YesNo(wrongFields + wrongLines == 0));
    Row(name + ": accepted readings missing from the recording",
        std::to_string(missing) + (stillRecording ? "" : " (recording stopped)"), "0",
        YesNo(missing == 0 && recorded == lines && stillRecording));
    Row(name + ": reconnects", std::to_string(restored) + " of " + std::to_string(vanished),
        std::to_string(vanishes) + " of " + std::to_string(vanishes),
        YesNo(restored == vanishes && vanished == vanishes));
    const double growth = late - early;
    Row(name + ": RSS at " + std::to_string(earlyMs / 60000) + " min → at the end",
        Mb(early) + " → " + Mb(late), "growth ≤ 5 MB", YesNo(early > 0 && growth <= 5.0));
    char cpuText[48];
    std::snprintf(cpuText, sizeof cpuText, "%.1f %%", wall > 0 ? 100.0 * cpu / wall : 0.0);
    Row(name + ": CPU of the window process", cpuText, "—", "—");
    return 0;
}

}  // namespace velq::bench
