// Every JSON document velq-cli writes names its format and version, and a
// failure with --json is a JSON object on stdout too.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <ostream>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

// Runs velq-cli with --json against a simulated module and checks what lands on stdout. Each row
// of the table gives a command line, the exit code it must end with, and the format name and
// fields its document must carry. The parameterized test first backs up the module to a file,
// completes the row's arguments with that file, a port and --json, then parses the output and
// compares. Two further tests on the plain fixture check that a failure reads the same on both
// streams and that a backup written out by hand passes verify.
struct DocCase {
    const char* name;
    std::vector<std::string> args;  // after --port COM7 --json, unless they name a port
    int code;
    const char* format;
    std::vector<const char*> fields;  // always there
};

// GoogleTest finds this through the namespace and prints the row's name when a case fails; without
// it the message would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const DocCase& d) {
    return os << d.name;
}

class CliJson : public CliSim, public ::testing::WithParamInterface<DocCase> {};

TEST_P(CliJson, OneDocumentWithItsFormatAndVersion) {
    const DocCase& t = GetParam();
    Sim(7);
    const std::string file = File("module.json");
    // Taken for every row, before its own command, so verify and restore have a file of this very
    // module. A failed backup ends the case here.
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
    std::vector<std::string> args = t.args;
    // The table is built before any fixture has a folder, so FILE stands in for the path. Only an
    // argument that is exactly FILE is replaced.
    for (std::string& a : args)
        if (a == "FILE")
            a = file;
    // {"read", "id"} ends up as --json --port COM7 read id, while the error_port row keeps its own
    // COM9.
    if (std::find(args.begin(), args.end(), "--port") == args.end())
        args.insert(args.begin(), {"--port", "COM7"});
    args.insert(args.begin(), "--json");
    const CliRun run = Cli(args);
    EXPECT_RUN(run, t.code);
    QJsonParseError error{};
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error).object();
    // Empty output and anything after the first document are parse errors too, so this also holds
    // stdout to exactly one document. Until here doc may just be an empty object.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    EXPECT_EQ(doc["format"].toString().toStdString(), t.format);
    // toInt() gives 0 for a missing or non-numeric version, so both fail.
    EXPECT_EQ(doc["version"].toInt(), 1);
    for (const char* field : t.fields)
        EXPECT_TRUE(doc.contains(QLatin1String(field))) << field << " in " << run.out;
    // Holds for the stations row as well: it exits 1 with its own format, not velq-error, and must
    // still repeat the code.
    if (t.code != 0) {
        EXPECT_EQ(doc["exit"].toInt(), t.code);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliJson,
    ::testing::Values(
        DocCase{"channels", {"read", "channels"}, 0, "velq-channels", {"channels"}},
        DocCase{"channel", {"read", "ch", "3"}, 0, "velq-channel", {"channel", "text", "value"}},
        DocCase{"config",
                {"read", "config"},
                0,
                "velq-module-config",
                {"line", "sensor_type", "channels"}},
        DocCase{"id", {"read", "id"}, 0, "velq-id", {"id"}},
        DocCase{
            "temperature", {"read", "temperature"}, 0, "velq-temperature", {"temperature", "text"}},
        DocCase{"raw_value",
                {"read", "raw", "1"},
                0,
                "velq-raw-value",
                {"channel", "layout", "raw", "type", "kind", "text"}},
        DocCase{
            "raw_read", {"raw", "read", "30", "2"}, 0, "velq-raw-read", {"function", "registers"}},
        DocCase{"raw_write",
                {"raw", "write", "60", "200"},
                0,
                "velq-raw-write",
                {"function", "register", "count", "values"}},
        DocCase{"set",
                {"set", "upper", "--ch", "1", "20"},
                0,
                "velq-set",
                {"fields", "value", "unconfirmed"}},
        DocCase{"backup_file", {"backup", "FILE"}, 0, "velq-backup", {"file"}},
        DocCase{"verify",
                {"verify", "FILE"},
                0,
                "velq-verify",
                {"equal", "with_line", "differences", "not_compared"}},
        DocCase{"restore",
                {"restore", "FILE", "--dry-run"},
                0,
                "velq-restore",
                {"dry_run", "differences", "written", "not_read_back", "no_answer", "not_written"}},
        DocCase{"reboot", {"reboot"}, 0, "velq-reboot", {"rebooted"}},
        DocCase{"stations",
                {"--station", "1,2", "--timeout", "100", "read", "id"},
                1,
                "velq-stations",
                {"stations"}},
        DocCase{"error_no_answer",
                {"--station", "9", "--timeout", "100", "read", "id"},
                1,
                "velq-error",
                {"error", "exit"}},
        DocCase{"error_port", {"--port", "COM9", "read", "id"}, 3, "velq-error", {"error", "exit"}},
        DocCase{"error_usage", {"read", "ch", "13"}, 2, "velq-error", {"error", "exit"}},
        DocCase{
            "error_bad_file", {"verify", "/nonexistent.json"}, 2, "velq-error", {"error", "exit"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliSim, JsonErrorSaysWhatStderrSays) {
    Sim(7);
    const CliRun run = Cli({"--port", "COM7", "--json", "raw", "read", "36"});
    EXPECT_RUN(run, 1);
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    // The register is given in decimal and reported in hex: 36 is 0x0024.
    EXPECT_EQ(doc["error"].toString(),
              QString::fromUtf8("read of register 0x0024: exception 02 非法数据地址"));
    EXPECT_NE(run.err.find(doc["error"].toString().toStdString()), std::string::npos);
}

// A backup file as velq-cli and the window have written it so far still loads.
TEST_F(CliSim, BackupFileOfTodayStillLoads) {
    Sim(7);
    QByteArray file = R"({
    "channels": [
)";
    // JSON allows no trailing comma, so channels 1 to 11 end with one and channel 12 does not.
    for (int ch = 1; ch <= 12; ++ch)
        file += QByteArray(R"(        {"calibration": 0, "channel": )") + QByteArray::number(ch) +
                R"(, "enable": "快速", "lower": 0, "type": "0~5V", "upper": 100})" +
                (ch < 12 ? ",\n" : "\n");
    file += R"(    ],
    "format": "velq-module-config",
    "line": {"baud": "9600", "parity": "NONE", "station": 1, "stop": "1.0"},
    "sensor_type": "PT100",
    "version": 1
}
)";
    const std::string path = File("today.json");
    WriteFile(path, file);
    const CliRun run = Cli({"--port", "COM7", "verify", path, "--with-line"});
    EXPECT_RUN(run, 0);
}

}  // namespace
}  // namespace velq::test
