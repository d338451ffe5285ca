/*
 * Checks how settings text in an INI store becomes program settings: each value is either taken or
 * replaced by the default. The parameterised test writes a single key to a fresh store, loads the
 * whole settings object and compares that key's field, turned to text, with the table row. A row
 * that expects the default does not spell it out; the test reads it from a default-constructed
 * SystemSettings. A last test loads an empty store and does pin three defaults as numbers.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "config/SystemSettings.h"

namespace velq {
namespace {

// What a hand-edited settings file may hold, and what the program takes from it.
struct StoredValue {
    const char* key;
    const char* stored;
    // Expected: the stored text when it is taken, nullptr when the default stands.
    const char* taken;
};

class SystemSettingsLoad : public ::testing::TestWithParam<StoredValue> {};

// Turns the field behind a key into text, so that string and number settings share one comparison.
// Numbers come out in decimal, which is why the row storing 0x1234 expects 4660.
QString Field(const SystemSettings& s, const QString& key) {
    if (key == QLatin1String("System/MakerUrl"))
        return s.MakerUrl;
    if (key == QLatin1String("System/AppTitle"))
        return s.AppTitle;
    if (key == QLatin1String("System/RebootKey"))
        return QString::number(s.RebootKey);
    if (key == QLatin1String("System/ReplyTimeoutMs"))
        return QString::number(s.ReplyTimeoutMs);
    if (key == QLatin1String("System/MonitorLines"))
        return QString::number(s.MonitorLines);
    if (key == QLatin1String("System/LateWindowMs"))
        return QString::number(s.LateWindowMs);
    if (key == QLatin1String("System/ScanWaitMs"))
        return QString::number(s.ScanWaitMs);
    // Whatever key is not matched above is read as ResetKey, so a new key in the table needs its
    // own branch before this line.
    return QString::number(s.ResetKey);
}

TEST_P(SystemSettingsLoad, TakesAWellFormedValueAndOtherwiseKeepsTheDefault) {
    const StoredValue& c = GetParam();
    QTemporaryDir dir;
    // The store is declared after the directory and so destroyed first: QSettings writes its
    // pending changes on destruction, while the folder still exists.
    QSettings store(dir.filePath(QStringLiteral("velq.conf")), QSettings::IniFormat);
    // Numbers also go in as strings, so Load meets text, as it would in a file edited by hand. It
    // reads through the same QSettings object, which returns pending values without a sync.
    store.setValue(QLatin1String(c.key), QString::fromUtf8(c.stored));
    const SystemSettings loaded = SystemSettings::Load(store);
    const QString key = QLatin1String(c.key);
    // Only a null pointer means the default. ReplyTimeoutMs stored as 99 has a null here, so the
    // expected text is the default's, 1000.
    const QString expected = c.taken ? QString::fromUtf8(c.taken) : Field(SystemSettings{}, key);
    EXPECT_EQ(Field(loaded, key), expected);
}

// Limits are tested from both sides: ReplyTimeoutMs takes 100 and 60000 but not 99 or 60001. Hex
// is taken for the two keys, yet 0x3E8 is refused as a timeout although it equals 1000. Spaces
// around a number are dropped, while a unit after it refuses the whole value. 99999999999 does not
// fit in 32 bits and must not wrap into the range.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemSettingsLoad,
    ::testing::Values(StoredValue{"System/MakerUrl", "http://maker.example.cn/velq",
                                  "http://maker.example.cn/velq"},
                      StoredValue{"System/MakerUrl", "https://maker.example",
                                  "https://maker.example"},
                      // Only a web address is ever opened from the splash.
                      StoredValue{"System/MakerUrl", "file:///etc/passwd", nullptr},
                      StoredValue{"System/MakerUrl", "javascript:alert(1)", nullptr},
                      StoredValue{"System/MakerUrl", "https://", nullptr},
                      StoredValue{"System/MakerUrl", "www.maker.example", nullptr},
                      StoredValue{"System/MakerUrl", "", nullptr},
                      StoredValue{"System/AppTitle", "模块调试", "模块调试"},
                      StoredValue{"System/AppTitle", "   ", nullptr},
                      StoredValue{"System/RebootKey", "0x1234", "4660"},
                      StoredValue{"System/RebootKey", "4660", "4660"},
                      StoredValue{"System/RebootKey", "0xFFFF", "65535"},
                      StoredValue{"System/RebootKey", "65536", nullptr},
                      StoredValue{"System/RebootKey", "-1", nullptr},
                      StoredValue{"System/ResetKey", "0x", nullptr},
                      StoredValue{"System/ResetKey", "12ab", nullptr},
                      StoredValue{"System/ResetKey", " 0x00ff ", "255"},
                      StoredValue{"System/ReplyTimeoutMs", "2500", "2500"},
                      StoredValue{"System/ReplyTimeoutMs", "100", "100"},
                      StoredValue{"System/ReplyTimeoutMs", "60000", "60000"},
                      StoredValue{"System/ReplyTimeoutMs", "99", nullptr},
                      StoredValue{"System/ReplyTimeoutMs", "60001", nullptr},
                      StoredValue{"System/ReplyTimeoutMs", "1.5s", nullptr},
                      StoredValue{"System/ReplyTimeoutMs", "0x3E8", nullptr},
                      StoredValue{"System/MonitorLines", "1000", "1000"},
                      StoredValue{"System/MonitorLines", " 1000000 ", "1000000"},
                      StoredValue{"System/MonitorLines", "999", nullptr},
                      StoredValue{"System/MonitorLines", "1000001", nullptr},
                      StoredValue{"System/MonitorLines", "-50000", nullptr},
                      StoredValue{"System/MonitorLines", "5e4", nullptr},
                      StoredValue{"System/MonitorLines", "20000 行", nullptr},
                      StoredValue{"System/MonitorLines", "99999999999", nullptr},
                      StoredValue{"System/ScanWaitMs", "10", "10"},
                      StoredValue{"System/ScanWaitMs", "5000", "5000"},
                      StoredValue{"System/ScanWaitMs", " 200 ", "200"},
                      StoredValue{"System/ScanWaitMs", "9", nullptr},
                      StoredValue{"System/ScanWaitMs", "5001", nullptr},
                      StoredValue{"System/ScanWaitMs", "60ms", nullptr},
                      StoredValue{"System/LateWindowMs", "0", "0"},
                      StoredValue{"System/LateWindowMs", "60000", "60000"},
                      StoredValue{"System/LateWindowMs", "-1", nullptr},
                      StoredValue{"System/LateWindowMs", "60001", nullptr},
                      StoredValue{"System/LateWindowMs", "half a second", nullptr}));

TEST(SystemSettingsLoadEmpty, AnEmptyStoreGivesTheDefaults) {
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("velq.conf")), QSettings::IniFormat);
    const SystemSettings s = SystemSettings::Load(store);
    const SystemSettings d;
    EXPECT_EQ(s.MakerUrl, d.MakerUrl);
    EXPECT_EQ(s.AppTitle, d.AppTitle);
    EXPECT_EQ(s.RebootKey, d.RebootKey);
    EXPECT_EQ(s.ResetKey, d.ResetKey);
    // Literal numbers from here on, because comparing with d would pass whatever the defaults were
    // changed to.
    EXPECT_EQ(s.ReplyTimeoutMs, 1000);
    EXPECT_EQ(s.MonitorLines, 50000);
    EXPECT_EQ(s.LateWindowMs, 500);
    // Compares two defaults with each other, not with the loaded values: the two keys must differ
    // when nothing is configured.
    EXPECT_NE(d.RebootKey, d.ResetKey);
}

}  // namespace
}  // namespace velq
