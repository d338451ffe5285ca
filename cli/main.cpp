// velq-cli: the module's registers, lists and texts from the command line,
// on the same core as the window.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSettings>
#include <cerrno>
#include <cstdio>

#include "cli/Cli.h"
#include "cli/CliText.h"
#include "cli/Context.h"
#include "i18n/Language.h"
#include "session/SafeFile.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("velq"));
    QCoreApplication::setApplicationName(QStringLiteral("velq-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELQ_VERSION));
    {
        // --lang, else Language= in [System] of velq.conf, else the locale.
        QSettings store(QStringLiteral("velq"), QStringLiteral("velq"));
        QString langError;
        velq::SetUpLanguage(app, QCoreApplication::arguments(), &store, velq::QtTexts::AsTheyAre,
                            &langError);
        if (!langError.isEmpty()) {
            const QString text = langError + QStringLiteral(" (see velq-cli --help)");
            std::fprintf(stderr, "velq-cli: %s\n", text.toUtf8().constData());
            // With --json a script learns of it on stdout, as of any usage mistake.
            if (QCoreApplication::arguments().contains(QStringLiteral("--json")))
                velq::cli::Print(
                    stdout,
                    QString::fromUtf8(
                        QJsonDocument(
                            velq::cli::Document("error",
                                                {{QStringLiteral("error"), text},
                                                 {QStringLiteral("code"),
                                                  velq::cli::CodeName(velq::cli::ErrorCode::Usage)},
                                                 {QStringLiteral("exit"), 2}}))
                            .toJson(QJsonDocument::Indented)));
            return 2;
        }
    }
    const int code = velq::cli::RunCli(QCoreApplication::arguments(), stdout, stderr);
    // The close is the last place a write to stdout can fail (a file on a
    // network disk); one that failed before has been said already.
    const bool failedBefore = velq::cli::WriteError(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && !failedBefore) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(
            stderr, "velq-cli: %s%s\n",
            QCoreApplication::translate("velq-cli", "写入失败: stdout: ").toUtf8().constData(),
            velq::SystemErrorText(error).toUtf8().constData());
        return code == 0 || code == 1 ? 2 : code;
    }
    return code;
}
