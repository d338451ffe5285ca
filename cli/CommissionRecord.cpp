#include "cli/CommissionRecord.h"

namespace velq::cli {

CommissionRecord::CommissionRecord(QString path)
    : m_options{std::move(path), RotatingFile::Rotation::None,
                RotatingFile::Naming::BeforeExtension, Header(), true} {}

QByteArray CommissionRecord::Header() {
    return "time,random_id,station,result,not_read_back\n";
}

QByteArray CommissionRecord::Line(const QString& time, std::uint16_t id, int station,
                                  const QString& result, const QStringList& notReadBack) {
    const QString quoted = QLatin1Char('"') + QString(result).replace('"', "\"\"") + '"';
    return (QStringList{time, QString::number(id), QString::number(station), quoted,
                        notReadBack.join(QLatin1Char(' '))}
                .join(QLatin1Char(',')) +
            QLatin1Char('\n'))
        .toUtf8();
}

bool CommissionRecord::Append(const QByteArray& line, QString& error) {
    // The name the operator gave; the time only chooses a file with a rotation.
    const QDateTime now = QDateTime::currentDateTime();
    if ((m_file.IsOpen() || m_file.Open(m_options, now)) && m_file.Append(now, line))
        return true;
    error = QStringLiteral("%1: %2").arg(m_file.Path(), FileFaultText(m_file.Fault()));
    return false;
}

}  // namespace velq::cli
