// velq-cli watch against a module whose replies sometimes come after the
// time-out, on the scripted line and hand-driven time: what each request was
// answered with, matched against what the module sent for it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/cli/CliTraceReplies.h"
#include "tests/cli/VirtualBench.h"

namespace velq::test {
namespace {

// Reads 3, 6 and 9 of 12 are answered 1200 ms late against a 1000 ms
// time-out. With the late window each read takes its own reply or none, the
// late ones are failed rows and their replies are dropped; without it the
// read after a late one takes that reply for its own.
TEST(CliLateCycle, ALateReplyIsNeverTakenForTheNextRequest) {
    const std::set<std::size_t> lateOnes{2, 5, 8};
    const struct {
        const char* name;
        const char* lateWindow;  // System/LateWindowMs
        bool stale;              // some read took another's reply
    } rows[] = {
        {"late window 500 ms", "500", false},
        {"late window off", "0", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VirtualBench bench;
        bench.Conf(std::string("LateWindowMs=") + row.lateWindow);
        VirtualBench::Module& module = bench.Plug(7, 0, VirtualBench::Factory(5));
        std::size_t request = 0;
        module.filter = [&](const Bytes&, std::optional<Bytes> reply, std::uint32_t& delayMs) {
            if (lateOnes.count(request++))
                delayMs = 1200;
            return reply;
        };
        const BenchRun run =
            bench.Cli({"--port", "COM7", "--trace", "watch", "--count", "12", "--interval", "50"});
        ASSERT_FALSE(run.cutOff) << run.err;
        const CliTrace t = CliTraceReplies(run.err);
        ASSERT_EQ(t.taken.size(), 12u) << run.err;
        ASSERT_EQ(module.replied.size(), 12u);
        int stale = 0;
        for (std::size_t k = 0; k < 12; ++k) {
            const std::string own = GetHEXString(*module.replied[k]);
            if (!t.taken[k].empty() && t.taken[k] != own)
                ++stale;
            if (!row.stale) {
                SCOPED_TRACE(k);
                EXPECT_EQ(t.taken[k], lateOnes.count(k) ? "" : own) << run.err;
            }
        }
        EXPECT_EQ(stale > 0, row.stale) << run.err;
        if (!row.stale) {
            EXPECT_EQ(t.dropped, 3) << run.err;
            EXPECT_EQ(run.exitCode, 1);  // the late ones are failed rows
        }
    }
}

}  // namespace
}  // namespace velq::test
