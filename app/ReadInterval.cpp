/*
 * Reads the interval of continuous reading from the settings and falls back to the default unless
 * it is a whole number within the limits.
 */
#include "app/ReadInterval.h"

#include <QSettings>

#include "app/AppServices.h"
#include "session/ContinuousReading.h"

namespace velq {

int StoredReadInterval(const AppServices& services) {
    const QSettings* store = services.store;
    if (!store)
        return ContinuousReading::kDefaultIntervalMs;
    bool ok = false;
    // A missing key gives empty text, for which toInt sets ok to false.
    const int ms =
        store->value(QLatin1String(kConfigReadIntervalKey)).toString().trimmed().toInt(&ok);
    return ok && ms >= ContinuousReading::kMinIntervalMs && ms <= ContinuousReading::kMaxIntervalMs
               ? ms
               : ContinuousReading::kDefaultIntervalMs;
}

}  // namespace velq
