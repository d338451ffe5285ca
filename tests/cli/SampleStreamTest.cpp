// The lines watch streams, as other tools parse them.
#include <gtest/gtest.h>

#include <QDateTime>

#include "cli/SampleStream.h"

namespace velq::test {
namespace {

using cli::Sample;
using cli::StreamFile;

Sample At(std::int64_t ms) {
    Sample s;
    s.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    return s;
}

TEST(SampleStream, InfluxLineEscapesThePortAndTheErrorText) {
    Sample s = At(1798722000123);
    s.station = 17;
    s.result.error = cli::LinkResult::Error::Timeout;
    s.error = "no \"answer\" \\ here";
    EXPECT_EQ(cli::InfluxLine(s, "/dev/serial/by-id/usb a,b=c"),
              "velq,station=17,port=/dev/serial/by-id/usb\\ a\\,b\\=c "
              "error=\"no \\\"answer\\\" \\\\ here\" 1798722000123000000\n");

    Sample ok = At(0);
    ok.result.values = {0x0001, 0xF800, 0xFFFB, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFF};
    const std::string line = cli::InfluxLine(ok, "COM7").toStdString();
    EXPECT_EQ(line.substr(0, line.find(" 0\n")),
              "velq,station=1,port=COM7 ch1=0.1,ch3=-0.5,ch4=0,ch5=0,ch6=0,ch7=0,ch8=0,ch9=0,"
              "ch10=0,ch11=0,ch12=3276.7,error=\"ch2\"");

    // A port or a reason with a %N in it stays as it is.
    Sample odd = At(5);
    odd.result.error = cli::LinkResult::Error::Timeout;
    odd.error = "at %1";
    EXPECT_EQ(cli::InfluxLine(odd, "/tmp/pt%1s"),
              "velq,station=1,port=/tmp/pt%1s error=\"at %1\" 5000000\n");
}

TEST(SampleStream, RotatedFileNamesKeepTheExtension) {
    const QDateTime t(QDate(2026, 12, 31), QTime(9, 5));
    struct Row {
        const char* path;
        StreamFile::Rotate rotate;
        const char* named;
    } const rows[] = {
        {"/var/log/velq.jsonl", StreamFile::Rotate::Hourly, "/var/log/velq-20261231-09.jsonl"},
        {"/var/log/velq.jsonl", StreamFile::Rotate::Daily, "/var/log/velq-20261231.jsonl"},
        {"/var/log.d/velq", StreamFile::Rotate::Daily, "/var/log.d/velq-20261231"},
        {"rel/.hidden", StreamFile::Rotate::Hourly, "rel/.hidden-20261231-09"},
        {"a.b.influx", StreamFile::Rotate::Hourly, "a.b-20261231-09.influx"},
        {"/var/log/velq.jsonl", StreamFile::Rotate::None, "/var/log/velq.jsonl"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(StreamFile::PathAt(r.path, r.rotate, t), r.named) << r.path;
    EXPECT_FALSE(StreamFile::RotateFromText("2h"));
    EXPECT_EQ(StreamFile::RotateFromText(""), StreamFile::Rotate::None);
}

}  // namespace
}  // namespace velq::test
