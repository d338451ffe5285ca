// The one file the recording, watch --output and the commission record append to.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/RotatingFile.h"

namespace velq {
namespace {

using Naming = RotatingFile::Naming;
using Note = RotatingFile::Note;
using Rotation = RotatingFile::Rotation;

// A file that cannot be opened reads as "<missing>", so an absent file differs from an empty one,
// and a target that stays absent compares equal before and after.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT here leaves only Put; the calling test goes on and fails at its own checks.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The fixed day behind each 20261231 in the expected names.
const QDate kDay(2026, 12, 31);

// Open and Append are handed their time, so a test reaches the next hour by passing At(13) instead
// of waiting for it.
QDateTime At(int hour, int minute = 0) {
    return QDateTime(kDay, QTime(hour, minute));
}

// One notice as the fixture's handler received it, copied so that it can be checked after the call
// that raised it.
struct Said {
    QString path;
    Note note;
    qint64 bytes;
};

// Each test gets its own folder, file and list of notices. Members are destroyed in reverse order,
// so dir outlives file and the folder is removed after the file object is gone.
class RotatingFileTest : public ::testing::Test {
  protected:
    // Attached before a test opens anything, so notices raised inside Open are caught as well as
    // those from Append and Check.
    RotatingFileTest() {
        file.Noted().Attach([this](const QString& path, Note note, qint64 bytes) {
            said.push_back({path, note, bytes});
        });
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The path given is a pattern: at 12:00 the lines go to run-20261231-12.csv, not to run.csv.
    // The default header is four bytes long, which the size limit test counts on.
    RotatingFile::Options Hourly(QByteArray header = "t,v\n") const {
        return {Path("run.csv"), Rotation::Hour, Naming::Csv, std::move(header), true};
    }
    QString FaultText() const { return FileFaultText(file.Fault()); }

    QTemporaryDir dir;
    RotatingFile file;
    std::vector<Said> said;
};

// PathFor works on the name alone and opens nothing, so the folders need not exist. Hour 1 gives
// "-01" and hour 13 "-13", so morning and afternoon cannot share a file. Csv naming ends in ".csv"
// whether the name had ".CSV" or no extension. BeforeExtension splits at the last dot of the file
// name: "a.b.influx" becomes "a.b-20261231-09.influx", while the dot in the folder "log.d" and the
// leading dot of ".hidden" do not count as extensions.
TEST_F(RotatingFileTest, NamesByTheTwentyFourHourClock) {
    struct Row {
        const char* path;
        Rotation rotation;
        Naming naming;
        int hour;
        const char* named;
    } const rows[] = {
        {"d/run.csv", Rotation::Hour, Naming::Csv, 1, "d/run-20261231-01.csv"},
        {"d/run.csv", Rotation::Hour, Naming::Csv, 13, "d/run-20261231-13.csv"},
        {"d/run.CSV", Rotation::Day, Naming::Csv, 13, "d/run-20261231.csv"},
        {"d/run", Rotation::Day, Naming::Csv, 13, "d/run-20261231.csv"},
        {"/var/log/velq.jsonl", Rotation::Hour, Naming::BeforeExtension, 1,
         "/var/log/velq-20261231-01.jsonl"},
        {"/var/log/velq.jsonl", Rotation::Hour, Naming::BeforeExtension, 13,
         "/var/log/velq-20261231-13.jsonl"},
        {"/var/log.d/velq", Rotation::Day, Naming::BeforeExtension, 0, "/var/log.d/velq-20261231"},
        {"rel/.hidden", Rotation::Hour, Naming::BeforeExtension, 23, "rel/.hidden-20261231-23"},
        {"a.b.influx", Rotation::Hour, Naming::BeforeExtension, 9, "a.b-20261231-09.influx"},
        {"a.b.influx", Rotation::None, Naming::BeforeExtension, 9, "a.b.influx"},
        {"run.csv", Rotation::None, Naming::Csv, 9, "run.csv"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RotatingFile::PathFor(r.path, r.rotation, r.naming, At(r.hour)), r.named)
            << r.path << " at " << r.hour;
}

TEST_F(RotatingFileTest, OneAndThirteenOClockGoToTwoFilesEachWithItsHeader) {
    ASSERT_TRUE(file.Open(Hourly(), At(1)));
    ASSERT_TRUE(file.Append(At(1, 30), "1:30\n"));
    // The first line of hour 13 closes the 01 file and starts the 13 file, header first; the 13:59
    // line then joins it without a second header.
    ASSERT_TRUE(file.Append(At(13), "13:00\n"));
    ASSERT_TRUE(file.Append(At(13, 59), "13:59\n"));
    EXPECT_EQ(Read(Path("run-20261231-01.csv")), "t,v\n1:30\n");
    EXPECT_EQ(Read(Path("run-20261231-13.csv")), "t,v\n13:00\n13:59\n");
    EXPECT_EQ(file.Path(), Path("run-20261231-13.csv"));
    // Lines counts what was appended to the present file: 13:00 and 13:59 make 2. The header and
    // the line in the 01 file are left out.
    EXPECT_EQ(file.Lines(), 2);
    // An ordinary change of hour raises no notice.
    EXPECT_TRUE(said.empty());
}

// What a restart finds at the end of the file, and what it leaves there
// before its first line.
TEST_F(RotatingFileTest, ARestartEndsOnTheLastCompleteLine) {
    // Everything after the last line feed is dropped: "b,31" and "b,2\r" are four bytes each, and
    // the second shows that a lone CR does not end a line. If no complete line is left, as with
    // "t," or an empty file, the header is written again; otherwise it is not repeated.
    struct Row {
        const char* name;
        QByteArray before;
        QByteArray after;  // once the restart appended "next\n"
        qint64 dropped;    // -1: nothing said
    } const rows[] = {
        {"complete, LF", "t,v\na,1\n", "t,v\na,1\nnext\n", -1},
        {"complete, CRLF", "t,v\r\na,1\r\n", "t,v\r\na,1\r\nnext\n", -1},
        {"cut in a value", "t,v\na,1\nb,31", "t,v\na,1\nnext\n", 4},
        {"cut before its LF", "t,v\r\na,1\r\nb,2\r", "t,v\r\na,1\r\nnext\n", 4},
        {"zeros after a power cut", QByteArray("t,v\na,1\n") + QByteArray(4096, '\0'),
         "t,v\na,1\nnext\n", 4096},
        {"only a cut header", "t,", "t,v\nnext\n", 2},
        {"empty", "", "t,v\nnext\n", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The fixture lives through all the rows, so the notices of the row before must go first.
        said.clear();
        Put(Path("run-20261231-12.csv"), r.before);
        ASSERT_TRUE(file.Open(Hourly(), At(12)));
        ASSERT_TRUE(file.Append(At(12, 1), "next\n"));
        // Closed so that the next row's Open examines the end of the file afresh, as after a
        // restart.
        file.Close();
        EXPECT_EQ(Read(Path("run-20261231-12.csv")), r.after);
        if (r.dropped < 0) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].note, Note::CutLineDropped);
            EXPECT_EQ(said[0].bytes, r.dropped);
            EXPECT_EQ(said[0].path, Path("run-20261231-12.csv"));
        }
    }
}

TEST_F(RotatingFileTest, AFileThatDoesNotEndInLinesIsLeftAlone) {
    // 71680 bytes without a line feed. A complete header line stands before them, yet Open refuses
    // instead of cutting so much away; the 4096 zeros in the restart test are still cut.
    const QByteArray blob(70 * 1024, 'x');
    Put(Path("run-20261231-12.csv"), "t,v\n" + blob);
    EXPECT_FALSE(file.Open(Hourly(), At(12)));
    // The refusal has its own kind, which tells it apart from an error the system reported.
    EXPECT_EQ(file.Fault().kind, FileFault::Kind::NotLines);
    EXPECT_EQ(Read(Path("run-20261231-12.csv")), "t,v\n" + blob);
}

// A full disk: the system's reason in the window's words, and the file
// never ends in half a line.
TEST_F(RotatingFileTest, AFullDiskGivesTheSystemsReason) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // The device's inode is kept to show at the end that the name still leads to the same node,
    // neither removed nor replaced by a regular file.
    struct stat before {};
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    // The operator's own name: a device is written as it is, for writing only.
    ASSERT_TRUE(file.Open(
        {QStringLiteral("/dev/full"), Rotation::None, Naming::BeforeExtension, QByteArray(), false},
        At(12)));
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error first
    // appears at the line.
    EXPECT_FALSE(file.Append(At(12), "{\"a\":1}\n"));
    // A failed append closes the file, but the fault stays readable for the message.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Fault().kind, FileFault::Kind::System);
    EXPECT_EQ(file.Fault().error, ENOSPC);
    EXPECT_EQ(FaultText(), QStringLiteral("设备上没有空间"));
    EXPECT_FALSE(file.Append(At(12), "{\"a\":1}\n"));  // stays closed
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(RotatingFileTest, ALineThatDoesNotFitIsTakenOutAgain) {
    // A file size limit makes a real file take part of a write and refuse
    // the rest, as a disk that fills up in the middle of a line does.
    ASSERT_TRUE(file.Open(Hourly(), At(12)));
    // The file now holds 8 bytes: four of header and four of this line.
    ASSERT_TRUE(file.Append(At(12), "a,1\n"));
    // By default a write past the size limit raises SIGXFSZ, which ends the process. Ignored, it
    // lets the write fail with EFBIG instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    // The next line has 11 bytes. Its first four, "b,12", fit between 8 and 12 and the rest is
    // refused. Only the soft limit is lowered, so it can be raised again without privileges.
    limit.rlim_cur = 12;  // "t,v\na,1\n" and four bytes more
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before an assertion can report or return.
    const bool written = file.Append(At(12), "b,12345678\n");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(file.Fault().error, EFBIG);
    EXPECT_EQ(FaultText(), QStringLiteral("文件过大"));
    // The four bytes that did get in are cut off again, which brings the file back to its 8 bytes.
    EXPECT_EQ(Read(Path("run-20261231-12.csv")), "t,v\na,1\n");
}

// A name velq makes itself is never opened through a link or onto anything
// but a regular file; the operator's own name may be a link to their file.
TEST_F(RotatingFileTest, ARotationsNameIsNeverOpenedThroughALink) {
    const QString target = Path("elsewhere.txt");
    struct Row {
        const char* name;
        // Puts the obstacle at the path it is given. It returns void because ASSERT macros need
        // that.
        std::function<void(const QString& at)> plant;
        FileFault::Kind kind;
        const char* text;
    } const rows[] = {
        {"a link to a file",
         [&](const QString& at) {
             Put(target, "theirs\n");
             ASSERT_TRUE(QFile::link(target, at));
         },
         FileFault::Kind::SymbolicLink, "是符号链接, 不写入"},
        {"a link to nothing",
         [&](const QString& at) {
             // Without its target the link dangles, and opening it with create permission would
             // make the target. Read then gives "<missing>" both before and after, which proves
             // that nothing was created.
             QFile::remove(target);
             ASSERT_TRUE(QFile::link(target, at));
         },
         FileFault::Kind::SymbolicLink, "是符号链接, 不写入"},
        {"a link to /dev/full",
         [](const QString& at) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), at)); },
         FileFault::Kind::SymbolicLink, "是符号链接, 不写入"},
        {"a pipe",
         [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); },
         FileFault::Kind::NotRegular, "不是普通文件"},
        {"a folder", [](const QString& at) { ASSERT_TRUE(QDir().mkdir(at)); },
         FileFault::Kind::System, "是一个目录"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString at = Path("run-20261231-13.csv");
        // Removes the link itself and not its target, so the next row can plant at the same name.
        QFile::remove(at);
        // QFile::remove does not take a folder, so one at this name needs its own removal.
        QDir(at).removeRecursively();
        r.plant(at);
        const QByteArray theirs = Read(target);
        // Planted at the next hour's name: the recording stops on the hour.
        ASSERT_TRUE(file.Open(Hourly(), At(12)));
        ASSERT_TRUE(file.Append(At(12, 59), "a,1\n"));
        EXPECT_FALSE(file.Append(At(13), "b,2\n"));
        // After a failed rotation Path gives the name that was refused, not the 12 o'clock file
        // that was written last.
        EXPECT_EQ(file.Path(), at);
        EXPECT_EQ(file.Fault().kind, r.kind);
        EXPECT_EQ(FaultText(), QString::fromUtf8(r.text));
        EXPECT_EQ(Read(target), theirs);  // not written, not created
        // At the start as well.
        EXPECT_FALSE(file.Open(Hourly(), At(13)));
        EXPECT_EQ(file.Fault().kind, r.kind);
        EXPECT_EQ(Read(target), theirs);
    }

    // The name the operator typed, a link to their own file: written through.
    Put(target, "theirs\n");
    ASSERT_TRUE(QFile::link(target, Path("mine.jsonl")));
    // Without rotation the name is used as typed, and the last option is false here, as for
    // /dev/full. The empty header adds nothing, so "more" follows directly on "theirs".
    ASSERT_TRUE(file.Open({Path("mine.jsonl"), Rotation::None, Naming::BeforeExtension, {}, false},
                          At(12)));
    ASSERT_TRUE(file.Append(At(12), "more\n"));
    EXPECT_EQ(Read(target), "theirs\nmore\n");
}

