/*
 * Turns samples into rows of text (table, CSV, JSON, line protocol) and appends finished lines to
 * a file that may rotate. The row makers keep no state: each takes one sample and branches on
 * whether its read succeeded. Table and CSV build header and rows from the same helpers, so the
 * columns line up as long as the caller passes one withStation to both. StreamFile opens its file
 * at the first write and hands the sample's local time down with each line.
 */
#include "cli/SampleStream.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliText.h"
#include "cli/Context.h"
#include "device/NumberText.h"
#include "device/RegisterMap.h"

namespace velq::cli {

namespace {

// Cuts the clock's finer ticks to whole milliseconds, which is all QDateTime keeps, and gives the
// result in the system's time zone.
QDateTime LocalTime(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

QString Channels(QChar separator) {
    QStringList header;
    for (int ch = 1; ch <= kChannelCount; ++ch)
        header << QStringLiteral("CH%1").arg(ch);
    return header.join(separator);
}

// The leading cells of a row, in the order both headers name them: the time, then the station when
// asked for.
QStringList Cells(const Sample& s, bool withStation) {
    QStringList cells{SampleStamp(s)};
    if (withStation)
        cells << QString::number(s.station);
    return cells;
}

// Line protocol escapes: tag values lose their meaning at a comma, a space
// or an equals sign.
QString TagValue(QString v) {
    // The backslash has to go first. Later in the list it would double the backslashes just added:
    // "a,b" must end as "a\,b", not "a\\,b".
    for (const char* c : {"\\", ",", "=", " "})
        v.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    return v;
}

}  // namespace

QString SampleStamp(const Sample& s) {
    const QDateTime t = LocalTime(s.time);
    // A plain local time prints without its offset in ISO format. Moved to a fixed offset it names
    // the same instant and ends in, say, "+02:00".
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString TableHeader(bool withStation) {
    return QStringLiteral("timestamp\t") + (withStation ? QStringLiteral("station\t") : QString()) +
           Channels(QLatin1Char('\t'));
}

// On a failed read the reason stands in the first channel's column and the row ends there, shorter
// than the header.
QString TableRow(const Sample& s, bool withStation) {
    QStringList cells = Cells(s, withStation);
    if (s.result.Ok())
        cells << ChannelTexts(s.result.values);
    else
        cells << s.error;
    return cells.join(QLatin1Char('\t'));
}

QString CsvHeader(bool withStation) {
    return QStringLiteral("timestamp,") + (withStation ? QStringLiteral("station,") : QString()) +
           Channels(QLatin1Char(',')) + QStringLiteral(",error");
}

QString CsvRow(const Sample& s, bool withStation) {
    QStringList cells = Cells(s, withStation);
    const QStringList texts = s.result.Ok() ? ChannelTexts(s.result.values) : QStringList();
    // value() gives an empty string past the end of the list, so a failed read still fills every
    // channel column and the reason lands under "error".
    for (int ch = 0; ch < kChannelCount; ++ch)
        cells << texts.value(ch);
    cells << s.error;
    return cells.join(QLatin1Char(','));
}

QByteArray JsonLine(const Sample& s, const QString& port) {
    QJsonObject row = Document("sample", {{QStringLiteral("time"), SampleStamp(s)},
                                          {QStringLiteral("station"), s.station},
                                          {QStringLiteral("port"), port}});
    // A line carries either channels and texts or error and code, so a reader can tell a failed
    // read by which keys are present.
    if (s.result.Ok()) {
        QJsonArray values;
        // Indexed without a check: a result that is Ok must hold at least kChannelCount values.
        for (int ch = 0; ch < kChannelCount; ++ch)
            values.append(ChannelJsonValue(s.result.values[ch]));
        row.insert(QStringLiteral("channels"), values);
        row.insert(QStringLiteral("texts"),
                   QJsonArray::fromStringList(ChannelTexts(s.result.values)));
    } else {
        row.insert(QStringLiteral("error"), s.error);
        row.insert(QStringLiteral("code"), CodeName(CodeOf(s.result)));
    }
    // Compact output has no line breaks of its own, so the one added here ends the record.
    return QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n';
}

QString FailureCode(const LinkResult& result) {
    switch (result.error) {
        case LinkResult::Error::None:
            return {};
        case LinkResult::Error::Timeout:
            return QStringLiteral("no_answer");
        case LinkResult::Error::Crc:
            return QStringLiteral("crc");
        case LinkResult::Error::Exception:
            // Two hex digits, padded with a zero: exception 2 gives exception_02, exception 11
            // gives exception_0b.
            return QStringLiteral("exception_%1").arg(result.exception, 2, 16, QLatin1Char('0'));
        case LinkResult::Error::BadReply:
            return QStringLiteral("bad_reply");
        case LinkResult::Error::Io:
            return QStringLiteral("line_failed");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when an enumerator is added without a code.
    return QStringLiteral("line_failed");
}

QByteArray InfluxLine(const Sample& s, const QString& port) {
    QStringList fields;
    QStringList marked;
    if (s.result.Ok()) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // The register is read as signed: 0xFFF6 becomes -10, which is -1.0 in tenths. The
            // comparison with the error mark needs the signed value too.
            const auto v = static_cast<std::int16_t>(s.result.values[ch]);
            // A marked channel gets no field at all, only its name in the marked tag, so the mark
            // is never stored as a reading.
            if (v == kErrorMark)
                marked << QStringLiteral("ch%1").arg(ch + 1);
            else
                fields << QStringLiteral("ch%1=%2").arg(ch + 1).arg(
                    QString::fromStdString(TenthsText(v)));
        }
    }
    // Every line has a number a store keeps as a series of its own: ok is 1
    // for a read that answered, 0 for one that failed. A failure carries no
    // channel field, and its reason is a tag, so that no store turns it into
    // a reading of 0.
    fields << (s.result.Ok() ? QStringLiteral("ok=1") : QStringLiteral("ok=0"));
    // Joined, not formatted: a port or a reason may hold a %N of its own.
    QString tags = QStringLiteral("station=") + QString::number(s.station) +
                   QStringLiteral(",port=") + TagValue(port);
    // At most one of the two tags appears. For channels 2 and 5 the list "ch2,ch5" is escaped to
    // "ch2\,ch5", or its comma would start a new tag.
    if (!s.result.Ok())
        tags += QStringLiteral(",error=") + FailureCode(s.result);
    else if (!marked.isEmpty())
        tags += QStringLiteral(",marked=") + TagValue(marked.join(QLatin1Char(',')));
    // Nanoseconds since the epoch are the precision line protocol assumes when none is given.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(s.time.time_since_epoch()).count();
    return (QStringLiteral("velq,") + tags + QLatin1Char(' ') + fields.join(QLatin1Char(',')) +
            QLatin1Char(' ') + QString::number(ns) + QLatin1Char('\n'))
        .toUtf8();
}

// Empty text means no rotation and is valid. Nothing is returned only for text that is not
// understood, so the caller can tell the two apart.
std::optional<StreamFile::Rotate> StreamFile::RotateFromText(const QString& text) {
    if (text.isEmpty())
        return Rotate::None;
    if (text == QLatin1String("1h"))
        return Rotate::Hourly;
    if (text == QLatin1String("1d"))
        return Rotate::Daily;
    return std::nullopt;
}

namespace {

RotatingFile::Rotation RotationOf(StreamFile::Rotate rotate) {
    switch (rotate) {
        case StreamFile::Rotate::Hourly:
            return RotatingFile::Rotation::Hour;
        case StreamFile::Rotate::Daily:
            return RotatingFile::Rotation::Day;
        case StreamFile::Rotate::None:
            break;
    }
    return RotatingFile::Rotation::None;
}

}  // namespace

// Uses the same mapping and naming as the constructor, so the path worked out here follows the
// rule the stream itself is set up with.
QString StreamFile::PathAt(const QString& path, Rotate rotate, const QDateTime& local) {
    return RotatingFile::PathFor(path, RotationOf(rotate), RotatingFile::Naming::BeforeExtension,
                                 local);
}

StreamFile::StreamFile(QString path, Rotate rotate, std::function<void(const QString&)> note)
    : m_options{
          std::move(path), RotationOf(rotate), RotatingFile::Naming::BeforeExtension, {}, false} {
    if (!note)
        return;
    // The handler owns the moved callback and captures nothing else of this object. The byte count
    // is used only for a dropped line end.
    m_file.Noted().Attach(
        [note = std::move(note)](const QString& file, RotatingFile::Note what, qint64 bytes) {
            switch (what) {
                case RotatingFile::Note::CutLineDropped:
                    note(QStringLiteral("%1: dropped the end of a line cut short (%2 bytes)")
                             .arg(file, QString::number(bytes)));
                    break;
                case RotatingFile::Note::Recreated:
                    note(QStringLiteral("%1: the file was deleted; writing a new one").arg(file));
                    break;
                case RotatingFile::Note::DeletedBefore:
                    note(QStringLiteral("%1: the file was deleted before it was done").arg(file));
                    break;
            }
        });
}

// The sample's time goes to the file, not the time of the call, so a line written just after the
// hour still counts by when it was read.
bool StreamFile::Write(std::chrono::system_clock::time_point at, const QByteArray& line,
                       QString& error) {
    const QDateTime local = LocalTime(at);
    // Appended: a watch started again goes on where the last one stopped.
    if ((m_file.IsOpen() || m_file.Open(m_options, local)) && m_file.Append(local, line))
        return true;
    // Path and fault are asked for after the failed step, so they describe that failure. On
    // success error is left as it was.
    error = QCoreApplication::translate("velq-cli", "写入失败: %1: %2")
                .arg(m_file.Path(), FileFaultText(m_file.Fault()));
    return false;
}

}  // namespace velq::cli
