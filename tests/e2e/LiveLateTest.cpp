// The real window against a module whose replies sometimes come after the
// time-out: each request answered by its own reply or not at all, matched
// against what velq-sim sent for it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "modbus/RequestCycle.h"
#include "tests/e2e/LiveWindow.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;
constexpr int kReads = 12;

// velq-sim's replies in request order, and whether each was held back.
struct SimReply {
    QString frame;
    bool late;
};

std::vector<SimReply> SimReplies(const QString& log) {
    static const QRegularExpression tx(
        QStringLiteral("^\\s*[0-9.]+ tx ((?:[0-9A-F]{2})(?: [0-9A-F]{2})*)( \\(late [^)]*\\))?"),
        QRegularExpression::MultilineOption);
    std::vector<SimReply> out;
    auto it = tx.globalMatch(log);
    while (it.hasNext()) {
        const auto m = it.next();
        out.push_back({m.captured(1), m.hasCaptured(2)});
    }
    return out;
}

// What the monitor says of each request: the reply it took (empty for none),
// how many were rejected, and how many bytes' bursts were dropped as stray.
struct Monitor {
    std::vector<QString> taken;
    int rejected = 0;
    int stray = 0;
};

Monitor Read(const QStringList& lines) {
    Monitor m;
    bool open = false;  // the last request has no outcome yet
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString& heading = lines[i];
        if (heading == QStringLiteral("发送: ")) {
            m.taken.emplace_back();
            open = true;
        } else if (heading == QStringLiteral("接收: ") && open) {
            m.taken.back() = lines[i + 1];
            open = false;
        } else if (heading == QStringLiteral("无应答: ") && open) {
            open = false;
        } else if (heading == QStringLiteral("多余数据, 已丢弃: ")) {
            ++m.stray;
        } else if (heading.endsWith(QStringLiteral(", 已丢弃: ")) && open) {
            ++m.rejected;
            open = false;
        }
    }
    return m;
}

// Replies held back 1200 ms against the window's 1000 ms time-out, twelve
// reads of CH1 queued at once. Without the late window a late reply joins
// the next answer and both are lost; with it each read is answered by its
// own reply or not at all, and each late reply is dropped as stray.
TEST(LiveLate, ALateReplyIsDroppedAndNeverTakenForTheNextRead) {
    const struct {
        const char* name;
        int window;
        bool faults;  // some read took another's reply or lost its own
    } rows[] = {
        {"late window 500 ms", 500, false},
        {"late window off", 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LiveWindow w;
        w.services.system.LateWindowMs = row.window;
        ASSERT_TRUE(w.StartSim(kSimPort, {"--late", "0.3", "--late-ms", "1200", "--seed", "5"}));
        w.Load();
        ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")));
        for (int i = 0; i < kReads; ++i)
            w.ui().Command8->click();
        const auto done = [&] {
            const Monitor m = Read(w.MonitorLines());
            return m.taken.size() == kReads && !w.window->session().cycle().Pending() &&
                   w.window->session().cycle().Waiting() == 0;
        };
        ASSERT_TRUE(LiveWindow::WaitFor(done, 60000))
            << w.MonitorLines().join(QLatin1Char('\n')).toStdString();
        // The last late reply, if any, has had its time to come: with the
        // window on, until each late one the simulator sent is dropped (a
        // loaded machine may take well over its 1200 ms); off, until the
        // simulator has sent every reply. A machine too loaded to see the
        // time-out before the late reply's bytes takes it as its own
        // request's answer, which it is: that one is not dropped.
        const auto lateDropped = [&](const std::vector<SimReply>& s, const Monitor& m) {
            int n = 0;
            for (int k = 0; k < kReads; ++k)
                n += s[k].late && m.taken[k] != s[k].frame;
            return n;
        };
        const auto lateSent = [&] {
            const std::vector<SimReply> s = SimReplies(w.SimLog());
            if (s.size() < static_cast<std::size_t>(kReads))
                return -1;
            return lateDropped(s, Read(w.MonitorLines()));
        };
        if (row.faults) {
            LiveWindow::WaitFor([&] { return lateSent() >= 0; }, 20000);
        } else {
            LiveWindow::WaitFor(
                [&] {
                    const int n = lateSent();
                    return n >= 0 && Read(w.MonitorLines()).stray >= n;
                },
                20000);
        }

        const Monitor m = Read(w.MonitorLines());
        const std::vector<SimReply> sent = SimReplies(w.SimLog());
        ASSERT_GE(sent.size(), static_cast<std::size_t>(kReads)) << w.SimLog().toStdString();
        int late = 0;
        int stale = 0;
        int lost = 0;
        for (int k = 0; k < kReads; ++k) {
            late += sent[k].late;
            if (!m.taken[k].isEmpty() && m.taken[k] != sent[k].frame)
                ++stale;
            if (!sent[k].late && m.taken[k].isEmpty())
                ++lost;
        }
        ASSERT_GE(late, 2) << "too few late replies to show anything; try another seed";
        const std::string trace = w.MonitorLines().join(QLatin1Char('\n')).toStdString() +
                                  "\nvelq-sim:\n" + w.SimLog().toStdString();
        EXPECT_EQ(stale + lost > 0, row.faults) << trace;
        if (!row.faults) {
            EXPECT_EQ(m.rejected, 0) << trace;
            EXPECT_EQ(m.stray, lateDropped(sent, m)) << trace;
        }
    }
}

}  // namespace
}  // namespace velq::test
