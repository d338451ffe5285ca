/*
 * Covers what a Qt program settles around its start: help and version answers without a GUI, a
 * check for a reachable display, held-back Qt messages, the translated default title and Enter on
 * buttons. The help and display checks work on the raw arguments and the environment, so they need
 * no application object beforehand. DisplayGuard and GuardHandler work together through g_held:
 * the handler collects lines until Release prints them, or ends the process on a fatal message.
 */
#include "app/Startup.h"

#include "i18n/Language.h"

#include <QAbstractButton>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/SystemSettings.h"

namespace velq {

namespace {

const char kHowToRun[] =
    "start it from a desktop session, or with -platform offscreen to run without a screen";

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// The platform Qt will try: -platform NAME (or -platform=NAME) wins over
// QT_QPA_PLATFORM; empty means Qt's own choice.
QString ChosenPlatform(const QStringList& args, const std::function<QString(const char*)>& env) {
    // The last platform option wins, since the loop goes on after a match. Two leading dashes are
    // cut to one, so both spellings match, and ++i steps over the value so that it is not read as
    // an option. For "-platform=xcb", mid(10) leaves "xcb".
    QString chosen;
    for (int i = 1; i < args.size(); ++i) {
        QString a = args[i];
        if (a == QLatin1String("--"))
            break;
        if (a.startsWith(QLatin1String("--")))
            a.remove(0, 1);
        if (a == QLatin1String("-platform") && i + 1 < args.size())
            chosen = args[++i];
        else if (a.startsWith(QLatin1String("-platform=")))
            chosen = a.mid(10);
    }
    return chosen.isEmpty() ? env("QT_QPA_PLATFORM") : chosen;
}

// A set WAYLAND_DISPLAY is enough; no connection is tried. The fallback only checks that the
// socket's path exists.
bool HasWayland(const std::function<QString(const char*)>& env) {
    if (!env("WAYLAND_DISPLAY").isEmpty())
        return true;
    // Without WAYLAND_DISPLAY a client connects to wayland-0.
    const QString runtime = env("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0"));
}

struct HeldBack {
    QtMessageHandler previous = nullptr;
    QStringList lines;
    bool active = false;
};
// Global because a Qt message handler is a plain function without a user pointer. It holds the
// state of one guard at a time.
HeldBack g_held;

void GuardHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt would abort after a fatal message, so the process ends here with status 1 and a readable
    // line instead. _Exit runs no destructors and need not flush streams, hence the explicit
    // fflush. Lines held so far are not printed on this path.
    if (type == QtFatalMsg) {
        const QString display = Env("DISPLAY");
        const QString where =
            display.isEmpty() ? QString() : QStringLiteral(" (DISPLAY=%1)").arg(display);
        std::fprintf(stderr, "%s: no display could be opened%s: %s\n",
                     qPrintable(QCoreApplication::applicationName().isEmpty()
                                    ? QStringLiteral("velq")
                                    : QCoreApplication::applicationName()),
                     qPrintable(where), kHowToRun);
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Formatted right away, because the context belongs to the message being delivered.
    g_held.lines.append(qFormatLogMessage(type, context, message));
}

class EnterPressesButtons : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Enter on the number pad carries KeypadModifier, so that one is masked out; with Ctrl,
        // Shift or Alt the key goes on to the widget.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // Buttons of dialogs already take Enter (their default button).
        if (!button || button->autoDefault() || button->isDefault() || !button->isEnabled())
            return false;
        // Holding the key clicks once. The repeats are still consumed by returning true, so they
        // do not reach the button either.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

}  // namespace

void SetProgramIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("velq"));
    QCoreApplication::setApplicationName(QStringLiteral("velq"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELQ_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velq"));
}

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("velq: configuration and diagnostics of the VELQ module, a twelve-channel\n"
                       "analog-input transmitter answering Modbus RTU on a serial line.\n"
                       "Ports are COM1 to COM100; see velq(1) for how they map to devices."));
    parser.addHelpOption();
    // -V as velq-cli and velq-sim have it; Qt's own -v is left free.
    parser.addOption(QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")},
                                        QStringLiteral("Displays version information.")));
    parser.addOption(QCommandLineOption(QStringLiteral("lang"), QString::fromUtf8(kLangOptionHelp),
                                        QStringLiteral("LANG")));
}

