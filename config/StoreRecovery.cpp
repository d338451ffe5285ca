#include "config/StoreRecovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace velq {

QString StoreRecovery::Notice() const {
    const QString bad = QFileInfo(badPath).fileName();
    switch (outcome) {
        case Outcome::Readable:
            return {};
        case Outcome::KeptAsBad:
            return QCoreApplication::translate("StoreRecovery",
                                               "设置文件无法读取, 已改用默认值 (原文件已保存为 %1)")
                .arg(bad);
        case Outcome::NotKept:
            return QCoreApplication::translate(
                       "StoreRecovery",
                       "设置文件无法读取, 已改用默认值 (原文件无法另存为 %1, "
                       "本次不保存设置)")
                .arg(bad);
    }
    return {};
}

StoreRecovery KeepUnreadableSettings(const QString& path) {
    StoreRecovery r;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return r;
    {
        // Read from a copy of its own: a QSettings made on the file before
        // (by anyone in the program) leaves Qt's cache holding what it made
        // of it, and a probe on the same name gets that without its fault.
        QTemporaryDir copy;
        QString probePath = copy.filePath(QStringLiteral("probe.conf"));
        if (!copy.isValid() || !QFile::copy(path, probePath))
            probePath = path;
        const QSettings probe(probePath, QSettings::IniFormat);
        // The file is read at the first look, and only then is its status known.
        probe.allKeys();
        if (probe.status() != QSettings::FormatError)
            return r;
    }
    r.badPath = path + QStringLiteral(".bad");
    // A copy first: the original goes only once its bytes are safe.
    const QString partial = r.badPath + QStringLiteral(".new");
    QFile::remove(partial);
    if (!QFile::copy(path, partial) || (QFile::exists(r.badPath) && !QFile::remove(r.badPath)) ||
        !QFile::rename(partial, r.badPath) || !QFile::remove(path)) {
        QFile::remove(partial);
        r.outcome = StoreRecovery::Outcome::NotKept;
        return r;
    }
    r.outcome = StoreRecovery::Outcome::KeptAsBad;
    return r;
}

}  // namespace velq
