#pragma once

#include <QStringList>
#include <cstdio>

namespace velq::cli {

// velq-cli with its arguments (the program name first); what it prints goes
// to out and err. The exit code. Needs a QCoreApplication.
int RunCli(const QStringList& arguments, std::FILE* out, std::FILE* err);

}  // namespace velq::cli
