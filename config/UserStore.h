#pragma once

#include <QString>
#include <memory>

#include "config/StoreRecovery.h"

class QSettings;
class QTemporaryDir;

namespace velq {

// Where QSettings keeps the file of organisation `org` and program `app` on
// Linux, found without making a QSettings: one made on the file reads it and
// keeps what it made of it in Qt's cache, where a later check of the file
// would see that and not the file's fault.
QString UserSettingsPath(const QString& org, const QString& app);

// The per-user store as the window uses it, checked before anything opens it.
struct UserStore {
    UserStore();
    ~UserStore();
    UserStore(UserStore&&) noexcept;
    UserStore& operator=(UserStore&&) noexcept;

    // Null when the file is neither read nor written (a broken one that could
    // not be kept aside).
    std::unique_ptr<QSettings> store;
    // What the monitor says once, in the language chosen by the time it is
    // asked (the language may come from this very store); empty when all is well.
    QString Notice() const;
    StoreRecovery recovery;
    bool locked = false;
    // Set when the file is locked: the store is then a copy of its values in
    // here, and nothing the program changes reaches the file.
    std::unique_ptr<QTemporaryDir> standIn;
};

// A file that does not parse is kept as <file>.bad and the store starts with
// the defaults (see KeepUnreadableSettings). A lock left on the file (a stale
// or junk <file>.lock) would hold every write for half a minute: one that
// does not go within lockWaitMs leaves the file alone for this run, with
// "设置文件被锁定, 本次不保存设置".
UserStore OpenUserStore(const QString& path, int lockWaitMs = 1000);

}  // namespace velq
