#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <vector>

#include "app/AppIcon.h"
#include "app/AppServices.h"
#include "app/Module1.h"
#include "config/SystemSettings.h"
#include "serial/Clock.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("velq"));
    QCoreApplication::setApplicationName(QStringLiteral("velq"));
    QApplication::setWindowIcon(velq::AppIcon());
    velq::InstallFontSubstitutes();

    // ~/.config/velq/velq.conf on Linux, the registry on Windows.
    QSettings store(QStringLiteral("velq"), QStringLiteral("velq"));
    velq::SteadyClock clock;
    velq::QtTimerScheduler timers;
    velq::QtSerialBackend serial;

    velq::AppServices services;
    services.serial = &serial;
    services.clock = &clock;
    services.timers = &timers;
    services.store = &store;
    services.system = velq::SystemSettings::Load(store);

    velq::Main(services);
    const int rc = app.exec();

    // The windows use the services; none may outlive them.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            windows.emplace_back(w);
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
    return rc;
}
