#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>

#include "cli/ModuleLink.h"

namespace velq::cli {

// One read of the twelve channels of one station, as watch streams it.
struct Sample {
    std::chrono::system_clock::time_point time;
    std::uint8_t station = 1;
    LinkResult result;
    QString error;  // why the read failed; empty when it answered
};

// The sample's time as the rows carry it: local, with its offset and milliseconds.
QString SampleStamp(const Sample& s);

// The table on a terminal: tab-separated, a station column when several are watched.
QString TableHeader(bool withStation);
QString TableRow(const Sample& s, bool withStation);
// The --csv file: the table's columns and an error column.
QString CsvHeader(bool withStation);
QString CsvRow(const Sample& s, bool withStation);
// One JSON object on one line.
QByteArray JsonLine(const Sample& s, const QString& port);
// InfluxDB line protocol: measurement velq, tags station and port, fields
// ch1..ch12 (tenths as floats) and ok (1, or 0 for a failed read), the tag
// error with the failure's code, the tag marked naming the channels with the
// error mark, and the time in nanoseconds.
QByteArray InfluxLine(const Sample& s, const QString& port);
// The short, stable code of a failed read for the error tag: no_answer, crc,
// exception_02, bad_reply, line_failed.
QString FailureCode(const LinkResult& result);

// --output FILE [--rotate 1h|1d]: lines appended and flushed one by one; with
// a rotation each hour's (or day's) lines go to a file of their own,
// FILE's name with -YYYYMMDD-HH (or -YYYYMMDD) before its extension.
class StreamFile {
  public:
    enum class Rotate { None, Hourly, Daily };
    static std::optional<Rotate> RotateFromText(const QString& text);  // "", "1h", "1d"
    static QString PathAt(const QString& path, Rotate rotate, const QDateTime& local);

    StreamFile(QString path, Rotate rotate) : m_path(std::move(path)), m_rotate(rotate) {}
    // False, with the reason in error, when the file cannot be opened or written.
    bool Write(std::chrono::system_clock::time_point at, const QByteArray& line, QString& error);

  private:
    QString m_path;
    Rotate m_rotate;
    QFile m_file;
};

}  // namespace velq::cli
