/*
 * Picks the folder a file dialog opens in, runs the dialog and stores the folder of the chosen
 * file under a key for its kind. SaveFileName and OpenFileName take the same path: StartFolder,
 * then the hook in AppServices or, where that is empty, AskFile with a QFileDialog, then Remember,
 * whose entry the next StartFolder reads back. Without a store nothing is remembered and dialogs
 * start in the documents or home folder.
 */
#include "app/AppDialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/AppServices.h"
#include "app/ScreenFit.h"

namespace velq {

namespace {

// An empty path means the dialog was cancelled, and the folder stored earlier stays. Otherwise the
// file name is cut off: /data/logs/a.csv stores /data/logs.
void Remember(const AppServices& services, FileKind kind, const QString& path) {
    if (path.isEmpty() || !services.store)
        return;
    services.store->setValue(FolderKey(kind), QFileInfo(path).absolutePath());
    // QSettings would otherwise write at a later moment of its own; this puts the folder in the
    // file now.
    services.store->sync();
}

}  // namespace

// These strings are keys in saved settings, so changing one loses the folder remembered under it.
QString FolderKey(FileKind kind) {
    switch (kind) {
        case FileKind::Config:
            return QStringLiteral("Folders/Config");
        case FileKind::MonitorRecord:
            return QStringLiteral("Folders/MonitorRecord");
        case FileKind::Csv:
            return QStringLiteral("Folders/Csv");
        // Leaves the switch for the return below it, which also gives a value outside the enum a
        // key.
        case FileKind::Recording:
            break;
    }
    return QStringLiteral("Folders/Recording");
}

QString StartFolder(const AppServices& services, FileKind kind) {
    if (services.store) {
        // A key never stored reads as an empty string and fails the first test below. A relative
        // path is refused because its meaning would change with the working directory.
        const QString last = services.store->value(FolderKey(kind)).toString();
        // A folder since removed (an unplugged stick) is no place to start.
        if (!last.isEmpty() && QFileInfo(last).isAbsolute() && QFileInfo(last).isDir())
            return last;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

int ExecDialog(const AppServices& services, QDialog& dialog) {
    // Its buttons on the screen, however small or scaled that is.
    KeepOnScreen(dialog);
    // The fitting above comes first, so a dialog given to the hook has been fitted too.
    return services.execDialog ? services.execDialog(dialog) : dialog.exec();
}

namespace {

// A file dialog of our own rather than QFileDialog's static functions, so
// that it goes through ExecDialog and is sized to the screen as every other
// dialog is (Qt's own file dialog is larger than a small or scaled screen).
QString AskFile(const AppServices& services, QWidget* parent, bool save, const QString& caption,
                const QString& start, const QString& filter) {
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setObjectName(save ? QStringLiteral("SaveFileDialog")
                              : QStringLiteral("OpenFileDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // For a save, start is the folder joined with the suggested name, so this fills in the name.
    if (save)
        dialog.selectFile(start);
    if (ExecDialog(services, dialog) != QDialog::Accepted)
        return {};
    // value(0) yields an empty string if the list is empty, which callers read as a cancel.
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString SaveFileName(const AppServices& services, QWidget* parent, FileKind kind,
                     const QString& caption, const QString& suggested, const QString& filter) {
    // For /data/logs and velq-bus.csv this gives /data/logs/velq-bus.csv.
    const QString start = QDir(StartFolder(services, kind)).filePath(suggested);
    const QString path = services.saveFileName
                             ? services.saveFileName(caption, start, filter)
                             : AskFile(services, parent, true, caption, start, filter);
    // Paths from the hook are remembered just like those from the real dialog.
    Remember(services, kind, path);
    return path;
}

QString OpenFileName(const AppServices& services, QWidget* parent, FileKind kind,
                     const QString& caption, const QString& filter) {
    const QString start = StartFolder(services, kind);
    const QString path = services.openFileName
                             ? services.openFileName(caption, start, filter)
                             : AskFile(services, parent, false, caption, start, filter);
    Remember(services, kind, path);
    return path;
}

QDateTime Now(const AppServices& services) {
    return services.now ? services.now() : QDateTime::currentDateTime();
}

}  // namespace velq
