#pragma once

#include <QCommandLineParser>
#include <vector>

#include "cli/Command.h"

namespace velq::cli {

// The options every command takes, before or after its name.
void AddGlobalOptions(QCommandLineParser& p);
// The same options, in their order.
std::vector<QCommandLineOption> GlobalOptionList();
// Only before a command: the program's version.
extern const QCommandLineOption kVersionOption;
extern const QCommandLineOption kHelpOption;
// The line rate, which commission reads as the rate its modules are to get.
extern const QCommandLineOption kBaudOption;

// The line, the stations and the output from the global options, into the
// context; kExitDone, or kExitUsage after saying what is wrong.
int ReadGlobalOptions(const Arguments& a, Context& c);

}  // namespace velq::cli
