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

void Remember(const AppServices& services, FileKind kind, const QString& path) {
    if (path.isEmpty() || !services.store)
        return;
    services.store->setValue(FolderKey(kind), QFileInfo(path).absolutePath());
    services.store->sync();
}

}  // namespace

QString FolderKey(FileKind kind) {
    switch (kind) {
        case FileKind::Config:
            return QStringLiteral("Folders/Config");
        case FileKind::MonitorRecord:
            return QStringLiteral("Folders/MonitorRecord");
        case FileKind::Csv:
            return QStringLiteral("Folders/Csv");
        case FileKind::Recording:
            break;
    }
    return QStringLiteral("Folders/Recording");
}

QString StartFolder(const AppServices& services, FileKind kind) {
    if (services.store) {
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
    return services.execDialog ? services.execDialog(dialog) : dialog.exec();
}

QString SaveFileName(const AppServices& services, QWidget* parent, FileKind kind,
                     const QString& caption, const QString& suggested, const QString& filter) {
    const QString start = QDir(StartFolder(services, kind)).filePath(suggested);
    const QString path = services.saveFileName
                             ? services.saveFileName(caption, start, filter)
                             : QFileDialog::getSaveFileName(parent, caption, start, filter);
    Remember(services, kind, path);
    return path;
}

QString OpenFileName(const AppServices& services, QWidget* parent, FileKind kind,
                     const QString& caption, const QString& filter) {
    const QString start = StartFolder(services, kind);
    const QString path = services.openFileName
                             ? services.openFileName(caption, start, filter)
                             : QFileDialog::getOpenFileName(parent, caption, start, filter);
    Remember(services, kind, path);
    return path;
}

QDateTime Now(const AppServices& services) {
    return services.now ? services.now() : QDateTime::currentDateTime();
}

}  // namespace velq
