#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "session/RotatingFile.h"

namespace velq::cli {

// commission --record FILE: a CSV line per module, appended and synced as
// each module is done, so the record holds every module that was finished
// even when the run is cut off. A new file starts with its header; a line
// cut short by an earlier run is dropped first.
class CommissionRecord {
  public:
    explicit CommissionRecord(QString path);

    static QByteArray Header();
    // time (as the report gives it), random ID, station, result (quoted),
    // the fields not read back separated by spaces.
    static QByteArray Line(const QString& time, std::uint16_t id, int station,
                           const QString& result, const QStringList& notReadBack);

    // False with the reason in error ("FILE: 设备上没有空间") when the line
    // could not be written; nothing of it stays in the file. A file that
    // failed is opened again for the next line.
    bool Append(const QByteArray& line, QString& error);
    // Why the last line failed.
    const FileFault& Fault() const { return m_file.Fault(); }

  private:
    RotatingFile::Options m_options;
    RotatingFile m_file;
};

}  // namespace velq::cli
