#include "app/AppDialogs.h"

#include <QDialog>
#include <QFileDialog>

#include "app/AppServices.h"
#include "app/ScreenFit.h"

namespace velq {

int ExecDialog(const AppServices& services, QDialog& dialog) {
    // Its buttons on the screen, however small or scaled that is.
    KeepOnScreen(dialog);
    return services.execDialog ? services.execDialog(dialog) : dialog.exec();
}

QString SaveFileName(const AppServices& services, QWidget* parent, const QString& caption,
                     const QString& suggested, const QString& filter) {
    if (services.saveFileName)
        return services.saveFileName(caption, suggested, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString OpenFileName(const AppServices& services, QWidget* parent, const QString& caption,
                     const QString& filter) {
    if (services.openFileName)
        return services.openFileName(caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QDateTime Now(const AppServices& services) {
    return services.now ? services.now() : QDateTime::currentDateTime();
}

}  // namespace velq
