// watch when its port goes away and comes back: a module whose line closes
// (velq-sim --vanish-after) and a new one on the same COMn a little later.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <chrono>
#include <thread>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

// The JSON lines watch wrote: whether each read answered.
std::vector<bool> Answered(const std::string& out) {
    std::vector<bool> ok;
    for (const QByteArray& line : QByteArray::fromStdString(out).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ok.push_back(!o.contains(QStringLiteral("error")));
    }
    return ok;
}

// The port is opened again every 2 s: one line on stderr when it is lost and
// one when it is back, failed rows in between, and reads again after it.
TEST_F(CliSim, WatchReopensAPortThatWentAwayAndSaysSo) {
    Sim(7, {"--vanish-after", "700"});
    auto watch = Start({"--port", "COM7", "--json", "watch", "--interval", "100"});
    ASSERT_TRUE(watch->Started());
    ASSERT_TRUE(watch->WaitFor("串口已断开: COM7, 每 2 秒重试", 10000, true)) << watch->Err();
    // Gone for a while (at least one try fails), then back on the same COM7.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Sim(7, {"--force"});
    ASSERT_TRUE(watch->WaitFor("串口已恢复: COM7", 10000, true)) << watch->Err();
    // A few more reads, then Ctrl-C.
    const std::size_t before = Answered(watch->Out()).size();
    for (int i = 0; i < 100 && Answered(watch->Out()).size() < before + 3; ++i)
        watch->WaitFor("\n{", 100);
    ASSERT_TRUE(watch->Signal(SIGINT));
    const CliRun run = watch->Finish(10000);
    EXPECT_RUN(run, 130);
    EXPECT_EQ(Count(run.err, "串口已断开"), 1) << run.err;
    EXPECT_EQ(Count(run.err, "串口已恢复"), 1) << run.err;
    const std::vector<bool> ok = Answered(run.out);
    ASSERT_GE(ok.size(), 6u) << run.out;
    // Answered, then failed rows while the port was away, then answered again.
    EXPECT_TRUE(ok.front());
    EXPECT_TRUE(ok.back());
    std::size_t changes = 0;
    for (std::size_t k = 1; k < ok.size(); ++k)
        changes += ok[k] != ok[k - 1];
    EXPECT_EQ(changes, 2u) << run.out;
}

// --no-reconnect: the loss ends the run, exit 1.
TEST_F(CliSim, WatchWithoutReconnectEndsWhenThePortGoesAway) {
    Sim(8, {"--vanish-after", "500"});
    const CliRun run =
        Cli({"--port", "COM8", "watch", "--interval", "100", "--no-reconnect"}, 15000);
    EXPECT_RUN(run, 1);
    EXPECT_NE(run.err.find("velq-cli: 串口已断开: COM8"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("每 2 秒重试"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velq::test
