#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QApplication;
class QCommandLineParser;
class QCoreApplication;
class QObject;
class QSettings;
class QTranslator;

namespace velq {

struct SystemSettings;

// Name, version and desktop entry of the program, for --version, the settings
// store and the window system. Call once the application object exists.
void SetProgramIdentity();

// The options velq takes: --help, --version and, through the application
// object, Qt's own (-platform, -style ...).
void DescribeOptions(QCommandLineParser& parser);
// Prints the version and exits when the parsed options ask for it.
void AnswerVersionIfAsked(QCommandLineParser& parser);

// What the arguments ask to be told, if anything: --help and --version
// (Brief) need no platform at all; --help-all lists Qt's own options too,
// which takes a windowing platform, though not a display.
enum class InfoRequest { None, Brief, All };
InfoRequest AsksForHelpOrVersion(int argc, const char* const* argv);

// Answers a Brief request on a bare core application; returns the exit status.
int AnswerHelpOrVersion(int argc, char** argv);

// Empty when the platform Qt will pick can have a display; otherwise the one
// line to print before giving up. `env` reads an environment variable.
QString MissingDisplay(const QStringList& args, const std::function<QString(const char*)>& env);
QString MissingDisplay(int argc, const char* const* argv);

// While it lives, a platform plugin that cannot start (a display that is set
// but cannot be reached) ends the program with the same one line and status 1
// instead of Qt's abort. What Qt says meanwhile is held back and passed on
// once the application object stands.
class DisplayGuard {
  public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
    // The application object stands: pass on what was held back.
    void Release();
};

// The settings' defaults that are texts, in the language chosen: the title of
// message boxes, unless the store sets its own (whatever language that is in).
// Call once the translators are installed.
void TranslateDefaults(SystemSettings& system, const QSettings* store);

// Enter and keypad Enter on a focused push button press it, as Space does.
// The filter, owned by `app`; deleting it ends that.
QObject* InstallEnterPressesButtons(QCoreApplication& app);

}  // namespace velq
