// Every failure in velq-cli's JSON carries a code that programs match on: the
// same in Chinese and in English, while the text beside it follows the language.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "modbus/FrameCodec.h"
#include "tests/support/CliSimRig.h"
#include "tests/support/FaultGateway.h"

namespace velq::test {
namespace {

QJsonObject LastJson(const std::string& out) {
    const QList<QByteArray> lines = QByteArray::fromStdString(out).trimmed().split('\n');
    // A document is indented over several lines; a stream has one per line.
    const QJsonDocument whole = QJsonDocument::fromJson(QByteArray::fromStdString(out));
    if (whole.isObject())
        return whole.object();
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last()).object();
}

// The Chinese characters in a text, leaving out those in `allowed`.
std::string ChineseIn(const QString& text, const QString& allowed = {}) {
    QString found;
    for (const QChar ch : text)
        if (ch.unicode() >= 0x3000 && !allowed.contains(ch))
            found += ch;
    return found.toStdString();
}

struct CliCodes : CliSim {
    void SetUp() override {
        // Chinese is what a C locale gets; English is asked for with --lang.
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            ::unsetenv(v);
    }
};

TEST_F(CliCodes, EachFailureHasItsCodeInBothLanguages) {
    Sim(7);
    Sim(8, {"--bad-crc", "1"});
    Sim(4, {"--stations", "1,2"});  // both answer station 0 at once
    Sim(5);
    // COM5 is held by another velq-cli.
    auto holder = Start({"--port", "COM5", "watch", "--interval", "1000"});
    ASSERT_TRUE(holder->WaitFor("\n", 10000)) << holder->Err();

    FaultGateway otherStation({[](const FaultGateway::Bytes&) {
        return WithCRC({0x02, 0x03, 0x02, 0xF1, 0x3C});
    }});
    FaultGateway closing({nullptr, true});
    // A module whose every register reads 0x0099: no baud rate, type or
    // sensor the configuration can hold.
    FaultGateway oddValues({[](const FaultGateway::Bytes& request) {
        if (request.size() != 8 || request[1] != 0x03)
            return FaultGateway::Bytes{};
        FaultGateway::Bytes reply{request[0], 0x03, static_cast<std::uint8_t>(2 * request[5])};
        for (int i = 0; i < request[5]; ++i)
            reply.insert(reply.end(), {0x00, 0x99});
        return WithCRC(reply);
    }});
    const std::string odd = "tcp://127.0.0.1:" + std::to_string(oddValues.Port());
    const std::string mismatch = "tcp://127.0.0.1:" + std::to_string(otherStation.Port());
    const std::string lost = "tcp://127.0.0.1:" + std::to_string(closing.Port());
    const std::string refused =
        "tcp://127.0.0.1:" + std::to_string(otherStation.Port() == 1 ? 2 : 1);

    const std::string badFile = File("bad.json");
    WriteFile(badFile, R"({"format": "velq-module-config", "version": 1})");
    const std::string noFolder = File("missing/module.json");

    struct Row {
        const char* code;
        std::vector<std::string> args;
        int exit;
        // In the error's text: under C and under --lang en ("" for a text
        // that is not velq-cli's own, or the same in both).
        std::string zh, en;
    };
    const std::vector<Row> rows = {
        {"no_answer",
         {"--port", "COM7", "--station", "9", "--timeout", "100", "read", "id"},
         1,
         "no answer within 100 ms",
         "no answer within 100 ms"},
        {"crc", {"--port", "COM8", "--timeout", "200", "read", "id"}, 1, "wrong CRC", "wrong CRC"},
        {"mismatch",
         {"--port", mismatch, "--timeout", "300", "read", "id"},
         1,
         "does not fit the request",
         "does not fit the request"},
        {"exception", {"--port", "COM7", "raw", "read", "36"}, 1, "exception 02", "exception 02"},
        {"line_failed",
         {"--port", lost, "--timeout", "300", "read", "id"},
         1,
         "连接已断开",
         "Connection lost"},
        {"port_missing", {"--port", "COM9", "read", "id"}, 3, "打开COM9失败", "Cannot open COM9"},
        {"port_busy", {"--port", "COM5", "read", "id"}, 3, "打开COM5失败", "Cannot open COM5"},
        {"port_failed",
         {"--port", "COM7", "--baud", "12345", "read", "id"},
         3,
         "打开COM7失败",
         "Cannot open COM7"},
        {"connect_failed", {"--port", refused, "read", "id"}, 3, "连接失败", "Connection failed"},
        {"not_found",
         {"--port", "COM7", "detect", "--bauds", "19200"},
         1,
         "未找到模块",
         "No module found"},
        {"clash",
         {"--port", "COM4", "detect", "--bauds", "9600"},
         1,
         "可能有多个模块同时应答",
         "several modules may be answering at once"},
        {"bad_value", {"--port", odd, "read", "config"}, 1, "", ""},
        {"bad_file", {"--port", "COM7", "verify", badFile}, 2, "", ""},
        {"not_regular_file",
         {"--port", "COM7", "backup", "/dev/null"},
         2,
         "不是普通文件",
         "Not a regular file"},
        {"read_failed", {"--port", "COM7", "verify", File("none.json")}, 2, "", ""},
        {"write_failed", {"--port", "COM7", "backup", noFolder}, 2, "", ""},
        {"usage",
         {"--port", "COM7", "read", "ch", "13"},
         2,
         "see velq-cli --help",
         "see velq-cli --help"},
        {"usage",
         {"--port", "COM7", "--station", "0", "read", "id"},
         2,
         "站地址0为广播地址",
         "broadcast address"},
        {"usage", {"--lang", "de", "ports"}, 2, "--lang takes", "--lang takes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.code) + " " + row.args.back());
        QString texts[2];
        for (int english = 0; english < 2; ++english) {
            std::vector<std::string> args = row.args;
            args.insert(args.begin(), "--json");
            if (english)
                args.insert(args.begin(), {"--lang", "en"});
            const CliRun run = Cli(args);
            EXPECT_RUN(run, row.exit);
            const QJsonObject doc = LastJson(run.out);
            EXPECT_EQ(doc["format"].toString(), QStringLiteral("velq-error")) << run.out;
            EXPECT_EQ(doc["code"].toString().toStdString(), row.code) << run.out;
            texts[english] = doc["error"].toString();
            const std::string& said = english ? row.en : row.zh;
            EXPECT_TRUE(texts[english].contains(QString::fromStdString(said)))
                << (english ? "en: " : "zh: ") << texts[english].toStdString();
            // The text in the document is the one on stderr.
            EXPECT_NE(run.err.find(texts[english].toStdString()), std::string::npos) << run.err;
        }
        if (row.zh != row.en) {
            EXPECT_NE(texts[0], texts[1]);
        }
        // Nothing of the Chinese is left in English, the core's reasons included.
        EXPECT_EQ(ChineseIn(texts[1]), "") << texts[1].toStdString();
    }
}

// Where a failure is one line of a stream, or one station of several, the
// code goes with it.
TEST_F(CliCodes, StreamsAndStationsCarryTheCode) {
    Sim(7);
    for (const char* lang : {"zh_CN", "en"}) {
        SCOPED_TRACE(lang);
        const CliRun stations = Cli({"--lang", lang, "--json", "--port", "COM7", "--station", "1,9",
                                     "--timeout", "100", "read", "id"});
        EXPECT_RUN(stations, 1);
        const QJsonArray each = LastJson(stations.out)["stations"].toArray();
        ASSERT_EQ(each.size(), 2) << stations.out;
        EXPECT_FALSE(each[0].toObject().contains(QStringLiteral("code")));
        EXPECT_EQ(each[1].toObject()["code"].toString(), QStringLiteral("no_answer"));

        const CliRun watch = Cli({"--lang", lang, "--json", "--port", "COM7", "--station", "9",
                                  "--timeout", "100", "watch", "--count", "1"});
        const QJsonObject sample = LastJson(watch.out);
        EXPECT_EQ(sample["format"].toString(), QStringLiteral("velq-sample")) << watch.out;
        EXPECT_EQ(sample["code"].toString(), QStringLiteral("no_answer")) << watch.out;
        EXPECT_TRUE(sample.contains(QStringLiteral("error")));
    }
}

// A module commission gives up on says with the code of the step that failed,
// in either language.
TEST_F(CliCodes, ACommissionedModuleThatFailedHasTheCodeOfItsStep) {
    // The module does not take the program's reboot key: an exception.
    Sim(7, {"--reboot-key", "0x1234"});
    const std::string file = File("template.json");
    ASSERT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
    for (const char* lang : {"zh_CN", "en"}) {
        SCOPED_TRACE(lang);
        auto run = Start(
            {"--lang", lang, "--json", "--port", "COM7", "commission", file, "--stations", "2"});
        ASSERT_TRUE(run->WaitFor("\"ok\":false", 20000)) << run->Out() << run->Err();
        ASSERT_TRUE(run->Signal(SIGINT));
        const CliRun done = run->Finish(10000);
        const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(done.out.substr(
                                                             0, done.out.find('\n'))))
                                     .object();
        EXPECT_EQ(line["format"].toString(), QStringLiteral("velq-commissioned")) << done.out;
        EXPECT_EQ(line["result"].toString(), QStringLiteral("the reboot key was not taken"));
        EXPECT_EQ(line["code"].toString(), QStringLiteral("exception")) << done.out;
    }
}

// A restore cut short by a signal says so in its own document.
TEST_F(CliCodes, AnInterruptedRestoreSaysSo) {
    SimProcess& sim = Sim(7);
    const std::string file = BackupWithNewLimits();
    ASSERT_FALSE(HasFailure());

    auto run = Start({"--lang", "en", "--json", "--port", "COM7", "restore", file});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim.Log().find(" 06 00 3D ") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(run->Signal(SIGINT));
    const CliRun done = run->Finish(10000);
    EXPECT_RUN(done, 130);
    const QJsonObject doc = LastJson(done.out);
    EXPECT_EQ(doc["format"].toString(), QStringLiteral("velq-restore")) << done.out;
    EXPECT_EQ(doc["code"].toString(), QStringLiteral("interrupted")) << done.out;
    EXPECT_FALSE(doc["not_written"].toArray().isEmpty()) << done.out;
}

// In English the help and the frame trace are English: the only Chinese left
// is what the module's lists hold and velq-cli takes as values.
TEST_F(CliCodes, TheEnglishHelpAndTraceSpeakEnglish) {
    const QString allowed = QString::fromUtf8("关闭低速快速错误");
    const auto chinese = [&](const std::string& text) {
        return ChineseIn(QString::fromStdString(text), allowed);
    };
    const CliRun top = Cli({"--lang", "en", "--help"});
    EXPECT_RUN(top, 0);
    EXPECT_EQ(chinese(top.out), "");
    std::vector<std::string> commands;
    const std::string heading = "\nCommands:\n";
    for (std::size_t at = top.out.find(heading) + heading.size();
         at < top.out.size() && top.out.compare(at, 2, "  ") == 0; at = top.out.find('\n', at) + 1)
        commands.push_back(top.out.substr(at + 2, top.out.find(' ', at + 2) - at - 2));
    EXPECT_GE(commands.size(), 10u) << top.out;
    for (const std::string& command : commands) {
        const CliRun help = Cli({"--lang", "en", command, "--help"});
        EXPECT_RUN(help, 0);
        EXPECT_EQ(chinese(help.out), "") << command;
    }

    Sim(7);
    const CliRun english = Cli({"--lang", "en", "--port", "COM7", "--verbose", "read", "id"});
    EXPECT_NE(english.err.find("Sent: 01 03 00 21"), std::string::npos) << english.err;
    EXPECT_NE(english.err.find("Received: 01 03 02"), std::string::npos) << english.err;
    const CliRun chineseRun = Cli({"--port", "COM7", "--verbose", "read", "id"});
    EXPECT_NE(chineseRun.err.find("发送: 01 03 00 21"), std::string::npos) << chineseRun.err;
}

}  // namespace
}  // namespace velq::test
