/*
 * Checks the recording of readings to dated CSV files at two levels. The first tests hand made-up
 * readings straight to a ReadingRecorder, whose choice of file follows the time carried in each
 * reading. The later ones drive the main window with a scripted module on the line, move the
 * fixture's clock with Advance, and compare the files on disk with the status bar, the menu tick
 * and the monitor lines. Both kinds read the files back through LinesOf, so the expected line
 * counts depend on how it splits.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeZone>

#include <fcntl.h>
#include <unistd.h>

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

// Splitting at CRLF leaves an empty last element after a complete final line, so a header and one
// reading count as 3. A file that can't be opened gives the single entry "<missing>", which fails
// the size checks instead of looking like an empty file.
QStringList LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return lines;
}

// Only CH1 is asked for, so the other eleven columns stay empty. The value is in tenths: 11 is
// written as 1.1.
RecordedReading At(const QDateTime& time, int ch1) {
    RecordedReading r;
    r.time = time;
    r.station = 1;
    r.channels.asked = 0x0001;
    r.channels.tenths[0] = static_cast<std::int16_t>(ch1);
    return r;
}

// Every file on a full disk: /dev/full, opened for writing only.
RotatingFile::Opened FullDisk(const QString&, bool) {
    // Opening succeeds and the writes fail with "no space left", so the failure shows up after the
    // start, not in it. The requested name is ignored; only the recorder's message still carries
    // it.
    return {::open("/dev/full", O_WRONLY | O_CLOEXEC), {}};
}

// The recorder puts the date between the stem and the extension of the base name: run.csv becomes
// run-20261231.csv. The folder is new for each test and removed with the fixture.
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
    // The last day of a year, so that one step past midnight changes day, month and year in the
    // file name.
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
        // The cases share file names: "the same day" writes run-20261231.csv, as "midnight" did. A
        // recorder goes on in an existing file, so leftovers would add to the line counts.
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
        ReadingRecorder recorder;
        ASSERT_TRUE(recorder.Start(Base(), c.rotation, c.first));
        // The file is named from the time given to Start, before any reading arrives. The check
        // after the two Appends then shows that the second reading's time alone moved the recorder
        // on.
        EXPECT_EQ(recorder.FilePath(), File(c.firstFile));
        EXPECT_TRUE(recorder.Append(At(c.first, 11)));
        EXPECT_TRUE(recorder.Append(At(c.second, 22)));
        EXPECT_EQ(recorder.FilePath(), File(c.secondFile));
        EXPECT_EQ(recorder.TotalLines(), 2);
        // Header() ends in CRLF, which LinesOf has already taken off the lines it is compared
        // with.
        const QString header = QString::fromLatin1(ReadingRecorder::Header()).trimmed();
        const QStringList first = LinesOf(File(c.firstFile));
        // Guards the two indexed reads below; a missing file would have only one entry.
        ASSERT_GE(first.size(), 2);
        EXPECT_EQ(first[0], header);
        EXPECT_TRUE(first[1].contains(QStringLiteral(",1,1.1,")));
        if (QString::fromLatin1(c.firstFile) != QString::fromLatin1(c.secondFile)) {
            EXPECT_EQ(first.size(), 3);  // header, a line, the empty rest
            // Lines() starts again with each file while TotalLines() runs on: after midnight they
            // are 1 and 2.
            EXPECT_EQ(recorder.Lines(), 1);
            const QStringList second = LinesOf(File(c.secondFile));
            ASSERT_EQ(second.size(), 3);
            EXPECT_EQ(second[0], header);
            EXPECT_TRUE(second[1].contains(QStringLiteral(",1,2.2,")));
        } else {
            // Header, two readings and the empty rest: the second reading must not bring a second
            // header.
            EXPECT_EQ(first.size(), 4);
            EXPECT_EQ(recorder.Lines(), 2);
        }
    }
}

TEST_F(ReadingRecorderTest, LineHoldsTimeStationAndValuesAsShown) {
    EXPECT_EQ(ReadingRecorder::Header(),
              "timestamp,station,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,CH9,CH10,CH11,CH12\r\n");
    RecordedReading r;
    // A fixed offset makes the expected +08:00 independent of the time zone of the machine running
    // the test.
    r.time = QDateTime(QDate(2026, 12, 31), QTime(8, 5, 3, 42), Qt::OffsetFromUTC, 8 * 3600);
    r.station = 17;
    // Bit 0 stands for CH1, so bit 11 (0x0800) is CH12. Its empty column leaves the line ending in
    // a comma before the CRLF.
    r.channels.asked = 0x0FFF & ~0x0800;  // CH12 not read
    // Gives -5, 5, 15 and so on up to 95, shown as -0.5 to 9.5. The first one checks that the
    // minus sign survives when the whole part is zero.
    for (int ch = 0; ch < 11; ++ch)
        r.channels.tenths[ch] = static_cast<std::int16_t>(ch * 10 - 5);
    // CH3 gets both the mark as its value and its bit (0x0004) in errors; the column then holds
    // the word 错误 and no number.
    r.channels.tenths[2] = kErrorMark;
    r.channels.errors = 0x0004;
    // Bit 4 is CH5. Its slot still holds 35 from the loop, so a recorder that ignored this mask
    // would write 3.5.
    r.channels.failed = 0x0010;  // CH5's read failed: no value, not an old one
    EXPECT_EQ(QString::fromUtf8(ReadingRecorder::Line(r)),
              QStringLiteral("2026-12-31T08:05:03.042+08:00,17,-0.5,0.5,错误,2.5,,4.5,5.5,6.5,"
                             "7.5,8.5,9.5,\r\n"));
}

TEST_F(ReadingRecorderTest, ARestartGoesOnAfterTheLastCompleteLine) {
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
    // This line has only three fields and is still kept: what makes it complete here is its CRLF,
    // not its number of columns.
    const QByteArray before = ReadingRecorder::Header() + "2026-12-31T11:00:00.000+00:00,1,3.1\r\n";
    // Complete, or with CH11 cut after its first digits and CH12 missing.
    for (const QByteArray& end :
         {QByteArray(), QByteArray("2026-12-31T11:00:01.000+00:00,1,28.1,22,3")}) {
        SCOPED_TRACE(end.toStdString());
        {
            // The enclosing block closes the file, and so flushes it, before the recorder opens
            // the same path.
            QFile file(File("run-20261231.csv"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(before + end);
        }
        ReadingRecorder recorder;
        std::vector<qint64> dropped;
        // Attached before Start, so that a note sent while the existing file is being opened is
        // caught too.
        recorder.Noted().Attach(
            [&](const QString&, RotatingFile::Note, qint64 bytes) { dropped.push_back(bytes); });
        ASSERT_TRUE(recorder.Start(Base(), ReadingRecorder::Rotation::Day, now));
        ASSERT_TRUE(recorder.Append(At(now, 5)));
        const QStringList lines = LinesOf(File("run-20261231.csv"));
        ASSERT_EQ(lines.size(), 4);  // one header, no blank line, no cut line
        EXPECT_EQ(lines[1], QStringLiteral("2026-12-31T11:00:00.000+00:00,1,3.1"));
        EXPECT_TRUE(lines[2].contains(QStringLiteral(",1,0.5,"))) << lines[2].toStdString();
        EXPECT_EQ(lines[3], QString());
        // The cut line is reported once with its full length, 41 bytes here; a file that ended
        // properly must give no note.
        EXPECT_EQ(dropped, end.isEmpty() ? std::vector<qint64>{} : std::vector<qint64>{end.size()});
    }
}

TEST_F(ReadingRecorderTest, AWriteThatFailsStopsTheRecording) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
    ReadingRecorder recorder(FullDisk);
    ASSERT_TRUE(recorder.Start(Base(), ReadingRecorder::Rotation::Day, now));
    EXPECT_FALSE(recorder.Append(At(now, 5)));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(recorder.Lines(), 0);
    // The message names the dated file the recorder asked for, although the descriptor led to
    // /dev/full.
    EXPECT_EQ(recorder.Failure(), File("run-20261231.csv") + QStringLiteral(": 设备上没有空间"));
    EXPECT_FALSE(recorder.Append(At(now, 5)));  // stays stopped

    // A folder that is not there: the start itself fails.
    ReadingRecorder nowhere;
    // This base name has no extension; the expected path below shows that .csv is added after the
    // date.
    EXPECT_FALSE(nowhere.Start(dir.filePath(QStringLiteral("no/such/run")),
                               ReadingRecorder::Rotation::Day, now));
    EXPECT_FALSE(nowhere.Recording());
    EXPECT_EQ(nowhere.Failure(), dir.filePath(QStringLiteral("no/such/run-20261231.csv")) +
                                     QStringLiteral(": 没有那个文件或目录"));
}

// Recording from the window: the menu entry, readings of any command, the
// title, a link planted at the next hour's name, a file deleted meanwhile.
class RecordingWindowTest : public ::testing::Test {
  protected:
    // The menu entry is a toggle: call this only while nothing is being recorded, or the trigger
    // stops the recording instead. The answers must be in place before the trigger, which asks for
    // them. Entry 1 of the list is a file per hour, entry 0 a file per day.
    void StartRecording(bool hourly, const QString& base = QStringLiteral("soak.csv")) {
        f.saveFileAnswer = dir.filePath(base);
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
    // Declared before the window fixture and therefore destroyed after it, so the folder outlives
    // a recorder that still has a file open in it.
    QTemporaryDir dir;
    WindowFixture f;
};

TEST_F(RecordingWindowTest, EveryAcceptedReadingAsItComes) {
    // Two seconds before midnight: the first reading falls within one second, still on the old
    // day, and the 3 seconds advanced in all put the CH6 reading on the new one.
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
    // Timestamp, station and twelve channels, so channel n is in field n + 1.
    ASSERT_EQ(fields.size(), 14);
    EXPECT_EQ(fields[1], QStringLiteral("1"));
    EXPECT_EQ(fields[2], f.ui().CH1->text());
    EXPECT_EQ(fields[13], f.ui().CH12->text());
    EXPECT_EQ(Status(), QStringLiteral("记录中: soak-20261231.csv (1 行)"));

    // A rejected reply is no reading; one channel's read fills its column.
    module.filter = [](const Bytes&, std::optional<Bytes> r) {
        // Only the last byte is inverted: the reply keeps its length and its values, yet must be
        // rejected.
        r->back() ^= 0xFF;
        return r;
    };
    f.ui().Command12->click();
    f.Advance(2000);
    module.filter = nullptr;
    f.ui().Command30->click();  // 读取CH6, after midnight
    f.Advance(1000);
    // Still the header, one reading and the empty rest: the rejected reply added nothing, and the
    // reading after midnight went elsewhere.
    EXPECT_EQ(LinesOf(dir.filePath(QStringLiteral("soak-20261231.csv"))).size(), 3);
    lines = LinesOf(dir.filePath(QStringLiteral("soak-20270101.csv")));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2027-01-01T00:00:0")));
    // Six commas after the station pass the five empty columns CH1 to CH5; the six after the value
    // stand for CH7 to CH12.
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
    // The total over both files, where the status bar last counted 1 for the current file.
    EXPECT_TRUE(f.MonitorLines().contains(QStringLiteral("停止记录数据: 2 行")));
}

TEST_F(RecordingWindowTest, ALinkAtTheNextHoursNameStopsTheRecordingOnceAndTheWindowGoesOn) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // A tenth of a second before the hour: the recording starts in the file for 09, and the
    // reading asked for next needs the one for 10, where the link is.
    f.epoch = QDateTime(QDate(2026, 12, 31), QTime(9, 59, 59, 900));
    f.Load();
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    // Planted where the next hour's file goes: never written through.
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
    EXPECT_TRUE(f.MonitorLines().contains(QStringLiteral("记录数据已停止, 无法写入: ") +
                                          dir.filePath(QStringLiteral("soak-20261231-10.csv")) +
                                          QStringLiteral(": 是符号链接, 不写入")))
        << f.MonitorLines().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists());
    // The readings go on.
    f.ui().CH1->clear();
    f.ui().Command12->click();
    f.Advance(1000);
    EXPECT_FALSE(f.ui().CH1->text().isEmpty());
    // Still one message after another reading: a stopped recording doesn't try again or complain
    // again.
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("无法写入")).size(), 1);
}

TEST_F(RecordingWindowTest, ARestartOntoACompleteRecordingAddsNoBlankLine) {
    f.Load();
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    // Both runs fall on the same day and so share one file: a header, two readings and the empty
    // rest make 4.
    for (int run = 0; run < 2; ++run) {
        StartRecording(false);
        f.ui().Command12->click();
        f.Advance(1000);
        f.window->Menu().RecordAction()->trigger();  // stops
    }
    const QStringList lines = LinesOf(dir.filePath(QStringLiteral("soak-20261231.csv")));
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0] + QStringLiteral("\r\n"), QString::fromLatin1(ReadingRecorder::Header()));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2026-12-31T09:00:0")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2026-12-31T09:00:0")));
    EXPECT_EQ(lines[3], QString());
    EXPECT_TRUE(f.MonitorLines().filter(QStringLiteral("不完整")).isEmpty());
}

// Deleted while recording, with no reading coming: seen within a second.
TEST_F(RecordingWindowTest, AFileDeletedWhileRecording) {
    // Recording can go on only where a new file can be made at the same path. With the folder
    // gone, or a directory holding the name, it has to stop.
    struct Row {
        const char* name;
        std::function<void(const QString& folder, const QString& file)> remove;
        bool goesOn;
    } const rows[] = {
        {"the file", [](const QString&, const QString& file) { ASSERT_TRUE(QFile::remove(file)); },
         true},
        {"its folder",
         [](const QString& folder, const QString&) {
             ASSERT_TRUE(QDir(folder).removeRecursively());
         },
         false},
        {"a folder in its place",
         [](const QString&, const QString& file) {
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QDir().mkdir(file));
         },
         false},
    };
    f.Load();
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    RecordingControl& rec = f.window->Menu().Recording();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString folder = dir.filePath(QStringLiteral("rec"));
        const QString file = dir.filePath(QStringLiteral("rec/soak-20261231.csv"));
        // Clears what the row before left, including a directory under the file's own name, which
        // would block the new recording.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        // Rows produce similar messages, so only the monitor lines added after this point are
        // searched for this row's outcome.
        const int said = f.MonitorLines().size();
        StartRecording(false, QStringLiteral("rec/soak.csv"));
        f.ui().Command12->click();
        f.Advance(500);
        ASSERT_EQ(Status(), QStringLiteral("记录中: soak-20261231.csv (1 行)"));
        r.remove(folder, file);
        // No reading is requested in this second, so the loss must be noticed without a write.
        f.Advance(1000);
        const QStringList lines = f.MonitorLines().mid(said);
        if (r.goesOn) {
            EXPECT_TRUE(lines.contains(QStringLiteral("记录数据: ") + file +
                                       QStringLiteral(": 文件已被删除, 已新建文件继续记录")))
                << lines.join('\n').toStdString();
            // The count is for the new file and starts at 0; the reading lost with the old file
            // still counts in the total of 2 told on stopping.
            EXPECT_EQ(Status(), QStringLiteral("记录中: soak-20261231.csv (0 行)"));
            EXPECT_EQ(LinesOf(file).size(), 2);  // its header
            f.ui().Command12->click();
            f.Advance(500);
            EXPECT_EQ(LinesOf(file).size(), 3);
            EXPECT_EQ(Status(), QStringLiteral("记录中: soak-20261231.csv (1 行)"));
            f.window->Menu().RecordAction()->trigger();
            EXPECT_TRUE(f.MonitorLines().contains(QStringLiteral("停止记录数据: 2 行")));
        } else {
            EXPECT_TRUE(lines.contains(QStringLiteral("记录数据已停止, 无法写入: ") + file +
                                       QStringLiteral(": 文件已被删除")))
                << lines.join('\n').toStdString();
            EXPECT_FALSE(rec.Recorder().Recording());
            // The tick must be gone for the next row too, whose trigger would otherwise stop a
            // recording instead of starting one.
            EXPECT_FALSE(f.window->Menu().RecordAction()->isChecked());
            EXPECT_EQ(Status(), QString());
            // Three more seconds give a repeated check time to report the same loss again, which
            // it must not.
            f.Advance(3000);
            EXPECT_EQ(f.MonitorLines().mid(said).filter(QStringLiteral("无法写入")).size(), 1);
        }
    }
}

}  // namespace
}  // namespace velq
