// reset-comm on the scripted line and hand-driven time: the key is taken
// only in the module's first 2 s after power-up.
#include <gtest/gtest.h>

#include "tests/cli/VirtualBench.h"

namespace velq::test {
namespace {

// Past its first 2 s the module refuses the key (从站设备故障) however often
// it comes; powered off and on while the tries go out, it takes one of the
// first in its window and is back at the factory settings.
TEST(CliResetCycle, TheKeyTakesOnlyInTheFirstTwoSecondsAfterPowerUp) {
    VirtualBench bench;
    sim::ModuleConfig config = VirtualBench::Factory(3);
    config.line.station = 3;
    config.line.baudIndex = *sim::BaudIndexOf(19200);
    config.bootMs = 100;
    VirtualBench::Module& module = bench.Plug(7, 0, config);
    bench.Time().Advance(1200);  // powered up 2.2 s ago

    const BenchRun late = bench.Cli(
        {"--port", "COM7", "--baud", "19200", "--station", "3", "reset-comm", "--wait", "0.3"});
    ASSERT_FALSE(late.cutOff);
    EXPECT_EQ(late.exitCode, 1) << late.err;
    EXPECT_NE(late.err.find("从站设备故障"), std::string::npos) << late.err;
    EXPECT_EQ(module.sim->Active().station, 3);

    // Powered off and on 250 ms into the tries: silent while it boots, then
    // the key lands at once.
    bool cycled = false;
    const std::uint32_t start = bench.Time().TickCount();
    bench.Time().beforeTick = [&] {
        if (!cycled && bench.Time().TickCount() >= start + 250) {
            cycled = true;
            module.sim->PowerUp(bench.Time().TickCount());
        }
    };
    const BenchRun run = bench.Cli(
        {"--port", "COM7", "--baud", "19200", "--station", "3", "reset-comm", "--wait", "5"});
    bench.Time().beforeTick = nullptr;
    ASSERT_FALSE(run.cutOff);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("复位成功"), std::string::npos) << run.out;
    EXPECT_EQ(module.sim->Active(), sim::LineSettings{});
    // Taken within the first tries of its window, 100 ms apart.
    EXPECT_LE(bench.Time().TickCount() - start, 250u + 100u + 2 * 100u + 100u);
}

}  // namespace
}  // namespace velq::test
