#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/AppIcon.h"
#include "app/AppServices.h"
#include "app/Module1.h"
#include "app/QuitOnSignals.h"
#include "app/Startup.h"
#include "config/SystemSettings.h"
#include "config/UserStore.h"
#include "i18n/Language.h"
#include "serial/Clock.h"
#include "serial/NetworkPorts.h"
#include "serial/PortFacts.h"
#include "serial/PortRouter.h"
#include "serial/QtNetworkBackend.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"

int main(int argc, char* argv[]) {
    // --help and --version answer without a display; anything else needs one,
    // and says so in one line rather than in Qt's abort.
    const velq::InfoRequest info = velq::AsksForHelpOrVersion(argc, argv);
    if (info == velq::InfoRequest::Brief)
        return velq::AnswerHelpOrVersion(argc, argv);
    if (info == velq::InfoRequest::All) {
        qputenv("QT_QPA_PLATFORM", "minimal");
    } else if (const QString missing = velq::MissingDisplay(argc, argv); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    velq::DisplayGuard guard;
    QApplication app(argc, argv);
    guard.Release();
    velq::SetProgramIdentity();

    // Qt has taken its own options out of the arguments by now.
    QCommandLineParser parser;
    velq::DescribeOptions(parser);
    parser.process(app);
    velq::AnswerVersionIfAsked(parser);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "velq: unexpected argument %s (see velq --help)\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }

    velq::InstallEnterPressesButtons(app);
    QApplication::setWindowIcon(velq::AppIcon());
    velq::InstallFontSubstitutes();

    // ~/.config/velq/velq.conf on Linux, the registry on Windows. The file is
    // checked before anything opens it: one that does not parse is moved
    // aside before anything can overwrite it, and one whose lock stays is
    // left alone for this run.
#ifdef _WIN32
    velq::UserStore user;
    user.store = std::make_unique<QSettings>(QStringLiteral("velq"), QStringLiteral("velq"));
#else
    velq::UserStore user =
        velq::OpenUserStore(velq::UserSettingsPath(QStringLiteral("velq"), QStringLiteral("velq")));
#endif
    // --lang, else Language= in [System], else the locale; Qt's own texts follow.
    QString langError;
    velq::SetUpLanguage(app, QCoreApplication::arguments(), user.store.get(),
                        velq::QtTexts::FollowLanguage, &langError);
    if (!langError.isEmpty()) {
        std::fprintf(stderr, "velq: %s\n", qPrintable(langError));
        return 1;
    }
    velq::SteadyClock clock;
    velq::QtTimerScheduler timers;
    velq::QtSerialBackend serial;
    velq::NetworkPorts networkPorts;
    velq::QtNetworkBackend network(networkPorts);
    velq::PortRouter ports(serial, network);

    velq::AppServices services;
    services.serial = &ports;
    services.networkPorts = &networkPorts;
    services.clock = &clock;
    services.timers = &timers;
    // One that could not be moved is neither read nor written.
    services.store = user.store.get();
    if (user.store)
        services.system = velq::SystemSettings::Load(*user.store);
    velq::TranslateDefaults(services.system, user.store.get());
    services.describePorts = [&serial](const std::vector<int>& ports) {
        return velq::DescribePorts(serial.Map(), ports);
    };
    services.settingsNotice = user.Notice();

    // SIGTERM, SIGINT and SIGHUP end the program as closing its window does.
    const velq::QuitOnSignals quitOnSignals(
        [&services](int) { velq::CloseWindowsAndQuit(services.store); });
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
