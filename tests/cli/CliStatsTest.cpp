#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/support/CliSimRig.h"

namespace velq::test {
namespace {

TEST_F(CliSim, StatsCountEveryTryOnStderrOrInTheDocument) {
    // Every reply damaged: each of the three tries is a CRC error.
    Sim(7, {"--bad-crc", "1"});
    CliRun run = Cli({"--port", "COM7", "--retries", "2", "--stats", "read", "channels"});
    EXPECT_RUN(run, 1);
    EXPECT_NE(run.err.find("stats: station 1: requests 3, answered 0, no answer 0, crc 3, "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");

    // A station nobody has: no answers, and the counters sit in the JSON
    // document though the command printed none of its own.
    Sim(8);
    run = Cli({"--port", "COM8", "--station", "9", "--timeout", "200", "--stats", "--json", "read",
               "channels"});
    EXPECT_RUN(run, 1);
    EXPECT_EQ(run.err.find("stats:"), std::string::npos) << run.err;
    QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    QJsonArray stations = doc[QStringLiteral("stats")][QStringLiteral("stations")].toArray();
    ASSERT_EQ(stations.size(), 1) << run.out;
    EXPECT_EQ(stations[0][QStringLiteral("station")].toInt(), 9);
    EXPECT_EQ(stations[0][QStringLiteral("requests")].toInt(), 1);
    EXPECT_EQ(stations[0][QStringLiteral("no_answer")].toInt(), 1);
    EXPECT_TRUE(stations[0][QStringLiteral("reply_ms_p50")].isNull());

    // A good read: the command's own document carries them too.
    run = Cli({"--port", "COM8", "--stats", "--json", "read", "channels"});
    EXPECT_RUN(run, 0);
    doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(doc[QStringLiteral("channels")].toArray().size(), 12);
    stations = doc[QStringLiteral("stats")][QStringLiteral("stations")].toArray();
    ASSERT_EQ(stations.size(), 1) << run.out;
    EXPECT_EQ(stations[0][QStringLiteral("answered")].toInt(), 1);
    EXPECT_GE(stations[0][QStringLiteral("reply_ms_p50")].toInt(-1), 0);

    // The module waits before it answers: the reply time says so, counted
    // from when the request had left (a pseudo-terminal spends no line time
    // on it), never 0.
    for (int delay : {5, 40}) {
        SCOPED_TRACE(delay);
        const int com = delay == 5 ? 8 : 9;
        if (delay != 5)
            Sim(com, {"--response-delay", std::to_string(delay)});
        run = Cli(
            {"--port", "COM" + std::to_string(com), "--stats", "--json", "raw", "read", "30", "1"});
        EXPECT_RUN(run, 0);
        doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
        const QJsonObject s =
            doc[QStringLiteral("stats")][QStringLiteral("stations")][0].toObject();
        EXPECT_GE(s[QStringLiteral("reply_ms_p50")].toDouble(-1), delay - 1) << run.out;
        EXPECT_LT(s[QStringLiteral("reply_ms_p50")].toDouble(-1), delay + 500) << run.out;
    }

    // A stream of JSON lines gets the counters as a last line, a document of
    // its own with its format and version.
    run =
        Cli({"--port", "COM8", "--stats", "--json", "watch", "--count", "2", "--interval", "100"});
    EXPECT_RUN(run, 0);
    const QByteArray out = QByteArray::fromStdString(run.out).trimmed();
    const QJsonObject last = QJsonDocument::fromJson(out.mid(out.lastIndexOf('\n') + 1)).object();
    EXPECT_EQ(last[QStringLiteral("format")].toString(), QStringLiteral("velq-stats")) << run.out;
    EXPECT_EQ(last[QStringLiteral("version")].toInt(), 1);
    EXPECT_EQ(
        last[QStringLiteral("stats")][QStringLiteral("stations")][0][QStringLiteral("requests")]
            .toInt(),
        2);

    // Without --stats nothing changes.
    run = Cli({"--port", "COM8", "--json", "read", "channels"});
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(run.out))
                     .object()
                     .contains(QStringLiteral("stats")));
}

}  // namespace
}  // namespace velq::test
