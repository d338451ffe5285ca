#pragma once

#include <QString>

namespace velq {

// A cell of the windows' CSV exports: as it is, or in double quotes (with its
// own quotes doubled) when it holds a comma or a quote.
inline QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

}  // namespace velq
