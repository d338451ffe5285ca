#include "app/ReadingRecorder.h"

#include <QFile>
#include <QFileInfo>

#include "device/NumberText.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velq {

namespace {

std::unique_ptr<QIODevice> OpenFile(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: each line goes to the system as one write.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return file;  // closed: its errorString says why
    return file;
}

// Down to the disk, not only to the system's cache.
bool SyncToDisk(QIODevice& device) {
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file || file->handle() < 0)
        return true;
#ifdef Q_OS_WIN
    return _commit(file->handle()) == 0;
#else
    return ::fdatasync(file->handle()) == 0;
#endif
}

}  // namespace

ReadingRecorder::ReadingRecorder(Opener opener)
    : m_opener(opener ? std::move(opener) : Opener(OpenFile)) {}

ReadingRecorder::~ReadingRecorder() {
    Stop();
}

QString ReadingRecorder::FileFor(const QString& base, Rotation rotation, const QDateTime& time) {
    const QString format =
        rotation == Rotation::Hour ? QStringLiteral("yyyyMMdd-HH") : QStringLiteral("yyyyMMdd");
    return base + QLatin1Char('-') + time.toString(format) + QStringLiteral(".csv");
}

QByteArray ReadingRecorder::Header() {
    QByteArray text = "timestamp,station";
    for (int ch = 0; ch < kChannelCount; ++ch)
        text += ",CH" + QByteArray::number(ch + 1);
    return text + "\r\n";
}

QByteArray ReadingRecorder::Line(const RecordedReading& reading) {
    QByteArray text = reading.time.toOffsetFromUtc(reading.time.offsetFromUtc())
                          .toString(Qt::ISODateWithMs)
                          .toLatin1();
    text += ',' + QByteArray::number(reading.station);
    const TrendHistory::Row& row = reading.channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        text += ',';
        if (row.Has(ch) && !(row.failed & TrendHistory::Row::Bit(ch)))
            text += QByteArray::fromStdString(ChannelValueText(row.tenths[ch]));
    }
    return text + "\r\n";
}

bool ReadingRecorder::Start(const QString& base, Rotation rotation, const QDateTime& now) {
    Stop();
    m_base = base.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? base.chopped(4) : base;
    m_rotation = rotation;
    m_failure.clear();
    m_totalLines = 0;
    m_recording = true;
    return OpenFor(now);
}

void ReadingRecorder::Stop() {
    m_recording = false;
    m_file.reset();
}

bool ReadingRecorder::OpenFor(const QDateTime& time) {
    m_file.reset();
    m_path = FileFor(m_base, m_rotation, time);
    m_lines = 0;
    m_file = m_opener(m_path);
    if (!m_file || !m_file->isOpen()) {
        Fail(m_file ? m_file->errorString() : QString());
        return false;
    }
    QByteArray start;
    const qint64 size = m_file->size();
    if (size == 0) {
        start = Header();
    } else if (m_file->isReadable() && m_file->seek(size - 1)) {
        // A line cut short by a crash or power cut ends here, so the next
        // reading starts a line of its own.
        char last = 0;
        if (m_file->getChar(&last) && last != '\n')
            start = "\r\n";
    }
    return start.isEmpty() || Write(start);
}

bool ReadingRecorder::Write(const QByteArray& bytes) {
    if (m_file->write(bytes) != bytes.size() || !SyncToDisk(*m_file)) {
        Fail(m_file->errorString());
        return false;
    }
    return true;
}

bool ReadingRecorder::Append(const RecordedReading& reading) {
    if (!m_recording)
        return false;
    if (FileFor(m_base, m_rotation, reading.time) != m_path && !OpenFor(reading.time))
        return false;
    if (!Write(Line(reading)))
        return false;
    ++m_lines;
    ++m_totalLines;
    return true;
}

void ReadingRecorder::Fail(const QString& why) {
    m_failure = m_path + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    Stop();
}

}  // namespace velq
