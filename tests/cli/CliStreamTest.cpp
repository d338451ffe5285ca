// watch as a stream for other tools: each line can be taken as it comes,
// long before the command ends.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <chrono>
#include <csignal>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST_F(CliSim, WatchJsonLinesComeOneByOneAsTheyAreRead) {
    Sim(7);
    auto run = Start({"--port", "COM7", "--json", "watch", "--interval", "300"});
    ASSERT_TRUE(run->WaitFor("\n", 10000)) << run->Err();
    const QJsonObject first =
        QJsonDocument::fromJson(QByteArray::fromStdString(FirstLine(run->Out()))).object();
    EXPECT_EQ(first["format"].toString(), "velq-sample");
    EXPECT_EQ(first["version"].toInt(), 1);
    EXPECT_EQ(first["station"].toInt(), 1);
    EXPECT_EQ(first["port"].toString(), "COM7");
    EXPECT_EQ(first["channels"].toArray().size(), 12);
    EXPECT_TRUE(first["channels"][0].isDouble());
    EXPECT_TRUE(QDateTime::fromString(first["time"].toString(), Qt::ISODateWithMs).isValid());
    // The second line comes by itself, a line each interval.
    ASSERT_TRUE(run->WaitFor("}\n{", 10000)) << run->Out();
    ASSERT_TRUE(run->Signal(SIGINT)) << "still running";
    const CliRun done = run->Finish(10000);
    EXPECT_RUN(done, 130);
    const QStringList lines = QString::fromStdString(done.out).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QJsonParseError error{};
        QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
}

TEST_F(CliSim, WatchInfluxLinesForTelegraf) {
    Sim(7, {"--open", "4"});
    ASSERT_EQ(Cli({"--port", "COM7", "set", "type", "--ch", "4", "4~20mA"}).exitCode, 0);
    auto run = Start({"--port", "COM7", "watch", "--format", "influx", "--interval", "300"});
    ASSERT_TRUE(run->WaitFor("\n", 10000)) << run->Err();
    const std::string line = FirstLine(run->Out());
    std::smatch m;
    // CH4's broken wire is the error mark: no number, named in the tag marked;
    // the read itself answered (ok=1).
    const std::string number = "-?\\d+(\\.\\d)?";
    std::string fields = "ch1=" + number + ",ch2=" + number + ",ch3=" + number;
    for (int ch = 5; ch <= 12; ++ch)
        fields += ",ch" + std::to_string(ch) + "=" + number;
    ASSERT_TRUE(std::regex_match(
        line, m, std::regex("velq,station=1,port=COM7,marked=ch4 " + fields + ",ok=1 (\\d{19})")))
        << line;
    const long long ns = std::stoll(m[m.size() - 1]);
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    EXPECT_LT(std::llabs(now - ns), 60'000'000'000LL);
    ASSERT_TRUE(run->Signal(SIGTERM));
    EXPECT_RUN(run->Finish(10000), 143);
}

// A failed read is ok=0 with its reason as a tag and no channel field, so a
// store that keeps numbers only never sees a reading of 0 for it.
TEST_F(CliSim, WatchInfluxFailureIsOkZeroWithAStableErrorTag) {
    Sim(7);
    const CliRun run = Cli({"--port", "COM7", "--station", "1,9", "--timeout", "100", "watch",
                            "--count", "1", "--format", "influx"});
    EXPECT_RUN(run, 1);
    const QStringList lines = QString::fromStdString(run.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out;
    EXPECT_TRUE(QRegularExpression("^velq,station=1,port=COM7 ch1=.*,ok=1 \\d{19}$")
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^velq,station=9,port=COM7,error=no_answer ok=0 \\d{19}$")
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
}

// The read counter never shares a line with the rows: none while the rows go
// to the same terminal, none per read when stderr is a log, none with -q.
TEST_F(CliSim, WatchProgressStaysOffTheRowsAndOutOfLogs) {
    Sim(7);
    const std::vector<std::string> watch{"--port", "COM7",       "watch", "--count",
                                         "3",      "--interval", "50"};
    const CliRun piped = Cli(watch);
    EXPECT_RUN(piped, 0);
    EXPECT_EQ(piped.err.find("watch"), std::string::npos) << piped.err;

    // On a terminal (script gives the program one for stdout and stderr).
    std::string command = VELQ_CLI_PATH;
    for (const std::string& word : watch)
        command += " " + word;
    const CliRun terminal = RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"}, Home());
    EXPECT_RUN(terminal, 0);
    EXPECT_EQ(Count(terminal.out, "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"), 3) << terminal.out;
    EXPECT_EQ(terminal.out.find("watch"), std::string::npos) << terminal.out;

    // Rows to a file: the terminal gets the counter, unless -q.
    std::vector<std::string> toFile = watch;
    toFile.insert(toFile.end(), {"--output", File("rows.txt")});
    std::string fileCommand = VELQ_CLI_PATH;
    for (const std::string& word : toFile)
        fileCommand += " " + word;
    const CliRun counted =
        RunProgram("/usr/bin/script", {"-qec", fileCommand, "/dev/null"}, Home());
    EXPECT_RUN(counted, 0);
    EXPECT_NE(counted.out.find("watch [########################] 3/3"), std::string::npos)
        << counted.out;
    const CliRun quiet =
        RunProgram("/usr/bin/script", {"-qec", fileCommand + " -q", "/dev/null"}, Home());
    EXPECT_RUN(quiet, 0);
    EXPECT_EQ(quiet.out.find("watch"), std::string::npos) << quiet.out;
}

TEST_F(CliSim, WatchOutputAppendsToTheFileOfTheHour) {
    Sim(7, {"--stations", "1,2"});
    const std::string base = File("velq.jsonl");
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_RUN(Cli({"--port", "COM7", "--station", "1,2", "watch", "--json", "--count", "2",
                        "--interval", "10", "--output", base, "--rotate", "1h"}),
                   0);
    const QString hour = QDateTime::currentDateTime().toString("yyyyMMdd-HH");
    QStringList files = QDir(home.path()).entryList({"velq-*.jsonl"}, QDir::Files);
    // A run across the turn of the hour leaves two files; every line is in one of them.
    ASSERT_FALSE(files.isEmpty());
    EXPECT_TRUE(files.contains("velq-" + hour + ".jsonl") || files.size() == 2)
        << files.join(' ').toStdString();
    int lines = 0;
    for (const QString& f : files)
        lines += ReadFile(home.filePath(f).toStdString()).count('\n');
    EXPECT_EQ(lines, 8);  // two runs, two reads, two stations
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base)));
}

// A run that left half a line (a full disk, a power cut): the next run's
// lines never glue onto it.
TEST_F(CliSim, WatchOutputNeverGluesOntoALineCutShort) {
    Sim(7);
    const std::string path = File("velq.jsonl");
    WriteFile(path, "{\"format\":\"velq-sample\",\"version\":1}\n{\"format\":\"velq-sam");
    const CliRun run = Cli({"--port", "COM7", "watch", "--json", "--count", "2", "--interval", "10",
                            "--output", path});
    EXPECT_RUN(run, 0);
    EXPECT_NE(run.err.find("dropped the end of a line cut short (19 bytes)"), std::string::npos)
        << run.err;
    const QList<QByteArray> lines = ReadFile(path).split('\n');
    ASSERT_EQ(lines.size(), 4) << ReadFile(path).toStdString();
    for (const QByteArray& line : lines.mid(0, 3)) {
        QJsonParseError error{};
        QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    EXPECT_TRUE(lines[3].isEmpty());
}

}  // namespace
}  // namespace velq::test
