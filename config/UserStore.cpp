#include "config/UserStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "config/StoreRecovery.h"

namespace velq {

QString UserSettingsPath(const QString& org, const QString& app) {
    // QSettings' own rule for the user's INI files on a desktop with XDG.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + org + QLatin1Char('/') + app + QStringLiteral(".conf");
}

UserStore::UserStore() = default;
UserStore::~UserStore() = default;
UserStore::UserStore(UserStore&&) noexcept = default;
UserStore& UserStore::operator=(UserStore&&) noexcept = default;

QString UserStore::Notice() const {
    const QString recovered = recovery.Notice();
    if (!locked)
        return recovered;
    const QString lockNotice =
        QCoreApplication::translate("UserStore", "设置文件被锁定, 本次不保存设置");
    return recovered.isEmpty() ? lockNotice : recovered + QLatin1Char('\n') + lockNotice;
}

UserStore OpenUserStore(const QString& path, int lockWaitMs) {
    UserStore user;
    const StoreRecovery recovery = KeepUnreadableSettings(path);
    user.recovery = recovery;
    if (recovery.outcome == StoreRecovery::Outcome::NotKept)
        return user;
    const QString lockPath = path + QStringLiteral(".lock");
    bool locked = false;
    if (QFile::exists(lockPath)) {
        // Qt's own lock: one left by a process that is gone is taken over at
        // once; one held, or one that is no lock at all, waits no longer than this.
        QLockFile lock(lockPath);
        locked = !lock.tryLock(lockWaitMs);
        if (!locked)
            lock.unlock();
    }
    if (!locked) {
        user.store = std::make_unique<QSettings>(path, QSettings::IniFormat);
        return user;
    }
    const QSettings file(path, QSettings::IniFormat);
    user.standIn = std::make_unique<QTemporaryDir>();
    user.store = std::make_unique<QSettings>(user.standIn->filePath(QStringLiteral("velq.conf")),
                                             QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        user.store->setValue(key, file.value(key));
    user.locked = true;
    return user;
}

}  // namespace velq
