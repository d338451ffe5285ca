#pragma once

#include <QDateTime>
#include <QString>

class QDialog;
class QWidget;

namespace velq {

struct AppServices;

// What a file dialog is for: each kind starts in the folder last used for it
// (kept in the store under Folders/...), the documents folder the first time.
enum class FileKind { Config, MonitorRecord, Csv, Recording };

// The store's key for a kind's folder ("Folders/Config" ...).
QString FolderKey(FileKind kind);
// Where a dialog of this kind starts: the folder last used for it while it
// still exists, else the user's documents folder.
QString StartFolder(const AppServices& services, FileKind kind);

// The dialogs and the clock of AppServices, with the real ones where the
// services leave them empty. A dialog run here is first fitted to the
// available area of the screen (KeepOnScreen). A file chosen in a file
// dialog makes its folder the next start for that kind.
int ExecDialog(const AppServices& services, QDialog& dialog);
QString SaveFileName(const AppServices& services, QWidget* parent, FileKind kind,
                     const QString& caption, const QString& suggested, const QString& filter);
QString OpenFileName(const AppServices& services, QWidget* parent, FileKind kind,
                     const QString& caption, const QString& filter);
QDateTime Now(const AppServices& services);

}  // namespace velq