// The parser must have parsed the arguments before this. showVersion prints and ends the process,
// so the call returns only when the option is absent.
void AnswerVersionIfAsked(QCommandLineParser& parser) {
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

// --help-all wins wherever it stands before "--": "-V --help-all" gives All. Arguments after "--"
// are not looked at.
InfoRequest AsksForHelpOrVersion(int argc, const char* const* argv) {
    InfoRequest asked = InfoRequest::None;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        if (std::strcmp(a, "--help-all") == 0)
            return InfoRequest::All;
        for (const char* info : {"-h", "--help", "-?", "-V", "--version"})
            if (std::strcmp(a, info) == 0)
                asked = InfoRequest::Brief;
    }
    return asked;
}

int AnswerHelpOrVersion(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Has to precede the answer, because the version text is made from the application name and
    // version.
    SetProgramIdentity();
    QCommandLineParser parser;
    DescribeOptions(parser);
    // Qt's own options are unknown to a core application; the answer is the
    // same with or without them.
    parser.parse(QCoreApplication::arguments());
    // Asked first, so version wins when both options are given. showHelp does not return either,
    // which is why no return statement follows.
    AnswerVersionIfAsked(parser);
    parser.showHelp(0);
}

// An empty result means that a start can be tried; otherwise it is the line to show the user. For
// "xcb;wayland" with only DISPLAY set, the first entry already makes ok true. The environment
// comes in as a function, so a caller can supply its own values.
QString MissingDisplay(const QStringList& args, const std::function<QString(const char*)>& env) {
    const QString platform = ChosenPlatform(args, env);
    const bool x11 = !env("DISPLAY").isEmpty();
    const bool wayland = HasWayland(env);
    bool ok = false;
    if (platform.isEmpty()) {
        ok = x11 || wayland;
    } else {
        // A list is tried in order; one that can start is enough. Platforms
        // other than X11 and Wayland (offscreen, vnc, eglfs ...) are left to Qt.
        for (const QString& name : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (name == QLatin1String("xcb"))
                ok = ok || x11;
            else if (name.startsWith(QLatin1String("wayland")))
                ok = ok || wayland;
            else
                ok = true;
        }
    }
    if (ok)
        return {};
    const QString why = platform.isEmpty()
                            ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")
                            : QStringLiteral("none for the platform %1").arg(platform);
    return QStringLiteral("velq: no display (%1): ").arg(why) + QLatin1String(kHowToRun);
}

QString MissingDisplay(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return MissingDisplay(args, Env);
}

DisplayGuard::DisplayGuard() {
    // The state is reset before the handler is installed, so that the first message already lands
    // in an empty list.
    g_held.lines.clear();
    g_held.active = true;
    g_held.previous = qInstallMessageHandler(GuardHandler);
}

DisplayGuard::~DisplayGuard() {
    Release();
}

void DisplayGuard::Release() {
    if (!g_held.active)
        return;
    // Clearing the flag makes a second call do nothing, including the destructor's after an
    // explicit Release. The previous handler is back before the lines are printed; they go
    // straight to stderr because they are already formatted.
    g_held.active = false;
    qInstallMessageHandler(g_held.previous);
    for (const QString& line : std::as_const(g_held.lines))
        std::fprintf(stderr, "%s\n", qPrintable(line));
    g_held.lines.clear();
}

void TranslateDefaults(SystemSettings& system, const QSettings* store) {
    // A title counts as the user's own if it differs from the built-in one or if the store holds a
    // non-blank entry. The second test keeps a stored title that happens to equal the default from
    // being translated. The store may be null, and one with a format error is not consulted.
    const bool ownTitle =
        system.AppTitle != SystemSettings().AppTitle ||
        (store && store->status() != QSettings::FormatError &&
         !store->value(QStringLiteral("System/AppTitle")).toString().trimmed().isEmpty());
    if (!ownTitle)
        system.AppTitle = QCoreApplication::translate("Startup", "VELQ 调试软件");
}

QObject* InstallEnterPressesButtons(QCoreApplication& app) {
    // The application owns the filter as its parent. Installed on the application object, it sees
    // key events before the widgets they are meant for.
    auto* filter = new EnterPressesButtons(&app);
    app.installEventFilter(filter);
    return filter;
}

}  // namespace velq
