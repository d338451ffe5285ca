// Saves that replace a file whole, and never a device, a FIFO or what a
// planted link points at. Everything here lives in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>

#include "session/SafeFile.h"

namespace velq {
namespace {

// A missing file and an empty one both read as empty here, so the tests check what kind of entry
// is there separately. Links are followed.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// lstat looks at the entry itself, so a link shows as S_IFLNK whatever it points to. 0 means that
// nothing is there, as no file type has that value.
mode_t TypeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// What is left in the folder besides the names a case made: no part file.
QStringList Leftovers(const QDir& dir) {
    // The Hidden and System filters add dot names, FIFOs and broken links to the listing; without
    // them a hidden part file would go unseen.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral(".part"));
}

TEST(SafeFile, SavesOnlyOntoARegularFileOrANewName) {
    // Each row sets up "out", saves "new" onto it, and says whether that may succeed and what must
    // be there afterwards.
    const struct {
        const char* name;
        std::function<void(const QDir&)> make;  // what is at "out" before
        NameFrom from;
        bool saved;
        mode_t typeAfter;   // what "out" is afterwards
        // Empty means that "mine" is not read. The row where "mine" is a FIFO needs this, since
        // opening it for reading would wait for a writer.
        QByteArray target;  // what "mine" holds afterwards, when it exists
    } rows[] = {
        {"a new name", [](const QDir&) {}, NameFrom::Operator, true, S_IFREG, {}},
        {"a regular file",
         [](const QDir& d) { Write(d.filePath("out"), "old"); },
         NameFrom::Operator,
         true,
         S_IFREG,
         {}},
        {"a FIFO",
         [](const QDir& d) { ASSERT_EQ(::mkfifo(QFile::encodeName(d.filePath("out")), 0600), 0); },
         NameFrom::Operator,
         false,
         S_IFIFO,
         {}},
        {"a folder",
         [](const QDir& d) { ASSERT_TRUE(d.mkdir("out")); },
         NameFrom::Operator,
         false,
         S_IFDIR,
         {}},
        {"the operator's link to a file of theirs is written through",
         [](const QDir& d) {
             // The save must reach "mine" and leave "out" a link. Replacing "out" itself would
             // turn it into a regular file and leave "theirs" untouched.
             Write(d.filePath("mine"), "theirs");
             ASSERT_TRUE(QFile::link(d.filePath("mine"), d.filePath("out")));
         },
         NameFrom::Operator, true, S_IFLNK, "new"},
        {"a link at a name the program made up is never followed",
         [](const QDir& d) {
             // The same layout as the row before; only who chose the name differs, and that alone
             // turns the save into a refusal.
             Write(d.filePath("mine"), "theirs");
             ASSERT_TRUE(QFile::link(d.filePath("mine"), d.filePath("out")));
         },
         NameFrom::Program, false, S_IFLNK, "theirs"},
        {"the operator's link to a FIFO",
         [](const QDir& d) {
             // The link itself is allowed for the operator, so the refusal has to come from what
             // stands at its end.
             ASSERT_EQ(::mkfifo(QFile::encodeName(d.filePath("mine")), 0600), 0);
             ASSERT_TRUE(QFile::link(d.filePath("mine"), d.filePath("out")));
         },
         NameFrom::Operator,
         false,
         S_IFLNK,
         {}},
        {"a link to nothing",
         [](const QDir& d) { ASSERT_TRUE(QFile::link(d.filePath("gone"), d.filePath("out"))); },
         NameFrom::Operator,
         false,
         S_IFLNK,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so no entry or part file carries over.
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString out = dir.filePath("out");
        row.make(dir);
        // A FIFO opened for writing would wait for a reader for ever.
        auto saving =
            std::async(std::launch::async, [&] { return SaveWhole(out, "new", row.from); });
        ASSERT_EQ(saving.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto failure = saving.get();
        // SaveWhole returns an empty value on success and the failure otherwise, hence the
        // negation.
        EXPECT_EQ(!failure, row.saved);
        if (failure) {
            // All refusals in the table share this kind, including the link to nothing and the
            // link at the program's own name.
            EXPECT_EQ(failure->kind, FileFailure::Kind::NotRegular);
            EXPECT_EQ(failure->Text(), QStringLiteral("不是普通文件: ") + out);
        } else {
            EXPECT_EQ(Contents(out), "new");
        }
        // Checked after a refusal too: the FIFO, folder or link must still be what it was.
        EXPECT_EQ(TypeOf(out), row.typeAfter);
        if (!row.target.isEmpty()) {
            EXPECT_EQ(Contents(dir.filePath("mine")), row.target);
        }
        EXPECT_TRUE(Leftovers(dir).isEmpty()) << Leftovers(dir).join(' ').toStdString();
    }
}

TEST(SafeFile, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmask) {
    QTemporaryDir tmp;
    const QString kept = tmp.filePath("kept");
    Write(kept, "old");
    // Set by chmod, so the mode does not depend on the umask the tests run under.
    ASSERT_EQ(::chmod(QFile::encodeName(kept), 0640), 0);
    ASSERT_FALSE(SaveWhole(kept, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(kept), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits, so none of them may appear through the
    // save either.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file asks for 0666, and the umask 027 takes away group write and everything for
    // others, which leaves 0640. A umask holds for the whole process, so the old one is put back
    // before the result is asserted.
    const mode_t mask = ::umask(027);
    const QString fresh = tmp.filePath("fresh");
    const auto failure = SaveWhole(fresh, "new");
    ::umask(mask);
    ASSERT_FALSE(failure);
    ASSERT_EQ(::stat(QFile::encodeName(fresh), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeFile, AFolderThatIsGoneSaysWhyAndLeavesNothing) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("gone/out");
    const auto failure = SaveWhole(path, "new");
    ASSERT_TRUE(failure);
    // The text joins the action, the full path and the system's reason, here ENOENT because the
    // parent folder does not exist.
    EXPECT_EQ(failure->Text(),
              QStringLiteral("写入失败: ") + path + QStringLiteral(": 没有那个文件或目录"));
    EXPECT_EQ(SystemErrorText(ENOSPC), QStringLiteral("设备上没有空间"));
}

TEST(SafeFile, ReadsOnlyARegularFileAndNeverWaitsOnAFifo) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    Write(dir.filePath("file"), "bytes");
    ASSERT_TRUE(QFile::link(dir.filePath("file"), dir.filePath("link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")), 0600), 0);
    ASSERT_TRUE(dir.mkdir("folder"));
    // The name is also the entry's name in the folder. %1 in the expected text stands for the full
    // path, which comes last for a wrong kind of file and first for a system error.
    const struct {
        const char* name;
        bool opens;
        const char* says;
    } rows[] = {
        {"file", true, ""},
        {"link", true, ""},
        {"fifo", false, "不是普通文件: %1"},
        {"folder", false, "不是普通文件: %1"},
        {"missing", false, "%1: 没有那个文件或目录"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(row.name);
        // The opening thread fills this object by reference, so it must live until that thread has
        // finished.
        QFile file;
        auto opening =
            std::async(std::launch::async, [&] { return OpenRegularForReading(path, file); });
        // A plain open of a FIFO for reading waits until a writer appears, and none does here.
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go, so the test fails rather than hangs.
            const int fd = ::open(QFile::encodeName(path), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "blocked in open";
            // Once the FIFO has a writer the blocked open returns. The thread is awaited before
            // the descriptor is closed and before path and file go out of scope.
            opening.wait();
            ::close(fd);
            continue;
        }
        const auto failure = opening.get();
        EXPECT_EQ(!failure, row.opens);
        if (failure) {
            EXPECT_EQ(failure->Text(), QString::fromUtf8(row.says).arg(path));
        } else {
            // On success the file is already open and stands at its start; through the link it
            // gives the same bytes as the file itself.
            EXPECT_EQ(file.readAll(), "bytes");
        }
    }
}

}  // namespace
}  // namespace velq
