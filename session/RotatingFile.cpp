#include "session/RotatingFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velq {

namespace {

// A line cut short is never longer than this (the longest line any writer
// here makes is well under 1 KiB; the rest is room for the zeros some file
// systems leave after a power cut). A file whose last line end lies further
// back is not one of ours, and is left as it is.
constexpr qint64 kTailBytes = 64 * 1024;

QByteArray Name(const QString& path) {
    return QFile::encodeName(path);
}

int Retry(const std::function<int()>& call) {
    int result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

RotatingFile::RotatingFile(Opener opener)
    : m_opener(opener ? std::move(opener) : Opener(OpenForAppend)) {}

RotatingFile::~RotatingFile() {
    Close();
}

QString RotatingFile::PathFor(const QString& path, Rotation rotation, Naming naming,
                              const QDateTime& local) {
    if (rotation == Rotation::None)
        return path;
    // HH: the 24-hour clock, so 01:00 and 13:00 are never one file.
    const QString stamp = local.toString(rotation == Rotation::Hour ? QStringLiteral("yyyyMMdd-HH")
                                                                    : QStringLiteral("yyyyMMdd"));
    if (naming == Naming::Csv) {
        const QString base =
            path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? path.chopped(4) : path;
        return base + QLatin1Char('-') + stamp + QStringLiteral(".csv");
    }
    // Before the extension of the file's own name, not a dot in a folder's.
    const QFileInfo info(path);
    const int dot = static_cast<int>(info.fileName().lastIndexOf(QLatin1Char('.')));
    if (dot <= 0)
        return path + QLatin1Char('-') + stamp;
    const int at = static_cast<int>(path.size() - info.fileName().size()) + dot;
    return path.left(at) + QLatin1Char('-') + stamp + path.mid(at);
}

RotatingFile::Opened RotatingFile::OpenForAppend(const QString& path, bool derived) {
    const QByteArray name = Name(path);
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    if (derived)
        flags |= O_NOFOLLOW | O_NONBLOCK;
    const int fd = Retry([&] { return ::open(name.constData(), flags, 0666); });
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (derived && ::lstat(name.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return {-1, {FileFault::Kind::SymbolicLink, 0}};
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                return {-1, {FileFault::Kind::NotRegular, 0}};
        }
        return {-1, FileFault::System(error)};
    }
    if (derived) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return {-1, {FileFault::Kind::NotRegular, 0}};
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return {fd, {}};
}

bool RotatingFile::Open(const Options& options, const QDateTime& now) {
    Close();
    m_options = options;
    m_fault = {};
    return OpenAt(PathFor(m_options.path, m_options.rotation, m_options.naming, now));
}

void RotatingFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RotatingFile::Fail(const FileFault& fault) {
    m_fault = fault;
    Close();
}

bool RotatingFile::OpenAt(const QString& path) {
    Close();
    m_path = path;
    m_lines = 0;
    const Opened opened = m_opener(path, m_options.rotation != Rotation::None);
    if (opened.fault || opened.fd < 0) {
        Fail(opened.fault ? opened.fault : FileFault::System(EIO));
        return false;
    }
    m_fd = opened.fd;
    return StartFile(path);
}

// A regular file is read at its end: a line cut short is dropped, and an
// empty file gets the header. Devices and pipes are written as they are.
bool RotatingFile::StartFile(const QString& path) {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        Fail(FileFault::System(errno));
        return false;
    }
    m_regular = S_ISREG(st.st_mode);
    if (!m_regular)
        return true;
    qint64 size = st.st_size;
    if (size > 0) {
        // Opened again to read it: the file written may be write-only for us.
        const bool derived = m_options.rotation != Rotation::None;
        const QByteArray name = Name(path);
        const int reader = Retry([&] {
            return ::open(name.constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (derived ? O_NOFOLLOW : 0));
        });
        struct stat rst {};
        if (reader >= 0 && ::fstat(reader, &rst) == 0 && SameFile(st, rst)) {
            const qint64 from = std::max<qint64>(0, size - kTailBytes);
            QByteArray tail(static_cast<int>(size - from), '\0');
            qint64 got = 0;
            while (got < tail.size()) {
                const auto n = ::pread(reader, tail.data() + got,
                                       static_cast<size_t>(tail.size() - got), from + got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += n;
            }
            ::close(reader);
            tail.truncate(static_cast<int>(got));
            if (got == size - from && !tail.endsWith('\n')) {
                const qint64 end = tail.lastIndexOf('\n');
                if (end < 0 && from > 0) {
                    Fail({FileFault::Kind::NotLines, 0});
                    return false;
                }
                const qint64 keep = from + end + 1;
                if (Retry([&] { return ::ftruncate(m_fd, keep); }) != 0) {
                    Fail(FileFault::System(errno));
                    return false;
                }
                m_noted.Raise(path, Note::CutLineDropped, size - keep);
                size = keep;
            }
        } else if (reader >= 0) {
            ::close(reader);
        }
    }
    return size > 0 || m_options.header.isEmpty() || Write(m_options.header);
}

bool RotatingFile::Gone() const {
    if (m_fd < 0 || !m_regular)
        return false;
    struct stat open {};
    if (::fstat(m_fd, &open) != 0 || open.st_nlink == 0)
        return true;
    const QByteArray name = Name(m_path);
    struct stat now {};
    const bool derived = m_options.rotation != Rotation::None;
    const int found = derived ? ::lstat(name.constData(), &now) : ::stat(name.constData(), &now);
    if (found != 0)
        // Only what says "not there": a folder that cannot be looked into
        // now tells nothing about the file.
        return errno == ENOENT || errno == ENOTDIR;
    return !SameFile(open, now);
}

bool RotatingFile::Check() {
    if (m_fd < 0)
        return false;
    if (!Gone())
        return true;
    if (!OpenAt(m_path)) {
        Fail({FileFault::Kind::Deleted, 0});
        return false;
    }
    m_noted.Raise(m_path, Note::Recreated, 0);
    return true;
}

bool RotatingFile::Append(const QDateTime& time, const QByteArray& line) {
    if (m_fd < 0)
        return false;
    const QString path = PathFor(m_options.path, m_options.rotation, m_options.naming, time);
    if (path != m_path) {
        if (Gone())
            m_noted.Raise(m_path, Note::DeletedBefore, 0);
        if (!OpenAt(path))
            return false;
    } else if (!Check()) {
        return false;
    }
    if (!Write(line))
        return false;
    ++m_lines;
    return true;
}

// One write for the whole line; what of it reached the file when the write
// failed is cut off again, so the file never ends in half a line.
bool RotatingFile::Write(const QByteArray& bytes) {
    struct stat st {};
    const qint64 before = m_regular && ::fstat(m_fd, &st) == 0 ? st.st_size : -1;
    qint64 done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const auto n =
            ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    if (!error && m_options.sync && m_regular && ::fdatasync(m_fd) != 0)
        error = errno;
    if (!error)
        return true;
    if (before >= 0 && done > 0)
        (void)Retry([&] { return ::ftruncate(m_fd, before); });
    Fail(FileFault::System(error));
    return false;
}

}  // namespace velq
