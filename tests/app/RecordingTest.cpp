#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeZone>

#include "app/MainMenu.h"
#include "app/ReadingRecorder.h"
#include "app/RecordingControl.h"
#include "app/StatusBar.h"
#include "device/NumberText.h"
#include "device/RegisterMap.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

QStringList LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return lines;
}

RecordedReading At(const QDateTime& time, int ch1) {
    RecordedReading r;
    r.time = time;
    r.station = 1;
    r.channels.asked = 0x0001;
    r.channels.tenths[0] = static_cast<std::int16_t>(ch1);
    return r;
}

// A device that takes this many bytes and then fails, as a full disk does.
class FailingDevice : public QIODevice {
  public:
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    qint64 size() const override { return m_written; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override {
        if (m_written + len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += len;
        return len;
    }

  private:
    qint64 m_room;
    qint64 m_written = 0;
};

class ReadingRecorderTest : public ::testing::Test {
  protected:
    QString Base() const { return dir.filePath(QStringLiteral("run.csv")); }
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(ReadingRecorderTest, EachDayOrHourItsOwnFileWithHeader) {
    struct Case {
        const char* name;
        ReadingRecorder::Rotation rotation;
        QDateTime first, second;
        const char* firstFile;
        const char* secondFile;
    };
    const QDate day(2026, 12, 31);
    const Case cases[] = {
        {"midnight", ReadingRecorder::Rotation::Day, QDateTime(day, QTime(23, 59, 59, 900)),
         QDateTime(day.addDays(1), QTime(0, 0, 0, 100)), "run-20261231.csv", "run-20270101.csv"},
        {"on the hour", ReadingRecorder::Rotation::Hour, QDateTime(day, QTime(9, 59, 59, 999)),
         QDateTime(day, QTime(10, 0, 0, 0)), "run-20261231-09.csv", "run-20261231-10.csv"},
        {"the same day", ReadingRecorder::Rotation::Day, QDateTime(day, QTime(0, 0, 0)),
         QDateTime(day, QTime(23, 0, 0)), "run-20261231.csv", "run-20261231.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
        ReadingRecorder recorder;
        ASSERT_TRUE(recorder.Start(Base(), c.rotation, c.first));
        EXPECT_EQ(recorder.FilePath(), File(c.firstFile));
        EXPECT_TRUE(recorder.Append(At(c.first, 11)));
        EXPECT_TRUE(recorder.Append(At(c.second, 22)));
        EXPECT_EQ(recorder.FilePath(), File(c.secondFile));
        EXPECT_EQ(recorder.TotalLines(), 2);
        const QString header = QString::fromLatin1(ReadingRecorder::Header()).trimmed();
        const QStringList first = LinesOf(File(c.firstFile));
        ASSERT_GE(first.size(), 2);
        EXPECT_EQ(first[0], header);
        EXPECT_TRUE(first[1].contains(QStringLiteral(",1,1.1,")));
        if (QString::fromLatin1(c.firstFile) != QString::fromLatin1(c.secondFile)) {
            EXPECT_EQ(first.size(), 3);  // header, a line, the empty rest
            EXPECT_EQ(recorder.Lines(), 1);
            const QStringList second = LinesOf(File(c.secondFile));
            ASSERT_EQ(second.size(), 3);
            EXPECT_EQ(second[0], header);
            EXPECT_TRUE(second[1].contains(QStringLiteral(",1,2.2,")));
        } else {
            EXPECT_EQ(first.size(), 4);
            EXPECT_EQ(recorder.Lines(), 2);
        }
    }
}

TEST_F(ReadingRecorderTest, LineHoldsTimeStationAndValuesAsShown) {
    EXPECT_EQ(ReadingRecorder::Header(),
              "timestamp,station,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,CH9,CH10,CH11,CH12\r\n");
    RecordedReading r;
    r.time = QDateTime(QDate(2026, 12, 31), QTime(8, 5, 3, 42), Qt::OffsetFromUTC, 8 * 3600);
    r.station = 17;
    r.channels.asked = 0x0FFF & ~0x0800;  // CH12 not read
    for (int ch = 0; ch < 11; ++ch)
        r.channels.tenths[ch] = static_cast<std::int16_t>(ch * 10 - 5);
    r.channels.tenths[2] = kErrorMark;
    r.channels.errors = 0x0004;
    EXPECT_EQ(QString::fromUtf8(ReadingRecorder::Line(r)),
              QStringLiteral("2026-12-31T08:05:03.042+08:00,17,-0.5,0.5,错误,2.5,3.5,4.5,5.5,6.5,"
                             "7.5,8.5,9.5,\r\n"));
}

TEST_F(ReadingRecorderTest, AppendsToAnExistingFileAfterALineCutShort) {
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
    {
        QFile file(File("run-20261231.csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ReadingRecorder::Header() + "2026-12-31T11:00:00.000+00:00,1,3");
    }
    ReadingRecorder recorder;
    ASSERT_TRUE(recorder.Start(Base(), ReadingRecorder::Rotation::Day, now));
    ASSERT_TRUE(recorder.Append(At(now, 5)));
    const QStringList lines = LinesOf(File("run-20261231.csv"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("2026-12-31T11:00:00.000+00:00,1,3"));  // no second header
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",1,0.5,"))) << lines[2].toStdString();
}

TEST_F(ReadingRecorderTest, AWriteThatFailsStopsTheRecording) {
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
    const qint64 header = ReadingRecorder::Header().size();
    const qint64 line = ReadingRecorder::Line(At(now, 5)).size();
    ReadingRecorder recorder(
        [&](const QString&) { return std::make_unique<FailingDevice>(header + 2 * line); });
    ASSERT_TRUE(recorder.Start(Base(), ReadingRecorder::Rotation::Day, now));
    EXPECT_TRUE(recorder.Append(At(now, 5)));
    EXPECT_TRUE(recorder.Append(At(now, 5)));
    EXPECT_FALSE(recorder.Append(At(now, 5)));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.Lines(), 2);
    EXPECT_EQ(recorder.Failure(),
              File("run-20261231.csv") + QStringLiteral(": No space left on device"));
    EXPECT_FALSE(recorder.Append(At(now, 5)));  // stays stopped

    // A folder that is not there: the start itself fails.
    ReadingRecorder nowhere;
    EXPECT_FALSE(nowhere.Start(dir.filePath(QStringLiteral("no/such/run")),
                               ReadingRecorder::Rotation::Day, now));
    EXPECT_FALSE(nowhere.Recording());
    EXPECT_TRUE(
        nowhere.Failure().startsWith(dir.filePath(QStringLiteral("no/such/run-20261231.csv"))));
}

// Recording from the window: the menu entry, readings of any command, the
// title, and a full disk on the hour.
class RecordingWindowTest : public ::testing::Test {
  protected:
    void StartRecording(bool hourly) {
        f.saveFileAnswer = dir.filePath(QStringLiteral("soak.csv"));
        f.onDialog = [hourly](QDialog& d) {
            auto* ask = qobject_cast<QInputDialog*>(&d);
            if (!ask)
                return int(QDialog::Rejected);
            ask->setTextValue(ask->comboBoxItems().value(hourly ? 1 : 0));
            return int(QDialog::Accepted);
        };
        f.window->Menu().RecordAction()->trigger();
    }
    QString Status() const { return f.window->Status().Activity(QStringLiteral("recording")); }
    QTemporaryDir dir;
    WindowFixture f;
};

TEST_F(RecordingWindowTest, EveryAcceptedReadingAsItComes) {
    f.epoch = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58));
    f.Load();
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    StartRecording(false);
    RecordingControl& rec = f.window->Menu().Recording();
    ASSERT_TRUE(rec.Recorder().Recording());
    EXPECT_TRUE(f.window->Menu().RecordAction()->isChecked());
    EXPECT_EQ(Status(), QStringLiteral("记录中: soak-20261231.csv (0 行)"));

    f.ui().Command12->click();  // 读取所有
    f.Advance(1000);
    // On disk at once, before anything is closed.
    QStringList lines = LinesOf(dir.filePath(QStringLiteral("soak-20261231.csv")));
    ASSERT_EQ(lines.size(), 3);
    QStringList fields = lines[1].split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 14);
    EXPECT_EQ(fields[1], QStringLiteral("1"));
    EXPECT_EQ(fields[2], f.ui().CH1->text());
    EXPECT_EQ(fields[13], f.ui().CH12->text());
    EXPECT_EQ(Status(), QStringLiteral("记录中: soak-20261231.csv (1 行)"));