// The file deleted, moved away, or its folder gone while lines are written:
// checked against its path before each line and on the caller's second.
TEST_F(RotatingFileTest, AFileGoneFromItsPathIsWrittenAnewOrTheWritingStops) {
    // Where the path can be written again, a new file starts with the header and the line "b,2";
    // the line "a,1" is not written a second time.
    struct Row {
        const char* name;
        std::function<void(const QString& at)> remove;
        const char* after;  // what the path holds then; nothing: the writing stops
    } const rows[] = {
        {"deleted", [](const QString& at) { ASSERT_TRUE(QFile::remove(at)); }, "t,v\nb,2\n"},
        {"moved away",
         [this](const QString& at) { ASSERT_TRUE(QFile::rename(at, Path("old/moved.csv"))); },
         "t,v\nb,2\n"},
        {"replaced by another file",
         [this](const QString& at) {
             // The rename puts a different file at the path without a moment when the path is
             // empty. Checking that the path exists would miss this; the file there must be
             // compared with the open one. It already has content, so "b,2" follows "x" without a
             // header.
             Put(Path("old/other.csv"), "x\n");
             ASSERT_EQ(::rename(QFile::encodeName(Path("old/other.csv")).constData(),
                                QFile::encodeName(at).constData()),
                       0);
         },
         "x\nb,2\n"},
        {"a folder in its place",
         [](const QString& at) {
             ASSERT_TRUE(QFile::remove(at));
             ASSERT_TRUE(QDir().mkdir(at));
         },
         nullptr},
        {"its folder deleted",
         [this](const QString&) { ASSERT_TRUE(QDir(Path("rec")).removeRecursively()); }, nullptr},
    };
    // Each loss is found in both ways: by Check between lines, and by Append just before it
    // writes.
    for (const bool byCheck : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (byCheck ? ", found by the check" : ", at a line"));
            said.clear();
            // Both folders are made anew, because a row may leave a folder at the file's name or a
            // moved file behind.
            QDir(Path("rec")).removeRecursively();
            QDir(Path("old")).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(Path("rec")));
            ASSERT_TRUE(QDir().mkpath(Path("old")));
            const QString at = Path("rec/run-20261231-12.csv");
            ASSERT_TRUE(file.Open({Path("rec/run.csv"), Rotation::Hour, Naming::Csv, "t,v\n", true},
                                  At(12)));
            ASSERT_TRUE(file.Append(At(12), "a,1\n"));
            // With the file still in place, Check succeeds and raises no notice; the count of one
            // below relies on that.
            EXPECT_TRUE(file.Check());
            r.remove(at);
            const bool going = byCheck ? file.Check() : file.Append(At(12, 1), "b,2\n");
            if (r.after) {
                ASSERT_TRUE(going);
                if (byCheck) {
                    // Check has already made the file again, so this append adds just its line and
                    // no second notice.
                    ASSERT_TRUE(file.Append(At(12, 1), "b,2\n"));
                }
                EXPECT_EQ(Read(at), r.after);
                ASSERT_EQ(said.size(), 1u);
                EXPECT_EQ(said[0].note, Note::Recreated);
                EXPECT_EQ(said[0].path, at);
                // The count starts again with the new file: "a,1" went with the old one, and the
                // "x" already in the replacement is not counted.
                EXPECT_EQ(file.Lines(), 1);
                if (QFile::exists(Path("old/moved.csv"))) {  // the moved file keeps its lines
                    EXPECT_EQ(Read(Path("old/moved.csv")), "t,v\na,1\n");
                }
            } else {
                EXPECT_FALSE(going);
                EXPECT_FALSE(file.IsOpen());
                EXPECT_EQ(file.Fault().kind, FileFault::Kind::Deleted);
                EXPECT_EQ(FaultText(), QStringLiteral("文件已被删除"));
                EXPECT_EQ(file.Path(), at);
                // When the writing stops, the return value and the fault tell the caller; no
                // notice is raised.
                EXPECT_TRUE(said.empty());
            }
        }
    }
}

