#pragma once

#include <QStringList>
#include <cstdio>
#include <memory>

namespace velq::cli {

// velq-cli with its arguments (the program name first); what it prints goes
// to out and err. The exit code. Needs a QCoreApplication.
int RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err);

class Lines;
// The same on the lines given (tests: the scripted line and hand-driven time).
int RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err,
           std::shared_ptr<Lines> lines);

}  // namespace velq::cli
