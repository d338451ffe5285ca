// velq-cli against velq-sim on pseudo-terminals, in real time: the binary as
// an operator runs it, its output, its files and its exit codes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <regex>
#include <thread>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

// Takes one module's settings through a file into a second module that starts out at another rate.
// The steps depend on each other: set, backup, verify (differs), dry run, restore, restore with
// the line settings, verify (equal), restore again. The write counts near the end are running
// totals over the second simulator's whole log, so an extra write in any earlier step shifts them.
TEST_F(CliSim, BackupFromOneModuleRestoresIntoAnotherAndVerifiesEqual) {
    Sim(7);
    SimProcess& second = Sim(8, {"--baud", "19200"});
    // These commands change 28 fields: 1 type, 12 upper limits, 1 lower limit, 12 enables, 1
    // calibration and the sensor type. The restore further down expects exactly that number, so a
    // changed row here changes the counts there. The -5.5 follows a "--", which ends the options,
    // while the -7 is given without one; the checks on the saved file show that both arrive as
    // values.
    for (const std::vector<std::string>& set :
         std::vector<std::vector<std::string>>{{"set", "type", "--ch", "3", "4~20mA"},
                                               {"set", "upper", "--ch", "all", "20"},
                                               {"set", "lower", "--ch", "2", "--", "-5.5"},
                                               {"set", "enable", "--ch", "all", "低速"},
                                               {"set", "calibration", "--ch", "12", "-7"},
                                               {"set", "sensor-type", "K"}}) {
        std::vector<std::string> args{"--port", "COM7"};
        args.insert(args.end(), set.begin(), set.end());
        const CliRun run = Cli(args);
        EXPECT_RUN(run, 0);
    }

    // The window's block write for the enable; none for the limits.
    const std::string firstLog = sims[0]->Log();
    // Station 01, function 10 (write multiple registers), start 0x0258, 0x000C = 12 registers,
    // 0x18 = 24 data bytes, then the first two values, both 1. Setting all channels must produce
    // this one request and not twelve.
    EXPECT_NE(firstLog.find("rx 01 10 02 58 00 0C 18 00 01 00 01"), std::string::npos);
    EXPECT_EQ(firstLog.find("rx 01 10 00 3C"), std::string::npos);
    // The limits go out one register at a time with function 06. Register 0x0047 is the twelfth
    // counted from 0x003C, and 0x00C8 is 200, the limit 20 in tenths.
    EXPECT_NE(firstLog.find("rx 01 06 00 47 00 C8"), std::string::npos);

    const std::string file = File("module.json");
    const CliRun backup = Cli({"--port", "COM7", "backup", file});
    EXPECT_RUN(backup, 0);
    const QJsonObject saved = QJsonDocument::fromJson(ReadFile(file)).object();
    // The JSON array counts from 0, so index 2 is CH3, index 1 is CH2 and index 11 is CH12.
    EXPECT_EQ(saved["channels"][2]["type"].toString(), "4~20mA");
    EXPECT_EQ(saved["channels"][1]["lower"].toDouble(), -5.5);
    EXPECT_EQ(saved["channels"][11]["calibration"].toInt(), -7);
    EXPECT_EQ(saved["line"]["baud"].toString(), "9600");

    const std::vector<std::string> second19200{"--port", "COM8", "--baud", "19200"};
    // The second simulator runs at 19200, so each command to it needs the port and the rate in
    // front. The arguments are taken by value because the lambda inserts into them.
    const auto on2 = [&](std::vector<std::string> args) {
        args.insert(args.begin(), second19200.begin(), second19200.end());
        return Cli(args);
    };
    const CliRun before = on2({"verify", file});
    // For verify, exit code 1 means that the comparison ran and found differences.
    EXPECT_RUN(before, 1);
    // The module's present value stands before the file's: CH3 of the second module is still 0~5V
    // and the file asks for 4~20mA.
    EXPECT_TRUE(std::regex_search(before.out, std::regex("\nCH3\\.type +0~5V +4~20mA\n")))
        << before.out;

    // A dry run shows the same differences and writes nothing.
    const CliRun dry = on2({"restore", file, "--dry-run"});
    EXPECT_RUN(dry, 0);
    EXPECT_NE(dry.out.find("nothing written"), std::string::npos);
    // Counted over everything the second simulator has received so far, so this covers the verify
    // above as well as the dry run.
    EXPECT_EQ(Writes(second), 0) << second.Log();

    // Without --with-line the line settings stay, and verify --with-line still names them.
    const CliRun restore = on2({"restore", file});
    EXPECT_RUN(restore, 0);
    // The report counts fields, not requests: 1 + 12 + 1 + 12 + 1 + 1 = 28.
    EXPECT_NE(restore.out.find("written and read back: 28 of 28"), std::string::npos)
        << restore.out;
    // The twelve enables go as one block, as the window's load sends them.
    EXPECT_EQ(Writes(second), 28 - 11);
    // Writes() counts requests: 28 fields, less the 11 saved because twelve enables share one,
    // make 17. This line checks that the saving comes from the enable block.
    EXPECT_NE(second.Log().find("rx 01 10 02 58 00 0C 18 00 01 00 01"), std::string::npos);
    const CliRun lineLeft = on2({"--json", "verify", file, "--with-line"});
    EXPECT_RUN(lineLeft, 1);
    const QJsonArray diffs =
        QJsonDocument::fromJson(QByteArray::fromStdString(lineLeft.out))["differences"].toArray();
    // The 28 fields now match, so the one difference left is the rate: the file carries 9600 from
    // the first module and the second is set to 19200.
    ASSERT_EQ(diffs.size(), 1);
    EXPECT_EQ(diffs[0]["field"].toString(), "line.baud");
    EXPECT_EQ(diffs[0]["now"].toString(), "19200");

    const CliRun withLine = on2({"restore", file, "--with-line"});
    EXPECT_RUN(withLine, 0);
    EXPECT_NE(withLine.err.find("when it restarts"), std::string::npos);
    // Still asked at 19200 although 9600 has just been written: the module takes the new rate only
    // when it restarts, so on2 goes on working.
    const CliRun equal = on2({"verify", file});
    EXPECT_RUN(equal, 0);
    const CliRun again = on2({"restore", file, "--with-line"});
    EXPECT_RUN(again, 0);
    EXPECT_NE(again.out.find("already holds"), std::string::npos);
    // The restore with line settings added one write, the rate, for 18 in all. The repeated
    // restore found nothing to change and added none.
    EXPECT_EQ(Writes(second), 28 - 11 + 1);
}

