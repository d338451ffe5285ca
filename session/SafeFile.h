#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "session/FileErrorText.h"

class QFile;

namespace velq {

// Who gave a file its name. A name the operator typed or picked may be a
// symbolic link to a file of theirs, and is written through as an editor
// would; a name the program makes up itself (station-3.json in a folder) is
// never opened through a link: one planted there would aim the save at
// another file.
enum class NameFrom { Operator, Program };

// Why a file was not saved or opened.
struct FileFailure {
    enum class Kind {
        NotRegular,  // a folder, device, FIFO, socket, or a link that may not be followed
        System,      // the system refused: `error` is its errno
    } kind = Kind::System;
    QString path;
    int error = 0;
    bool writing = true;  // a save, not a read

    // The reason alone: "不是普通文件", "设备上没有空间" ...
    QString Reason() const;
    // One line: "不是普通文件: PATH"; "写入失败: PATH: 设备上没有空间" for a
    // save, "PATH: 没有那个文件或目录" for a read.
    QString Text() const;
};

// Saves `bytes` as `path`, whole or not at all: written to a new file beside
// it, synced, then renamed over it, so a full disk or a crash leaves the old
// file as it was. Only a regular file or a new name is saved onto: a device
// node, a FIFO or a folder is left alone and never replaced. An existing
// file keeps its permissions. Nothing when saved.
std::optional<FileFailure> SaveWhole(const QString& path, const QByteArray& bytes,
                                     NameFrom from = NameFrom::Operator);

// Opens `path` for reading when it is a regular file (or the operator's link
// to one); anything else is refused before it is opened, so a FIFO with no
// writer or a device never holds the program up.
std::optional<FileFailure> OpenRegularForReading(const QString& path, QFile& file);

}  // namespace velq
