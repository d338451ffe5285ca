#pragma once

#include <QJsonObject>
#include <QStringList>

#include "modbus/LineStatistics.h"

namespace velq::cli {

// --stats: the request counters per station, as the window's 通信统计 counts
// them. One line per station for stderr, or the "stats" member of the JSON
// document.
QStringList StatsLines(const LineStatistics& stats);
QJsonObject StatsJson(const LineStatistics& stats);

}  // namespace velq::cli
