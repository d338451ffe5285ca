// The lines watch streams, as other tools parse them.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "cli/CommissionRecord.h"
#include "cli/SampleStream.h"

namespace velq::test {
namespace {

using cli::Sample;
using cli::StreamFile;

// A file that cannot be opened reads as a marker text, so a failed comparison tells it apart from
// an empty file.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The QFile closes on return, so the bytes are in the file before the code under test opens it. A
// failed ASSERT leaves only this helper; the calling test goes on.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Only the time is set, as milliseconds since the clock's epoch. The other fields keep their
// defaults, which is where station=1 in the expected lines below comes from.
Sample At(std::int64_t ms) {
    Sample s;
    s.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    return s;
}

// Every line carries ok; a failure is ok=0 with a short code as the tag
// error and no field a store could take for a reading.
TEST(SampleStream, InfluxLinesSayOkAndNameAFailureByItsCode) {
    using Error = cli::LinkResult::Error;
    // The exception number matters only in the Exception rows, where it ends the code as two
    // lower-case hex digits: 0x0B gives exception_0b.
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
        // Milliseconds in, nanoseconds out: 1798722000123 ends the line as 1798722000123000000.
        Sample s = At(1798722000123);
        s.station = 17;
        s.result.error = f.error;
        s.result.exception = f.exception;
        // The free text holds quotes, a space and a backslash, and the expected line has none of
        // it: only the short code goes out.
        s.error = "no \"answer\" \\ here";
        // Spaces, commas and equals signs separate the parts of a line, so inside the port tag
        // each one needs a backslash; slashes stay as they are.
        EXPECT_EQ(cli::InfluxLine(s, "/dev/serial/by-id/usb a,b=c").toStdString(),
                  std::string("velq,station=17,port=/dev/serial/by-id/usb\\ a\\,b\\=c,error=") +
                      f.code + " ok=0 1798722000123000000\n")
            << f.code;
    }

    Sample ok = At(0);
    // Words are signed tenths: 0xFFFB is -5 and prints as -0.5, 0x7FFF prints as 3276.7. The two
    // 0xF800 words, ch2 and ch11, get no field of their own and are listed in the tag marked
    // instead, with the comma between them escaped.
    ok.result.values = {0x0001, 0xF800, 0xFFFB, 0, 0, 0, 0, 0, 0, 0, 0xF800, 0x7FFF};
    EXPECT_EQ(cli::InfluxLine(ok, "COM7"),
              "velq,station=1,port=COM7,marked=ch2\\,ch11 ch1=0.1,ch3=-0.5,ch4=0,ch5=0,ch6=0,"
              "ch7=0,ch8=0,ch9=0,ch10=0,ch12=3276.7,ok=1 0\n");

