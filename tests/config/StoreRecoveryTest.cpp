#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <functional>

#include "config/StoreRecovery.h"
#include "config/SystemSettings.h"
#include "config/UserStore.h"

namespace velq {
namespace {

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What happens to a settings file at start-up, and what the store then holds.
TEST(StoreRecovery, KeepsAFileThatDoesNotParseAndStartsAnew) {
    const struct {
        const char* name;
        QByteArray file;
        std::function<void(const QDir&)> before;  // what else is in the folder
        StoreRecovery::Outcome outcome;
    } rows[] = {
        {"a good file",
         "[Config]\nComPort=2\n[System]\nReplyTimeoutMs=300\n",
         {},
         StoreRecovery::Outcome::Readable},
        {"binary",
         QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         {},
         StoreRecovery::Outcome::KeptAsBad},
        {"garbage after good lines",
         "[Config]\nComPort=2\n[System]\nReplyTimeoutMs=300\n[[[\n",
         {},
         StoreRecovery::Outcome::KeptAsBad},
        {"an older copy is replaced", "[[[ broken\n",
         [](const QDir& d) {
             QFile f(d.filePath(QStringLiteral("velq.conf.bad")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("older");
         },
         StoreRecovery::Outcome::KeptAsBad},
        {"the copy cannot be made", "[[[ broken\n",
         [](const QDir& d) { ASSERT_TRUE(d.mkdir(QStringLiteral("velq.conf.bad"))); },
         StoreRecovery::Outcome::NotKept},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("velq.conf"));
        const QString bad = path + QStringLiteral(".bad");
        Write(path, row.file);
        if (row.before)
            row.before(QDir(dir.path()));

        const StoreRecovery r = KeepUnreadableSettings(path);
        EXPECT_EQ(r.outcome, row.outcome);
        switch (row.outcome) {
            case StoreRecovery::Outcome::Readable: {
                EXPECT_TRUE(r.Notice().isEmpty());
                EXPECT_EQ(Contents(path), row.file);
                EXPECT_FALSE(QFile::exists(bad));
                QSettings store(path, QSettings::IniFormat);
                EXPECT_EQ(SystemSettings::Load(store).ReplyTimeoutMs, 300);
                break;
            }
            case StoreRecovery::Outcome::KeptAsBad: {
                EXPECT_EQ(r.Notice().toStdString(),
                          "设置文件无法读取, 已改用默认值 (原文件已保存为 velq.conf.bad)");
                EXPECT_EQ(Contents(bad), row.file);
                EXPECT_FALSE(QFile::exists(bad + QStringLiteral(".new")));
                // The new store starts empty, with the defaults, and is written.
                QSettings store(path, QSettings::IniFormat);
                EXPECT_EQ(store.status(), QSettings::NoError);
                EXPECT_TRUE(store.allKeys().isEmpty());
                EXPECT_EQ(SystemSettings::Load(store).ReplyTimeoutMs, 1000);
                store.setValue(QLatin1String(kConfigComPortKey), QStringLiteral("1"));
                store.sync();
                EXPECT_EQ(store.status(), QSettings::NoError);
                EXPECT_EQ(Contents(path), "[Config]\nComPort=1\n");
                EXPECT_EQ(Contents(bad), row.file);
                // Read again at the next start: nothing more to say.
                EXPECT_EQ(KeepUnreadableSettings(path).outcome, StoreRecovery::Outcome::Readable);
                break;
            }
            case StoreRecovery::Outcome::NotKept:
                EXPECT_TRUE(r.Notice().contains(QStringLiteral("本次不保存设置")));
                EXPECT_EQ(Contents(path), row.file);
                break;
        }
    }
}

// A QSettings made on the file before the check (the program once asked one
// for its fileName()) keeps Qt's parse of it in a cache: the check must still
// see the fault, or the next write replaces the operator's file by one key.
TEST(StoreRecovery, AStoreMadeBeforeTheCheckDoesNotHideTheFault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velq.conf"));
    const QByteArray broken("[Config]\nComPort=2\n[[[ broken\n");
    Write(path, broken);
    { QSettings(path, QSettings::IniFormat).allKeys(); }

    const UserStore user = OpenUserStore(path);
    EXPECT_EQ(user.Notice().toStdString(),
              "设置文件无法读取, 已改用默认值 (原文件已保存为 velq.conf.bad)");
    ASSERT_TRUE(user.store);
    EXPECT_FALSE(user.store->contains(QLatin1String(kConfigComPortKey)));
    user.store->setValue(QStringLiteral("Config/ShowTime"), QStringLiteral("1"));
    user.store->sync();
    EXPECT_EQ(Contents(path), "[Config]\nShowTime=1\n");
    EXPECT_EQ(Contents(path + QStringLiteral(".bad")), broken);
}

// A lock on the file that does not go: the store is a copy for this run, said
// once, after at most about a second; a lock of a process that is gone is taken over.
TEST(StoreRecovery, ALockThatStaysLeavesTheFileAloneForThisRun) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const struct {
        const char* name;
        QByteArray lock;
        bool held;
    } rows[] = {
        {"junk", "no lock at all\n", true},
        {"held by a live process", {}, true},
        {"left by a process that is gone",
         QByteArray::number(gone) + "\nvelq\n" + QSysInfo::machineHostName().toUtf8() + "\n",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("velq.conf"));
        const QByteArray file("[Config]\nComPort=2\n");
        Write(path, file);
        // Held meanwhile by another velq (here, by the test).
        QLockFile other(path + QStringLiteral(".lock"));
        if (row.lock.isEmpty()) {
            ASSERT_TRUE(other.tryLock(0));
        } else {
            Write(path + QStringLiteral(".lock"), row.lock);
        }

        QElapsedTimer timer;
        timer.start();
        const UserStore user = OpenUserStore(path, 1000);
        ASSERT_TRUE(user.store);
        EXPECT_EQ(user.store->value(QLatin1String(kConfigComPortKey)).toString(), "2");
        user.store->setValue(QStringLiteral("Config/ShowTime"), QStringLiteral("1"));
        user.store->sync();
        // Qt's own wait for such a lock is 30 s, at the first write.
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_EQ(user.store->status(), QSettings::NoError);
        if (row.held) {
            EXPECT_EQ(user.Notice().toStdString(), "设置文件被锁定, 本次不保存设置");
            EXPECT_EQ(Contents(path), file);
            EXPECT_TRUE(QFile::exists(path + QStringLiteral(".lock")));
        } else {
            EXPECT_TRUE(user.Notice().isEmpty());
            EXPECT_EQ(Contents(path), "[Config]\nComPort=2\nShowTime=1\n");
        }
    }
}

TEST(StoreRecovery, TheFileIsWhereQSettingsKeepsIt) {
    EXPECT_EQ(UserSettingsPath(QStringLiteral("velq-probe"), QStringLiteral("velq")).toStdString(),
              QSettings(QSettings::UserScope, QStringLiteral("velq-probe"), QStringLiteral("velq"))
                  .fileName()
                  .toStdString());
}

// The values of a file that does not parse are not taken, even those that
// came before the fault.
TEST(StoreRecovery, AFileThatDoesNotParseReadsAsDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velq.conf"));
    Write(path, "[System]\nReplyTimeoutMs=300\n[[[\n");
    QSettings store(path, QSettings::IniFormat);
    ASSERT_EQ(store.status(), QSettings::FormatError);
    EXPECT_EQ(SystemSettings::Load(store).ReplyTimeoutMs, 1000);
}

}  // namespace
}  // namespace velq
