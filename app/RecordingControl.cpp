/*
 * Lets the operator record readings through one action: asks for a file and a rotation, runs the
 * recorder, and reports in the monitor and the status bar. Choose leads to Start or Stop, Take
 * passes readings on while a recording runs, and a timer checks the file in between. Start and
 * Stop end in ShowStatus, which sets the action, the timer and the status text from the recorder,
 * so no second on/off flag is kept here.
 */
#include "app/RecordingControl.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>

#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/StatusBar.h"
#include "app/WindowSide.h"

namespace velq {

namespace {

// The order matters: Choose preselects entry 0 and takes entry 1 as hourly.
const char* const kRotationItems[] = {
    QT_TRANSLATE_NOOP("velq::RecordingControl", "按天 (NAME-YYYYMMDD.csv)"),
    QT_TRANSLATE_NOOP("velq::RecordingControl", "按小时 (NAME-YYYYMMDD-HH.csv)")};
constexpr int kCheckMs = 1000;

}  // namespace

RecordingControl::RecordingControl(WindowSide& window, QAction& action,
                                   ReadingRecorder::Opener opener)
    : m_window(window),
      m_action(action),
      m_recorder(std::move(opener)),
      m_check(*window.services().timers) {
    m_check.SetInterval(kCheckMs);
    m_check.Ticked().Attach([this] {
        // Check returns false when nothing is being recorded, too. ShowStatus keeps the timer off
        // then, so false here means that the recording has just failed.
        if (!m_recorder.Check())
            Stopped(tr("记录数据已停止, 无法写入: %1").arg(m_recorder.Failure()));
        ShowStatus();
    });
    m_recorder.Noted().Attach([this](const QString& path, RotatingFile::Note note, qint64 bytes) {
        Noted(path, note, bytes);
    });
}

RecordingControl::~RecordingControl() {
    m_check.SetEnabled(false);
    // Stops the recorder directly and not through Stop(), so destruction writes no monitor line
    // and leaves the action and the status bar alone.
    m_recorder.Stop();
}

void RecordingControl::Choose() {
    if (m_recorder.Recording())
        return Stop();
    AppServices& services = m_window.services();
    const QString suggested =
        QStringLiteral("velq-data-%1.csv").arg(m_window.Now().toString(QStringLiteral("yyyyMMdd")));
    const QString path = SaveFileName(services, &m_window.Widget(), FileKind::Recording,
                                      tr("记录数据"), suggested, tr("CSV 文件 (*.csv)"));
    // A click has already flipped the action's check mark, so a cancelled dialog must go through
    // ShowStatus to set it back.
    if (path.isEmpty())
        return ShowStatus();
    QInputDialog ask(&m_window.Widget());
    ask.setObjectName(QStringLiteral("RecordRotation"));
    ask.setWindowTitle(tr("记录数据"));
    ask.setLabelText(tr("每个文件:"));
    ask.setComboBoxEditable(false);
    QStringList items;
    for (const char* item : kRotationItems)
        items << tr(item);
    ask.setComboBoxItems(items);
    ask.setTextValue(items[0]);
    if (ExecDialog(services, ask) != QDialog::Accepted)
        return ShowStatus();
    // The choice comes back as text and is compared with the same translated item that filled the
    // list; anything else means one file per day.
    Start(path, ask.textValue() == items[1] ? ReadingRecorder::Rotation::Hour
                                            : ReadingRecorder::Rotation::Day);
}

void RecordingControl::Start(const QString& base, ReadingRecorder::Rotation rotation) {
    if (m_recorder.Start(base, rotation, m_window.Now()))
        m_window.AddMonitorLine(tr("开始记录数据: %1").arg(m_recorder.FilePath()));
    else
        Stopped(tr("记录数据失败, 无法写入: %1").arg(m_recorder.Failure()));
    ShowStatus();
}

void RecordingControl::Stop() {
    if (!m_recorder.Recording())
        return ShowStatus();
    // Counts the whole recording, while the status bar shows the current file's lines: 20 in one
    // file and 5 in the next are reported as 25 here.
    const qint64 lines = m_recorder.TotalLines();
    m_recorder.Stop();
    m_window.AddMonitorLine(tr("停止记录数据: %1 行").arg(lines));
    ShowStatus();
}

void RecordingControl::Take(std::uint8_t station, const TrendHistory::Row& channels) {
    if (!m_recorder.Recording())
        return;
    RecordedReading reading;
    // This time goes into the line and also decides which day's or hour's file takes it.
    reading.time = m_window.Now();
    reading.station = station;
    reading.channels = channels;
    if (!m_recorder.Append(reading))
        Stopped(tr("记录数据已停止, 无法写入: %1").arg(m_recorder.Failure()));
    ShowStatus();
}

void RecordingControl::Noted(const QString& path, RotatingFile::Note note, qint64 bytes) {
    switch (note) {
        case RotatingFile::Note::CutLineDropped:
            // Both values go into a single arg call, so a path that contains "%2" is not filled in
            // by mistake.
            m_window.AddMonitorLine(tr("记录数据: %1: 已删除末尾不完整的一行 (%2 字节)")
                                        .arg(path, QString::number(bytes)));
            break;
        case RotatingFile::Note::Recreated:
            m_window.AddMonitorLine(tr("记录数据: %1: 文件已被删除, 已新建文件继续记录").arg(path));
            break;
        case RotatingFile::Note::DeletedBefore:
            m_window.AddMonitorLine(tr("记录数据: %1: 文件已被删除").arg(path));
            break;
    }
}

void RecordingControl::Stopped(const QString& line) {
    // Said once; the window goes on without the recording.
    m_window.AddMonitorLine(line);
}

QString RecordingControl::StatusText() const {
    if (!m_recorder.Recording())
        return QString();
    return tr("记录中: %1 (%2 行)")
        .arg(QFileInfo(m_recorder.FilePath()).fileName(), QString::number(m_recorder.Lines()));
}

void RecordingControl::ShowStatus() {
    m_action.setChecked(m_recorder.Recording());
    // Take comes through here with each recorded reading. Switching only on a change leaves a
    // running timer alone, whatever SetEnabled would do to it.
    if (m_check.Enabled() != m_recorder.Recording())
        m_check.SetEnabled(m_recorder.Recording());
    m_window.Status().SetActivity(QStringLiteral("recording"), StatusText());
}

}  // namespace velq