    // A port with a %N in it stays as it is.
    Sample odd = At(5);
    // QString::arg fills the lowest-numbered marker it finds, so a line built by chained calls
    // could put a later value into the port's own %1.
    odd.result.error = cli::LinkResult::Error::Timeout;
    odd.error = "at %1";
    EXPECT_EQ(cli::InfluxLine(odd, "/tmp/pt%1s"),
              "velq,station=1,port=/tmp/pt%1s,error=no_answer ok=0 5000000\n");
}

TEST(SampleStream, RotatedFileNamesKeepTheExtension) {
    const QDateTime t(QDate(2026, 12, 31), QTime(9, 5));
    // The stamp goes before the last dot of the file name alone. A dot in a folder (log.d) or at
    // the start of the name (.hidden) begins no extension, and a.b.influx splits only at its last
    // dot. Hourly adds the two-digit hour and drops the minutes, so 09:05 gives -09.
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
    // Unknown text yields no value at all, which a caller can tell from Rotate::None.
    EXPECT_FALSE(StreamFile::RotateFromText("2h"));
    EXPECT_EQ(StreamFile::RotateFromText(""), StreamFile::Rotate::None);
}

// Built from local wall time, so a file name stamped with hour 12 is expected in whatever time
// zone the test runs.
std::chrono::system_clock::time_point Local(int hour, int minute = 0) {
    const QDateTime t(QDate(2026, 12, 31), QTime(hour, minute));
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// A run cut off in the middle of a line (a full disk, a power cut) and the
// next run appending: the cut line goes, so every line is one JSON document.
TEST(StreamFile, TheNextRunNeverGluesOntoACutLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("velq.jsonl");
    // One whole line, then 19 bytes with no newline after them, the count the note must give.
    Put(path, "{\"format\":\"velq-sample\",\"n\":1}\n{\"format\":\"velq-sam");
    QStringList notes;
    // The callback holds notes by reference, so notes is declared first and outlives the file.
    StreamFile file(path, StreamFile::Rotate::None, [&](const QString& t) { notes << t; });
    QString error;
    ASSERT_TRUE(file.Write(Local(12), "{\"n\":2}\n", error)) << error.toStdString();
    ASSERT_TRUE(file.Write(Local(12), "{\"n\":3}\n", error)) << error.toStdString();
    const QList<QByteArray> lines = Read(path).split('\n');
    ASSERT_EQ(lines.size(), 4);  // three lines and the empty rest
    // Stops before the fourth piece, which is empty and would not parse as JSON.
    for (int i = 0; i < 3; ++i) {
        QJsonParseError parsed{};
        QJsonDocument::fromJson(lines[i], &parsed);
        EXPECT_EQ(parsed.error, QJsonParseError::NoError) << lines[i].toStdString();
    }
    // Two writes, one note: the cut end is dealt with once.
    EXPECT_EQ(notes, QStringList{path + ": dropped the end of a line cut short (19 bytes)"});
}

TEST(StreamFile, WhatCannotBeWrittenIsSaidWithTheSystemsReason) {
    QTemporaryDir dir;
    const QString theirs = dir.filePath("theirs.txt");
    Put(theirs, "keep\n");
    // The link stands exactly where hourly rotation will want to write for hour 12, so a writer
    // that followed it would change theirs.txt.
    ASSERT_TRUE(QFile::link(theirs, dir.filePath("velq-20261231-12.jsonl")));
    struct Row {
        QString path;
        StreamFile::Rotate rotate;
        QString error;
    } const rows[] = {
        {"/dev/full", StreamFile::Rotate::None, "写入失败: /dev/full: 设备上没有空间"},
        {dir.filePath("velq.jsonl"), StreamFile::Rotate::Hourly,
         "写入失败: " + dir.filePath("velq-20261231-12.jsonl") + ": 是符号链接, 不写入"},
        {dir.filePath("gone/velq.jsonl"), StreamFile::Rotate::None,
         "写入失败: " + dir.filePath("gone/velq.jsonl") + ": 没有那个文件或目录"},
    };
    for (const Row& r : rows) {
        // Not every system has this device, on which each write fails for lack of space.
        if (r.path == "/dev/full" && !QFile::exists(r.path))
            continue;
        StreamFile file(r.path, r.rotate);
        QString error;
        // Half past twelve still falls in hour 12, so the hourly row meets the link.
        EXPECT_FALSE(file.Write(Local(12, 30), "{}\n", error));
        EXPECT_EQ(error, r.error);
    }
    // The refusal has to come before anything is truncated or appended through the link.
    EXPECT_EQ(Read(theirs), "keep\n");
}

TEST(StreamFile, AFileDeletedMeanwhileIsWrittenAnewAndSaidOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("velq-20261231-12.influx");
    QStringList notes;
    StreamFile file(dir.filePath("velq.influx"), StreamFile::Rotate::Hourly,
                    [&](const QString& t) { notes << t; });
    QString error;
    ASSERT_TRUE(file.Write(Local(12), "a\n", error));
    // On Unix an open file can be removed and writes through the old handle still succeed, though
    // nobody can find the data. The next write has to notice that the path is gone.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(file.Write(Local(12, 1), "b\n", error));
    ASSERT_TRUE(file.Write(Local(12, 2), "c\n", error));
    // Line a went with the deleted file; b and c share the new one, so the second write after the
    // removal must not start over.
    EXPECT_EQ(Read(path), "b\nc\n");
    EXPECT_EQ(notes, QStringList{path + ": the file was deleted; writing a new one"});
}

TEST(CommissionRecordFile, OneHeaderAndOnlyWholeLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("modules.csv");
    const QByteArray first =
        cli::CommissionRecord::Line("2026-12-31T12:00:00.000+08:00", 4711, 2, "ok", {});
    // The text column is quoted even for a plain word, and an empty list leaves nothing after the
    // last comma.
    EXPECT_EQ(first, "2026-12-31T12:00:00.000+08:00,4711,2,\"ok\",\n");
    // A run cut off while it wrote its second module's line.
    Put(path, cli::CommissionRecord::Header() + first + "2026-12-31T12:01:00.000+08:00,81");
    cli::CommissionRecord record(path);
    QString error;
    const QByteArray next = cli::CommissionRecord::Line("2026-12-31T13:00:00.000+08:00", 81, 3,
                                                        "reading \"back\"", {"upper1", "lower1"});
    ASSERT_TRUE(record.Append(next, error)) << error.toStdString();
    // The cut line is gone, the header is not written a second time, and the new line starts right
    // after the last whole one. Quotes inside the text are doubled, as CSV needs, and the names in
    // the list are joined by a space.
    EXPECT_EQ(Read(path), cli::CommissionRecord::Header() + first +
                              "2026-12-31T13:00:00.000+08:00,81,3,\"reading \"\"back\"\"\","
                              "upper1 lower1\n");

    // A failed append must return false with the path and the system's reason, so a lost record
    // does not pass for a written one.
    if (QFile::exists("/dev/full")) {
        cli::CommissionRecord full("/dev/full");
        EXPECT_FALSE(full.Append(next, error));
        EXPECT_EQ(error, "/dev/full: 设备上没有空间");
    }
}

}  // namespace
}  // namespace velq::test
