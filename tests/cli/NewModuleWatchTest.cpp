// commission's look for the next module, reply by reply: which module it
// takes, and when it says that two modules answer at the factory station.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/NewModuleWatch.h"

namespace velq::cli {
namespace {

using Error = LinkResult::Error;
using Verdict = NewModuleWatch::Verdict;

LinkResult Id(std::uint16_t id) {
    LinkResult r;
    r.values = {id};
    return r;
}

LinkResult Failed(Error error) {
    LinkResult r;
    r.error = error;
    return r;
}

// One look of a sequence: what came, and what the watch made of it. A taken
// module goes through commission (done or failed) before the next look.
struct Look {
    LinkResult reply;
    Verdict verdict;
};

TEST(NewModuleWatch, TakesEachModuleOnceAndSaysAClashOnTheSecondDamagedReplyInARow) {
    const LinkResult crc = Failed(Error::Crc);
    const LinkResult bad = Failed(Error::BadReply);
    const LinkResult silent = Failed(Error::Timeout);
    const struct {
        const char* name;
        std::vector<Look> looks;
    } rows[] = {
        {"a module failed or done is not taken again",
         {{Id(7), Verdict::Take},
          {Id(7), Verdict::Wait},
          {Id(7), Verdict::Wait},
          {Id(8), Verdict::Take},
          {Id(7), Verdict::Wait},
          {Id(8), Verdict::Wait}}},
        {"nothing on the line", {{silent, Verdict::Wait}, {silent, Verdict::Wait}}},
        {"one damaged reply is line noise", {{crc, Verdict::Wait}, {Id(7), Verdict::Take}}},
        {"two in a row are two modules, said once for the run",
         {{crc, Verdict::Wait}, {bad, Verdict::Clash}, {crc, Verdict::Wait}, {bad, Verdict::Wait}}},
        {"a quiet look between starts the count again",
         {{crc, Verdict::Wait},
          {silent, Verdict::Wait},
          {crc, Verdict::Wait},
          {crc, Verdict::Clash}}},
        {"so does a module seen already",
         {{Id(7), Verdict::Take},
          {bad, Verdict::Wait},
          {Id(7), Verdict::Wait},
          {bad, Verdict::Wait},
          {bad, Verdict::Clash}}},
        {"an exception or a port error is no clash",
         {{crc, Verdict::Wait},
          {Failed(Error::Exception), Verdict::Wait},
          {crc, Verdict::Wait},
          {Failed(Error::Io), Verdict::Wait},
          {crc, Verdict::Wait}}},
        {"the count starts afresh after a module is taken",
         {{crc, Verdict::Wait},
          {Id(7), Verdict::Take},
          {crc, Verdict::Wait},
          {crc, Verdict::Clash}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NewModuleWatch watch;
        for (std::size_t i = 0; i < row.looks.size(); ++i) {
            const Look& look = row.looks[i];
            EXPECT_EQ(watch.Look(look.reply), look.verdict) << "look " << i + 1;
            if (look.verdict == Verdict::Take)
                watch.Seen(look.reply.values[0]);
        }
    }
}

}  // namespace
}  // namespace velq::cli
