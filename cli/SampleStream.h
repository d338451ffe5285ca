#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "cli/ModuleRequests.h"
#include "session/RotatingFile.h"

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

// --output FILE [--rotate 1h|1d]: lines appended one by one, each as one
// write; with a rotation each hour's (or day's) lines go to a file of their
// own, FILE's name with -YYYYMMDD-HH (or -YYYYMMDD) before its extension,
// never opened through a symbolic link. A line cut short by an earlier run
// is dropped before the first line is appended, so every line stays whole.
class StreamFile {
  public:
    enum class Rotate { None, Hourly, Daily };
    static std::optional<Rotate> RotateFromText(const QString& text);  // "", "1h", "1d"
    static QString PathAt(const QString& path, Rotate rotate, const QDateTime& local);

    // note: what happened to a file on the way (a cut line dropped, a file
    // deleted meanwhile and written anew), a line for stderr.
    StreamFile(QString path, Rotate rotate, std::function<void(const QString&)> note = {});
    // False, with the reason in error ("写入失败: PATH: 设备上没有空间"),
    // when the file cannot be opened or written; nothing of the line stays.
    bool Write(std::chrono::system_clock::time_point at, const QByteArray& line, QString& error);
    // Why the last write failed.
    const FileFault& Fault() const { return m_file.Fault(); }

  private:
    RotatingFile::Options m_options;
    RotatingFile m_file;
};

}  // namespace velq::cli
