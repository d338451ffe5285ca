#pragma once

#include <QDateTime>
#include <QString>

class QDialog;
class QWidget;

namespace velq {

struct AppServices;

// The dialogs and the clock of AppServices, with the real ones where the
// services leave them empty. A dialog run here is first fitted to the
// available area of the screen (KeepOnScreen).
int ExecDialog(const AppServices& services, QDialog& dialog);
QString SaveFileName(const AppServices& services, QWidget* parent, const QString& caption,
                     const QString& suggested, const QString& filter);
QString OpenFileName(const AppServices& services, QWidget* parent, const QString& caption,
                     const QString& filter);
QDateTime Now(const AppServices& services);

}  // namespace velq
