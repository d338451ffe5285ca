#pragma once

#include <QCoreApplication>
#include <QString>

#include "app/ReadingRecorder.h"
#include "app/TrendHistory.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"
#include "serial/Timer.h"

class QAction;

namespace velq {

class WindowSide;

// 记录数据: asks for a file and a rotation, then records every accepted
// reading of channel values while the window runs, whatever took it (a
// click, 连续读取), until chosen again or a write fails. What it records and
// how far it got shows in the status bar. Once a second it checks that the
// file is still where it was written.
class RecordingControl {
    Q_DECLARE_TR_FUNCTIONS(velq::RecordingControl)

  public:
    RecordingControl(WindowSide& window, QAction& action,
                     ReadingRecorder::Opener opener = ReadingRecorder::Opener());
    ~RecordingControl();
    RecordingControl(const RecordingControl&) = delete;
    RecordingControl& operator=(const RecordingControl&) = delete;

    // The menu entry: starts (asking where) or stops.
    void Choose();
    void Start(const QString& base, ReadingRecorder::Rotation rotation);
    void Stop();
    // The reading of channel values an accepted reply carried, from the
    // station that sent it.
    void Take(std::uint8_t station, const TrendHistory::Row& channels);

    ReadingRecorder& Recorder() { return m_recorder; }
    // "记录中: FILE (N 行)" while recording, else empty.
    QString StatusText() const;

  private:
    void ShowStatus();
    void Stopped(const QString& line);
    void Noted(const QString& path, RotatingFile::Note note, qint64 bytes);

    WindowSide& m_window;
    QAction& m_action;
    ReadingRecorder m_recorder;
    Timer m_check;
};

}  // namespace velq
