// velq-cli: the module's registers, lists and texts from the command line,
// on the same core as the window.
#include <QCoreApplication>
#include <cstdio>

#include "cli/Cli.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("velq"));
    QCoreApplication::setApplicationName(QStringLiteral("velq-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELQ_VERSION));
    return velq::cli::RunCli(QCoreApplication::arguments(), stdout, stderr);
}
