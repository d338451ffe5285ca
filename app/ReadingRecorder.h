#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "app/TrendHistory.h"
#include "session/RotatingFile.h"

namespace velq {

// One accepted reading of channel values, as it is recorded.
struct RecordedReading {
    QDateTime time;  // local time of the reading
    int station = 0;
    TrendHistory::Row channels;  // ms is not used: time is
};

// Records readings as they come: one CSV line per reading, appended to the
// file of its day (NAME-YYYYMMDD.csv) or hour (NAME-YYYYMMDD-HH.csv) and
// synced to the disk at once, so a crash or a power cut loses at most the
// line being written (and that line is dropped when the file is opened
// again). Each file starts with its header. A file that cannot be opened or
// written stops the recording; Failure() says why. A file deleted meanwhile
// is written anew (Noted says so).
class ReadingRecorder {
  public:
    enum class Rotation { Day, Hour };
    // Opens a file for appending; tests give failing devices.
    using Opener = RotatingFile::Opener;

    explicit ReadingRecorder(Opener opener = {});
    ~ReadingRecorder();
    ReadingRecorder(const ReadingRecorder&) = delete;
    ReadingRecorder& operator=(const ReadingRecorder&) = delete;

    // base is the file the operator chose; a ".csv" ending is dropped and the
    // date added. The file for now is opened at once, so a folder that cannot
    // be written fails here. False when it does not open (Failure says why).
    bool Start(const QString& base, Rotation rotation, const QDateTime& now);
    void Stop();
    bool Recording() const { return m_recording; }

    // Appends one line, to the file of the reading's own time. False when the
    // recording stopped on it (or was not running).
    bool Append(const RecordedReading& reading);
    // The file still at its path; false when the recording stopped on it.
    bool Check();

    // The file written now, and the readings this recording put in it.
    QString FilePath() const { return m_file.Path(); }
    qint64 Lines() const { return m_file.Lines(); }
    qint64 TotalLines() const { return m_totalLines; }
    // Why the recording stopped by itself: the file and the error.
    QString Failure() const { return m_failure; }
    // A cut line dropped, a deleted file written anew.
    Event<const QString&, RotatingFile::Note, qint64>& Noted() { return m_file.Noted(); }

    // NAME-YYYYMMDD.csv or NAME-YYYYMMDD-HH.csv for the local time.
    static QString FileFor(const QString& base, Rotation rotation, const QDateTime& time);
    static QByteArray Header();
    // timestamp (local ISO 8601 with ms and offset), station, CH1..CH12 as
    // the window shows them, "错误" for the error mark, empty when not read
    // or when its read failed.
    static QByteArray Line(const RecordedReading& reading);

  private:
    bool Stopped();

    RotatingFile m_file;
    bool m_recording = false;
    qint64 m_totalLines = 0;
    QString m_failure;
};

}  // namespace velq
