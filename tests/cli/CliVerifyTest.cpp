// restore and verify given the same options agree: a verify after a restore
// on the same module finds nothing, whatever the module's line settings.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <ostream>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

struct AgreeCase {
    const char* name;
    std::vector<std::string> sim;  // the module's line settings, against the file's 9600, station 1
    std::vector<std::string> line;  // how velq-cli reaches it
    bool restoreWithLine;
    bool verifyWithLine;
    int code;  // of the verify
};

std::ostream& operator<<(std::ostream& os, const AgreeCase& a) {
    return os << a.name;
}

class CliAgree : public CliSim, public ::testing::WithParamInterface<AgreeCase> {};

TEST_P(CliAgree, VerifyAfterRestoreOnTheSameModule) {
    const AgreeCase& t = GetParam();
    // The file: a module at the factory line settings with a channel changed.
    Sim(7);
    const std::string file = File("module.json");
    ASSERT_EQ(Cli({"--port", "COM7", "set", "upper", "--ch", "3", "20"}).exitCode, 0);
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);

    Sim(8, t.sim);
    const auto on8 = [&](std::vector<std::string> args, bool withLine) {
        args.insert(args.begin(), t.line.begin(), t.line.end());
        args.insert(args.begin(), {"--port", "COM8"});
        if (withLine)
            args.push_back("--with-line");
        return Cli(args);
    };
    EXPECT_RUN(on8({"restore", file}, t.restoreWithLine), 0);
    const CliRun verify = on8({"--json", "verify", file}, t.verifyWithLine);
    EXPECT_RUN(verify, t.code);
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(verify.out)).object();
    EXPECT_EQ(doc["equal"].toBool(), t.code == 0) << verify.out;
    // Line settings left out are said, never silently passed over.
    if (!t.verifyWithLine && !doc["not_compared"].toArray().isEmpty()) {
        EXPECT_NE(verify.err.find("not compared (--with-line compares them)"), std::string::npos)
            << verify.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliAgree,
    ::testing::Values(
        AgreeCase{"same_line", {}, {}, false, false, 0},
        AgreeCase{"same_line_with_line", {}, {}, true, true, 0},
        AgreeCase{"other_baud", {"--baud", "19200"}, {"--baud", "19200"}, false, false, 0},
        AgreeCase{"other_baud_with_line", {"--baud", "19200"}, {"--baud", "19200"}, true, true, 0},
        AgreeCase{"other_baud_line_written_not_compared",
                  {"--baud", "19200"},
                  {"--baud", "19200"},
                  true,
                  false,
                  0},
        AgreeCase{"other_baud_line_left_then_compared",
                  {"--baud", "19200"},
                  {"--baud", "19200"},
                  false,
                  true,
                  1},
        AgreeCase{"other_station", {"--station", "3"}, {"--station", "3"}, false, false, 0},
        AgreeCase{"other_station_with_line", {"--station", "3"}, {"--station", "3"}, true, true, 0},
        AgreeCase{"other_station_line_left_then_compared",
                  {"--station", "3"},
                  {"--station", "3"},
                  false,
                  true,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velq::test
