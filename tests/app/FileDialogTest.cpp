/*
 * Checks where file dialogs start and what they remember, with callbacks in place of real dialogs.
 * Each callback logs the start path it was handed and returns a preset answer, so a test sets the
 * answer, makes the call, then reads the last logged path. Remembered folders live in an ini file
 * inside a temporary directory. The last test follows the same behaviour through a window's menu
 * action.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/MainMenu.h"
#include "tests/support/WindowFixture.h"

namespace velq {
namespace {

// Gives the expected fallback: the platform's documents location, or the home directory when that
// location is empty or isn't an existing directory, as can happen on a bare build machine.
QString Documents() {
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !d.isEmpty() && QFileInfo(d).isDir() ? d : QDir::homePath();
}

class FileDialogTest : public ::testing::Test {
  protected:
    // The callbacks capture this and read answer when they run, so a test can change the reply
    // between calls without installing them again.
    FileDialogTest() : store(dir.filePath(QStringLiteral("velq.conf")), QSettings::IniFormat) {
        services.store = &store;
        services.saveFileName = [this](const QString&, const QString& suggested, const QString&) {
            starts << suggested;
            return answer;
        };
        services.openFileName = [this](const QString&, const QString& folder, const QString&) {
            starts << folder;
            return answer;
        };
    }
    QString Folder(const char* name) {
        QDir(dir.path()).mkpath(QLatin1String(name));
        return dir.filePath(QLatin1String(name));
    }
    // Must stay declared before store, whose path is built from it. Reverse destruction order also
    // lets store write its pending values before the directory is deleted.
    QTemporaryDir dir;
    QSettings store;
    AppServices services;
    QStringList starts;
    QString answer;
};

TEST_F(FileDialogTest, EachKindStartsWhereItWasLastUsed) {
    const QString configs = Folder("configs");
    const QString csv = Folder("csv");
    // First time: the documents folder, the suggested name in it.
    answer = configs + QStringLiteral("/module.json");
    SaveFileName(services, nullptr, FileKind::Config, QStringLiteral("c"), QStringLiteral("a.json"),
                 QString());
    EXPECT_EQ(starts.last(), QDir(Documents()).filePath(QStringLiteral("a.json")));
    // Then where the last file of that kind went, for saving and for opening.
    answer.clear();  // cancelled: remembers nothing
    OpenFileName(services, nullptr, FileKind::Config, QStringLiteral("c"), QString());
    EXPECT_EQ(starts.last(), configs);
    SaveFileName(services, nullptr, FileKind::Config, QStringLiteral("c"), QStringLiteral("b.json"),
                 QString());
    EXPECT_EQ(starts.last(), configs + QStringLiteral("/b.json"));
    // The other kinds keep their own.
    SaveFileName(services, nullptr, FileKind::Csv, QStringLiteral("t"), QStringLiteral("t.csv"),
                 QString());
    // The answer is still empty here, so this call stores nothing for Csv and the next one has to
    // supply a path.
    EXPECT_EQ(starts.last(), QDir(Documents()).filePath(QStringLiteral("t.csv")));
    answer = csv + QStringLiteral("/t.csv");
    SaveFileName(services, nullptr, FileKind::Csv, QStringLiteral("t"), QStringLiteral("t.csv"),
                 QString());
    EXPECT_EQ(StartFolder(services, FileKind::Csv), csv);
    EXPECT_EQ(StartFolder(services, FileKind::Config), configs);
    // No dialog has run for these two kinds, so they still fall back after Config and Csv have
    // stored folders.
    EXPECT_EQ(StartFolder(services, FileKind::Recording), Documents());
    EXPECT_EQ(StartFolder(services, FileKind::MonitorRecord), Documents());

    // Kept in the settings file, one key per kind.
    store.sync();
    QSettings again(store.fileName(), QSettings::IniFormat);
    EXPECT_EQ(again.value(QStringLiteral("Folders/Config")).toString(), configs);
    EXPECT_EQ(again.value(QStringLiteral("Folders/Csv")).toString(), csv);
}

TEST_F(FileDialogTest, AFolderThatIsGoneOrNoFolderStartsInDocuments) {
    const QString gone = Folder("gone");
    // The path string outlives the directory, which gives a well-formed absolute path to nothing.
    QDir(gone).removeRecursively();
    const struct {
        const char* name;
        QString stored;
    } rows[] = {{"removed", gone},
                {"a file", store.fileName()},
                {"relative", QStringLiteral("configs")},
                {"empty", QString()}};
    for (const auto& row : rows) {
        store.setValue(FolderKey(FileKind::Recording), row.stored);
        EXPECT_EQ(StartFolder(services, FileKind::Recording), Documents()) << row.name;
    }
}

TEST(FileDialogWindowTest, SavingTheMonitorRemembersItsFolder) {
    WindowFixture f;
    f.Load();
    QTemporaryDir logs;
    f.saveFileAnswer = logs.filePath(QStringLiteral("first.txt"));
    f.window->Menu().SaveLogAction()->trigger();
    f.window->Menu().SaveLogAction()->trigger();
    // Stops the test here on a mismatch, since the lines below index both entries.
    ASSERT_EQ(f.fileDialogStarts.size(), 2);
    EXPECT_EQ(QFileInfo(f.fileDialogStarts[0]).absolutePath(),
              QFileInfo(Documents()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(f.fileDialogStarts[1]).absolutePath(), logs.path());
    // Only the folder carries over: the second suggestion is a velq- name inside logs, not the
    // first.txt chosen before.
    EXPECT_TRUE(QFileInfo(f.fileDialogStarts[1]).fileName().startsWith(QLatin1String("velq-")));
    EXPECT_EQ(f.Stored("Folders/MonitorRecord"), logs.path());
}

}  // namespace
}  // namespace velq
