/*
 * Formats channel readings as CSV lines and hands them to a RotatingFile, which opens, writes and
 * checks the files. Start, Append and Check share one way to fail: Stopped keeps the reason, ends
 * the recording and returns false for them.
 */
#include "app/ReadingRecorder.h"

#include "device/NumberText.h"

namespace velq {

namespace {

RotatingFile::Rotation Of(ReadingRecorder::Rotation rotation) {
    return rotation == ReadingRecorder::Rotation::Hour ? RotatingFile::Rotation::Hour
                                                       : RotatingFile::Rotation::Day;
}

}  // namespace

ReadingRecorder::ReadingRecorder(Opener opener) : m_file(std::move(opener)) {}

ReadingRecorder::~ReadingRecorder() {
    Stop();
}

QString ReadingRecorder::FileFor(const QString& base, Rotation rotation, const QDateTime& time) {
    return RotatingFile::PathFor(base, Of(rotation), RotatingFile::Naming::Csv, time);
}

QByteArray ReadingRecorder::Header() {
    QByteArray text = "timestamp,station";
    for (int ch = 0; ch < kChannelCount; ++ch)
        text += ",CH" + QByteArray::number(ch + 1);
    return text + "\r\n";
}

QByteArray ReadingRecorder::Line(const RecordedReading& reading) {
    // Qt's ISO text of a local time has no offset. Converting to a fixed offset from UTC adds it,
    // as in 08:00:00.000+08:00.
    QByteArray text = reading.time.toOffsetFromUtc(reading.time.offsetFromUtc())
                          .toString(Qt::ISODateWithMs)
                          .toLatin1();
    text += ',' + QByteArray::number(reading.station);
    const TrendHistory::Row& row = reading.channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // The comma is written even for a channel that is skipped, so later values stay under
        // their own header column.
        text += ',';
        if (row.Has(ch) && !(row.failed & TrendHistory::Row::Bit(ch)))
            text += QByteArray::fromStdString(ChannelValueText(row.tenths[ch]));
    }
    return text + "\r\n";
}

bool ReadingRecorder::Start(const QString& base, Rotation rotation, const QDateTime& now) {
    // A recording still running is ended first, so the count and the failure text belong to the
    // new one alone.
    Stop();
    m_failure.clear();
    m_totalLines = 0;
    m_recording = true;
    return m_file.Open({base, Of(rotation), RotatingFile::Naming::Csv, Header(), true}, now) ||
           Stopped();
}

void ReadingRecorder::Stop() {
    m_recording = false;
    m_file.Close();
}

bool ReadingRecorder::Append(const RecordedReading& reading) {
    if (!m_recording)
        return false;
    if (!m_file.Append(reading.time, Line(reading)))
        return Stopped();
    ++m_totalLines;
    return true;
}

bool ReadingRecorder::Check() {
    if (!m_recording)
        return false;
    return m_file.Check() || Stopped();
}

bool ReadingRecorder::Stopped() {
    // The reason is taken before Stop closes the file, so it does not depend on what Close leaves
    // of the path and the fault.
    m_failure = m_file.Path() + QStringLiteral(": ") + FileFaultText(m_file.Fault());
    Stop();
    return false;
}

}  // namespace velq
