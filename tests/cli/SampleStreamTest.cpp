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

// Every line carries ok; a failure is ok=0 with a short code as the tag
// error and no field a store could take for a reading.
TEST(SampleStream, InfluxLinesSayOkAndNameAFailureByItsCode) {
    using Error = cli::LinkResult::Error;
    const struct {
        Error error;
        std::uint8_t exception;
        const char* code;
    } failures[] = {
        {Error::Timeout, 0, "no_answer"},      {Error::Crc, 0, "crc"},
        {Error::Exception, 2, "exception_02"}, {Error::Exception, 0x0B, "exception_0b"},
        {Error::BadReply, 0, "bad_reply"},     {Error::Io, 0, "line_failed"},
    };
    for (const auto& f : failures) {
        Sample s = At(1798722000123);
        s.station = 17;
        s.result.error = f.error;
        s.result.exception = f.exception;
        s.error = "no \"answer\" \\ here";
        EXPECT_EQ(cli::InfluxLine(s, "/dev/serial/by-id/usb a,b=c").toStdString(),
                  std::string("velq,station=17,port=/dev/serial/by-id/usb\\ a\\,b\\=c,error=") +
                      f.code + " ok=0 1798722000123000000\n")
            << f.code;
    }

    Sample ok = At(0);
    ok.result.values = {0x0001, 0xF800, 0xFFFB, 0, 0, 0, 0, 0, 0, 0, 0xF800, 0x7FFF};
    EXPECT_EQ(cli::InfluxLine(ok, "COM7"),
              "velq,station=1,port=COM7,marked=ch2\\,ch11 ch1=0.1,ch3=-0.5,ch4=0,ch5=0,ch6=0,"
              "ch7=0,ch8=0,ch9=0,ch10=0,ch12=3276.7,ok=1 0\n");

    // A port with a %N in it stays as it is.
    Sample odd = At(5);
    odd.result.error = cli::LinkResult::Error::Timeout;
    odd.error = "at %1";
    EXPECT_EQ(cli::InfluxLine(odd, "/tmp/pt%1s"),
              "velq,station=1,port=/tmp/pt%1s,error=no_answer ok=0 5000000\n");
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
