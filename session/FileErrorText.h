#pragma once

#include <QString>

namespace velq {

// Why a file could not be opened or written: the system's error, or one of
// velq's own refusals.
struct FileFault {
    enum class Kind {
        None,
        System,        // error holds errno
        SymbolicLink,  // a name velq made itself is a symbolic link: never followed
        NotRegular,    // a name velq made itself is a folder, a device, a pipe...
        Deleted,       // the file written was deleted (or replaced) and no new one opens
        NotLines,      // the file does not end in lines: not one velq appends to
    };
    Kind kind = Kind::None;
    int error = 0;

    explicit operator bool() const { return kind != Kind::None; }
    static FileFault System(int error) { return {Kind::System, error}; }
};

// The system's message for errno in the words the window uses for the rest
// ("设备上没有空间", "权限不够"; "No space left on device" in English),
// whatever the locale of the process; the system's own text for an error not
// listed.
QString SystemErrorText(int error);

// The reason, as the window and velq-cli put it after "FILE: ".
QString FileFaultText(const FileFault& fault);

}  // namespace velq
