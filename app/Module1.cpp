/*
 * Starts the user interface in two stages: the splash gets a callback that builds and shows the
 * main window.
 */
#include "app/Module1.h"

#include <QFont>
#include <QString>

#include "app/frmMain.h"
#include "app/frmSplash.h"

namespace velq {

void InstallFontSubstitutes() {
    for (const QString& song : {QStringLiteral("宋体"), QStringLiteral("SimSun")})
        QFont::insertSubstitutions(
            song, {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
}

void Main(AppServices& services) {
    auto* splash = new frmSplash(services, [&services] {
        auto* main = new frmMain(services);
        // No pointer to the window is kept here, so closing it is what frees it.
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        main->activateWindow();
    });
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->activateWindow();
}

}  // namespace velq
