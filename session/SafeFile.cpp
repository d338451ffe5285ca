/*
 * Saves a byte array over a path in one step and opens regular files for reading, on Windows
 * through Qt and elsewhere through POSIX calls. A save checks what the path names, fills a
 * temporary file in the same folder and renames it into place, so readers see the old bytes or the
 * new ones. Both functions return nothing on success, or a FileFailure whose kind, errno and
 * direction later decide its wording. The errno has to be captured before any cleanup call can
 * change it.
 */
#include "session/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velq {

QString FileFailure::Reason() const {
    return kind == Kind::NotRegular ? QCoreApplication::translate("SafeFile", "不是普通文件")
                                    : SystemErrorText(error);
}

QString FileFailure::Text() const {
    if (kind == Kind::NotRegular)
        return QCoreApplication::translate("SafeFile", "不是普通文件: %1").arg(path);
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // shown unchanged.
    return (writing ? QCoreApplication::translate("SafeFile", "写入失败: %1: %2")
                    : QCoreApplication::translate("SafeFile", "%1: %2"))
        .arg(path, Reason());
}

namespace {

FileFailure NotRegular(const QString& path) {
    return {FileFailure::Kind::NotRegular, path, 0};
}

FileFailure Refused(const QString& path, int error) {
    return {FileFailure::Kind::System, path, error};
}

// The false clears `writing`, which gives Text() the wording of a read; Refused() keeps the
// default of a save.
FileFailure Unreadable(const QString& path, int error) {
    return {FileFailure::Kind::System, path, error, false};
}

}  // namespace

#ifdef _WIN32

std::optional<FileFailure> SaveWhole(const QString& path, const QByteArray& bytes, NameFrom from) {
    const QFileInfo info(path);
    if (info.isSymLink() && from == NameFrom::Program)
        return NotRegular(path);
    // A missing path passes, since exists() is false for it, and becomes a new file.
    if (info.exists() && !info.isFile())
        return NotRegular(path);
    QSaveFile out(path);
    // The bytes reach the path only in commit(); a failure at any of the three steps is reported
    // as EIO.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Refused(path, EIO);
    return std::nullopt;
}

std::optional<FileFailure> OpenRegularForReading(const QString& path, QFile& file) {
    // isFile() is false for a missing path too, so exists() tells the two cases apart.
    if (!QFileInfo(path).isFile())
        return QFileInfo::exists(path) ? NotRegular(path) : Unreadable(path, ENOENT);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable(path, EACCES);
    return std::nullopt;
}

#else

namespace {

// write(2) until every byte is out; false with errno set.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        // May take fewer bytes than asked: of 10, a return of 4 moves p on by 4 and leaves 6 for
        // the next round.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied for the caller to report.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new file in `folder` that no one else can have made or linked: O_EXCL
// creates it or fails, and the mode goes through the umask as any new file's.
int CreateBeside(const QByteArray& folder, const QByteArray& name, QByteArray& created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With folder "d", name "a.json" and the number 35, this gives "d/.a.json.z.part".
        created = folder + "/." + name + '.' +
                  QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        const int fd =
            ::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; after 100 of them errno is still EEXIST.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

std::optional<FileFailure> SaveWhole(const QString& path, const QByteArray& bytes, NameFrom from) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray target = name;
    bool existed = false;
    mode_t mode = 0;
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Followed only for the operator's own name, to a regular file of theirs.
            struct stat to {};
            // A link whose target is missing fails stat() and is refused here as well.
            if (from == NameFrom::Program || ::stat(name.constData(), &to) != 0 ||
                !S_ISREG(to.st_mode) || to.st_uid != ::geteuid())
                return NotRegular(path);
            char* real = ::realpath(name.constData(), nullptr);
            if (!real)
                return Refused(path, errno);
            // The rename must replace the file linked to; with the link's own name it would
            // replace the link.
            target = real;
            std::free(real);
            st = to;
        } else if (!S_ISREG(st.st_mode)) {
            return NotRegular(path);
        }
        existed = true;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Refused(path, errno);
    }

    const int slash = target.lastIndexOf('/');
    // "a.json" gives ".", "/a.json" gives "/", and "d/a.json" gives "d". Staying in the target's
    // folder keeps the rename within one directory.
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : target.left(slash);
    QByteArray part;
    const int fd = CreateBeside(folder, target.mid(slash + 1), part);
    if (fd < 0)
        return Refused(path, errno);
    const auto fail = [&](int error) {
        ::unlink(part.constData());
        return Refused(path, error);
    };
    if ((existed && ::fchmod(fd, mode) != 0) || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    // Looked at again just before: what was a file may have been swapped for
    // something that must not be replaced.
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ::unlink(part.constData());
        return NotRegular(path);
    }
    if (::rename(part.constData(), target.constData()) != 0)
        return fail(errno);
    // The rename itself on the disk, so a power cut does not bring the old file back.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<FileFailure> OpenRegularForReading(const QString& path, QFile& file) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return Unreadable(path, errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(path);
    // Without blocking, should it have become a FIFO meanwhile, and checked again once open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Unreadable(path, errno);
    // fstat() describes the file actually opened, whatever the name points to by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return NotRegular(path);
    }
    file.setFileName(path);
    // On success the QFile owns fd and closes it; on failure it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Unreadable(path, EIO);
    }
    return std::nullopt;
}

#endif

}  // namespace velq