// The loss is found at the change of hour. No more lines belong to hour 12, so its file is
// reported and not made again, and the 13 o'clock file starts as usual.
TEST_F(RotatingFileTest, AFileDeletedBeforeItsHourEndedIsSaidAtTheRotation) {
    ASSERT_TRUE(file.Open(Hourly(), At(12)));
    ASSERT_TRUE(file.Append(At(12, 59), "a,1\n"));
    ASSERT_TRUE(QFile::remove(Path("run-20261231-12.csv")));
    ASSERT_TRUE(file.Append(At(13), "b,2\n"));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].note, Note::DeletedBefore);
    EXPECT_EQ(said[0].path, Path("run-20261231-12.csv"));
    EXPECT_EQ(Read(Path("run-20261231-13.csv")), "t,v\nb,2\n");
    EXPECT_FALSE(QFile::exists(Path("run-20261231-12.csv")));
}

TEST(FileErrorText, TheSystemsWordsInChinese) {
    EXPECT_EQ(SystemErrorText(ENOSPC), QStringLiteral("设备上没有空间"));
    EXPECT_EQ(SystemErrorText(EACCES), QStringLiteral("权限不够"));
    EXPECT_EQ(SystemErrorText(ENOENT), QStringLiteral("没有那个文件或目录"));
    // An error without a translation must still give some text, so that a message never lacks its
    // reason.
    EXPECT_FALSE(SystemErrorText(EXDEV).isEmpty());  // not listed: the system's own text
}

}  // namespace
}  // namespace velq
