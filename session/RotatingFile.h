#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

#include "serial/Event.h"
#include "session/FileErrorText.h"

namespace velq {

// A file of lines that the program appends to while it runs, one file for
// each hour or day when asked: the recording (记录数据), velq-cli watch
// --output and the commission record. Every line goes to the system as one
// write, so the file only ever ends in the middle of a line after a crash
// or a power cut; such a line is dropped when the file is opened again,
// before anything is appended. A line that cannot be written whole (a full
// disk) is taken out again. The times it is given choose the file, so the
// caller's clock (virtual in tests) decides the rotation.
class RotatingFile {
  public:
    enum class Rotation { None, Hour, Day };
    // How the name of an hour's or a day's file comes from the name given.
    enum class Naming {
        Csv,              // NAME.csv (or NAME) -> NAME-YYYYMMDD[-HH].csv
        BeforeExtension,  // dir/NAME.EXT -> dir/NAME-YYYYMMDD[-HH].EXT
    };
    struct Options {
        QString path;
        Rotation rotation = Rotation::None;
        Naming naming = Naming::BeforeExtension;
        QByteArray header;  // the first line of a new (or empty) file
        bool sync = false;  // each line down to the disk, not only to the system
    };
    // What happened to a file, for the front end to say.
    enum class Note {
        CutLineDropped,  // bytes: the end of a line cut short, dropped on opening
        Recreated,       // the file written was gone from its path; a new one is written
        DeletedBefore,   // the file of the last hour or day was gone when it ended
    };
    struct Opened {
        int fd = -1;
        FileFault fault;
    };
    // Opens a file for appending. derived: velq made the name itself (a
    // rotation's), which is never opened through a symbolic link and must be
    // a regular file; a name the operator typed is opened as it is (a link to
    // their file, a device, a pipe). The default is OpenForAppend.
    using Opener = std::function<Opened(const QString& path, bool derived)>;

    explicit RotatingFile(Opener opener = {});
    ~RotatingFile();
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;

    // Opens the file for the time now, so that a folder that cannot be
    // written fails at once. False when it does not open (Fault says why).
    bool Open(const Options& options, const QDateTime& now);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Appends one line (ending in '\n') to the file of the given time.
    // False when it could not be written: the file is closed then, nothing
    // of the line stays in it, and Fault says why.
    bool Append(const QDateTime& time, const QByteArray& line);
    // The file still at its path (once a second, and before each line): a
    // regular file that was deleted, moved away or replaced is opened anew
    // at its path. False when that fails too (Fault is Deleted).
    bool Check();

    // The file written now, or the one that failed.
    QString Path() const { return m_path; }
    // Lines appended to it since it was opened.
    qint64 Lines() const { return m_lines; }
    const FileFault& Fault() const { return m_fault; }
    // path, what happened, and for CutLineDropped the bytes dropped.
    Event<const QString&, Note, qint64>& Noted() { return m_noted; }

    static QString PathFor(const QString& path, Rotation rotation, Naming naming,
                           const QDateTime& local);
    // Write only, appending, created when missing; a derived name never
    // through a link, and only a regular file (opened without blocking, so a
    // pipe planted there cannot hold the program).
    static Opened OpenForAppend(const QString& path, bool derived);

  private:
    bool OpenAt(const QString& path);
    bool StartFile(const QString& path);
    bool Gone() const;
    bool Write(const QByteArray& bytes);
    void Fail(const FileFault& fault);

    Opener m_opener;
    Options m_options;
    QString m_path;
    int m_fd = -1;
    bool m_regular = false;
    qint64 m_lines = 0;
    FileFault m_fault;
    Event<const QString&, Note, qint64> m_noted;
};

}  // namespace velq
