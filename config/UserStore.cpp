#include "config/UserStore.h"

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

UserStore OpenUserStore(const QString& path, int lockWaitMs) {
    UserStore user;
    const StoreRecovery recovery = KeepUnreadableSettings(path);
    user.notice = recovery.Notice();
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
    const QString lockNotice = QStringLiteral("设置文件被锁定, 本次不保存设置");
    user.notice = user.notice.isEmpty() ? lockNotice : user.notice + QLatin1Char('\n') + lockNotice;
    return user;
}

}  // namespace velq