    // A rejected reply is no reading; one channel's read fills its column.
    module.filter = [](const Bytes&, std::optional<Bytes> r) {
        r->back() ^= 0xFF;
        return r;
    };
    f.ui().Command12->click();
    f.Advance(2000);
    module.filter = nullptr;
    f.ui().Command30->click();  // 读取CH6, after midnight
    f.Advance(1000);
    EXPECT_EQ(LinesOf(dir.filePath(QStringLiteral("soak-20261231.csv"))).size(), 3);
    lines = LinesOf(dir.filePath(QStringLiteral("soak-20270101.csv")));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2027-01-01T00:00:0")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",1,,,,,,") + f.ui().CH6->text() +
                                  QStringLiteral(",,,,,,")))
        << lines[1].toStdString();
    EXPECT_EQ(Status(), QStringLiteral("记录中: soak-20270101.csv (1 行)"));

    // Chosen again, it stops, and leaves the status bar.
    f.window->Menu().RecordAction()->trigger();
    EXPECT_FALSE(rec.Recorder().Recording());
    EXPECT_FALSE(f.window->Menu().RecordAction()->isChecked());
    EXPECT_EQ(Status(), QString());
    EXPECT_FALSE(f.window->Status().Shown().contains(QStringLiteral("记录中")));
    EXPECT_TRUE(f.MonitorLines().contains(QStringLiteral("停止记录数据: 2 行")));
}

TEST_F(RecordingWindowTest, AFullDiskStopsTheRecordingOnceAndTheWindowGoesOn) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    f.epoch = QDateTime(QDate(2026, 12, 31), QTime(9, 59, 59, 900));
    f.Load();
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    // The next hour's file is on a full disk.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"),
                            dir.filePath(QStringLiteral("soak-20261231-10.csv"))));
    StartRecording(true);
    ASSERT_TRUE(f.window->Menu().Recording().Recorder().Recording());
    f.ui().Command12->click();
    f.Advance(2000);
    EXPECT_FALSE(f.window->Menu().Recording().Recorder().Recording());
    EXPECT_FALSE(f.window->Menu().RecordAction()->isChecked());
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("记录数据已停止, 无法写入: ")).size(), 1);
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("soak-20261231-10.csv: ")).size(), 1);
    // The readings go on.
    f.ui().CH1->clear();
    f.ui().Command12->click();
    f.Advance(1000);
    EXPECT_FALSE(f.ui().CH1->text().isEmpty());
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("无法写入")).size(), 1);
}

}  // namespace
}  // namespace velq
