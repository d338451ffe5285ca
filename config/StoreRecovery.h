#pragma once

#include <QString>

namespace velq {

// What became of a settings file that QSettings cannot read (garbage, a
// binary). Left in place, the next write would replace it by the few keys
// written, and the user's own lines would be gone without a word.
struct StoreRecovery {
    enum class Outcome {
        Readable,   // nothing done
        KeptAsBad,  // moved to `badPath`; the file starts anew
        NotKept,    // could not be moved: it stays as it is and must not be written
    } outcome = Outcome::Readable;
    QString badPath;
    // The line the window says once; empty when the file was readable.
    QString Notice() const;
};

// Checks the settings file at `path` (the store's fileName()) before the
// store that the program uses is made: an unreadable one is kept beside it
// as <name>.bad, replacing an older copy, so there is only ever the newest.
StoreRecovery KeepUnreadableSettings(const QString& path);

}  // namespace velq