// The module goes silent halfway through a restore: the fields it echoed
// are named as written but not confirmed, the rest as not written, exit 1.
TEST_F(CliSim, RestoreCutOffSaysWhichFieldsWereWritten) {
    // The restore runs on this thread while a second thread watches the simulator's log and
    // freezes the process. SIGSTOP leaves the terminal in place, so the command sees a module that
    // no longer answers and not a port that has gone.
    SimProcess& sim = Sim(7);
    const std::string file = BackupWithNewLimits();
    ASSERT_FALSE(HasFailure());

    // Stopped as soon as the third write (CH2.upper) has come in: the first
    // two were answered, the third is left without an answer.
    std::atomic<bool> stopped{false};
    // The deadline lets join() return even if the awaited write never appears; stopped then stays
    // false and the assertion after the join ends the test. The flag is atomic because this thread
    // sets it and the main thread reads it.
    std::thread cut([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (sim.Log().find(" 06 00 3D ") != std::string::npos) {
                stopped = sim.Signal(SIGSTOP);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const CliRun run = Cli({"--port", "COM7", "--timeout", "300", "restore", file});
    cut.join();
    // Wakes the frozen simulator before any assertion can leave the test, so that it is running
    // again on every way out.
    sim.Signal(SIGCONT);
    ASSERT_TRUE(stopped);
    EXPECT_RUN(run, 1);
    // The text is matched without a register, since the exact moment of the freeze decides which
    // request goes unanswered.
    EXPECT_NE(run.err.find(": no answer within 300 ms"), std::string::npos) << run.err;
    // Echoed writes do not count here. A field is counted once it has been read back, and the
    // silent module cannot be read.
    EXPECT_NE(run.out.find("written and read back: 0 of 24"), std::string::npos) << run.out;

    // Every field is in exactly one list, in write order.
    const auto list = [&](const char* head) {
        // Returns the fields named on the line with this heading, or an empty list if there is no
        // such line. The heading goes into the pattern as it is, so the parentheses in one of the
        // headings below have to be escaped by the caller.
        std::smatch m;
        if (!std::regex_search(run.out, m, std::regex(std::string("\n") + head + ": (.*)\n")))
            return QStringList();
        return QString::fromStdString(m[1]).split(", ");
    };
    const QStringList echoed = list("written, not confirmed by the read-back");
    const QStringList unanswered = list("sent without an answer \\(it may have taken\\)");
    const QStringList rest = list("not written");
    // How many writes were echoed depends on when the freeze lands, so the test fixes the ends of
    // the lists and their total. One unanswered field is certain, because limits go out one per
    // request. The total of 24 is 12 upper and 12 lower limits.
    ASSERT_FALSE(echoed.isEmpty()) << run.out;
    EXPECT_EQ(echoed.first(), "CH1.upper");
    EXPECT_EQ(unanswered.size(), 1) << run.out;
    ASSERT_FALSE(rest.isEmpty()) << run.out;
    EXPECT_EQ(rest.last(), "CH12.lower");
    EXPECT_EQ(echoed.size() + unanswered.size() + rest.size(), 24) << run.out;
}

// The twelve types go as one block; the module stops as it comes in: every
// field the block carried may have taken, none is said as not written. The
// module answers 300 ms after each request, so that it is stopped before its
// answer however late this test sees the block in its log.
TEST_F(CliSim, RestoreOfABlockWithoutAnAnswerMayHaveWrittenAllItsFields) {
    // The 300 ms delay leaves time to see the block and stop the process before it answers. The
    // command's timeout of 1500 ms is well above the delay, so the requests before the block still
    // get their answers.
    SimProcess& sim = Sim(7, {"--response-delay", "300"});
    const std::string file = File("module.json");
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
    QJsonObject root = QJsonDocument::fromJson(ReadFile(file)).object();
    QJsonArray channels = root["channels"].toArray();
    for (int ch = 0; ch < 12; ++ch) {
        QJsonObject c = channels[ch].toObject();
        // Switching between two types makes each channel differ from what the module holds,
        // whatever it held before, so all twelve need writing. CH1.upper is changed as well, to
        // have one field outside the block that must be reported as not written.
        c["type"] = c["type"].toString() == "4~20mA" ? "0~20mA" : "4~20mA";
        if (ch == 0)
            c["upper"] = 50;
        // toObject() and toArray() return copies, so the edited channel has to go back into the
        // array and the array back into the root before the file is written.
        channels[ch] = c;
    }
    root["channels"] = channels;
    WriteFile(file, QJsonDocument(root).toJson());

    std::atomic<bool> stopped{false};
    std::thread cut([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            // Function 10 from register 0x00C8 over 0x000C = 12 registers: the block with the
            // twelve types.
            if (sim.Log().find(" 10 00 C8 00 0C ") != std::string::npos) {
                stopped = sim.Signal(SIGSTOP);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const CliRun run = Cli({"--port", "COM7", "--timeout", "1500", "--json", "restore", file});
    cut.join();
    sim.Signal(SIGCONT);
    ASSERT_TRUE(stopped);
    EXPECT_RUN(run, 1);
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    QJsonArray types;
    for (int ch = 1; ch <= 12; ++ch)
        types.append(QStringLiteral("CH%1.type").arg(ch));
    // All twelve types share the fate of their single request. The upper limit comes after the
    // block and was never sent, and no field counts as written because nothing was echoed.
    EXPECT_EQ(doc["no_answer"].toArray(), types) << run.out;
    EXPECT_EQ(doc["not_written"].toArray(), QJsonArray{"CH1.upper"}) << run.out;
    EXPECT_TRUE(doc["written"].toArray().isEmpty()) << run.out;
}

// One unusable configuration file. The content is either the whole file or an edit "from=>to"
// applied to a fresh backup, and says is the text that must appear in stderr.
struct BadFile {
    const char* name;
    const char* content;  // nullptr: no file at all
    const char* says;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name.
std::ostream& operator<<(std::ostream& os, const BadFile& b) {
    return os << b.name;
}

class CliBadFile : public CliSim, public ::testing::WithParamInterface<BadFile> {};

// Each case first backs up the simulated module, so an edit starts from a file the program itself
// has written and the edit alone makes it bad. Both commands that read such a file must refuse it
// with the same code and reason.
TEST_P(CliBadFile, IsRefusedWithExit2BeforeAnythingIsWritten) {
    SimProcess& sim = Sim(7);
    const std::string good = File("good.json");
    ASSERT_EQ(Cli({"--port", "COM7", "backup", good}).exitCode, 0);
    QByteArray content = ReadFile(good);
    const std::string file = File("bad.json");
    if (GetParam().content) {
        const QString edit = QString::fromUtf8(GetParam().content);
        // "from=>to" edits the good file; anything else is the whole file.
        if (edit.contains(QLatin1String("=>"))) {
            const QStringList parts = edit.split(QLatin1String("=>"));
            // If the text to replace were absent, there would be nothing to edit and the case
            // would not test what its name says.
            ASSERT_TRUE(content.contains(parts[0].toUtf8())) << parts[0].toStdString();
            // Only the first match is replaced, which is why the messages expected for channel
            // fields name CH1. Position and length are in bytes, as QByteArray counts them.
            content.replace(content.indexOf(parts[0].toUtf8()), parts[0].toUtf8().size(),
                            parts[1].toUtf8());
        } else {
            content = edit.toUtf8();
        }
        WriteFile(file, content);
    }
    for (const char* command : {"restore", "verify"}) {
        const CliRun run = Cli({"--port", "COM7", command, file});
        EXPECT_RUN(run, 2);
        EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << command << ": " << run.err;
    }
    // The backup only reads, so a single write in the log would come from a command that went
    // ahead with a bad file.
    EXPECT_EQ(Writes(sim), 0);
}

// Limits travel as tenths in a signed 16-bit register, so 4000 would need 40000 where 32767 is the
// largest, and 20.05 has no whole number of tenths. The name of a case becomes part of the test's
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CliBadFile,
    ::testing::Values(
        BadFile{"missing", nullptr, "bad.json"},
        BadFile{"not_json", "{\"format\": \"velq-module-config\",", "不是有效的 JSON"},
        BadFile{"newer_version", "\"version\": 1=>\"version\": 2", "version: 未知的版本 2"},
        BadFile{"unknown_key", "\"sensor_type\"=>\"colour\": 1, \"sensor_type\"",
                "colour: 未知的键"},
        BadFile{"type_not_in_list", "\"type\": \"0~5V\"=>\"type\": \"0-5V\"",
                "CH1.type: \"0-5V\" 不是以下之一"},
        BadFile{"upper_too_large", "\"upper\": 100=>\"upper\": 4000",
                "CH1.upper: 物理量上限超出范围，请输入-3276.8~3276.7之间的数"},
        BadFile{"baud_43000", "\"baud\": \"9600\"=>\"baud\": \"43000\"",
                "line.baud: PC端不支持43000"},
        // Taken as certain, these would write what the file does not say.
        BadFile{"key_twice", "\"upper\": 100=>\"upper\": 77, \"upper\": 100", "键重复: CH1.upper"},
        BadFile{"version_twice", "\"version\": 1=>\"version\": 1, \"version\": 1",
                "键重复: version"},
        BadFile{"calibration_not_whole", "\"calibration\": 0=>\"calibration\": 1.5",
                "CH1.calibration: 1.5 不是整数"},
        BadFile{"station_not_whole", "\"station\": 1=>\"station\": 1.5",
                "line.station: 1.5 不是整数"},
        BadFile{"upper_two_decimals", "\"upper\": 100=>\"upper\": 20.05",
                "CH1.upper: 20.05 多于一位小数"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of any size is refused past 1 MiB without being read whole, from a
// path or from standard input, and no message repeats more than a short
// quote of it.
TEST_F(CliSim, LargeFilesAreRefusedAndNeverQuotedAtLength) {
    // Three inputs are tried: a file far over the limit by path, the same file on standard input,
    // and one just under the limit with a single very long value. The bounds on the size of stderr
    // catch a message that repeats the input.
    SimProcess& sim = Sim(7);
    const std::string good = File("good.json");
    ASSERT_EQ(Cli({"--port", "COM7", "backup", good}).exitCode, 0);
    const QByteArray content = ReadFile(good);

    const std::string huge = File("huge.json");
    QByteArray padded = content;
    // This form of replace() changes every match, so the file grows by 50 MiB for each channel of
    // type 0~5V.
    padded.replace("\"0~5V\"", "\"" + QByteArray(50 << 20, 'x') + "\"");
    WriteFile(huge, padded);
    const CliRun fromPath = Cli({"--port", "COM7", "restore", huge});
    EXPECT_RUN(fromPath, 2);
    EXPECT_NE(fromPath.err.find("huge.json: 文件大于 1 MiB, 不是模块配置文件"), std::string::npos)
        << fromPath.err;
    EXPECT_LT(fromPath.err.size(), 300u);

    // The shell supplies the redirection. With exec the command takes the shell's place, so the
    // exit code is its own.
    const CliRun fromStdin = RunProgram(
        "/bin/sh", {"-c", std::string("exec ") + VELQ_CLI_PATH + " --port COM7 verify - < " + huge},
        Home());
    EXPECT_RUN(fromStdin, 2);
    EXPECT_NE(fromStdin.err.find("文件大于 1 MiB"), std::string::npos) << fromStdin.err;
    EXPECT_LT(fromStdin.err.size(), 300u);

    // Under the limit, a long value is quoted short.
    const std::string longValue = File("long.json");
    QByteArray one = content;
    // Only the first match this time; 6 is the length of the value with its quotes. The 900000
    // bytes keep the file below 1 MiB (1048576 bytes), so it is parsed and the value itself is
    // what gets refused.
    one.replace(one.indexOf("\"0~5V\""), 6, "\"" + QByteArray(900000, 'y') + "\"");
    WriteFile(longValue, one);
    const CliRun quoted = Cli({"--port", "COM7", "restore", longValue});
    EXPECT_RUN(quoted, 2);
    // The quote is the first 60 characters and an ellipsis. On failure the output is cut to 400
    // bytes, so a message that did repeat the value would not flood the log.
    EXPECT_NE(quoted.err.find("\"" + std::string(60, 'y') + "…\" 不是以下之一"), std::string::npos)
        << quoted.err.substr(0, 400);
    EXPECT_LT(quoted.err.size(), 400u);
    EXPECT_EQ(Writes(sim), 0);
}

// One command line with the exit code and the reason it must give. In this table 1 means the
// module did not answer or refused, 2 a command line that cannot be used, and 3 a port that could
// not be opened. The last member holds the simulator's own options and may be left out.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // after --port COM7 unless they name a port
    int code;
    const char* says;  // in stderr
    std::vector<std::string> sim = {};
};

std::ostream& operator<<(std::ostream& os, const ExitCase& e) {
    return os << e.name;
}

class CliExit : public CliSim, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CliExit, GivesTheCodeAndTheReason) {
    Sim(7, GetParam().sim);
    std::vector<std::string> args = GetParam().args;
    // A case that names a port keeps it, even an empty one: no_port passes --port with an empty
    // value so that COM7 is not filled in here.
    if (std::find(args.begin(), args.end(), "--port") == args.end())
        args.insert(args.begin(), {"--port", "COM7"});
    const CliRun run = Cli(args);
    EXPECT_RUN(run, GetParam().code);
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
}

// The simulator answers at station 1, so station 9 stands for a module that is not there. An
// unsupported rate gives 3 and not 2 because it is refused on opening the port, whereas a value
// out of range is a fault of the command line.
INSTANTIATE_TEST_SUITE_P(
    Table, CliExit,
    ::testing::Values(
        ExitCase{"no_answer",
                 {"--station", "9", "--timeout", "200", "read", "id"},
                 1,
                 "read of register 0x0021: no answer within 200 ms"},
        ExitCase{"no_answer_after_retries",
                 {"--station", "9", "--timeout", "100", "--retries", "2", "read", "channels"},
                 1,
                 "no answer within 100 ms"},
        // A module whose reboot key is not the program's.
        ExitCase{"exception",
                 {"reboot"},
                 1,
                 "write of register 0x0025: exception 03 非法数据值",
                 {"--reboot-key", "0x1234"}},
        ExitCase{"busy", {"read", "id"}, 1, "exception 06 从站设备忙", {"--exception", "6"}},
        ExitCase{"undefined_exception",
                 {"read", "id"},
                 1,
                 "exception 7f 未定义的异常码",
                 {"--exception", "127"}},
        ExitCase{"no_such_port", {"--port", "COM9", "read", "id"}, 3, "打开COM9失败: 串口不存在"},
        ExitCase{"not_a_terminal", {"--port", "/etc/passwd", "read", "id"}, 3, "串口不存在"},
        ExitCase{
            "rate", {"--baud", "56000", "read", "id"}, 3, "打开COM7失败: 不支持的波特率 56000"},
        ExitCase{"unknown_command", {"frobnicate"}, 2, "unknown command"},
        ExitCase{"no_port", {"--port", "", "read", "id"}, 2, "needs --port"},
        ExitCase{"channel_13", {"read", "ch", "13"}, 2, "read takes"},
        ExitCase{
            "value_out_of_range", {"set", "upper", "--ch", "1", "3276.8"}, 2, "物理量上限超出范围"},
        ExitCase{"station_out_of_range", {"--station", "256", "read", "id"}, 2, "站地址超出范围"},
        ExitCase{"channel_field_without_ch", {"set", "type", "4~20mA"}, 2, "--ch"},
        ExitCase{"bad_parity", {"--parity", "mark", "read", "id"}, 2, "--parity"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliSim, APortHeldElsewhereIsBusy) {
    SimProcess& sim = Sim(7);
    // Held the way the window holds a port.
    QSerialPort held(QString::fromStdString(sim.TerminalPath()));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite)) << held.errorString().toStdString();
    const CliRun run = Cli({"--port", "COM7", "read", "id"});
    EXPECT_RUN(run, 3);
    EXPECT_NE(run.err.find("打开COM7失败: 串口被占用"), std::string::npos) << run.err;
    held.close();
    // The same command succeeds once the port is free, so the refusal came from the other holder
    // alone.
    EXPECT_EQ(Cli({"--port", "COM7", "read", "id"}).exitCode, 0);
}

TEST_F(CliSim, ReadsShowWhatTheWindowShows) {
    Sim(7, {"--open", "4"});
    // A sound 4~20mA loop carries at least 4 mA, so a broken wire can be told from a low reading.
    // CH4 is given that type before the reads for this reason.
    ASSERT_EQ(Cli({"--port", "COM7", "set", "type", "--ch", "4", "4~20mA"}).exitCode, 0);
    const CliRun table = Cli({"--port", "COM7", "read", "channels"});
    EXPECT_RUN(table, 0);
    EXPECT_NE(table.out.find("CH4   错误\n"), std::string::npos) << table.out;
    const CliRun json = Cli({"--port", "COM7", "--json", "read", "channels"});
    EXPECT_RUN(json, 0);
    const QJsonArray ch =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out))["channels"].toArray();
    ASSERT_EQ(ch.size(), 12);
    // A channel without a reading has a null value in JSON and the table's wording beside it, so a
    // script cannot mistake the error for a number.
    EXPECT_TRUE(ch[3]["value"].isNull());
    EXPECT_EQ(ch[3]["text"].toString(), QString::fromUtf8("错误"));
    EXPECT_TRUE(ch[0]["value"].isDouble());

    // The broken wire of a live-zero input in the Kestra layout.
    const CliRun raw = Cli({"--port", "COM7", "read", "raw", "4", "--layout", "kestra"});
    EXPECT_RUN(raw, 0);
    EXPECT_NE(raw.out.find("开路"), std::string::npos) << raw.out;
}

TEST_F(CliSim, DetectFindsTheModuleAt19200) {
    SimProcess& sim = Sim(2, {"--baud", "19200"});
    std::string error;
    ASSERT_TRUE(sim.ShadowOtherPorts(error, 1, 16)) << error;
    // The search waits for an answer at one rate after another, so it gets 30 s.
    const CliRun run = Cli({"detect"}, 30000);
    EXPECT_RUN(run, 0);
    EXPECT_NE(run.out.find("COM2 at 19200 baud"), std::string::npos) << run.out;
    // The window's order: every rate below 19200 first, on this port.
    EXPECT_NE(run.err.find("COM2 9600: 通讯超时"), std::string::npos) << run.err;
    // COM1 is reported as a port, without a rate, and before the first rate is tried on COM2: the
    // search finishes one port before it goes on to the next.
    EXPECT_LT(run.err.find("COM1: "), run.err.find("COM2 300"));
}

// Without --ports, every port that is there is tried after 1 to 16, so an
// adapter at COM40 is found; when nothing answers it says so and exits 1.
TEST_F(CliSim, DetectTriesEveryPresentPortAndSaysWhenNoneAnswered) {
    struct Row {
        std::vector<std::string> args;
        int exit;
        const char* out;
        const char* err;
    };
    // The module is at COM40 and 19200. The first row misses at 9600 and then finds it, the second
    // never tries its rate, and the third never reaches its port.
    const Row rows[] = {
        {{"detect", "--bauds", "9600,19200"}, 0, "COM40 at 19200 baud", "COM40 9600: 通讯超时"},
        {{"detect", "--bauds", "9600"}, 1, "", "未找到模块"},
        {{"detect", "--ports", "1-16", "--bauds", "19200"}, 1, "", "未找到模块"},
    };
    SimProcess& sim = Sim(40, {"--baud", "19200"});
    std::string error;
    // The range goes up to 100 because the search without --ports also takes ports above 16, and
    // others present on the machine would be tried too.
    ASSERT_TRUE(sim.ShadowOtherPorts(error, 1, 100)) << error;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.back());
        const CliRun run = Cli(row.args, 30000);
        EXPECT_RUN(run, row.exit);
        // An empty expected text is found at position 0 of any output, so rows with "" put no
        // condition on it.
        EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
        if (row.exit == 1) {
            // Both sides must agree: the COM40 line is missing exactly when --ports was given. In
            // the second row args[1] is --bauds, so the line has to be there.
            EXPECT_EQ(run.err.find("COM40 9600: 通讯超时") == std::string::npos,
                      row.args[1] == "--ports")
                << "COM40 tried unless --ports narrows: " << run.err;
        }
    }
}

// --port narrows detect to that one port; a port that is not there is said
// as the port's fault, not a rate's; and overlapping replies to station 0 (a
// bus of several modules) send the operator to scan, exit 1.
TEST_F(CliSim, DetectOnOnePortAndOnABusOfSeveral) {
    SimProcess& one = Sim(2);
    // Two stations on one line both answer a request to station 0, and their replies collide.
    Sim(5, {"--stations", "1,2"});
    std::string error;
    ASSERT_TRUE(one.ShadowOtherPorts(error, 1, 16)) << error;
    struct Row {
        std::vector<std::string> args;
        int exit;
        const char* out;
        const char* err;
        const char* notInErr;
    };
    // The last column holds what must not appear: another port when --port names one, a timeout
    // for a port that does not exist, or "no module found" where several answered at once. In the
    // last row --port and --ports contradict each other, which is refused with 2 before COM2 is
    // tried.
    const Row rows[] = {
        {{"--port", "COM2", "detect", "--bauds", "9600"}, 0, "COM2 at 9600 baud", "", "COM1"},
        {{"--port", "COM3", "detect", "--bauds", "9600"}, 1, "", "COM3: 串口不存在", "COM2"},
        {{"detect", "--ports", "3", "--bauds", "4800,9600"}, 1, "", "COM3: 串口不存在", "通讯超时"},
        {{"--port", "COM5", "detect", "--bauds", "9600"},
         1,
         "",
         "COM5 9600: 可能有多个模块同时应答, 请用 velq-cli scan",
         "未找到模块"},
        {{"--port", "COM2", "detect", "--ports", "2"}, 2, "", "give one", "COM2 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1] + " " + row.args.back());
        const CliRun run = Cli(row.args, 30000);
        EXPECT_RUN(run, row.exit);
        EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(row.notInErr), std::string::npos) << run.err;
    }
}

TEST_F(CliSim, WatchWritesARowPerReadAndARowForAMissedOne) {
    Sim(7);
    const std::string csv = File("watch.csv");
    const CliRun run =
        Cli({"--port", "COM7", "watch", "--count", "3", "--interval", "100", "--csv", csv});
    EXPECT_RUN(run, 0);
    const QStringList lines =
        QString::fromUtf8(ReadFile(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading and one row for each of the three reads.
    ASSERT_EQ(lines.size(), 4) << ReadFile(csv).toStdString();
    EXPECT_EQ(lines[0], "timestamp,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,CH9,CH10,CH11,CH12,error");
    // A local time with milliseconds and its offset, twelve values with at most one decimal, and a
    // last comma with nothing after it, since the error column is empty for a good read.
    const QRegularExpression row(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)"
                       "(,-?\\d+(\\.\\d)?){12},$"));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(row.match(lines[i]).hasMatch()) << lines[i].toStdString();

    // No module at station 9: each read is a row with the reason, and all missed is exit 1.
    const CliRun missed = Cli({"--port", "COM7", "--station", "9", "--timeout", "100", "watch",
                               "--count", "2", "--interval", "10", "--csv", csv});
    EXPECT_RUN(missed, 1);
    const QStringList missedLines =
        QString::fromUtf8(ReadFile(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading and two rows. The path is the one used by the run above, so this also shows that
    // a new run replaces the file and does not append to it.
    ASSERT_EQ(missedLines.size(), 3);
    EXPECT_TRUE(missedLines[2].endsWith(",,,,,,,,,,,,no answer within 100 ms"))
        << missedLines[2].toStdString();
}

// A --count run exits 1 when any of its reads failed, each failed read a row.
TEST_F(CliSim, WatchExitsOneWhenAnySampleFailed) {
    // In the middle row -1 stands for a number that depends on which replies the seeded simulator
    // drops. It is only required to lie between 1 and 3 of the 4, so that the run mixes good and
    // failed reads.
    const struct {
        const char* name;
        std::vector<std::string> sim;
        int failed;  // rows with a reason, of 4
        int code;
    } rows[] = {
        {"every read answered", {}, 0, 0},
        {"one read lost", {"--drop", "0.3", "--seed", "3"}, -1, 1},
        {"every read lost", {"--drop", "1"}, 4, 1},
    };
    // Each row starts its own simulator with its own options, on COM7, COM8 and COM9 in turn.
    int com = 7;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sim(com, row.sim);
        const std::string csv = File("watch.csv");
        const CliRun run = Cli({"--port", "COM" + std::to_string(com++), "--timeout", "150",
                                "watch", "--count", "4", "--interval", "10", "--csv", csv});
        EXPECT_RUN(run, row.code);
        const QStringList lines =
            QString::fromUtf8(ReadFile(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The heading and four rows in every case: a failed read still takes its row and does not
        // shorten the run.
        ASSERT_EQ(lines.size(), 5);
        const int failed = static_cast<int>(lines.filter(QStringLiteral("no answer")).size());
        if (row.failed >= 0)
            EXPECT_EQ(failed, row.failed);
        else
            EXPECT_TRUE(failed > 0 && failed < 4) << failed << " of 4 failed; try another seed";
    }
}

// End to end: a power cycle opens the module's window for the key. (The key
// refused outside it, on hand-driven time: CliResetCycleTest.)
TEST_F(CliSim, ResetCommTakesOnceTheModuleIsPoweredUp) {
    SimProcess& sim = Sim(7, {"--station", "3", "--boot-ms", "100"});
    // The signal power-cycles the simulated module, and the command must follow directly: the key
    // is taken only in the first 2 s after power-up, and no second power-up comes during the 5 s
    // of --wait. Tries sent in the 100 ms of booting get no answer.
    ASSERT_TRUE(sim.Signal(SIGUSR1));
    const CliRun run = Cli({"--port", "COM7", "--station", "3", "reset-comm", "--wait", "5"});
    EXPECT_RUN(run, 0);
    EXPECT_NE(run.out.find("复位成功"), std::string::npos) << run.out;
    // The reset took the module from station 3 back to the factory's station 1, so it must now
    // answer there.
    EXPECT_EQ(Cli({"--port", "COM7", "--station", "1", "read", "id"}).exitCode, 0);
}

TEST_F(CliSim, HelpAndVersion) {
    const CliRun help = Cli({"--help"});
    EXPECT_RUN(help, 0);
    // The spaces around the name match an entry in the list of commands and not the word inside a
    // sentence.
    for (const char* command :
         {"read", "set", "backup", "restore", "verify", "watch", "reboot", "reset-comm", "detect"})
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const CliRun restore = Cli({"restore", "--help"});
    EXPECT_RUN(restore, 0);
    EXPECT_NE(restore.out.find("--with-line"), std::string::npos) << restore.out;
    EXPECT_NE(restore.out.find("--dry-run"), std::string::npos);
    for (const char* option : {"--version", "-V"}) {
        const CliRun version = Cli({option});
        EXPECT_RUN(version, 0);
        EXPECT_EQ(version.out, std::string("velq-cli ") + VELQ_VERSION + "\n") << option;
    }
    // A command's help: its own options first, the global ones once under
    // their heading, and no positional leftovers of the parser.
    for (const char* command : {"read", "restore", "watch", "scan", "raw"}) {
        SCOPED_TRACE(command);
        const CliRun own = Cli({command, "--help"});
        EXPECT_RUN(own, 0);
        const auto options = own.out.find(std::string("Options of ") + command + ":");
        const auto global = own.out.find("Global options (before or after the command):");
        // A missing heading ends this round here, because the search on the next line starts just
        // after its position.
        ASSERT_NE(global, std::string::npos) << own.out;
        EXPECT_EQ(own.out.find("Global options", global + 1), std::string::npos) << own.out;
        // The "<" keeps options such as --ports out of the count, so this finds the global option
        // alone and proves that it is listed once.
        EXPECT_EQ(Count(own.out, "--port <"), 1) << own.out;
        ASSERT_NE(options, std::string::npos) << own.out;
        EXPECT_LT(options, global);
        EXPECT_EQ(own.out.find("Arguments:"), std::string::npos) << own.out;
        EXPECT_EQ(own.out.find("./"), std::string::npos) << own.out;
    }
    const CliRun shortHelp = Cli({"-h"});
    EXPECT_RUN(shortHelp, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_NE(help.out.find("-v, --verbose"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace velq::test
