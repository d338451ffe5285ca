#pragma once

// velq-cli is one class per command, listed in cli/commands/AllCommands.cpp.
//
// To add a command: write cli/commands/FooCommand.cpp with a class derived
// from Command (name, synopsis, summary, details for its --help, its own
// options, Run), or from ModuleCommand when it talks to a module; give it a
// maker declared in cli/commands/AllCommands.h, put the maker in the list in
// AllCommands.cpp (the order of the list is the order of --help) and the file
// in cli/CMakeLists.txt. ModuleCommand checks the arguments first (Prepare,
// before the port opens), then opens the line and runs Execute, by default
// RunStation once for each station --station names.
//
// To add a kind of port: LineOptions::port carries the name as the operator
// gave it; ModuleLink::Open (cli/ModuleLink.cpp) opens it with the window's
// serial library and request cycle. A global option goes into cli/GlobalOptions.cpp.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <memory>
#include <vector>

#include "cli/Context.h"

namespace velq::cli {

// A command's view of its command line. Negative numbers are kept aside while
// Qt's parser runs (they would read as options) and come back here.
class Arguments {
  public:
    Arguments(const QCommandLineParser& own, const QCommandLineParser& top, QStringList shielded)
        : m_own(own), m_top(top), m_shielded(std::move(shielded)) {}

    // The words after the command's name that are not options.
    QStringList Params() const;
    // A command's own option (its default when not given).
    QString Value(const QCommandLineOption& o) const;
    bool IsSet(const QCommandLineOption& o) const;
    // A global option, given before or after the command's name.
    QString Global(const QCommandLineOption& o) const;
    bool GlobalSet(const QCommandLineOption& o) const;

    QString Unshield(const QString& word) const;

  private:
    const QCommandLineParser& m_own;
    const QCommandLineParser& m_top;
    QStringList m_shielded;
};

class Command {
  public:
    virtual ~Command() = default;
    virtual const char* Name() const = 0;
    virtual const char* Synopsis() const = 0;  // after the name, in the command's --help
    virtual const char* Summary() const = 0;   // one line in velq-cli --help
    virtual const char* Details() const { return ""; }
    virtual void AddOptions(QCommandLineParser&) const {}
    // False for a command that chooses its ports itself.
    virtual bool NeedsPort() const { return true; }
    // True for a command that runs until a signal: the signal is its normal
    // end, not an interruption.
    virtual bool RunsUntilSignal() const { return false; }
    virtual int Run(Context& c, const Arguments& a) = 0;
};

// A command that talks to the module on --port.
class ModuleCommand : public Command {
  public:
    int Run(Context& c, const Arguments& a) final;

  protected:
    // Checks the arguments and reads any file: kExitDone to go on, anything
    // else is the exit code (already said).
    virtual int Prepare(Context& c, const Arguments& a) = 0;
    // On the open line. By default RunStation for each station in turn, the
    // worst exit code; a signal stops it between stations.
    virtual int Execute(Context& c, ModuleRequests& link);
    virtual int RunStation(Context& c, ModuleRequests& link) = 0;
    // Whether --station may name several.
    virtual bool TakesStationList() const { return true; }
    // What station 0, the broadcast address, may do with this command: on a
    // bus every module answers a read at once (a collision), and a write
    // goes to every module.
    enum class AtBroadcast { Allowed, Refused, OnlyWhenAsked };
    virtual AtBroadcast AtStationZero() const { return AtBroadcast::Allowed; }
    // For OnlyWhenAsked: whether the command line asked (--broadcast).
    virtual bool BroadcastAsked(const Arguments&) const { return false; }

  private:
    int EachStation(Context& c, ModuleRequests& link);
};

// Opens the line of the context (with the frame trace when asked); on
// failure says why and sets exitCode to kExitPort.
std::unique_ptr<ModuleRequests> OpenLink(const Context& c, int& exitCode);

// Runs the command with SIGINT and SIGTERM caught: the command ends at its
// next step, reports, lets the port go, and the exit code is 130 or 143.
int RunCommand(Command& command, Context& c, const Arguments& a);

}  // namespace velq::cli
