#include "cli/Context.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliText.h"
#include "cli/StatsReport.h"
#include "session/SafeFile.h"

namespace velq::cli {

void Context::Say(const QString& text) const {
    Print(out, text + QLatin1Char('\n'));
}

void Context::Error(ErrorCode code, const QString& text) const {
    lastError = text;
    lastCode = code;
    const QString where = perStation ? QStringLiteral("station %1: ").arg(station) : QString();
    Print(err, QStringLiteral("velq-cli: ") + where + text + QLatin1Char('\n'));
}

void Context::Failed(ErrorCode code, const QString& text) const {
    lastError = text;
    lastCode = code;
}

void Context::Note(const QString& text) const {
    Print(err, text + QLatin1Char('\n'));
}

void Context::Info(const QString& text) const {
    if (!quiet)
        Note(text);
}

void Context::PrintJson(const QJsonValue& v) const {
    if (perStation) {
        kept = v;
        return;
    }
    QJsonObject object = v.toObject();
    if (stats && v.isObject()) {
        object.insert(QStringLiteral("stats"), StatsJson(*stats));
        statsShown = true;
    }
    printedJson = true;
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(object);
    Print(out, QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
}

void Context::PrintJsonLine(const QJsonObject& o) const {
    printedJson = true;
    Print(out,
          QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

bool Context::OutFailed() const {
    const int error = WriteError(out);
    if (error == 0)
        return false;
    if (!outFailureSaid)
        Error(
            ErrorCode::WriteFailed,
            QCoreApplication::translate("velq-cli", "写入失败: stdout: ") + SystemErrorText(error));
    outFailureSaid = true;
    return true;
}

QJsonObject Document(const char* kind, QJsonObject fields) {
    fields.insert(QStringLiteral("format"), QStringLiteral("velq-") + QLatin1String(kind));
    fields.insert(QStringLiteral("version"), kDocumentVersion);
    return fields;
}

int Usage(const Context& c, const QString& text) {
    c.Error(ErrorCode::Usage, text + QStringLiteral(" (see velq-cli --help)"));
    return kExitUsage;
}

}  // namespace velq::cli
