/*
 * Turns the per-station counters of a LineStatistics into text lines or a JSON object. Both
 * functions walk Stations() once, build the exception counts first and then fill one line or
 * object per station, asking ReplyPercentile for the 50th and 99th percentile. They keep no state
 * and change nothing in the statistics. A counter added to one form has to be added to the other
 * by hand.
 */
#include "cli/StatsReport.h"
#include "serial/HexText.h"

#include <QJsonArray>

namespace velq::cli {

namespace {}  // namespace

QStringList StatsLines(const LineStatistics& stats) {
    QStringList lines;
    for (const auto& [station, s] : stats.Stations()) {
        QStringList exceptions;
        // Each entry is the code in hex, an x and its count; the entries are joined with spaces
        // below.
        for (const auto& [code, count] : s.exceptions)
            exceptions << Hex(static_cast<std::uint32_t>(code), 2) + QLatin1Char('x') +
                              QString::number(count);
        // Named, not the binding itself: clang 14 cannot capture a structured binding.
        const auto ms = [&counts = s](double p) {
            const auto v = counts.ReplyPercentile(p);
            // No percentile gives a dash, so a missing time cannot be read as 0 ms.
            return v ? QString::number(*v) + QStringLiteral(" ms") : QStringLiteral("-");
        };
        // Each single arg() fills the lowest marker still left, so these calls must keep the order
        // of %1 to %9. The last call takes four strings at once, for %10 to %13.
        lines << QStringLiteral(
                     "stats: station %1: requests %2, answered %3, no answer %4, "
                     "crc %5, mismatch station %6 function %7 length %8 register %9, "
                     "exceptions %10, late %11, reply p50 %12 p99 %13")
                     .arg(station)
                     .arg(s.requests)
                     .arg(s.answered)
                     .arg(s.noAnswer)
                     .arg(s.crc)
                     .arg(s.mismatch[0])
                     .arg(s.mismatch[1])
                     .arg(s.mismatch[2])
                     .arg(s.mismatch[3])
                     .arg(exceptions.isEmpty() ? QStringLiteral("none")
                                               : exceptions.join(QLatin1Char(' ')),
                          QString::number(s.late), ms(50), ms(99));
    }
    // Without stations the loop adds nothing; this line keeps the report from being empty.
    if (lines.isEmpty())
        lines << QStringLiteral("stats: no requests");
    return lines;
}

QJsonObject StatsJson(const LineStatistics& stats) {
    QJsonArray stations;
    for (const auto& [station, s] : stats.Stations()) {
        QJsonObject exceptions;
        for (const auto& [code, count] : s.exceptions)
            exceptions.insert(Hex(static_cast<std::uint32_t>(code), 2), static_cast<qint64>(count));
        const auto ms = [&counts = s](double p) {
            const auto v = counts.ReplyPercentile(p);
            // A default QJsonValue is null, so the key stays in the object when there is no
            // percentile.
            return v ? QJsonValue(*v) : QJsonValue();
        };
        // QJsonValue has no unsigned constructor, hence the casts to qint64. The mismatch indexes
        // 0 to 3 mean station, function, length and register, as in StatsLines.
        stations.append(QJsonObject{
            {QStringLiteral("station"), station},
            {QStringLiteral("requests"), static_cast<qint64>(s.requests)},
            {QStringLiteral("answered"), static_cast<qint64>(s.answered)},
            {QStringLiteral("no_answer"), static_cast<qint64>(s.noAnswer)},
            {QStringLiteral("crc"), static_cast<qint64>(s.crc)},
            {QStringLiteral("mismatch"),
             QJsonObject{{QStringLiteral("station"), static_cast<qint64>(s.mismatch[0])},
                         {QStringLiteral("function"), static_cast<qint64>(s.mismatch[1])},
                         {QStringLiteral("length"), static_cast<qint64>(s.mismatch[2])},
                         {QStringLiteral("register"), static_cast<qint64>(s.mismatch[3])}}},
            {QStringLiteral("exceptions"), exceptions},
            {QStringLiteral("late"), static_cast<qint64>(s.late)},
            {QStringLiteral("reply_ms_p50"), ms(50)},
            {QStringLiteral("reply_ms_p99"), ms(99)},
        });
    }
    return QJsonObject{{QStringLiteral("stations"), stations}};
}

}  // namespace velq::cli
