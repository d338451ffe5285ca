/*
 * Fills the settings table from the [System] section of a QSettings store, starting from the
 * defaults built into the struct. Load replaces a member only when the stored text passes that
 * member's own check, so one bad value does not cost the others. The two number readers get the
 * member's current value as their fallback.
 */
#include "config/SystemSettings.h"

#include <QSettings>
#include <QUrl>

namespace velq {

namespace {

// Takes decimal, or hex after 0x: "0x55AA" and "21930" give the same key. A value above 0xFFFF
// falls back instead of being cut to 16 bits.
std::uint16_t ReadKey(QSettings& store, const char* key, std::uint16_t fallback) {
    const QVariant v = store.value(key);
    if (!v.isValid())
        return fallback;
    QString text = v.toString().trimmed();
    bool ok = false;
    uint value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toUInt(&ok, 16);
    else
        value = text.toUInt(&ok, 10);
    if (!ok || value > 0xFFFF)
        return fallback;
    return static_cast<std::uint16_t>(value);
}

// Out-of-range numbers are refused, not clamped: with limits 100 and 60000, "99" gives the
// fallback.
int ReadCount(QSettings& store, const char* key, int fallback, int min, int max) {
    const QVariant v = store.value(key);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok, 10);
    if (!ok || value < min || value > max)
        return fallback;
    return value;
}

}  // namespace

SystemSettings SystemSettings::Load(QSettings& store) {
    SystemSettings s;
    // What QSettings made of a file it could not parse is no one's setting.
    store.allKeys();  // reads the file, so its status is known
    if (store.status() == QSettings::FormatError)
        return s;
    const QString url = store.value("System/MakerUrl").toString().trimmed();
    if (!url.isEmpty()) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (parsed.isValid() && !parsed.host().isEmpty() &&
            (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https")))
            s.MakerUrl = url;
    }
    const QString title = store.value("System/AppTitle").toString();
    if (!title.trimmed().isEmpty())
        s.AppTitle = title;
    s.RebootKey = ReadKey(store, "System/RebootKey", s.RebootKey);
    s.ResetKey = ReadKey(store, "System/ResetKey", s.ResetKey);
    s.MonitorLines =
        ReadCount(store, "System/MonitorLines", s.MonitorLines, kMonitorLinesMin, kMonitorLinesMax);
    s.ReplyTimeoutMs = ReadCount(store, "System/ReplyTimeoutMs", s.ReplyTimeoutMs, 100, 60000);
    s.LateWindowMs = ReadCount(store, "System/LateWindowMs", s.LateWindowMs, 0, 60000);
    s.ScanWaitMs =
        ReadCount(store, "System/ScanWaitMs", s.ScanWaitMs, kScanWaitMsMin, kScanWaitMsMax);
    const QString language = store.value("System/Language").toString().trimmed();
    // Case is ignored in the match, but the listed spelling is stored: "ZH_cn" becomes "zh_CN".
    for (const char* known : {"auto", "zh_CN", "en"})
        if (language.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            s.Language = QLatin1String(known);
    return s;
}

}  // namespace velq
