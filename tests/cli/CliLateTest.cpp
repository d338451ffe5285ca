// velq-cli against a module whose replies sometimes come after the time-out:
// what each request was answered with, matched against what the simulator
// sent for it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliTraceReplies.h"
#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

// One request and what it was answered with.
struct Exchange {
    std::string reply;  // hex, or empty for no answer
    bool late = false;  // the simulator held its reply back
};

// The simulator's log in request order: each request's reply, and whether it
// went out late.
std::vector<Exchange> SimExchanges(const std::string& log) {
    std::vector<Exchange> out;
    std::istringstream lines(log);
    std::string line;
    const std::regex tx(R"(^\s*[0-9.]+ tx ([0-9A-F ]+?)( \(late .*)?$)");
    std::smatch m;
    while (std::getline(lines, line))
        if (std::regex_match(line, m, tx))
            out.push_back({m[1], m[2].matched});
    return out;
}

// Replies held back 1200 ms against a 1000 ms time-out, end to end: with
// the late window each request is answered by its own reply or not at all,
// and the late ones are dropped. (Without it, and each case exactly, on
// hand-driven time: CliLateCycleTest.)
TEST_F(CliSim, ALateReplyIsNeverTakenForTheNextRequest) {
    const struct {
        const char* name;
        const char* lateWindow;  // System/LateWindowMs
        bool stale;              // some request took another's reply
    } rows[] = {
        {"late window 500 ms", "500", false},
    };
    int com = 7;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            QDir().mkpath(QString::fromStdString(Home() + "/velq"));
            QFile conf(QString::fromStdString(Home() + "/velq/velq.conf"));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write(QByteArray("[System]\nLateWindowMs=") + row.lateWindow + "\n");
        }
        SimProcess& sim = Sim(com, {"--late", "0.3", "--late-ms", "1200", "--seed", "5"});
        const CliRun run = Cli({"--port", "COM" + std::to_string(com++), "--trace", "watch",
                                "--count", "12", "--interval", "50"},
                               60000);
        const std::vector<Exchange> sent = SimExchanges(sim.Log());
        const CliTrace taken = CliTraceReplies(run.err);
        ASSERT_EQ(taken.taken.size(), 12u) << run.err;
        ASSERT_GE(sent.size(), 12u) << sim.Log();

        int late = 0;
        int stale = 0;
        int lost = 0;  // an on-time reply that was not taken
        for (std::size_t k = 0; k < 12; ++k) {
            const std::string& reply = taken.taken[k];
            late += sent[k].late;
            if (!reply.empty() && reply != sent[k].reply)
                ++stale;
            if (!sent[k].late && reply.empty())
                ++lost;
        }
        ASSERT_GE(late, 2) << "too few late replies to show anything; try another seed";
        EXPECT_EQ(stale > 0, row.stale) << run.err << sim.Log();
        if (!row.stale) {
            EXPECT_EQ(lost, 0) << run.err << sim.Log();
            EXPECT_EQ(taken.dropped, late) << run.err;
            EXPECT_RUN(run, 1);  // the late ones are failed rows
        }
    }
}

}  // namespace
}  // namespace velq::test
