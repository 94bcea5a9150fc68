// The POSIX side of the store's door to the system: every open is relative to a folder's
// descriptor and follows no link below it (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW).

#include "store/platform/Platform.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::platform {
namespace {

// Sorts errno values by what a caller can do about them, so several numbers may share one code:
// EROFS counts as Access beside EACCES, and EDQUOT as NoSpace beside ENOSPC. ELOOP is what an open
// with O_NOFOLLOW gives for a link, hence IsLink. A number not listed, such as the EINVAL of a
// refused name, ends as Other.
Code codeOf(int err)
{
    switch (err) {
    case ENOENT:
        return Code::NotFound;
    case EEXIST:
        return Code::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return Code::Access;
    case EBUSY:
    case ETXTBSY:
        return Code::Busy;
    case ELOOP:
        return Code::IsLink;
    case ENOTDIR:
        return Code::NotFolder;
    case EISDIR:
        return Code::IsFolder;
    case ENOTEMPTY:
        return Code::NotEmpty;
    case ENOSPC:
    case EDQUOT:
        return Code::NoSpace;
    case EIO:
        return Code::Io;
    default:
        return Code::Other;
    }
}

// Returns false so that a bool call can end in "|| fail(error)". The default argument reads errno
// where fail is called, so nothing that may change errno belongs between the failing call and this
// one. Successful calls leave error as it was; callers go by the return value.
bool fail(Error& error, int err = errno)
{
    error = {codeOf(err), err};
    return false;
}

Handle failed(Error& error, int err = errno)
{
    fail(error, err);
    return Handle();
}

// One name inside a folder: a "/" would reach past it.
bool plainName(const QString& name)
{
    // O_NOFOLLOW looks at the last part of a path only: given "a/b", a link at a would still be
    // followed. Refusing the slash keeps every lookup to one step.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

QByteArray onDisk(const QString& name)
{
    return QFile::encodeName(name);
}

// An invalid handle comes out as -1, which the system refuses with EBADF; it is not AT_FDCWD, so
// no name is looked up in the current folder by mistake.
int fd(const Handle& handle)
{
    return int(handle.native());
}

Info infoFrom(const struct stat& st)
{
    // A FIFO, socket or device matches no branch below and stays Kind::Other.
    Info info;
    if (S_ISREG(st.st_mode))
        info.kind = Kind::File;
    else if (S_ISDIR(st.st_mode))
        info.kind = Kind::Folder;
    else if (S_ISLNK(st.st_mode))
        info.kind = Kind::Link;
    info.size = st.st_size;
    // Whole milliseconds, the rest cut off: 1700 s and 250999999 ns give 1700250.
    info.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    info.id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    info.links = quint32(st.st_nlink);
    // True only when owner, group and others all lack the write bit: 0444 is read-only, 0644 is
    // not. It does not tell whether this process may write.
    info.readOnly = (st.st_mode & 0222) == 0;
    return info;
}

// The one way to a file for openRead, createNew and openAppend, which differ only in flags. The
// mode 0666 matters only with O_CREAT, and the umask takes its bits away.
Handle openFile(const Folder& at, const QString& name, int flags, Error& error)
{
    if (!plainName(name))
        return failed(error, EINVAL);
    const int file = ::openat(fd(at.handle), onDisk(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                              0666);
    if (file < 0)
        return failed(error);
    // From here the handle owns the descriptor, so the early returns below close it.
    Handle handle(file);
    struct stat st { };
    if (::fstat(file, &st) != 0)
        return failed(error);
    // Opening a folder with O_RDONLY succeeds, so openRead learns of it only through this check.
    if (S_ISDIR(st.st_mode))
        return failed(error, EISDIR);
    // Nonblocking only so that a FIFO named like a data file never waits for a writer.
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

} // namespace

QString Error::text() const
{
    // Made from the system's number, not from code, so EACCES and EROFS keep their own texts
    // though both are Access.
    return QString::fromLocal8Bit(std::strerror(system));
}

Handle& Handle::operator=(Handle&& other) noexcept
{
    // Without this check, moving a handle onto itself would close the descriptor it goes on
    // holding.
    if (this != &other) {
        if (valid())
            ::close(int(m_native));
        m_native = other.m_native;
        other.m_native = invalid();
    }
    return *this;
}

Handle::~Handle()
{
    // The result of close is dropped here; a caller that must know its bytes reached the disk
    // calls flush first.
    if (valid())
        ::close(int(m_native));
}

std::intptr_t Handle::invalid()
{
    // 0 is a descriptor like any other, so it cannot stand for "none".
    return -1;
}

Folder openRoot(const QString& path, Error& error)
{
    // No O_NOFOLLOW, unlike in openFolder: links are allowed on the way to the root, and only
    // there.
    const int dir = ::open(onDisk(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return {failed(error), path};
    return {Handle(dir), path};
}

Folder openFolder(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return {failed(error, EINVAL), at.path + QLatin1Char('/') + name};
    const int dir = ::openat(fd(at.handle), onDisk(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const QString path = at.path + QLatin1Char('/') + name;
    if (dir >= 0)
        return {Handle(dir), path};
    // Kept because the fstatat below may overwrite errno.
    const int err = errno;
    // A link to a folder gives ENOTDIR with O_NOFOLLOW on some systems: tell the link.
    struct stat st { };
    if (err == ENOTDIR && ::fstatat(fd(at.handle), onDisk(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return {failed(error, ELOOP), path};
    return {failed(error, err), path};
}

bool infoAt(const Folder& at, const QString& name, Info& info, Error& error)
{
    if (!plainName(name))
        return fail(error, EINVAL);
    struct stat st { };
    if (::fstatat(fd(at.handle), onDisk(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(error);
    info = infoFrom(st);
    return true;
}

// Describes the open file itself, even after its name was given to another file; comparing id with
// that from infoAt tells whether the name still leads here.
bool infoOf(const Handle& file, Info& info, Error& error)
{
    struct stat st { };
    if (::fstat(fd(file), &st) != 0)
        return fail(error);
    info = infoFrom(st);
    return true;
}

Handle openRead(const Folder& at, const QString& name, Error& error)
{
    return openFile(at, name, O_RDONLY, error);
}

Handle createNew(const Folder& at, const QString& name, Error& error)
{
    // O_EXCL makes the check and the creation one step, so of two processes creating the same name
    // only one succeeds. A link there counts as taken, even one that points nowhere.
    return openFile(at, name, O_WRONLY | O_CREAT | O_EXCL, error);
}

Handle openAppend(const Folder& at, const QString& name, bool create, Error& error)
{
    // Without O_EXCL or O_TRUNC, an existing file is opened with its content kept, whether create
    // is set or not.
    return openFile(at, name, O_WRONLY | O_APPEND | (create ? O_CREAT : 0), error);
}

bool readAt(const Handle& file, qint64 offset, qint64 size, QByteArray& out, Error& error)
{
    out.resize(size);
    qint64 done = 0;
    // pread may give less than asked before the end, so only 0 ends the loop early. Asking 100
    // bytes at offset 950 of a 1000-byte file gives 50, then 0; out is cut to 50 and the call
    // succeeds.
    while (done < size) {
        const ssize_t n = ::pread(fd(file), out.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return fail(error);
        }
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(done);
    return true;
}

bool writeAt(const Handle& file, qint64 offset, const QByteArray& bytes, Error& error)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd(file), bytes.constData() + done, size_t(bytes.size() - done),
                                   off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error);
        // Nothing written and no errno: reported as a full disk, since trying again could loop
        // forever.
        if (n == 0)
            return fail(error, ENOSPC);
        done += n;
    }
    return true;
}

bool append(const Handle& file, const QByteArray& bytes, Error& error)
{
    // One write: with O_APPEND the system puts it at the end as one piece.
    for (;;) {
        const ssize_t n = ::write(fd(file), bytes.constData(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error);
        // The rest is not sent in a second write, because another appender's bytes could land
        // between the two pieces. What was written stays in the file.
        if (n != bytes.size())
            return fail(error, ENOSPC);
        return true;
    }
}

bool flush(const Handle& file, Error& error)
{
    return ::fsync(fd(file)) == 0 || fail(error);
}

bool rename(const Folder& fromFolder, const QString& from, const Folder& toFolder, const QString& to, bool replace,
            Error& error)
{
    if (!plainName(from) || !plainName(to))
        return fail(error, EINVAL);
    const QByteArray source = onDisk(from);
    const QByteArray target = onDisk(to);
    if (replace)
        return ::renameat(fd(fromFolder.handle), source.constData(), fd(toFolder.handle), target.constData()) == 0 ||
               fail(error);
    if (::renameat2(fd(fromFolder.handle), source.constData(), fd(toFolder.handle), target.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    // Only these three mean that the flag or the call is not supported; any other error, EEXIST
    // above all, is the real answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return fail(error);
    // No such rename on this file system (FUSE mounts): a hard link refuses a taken name, then
    // the old name goes.
    if (::linkat(fd(fromFolder.handle), source.constData(), fd(toFolder.handle), target.constData(), 0) != 0)
        return fail(error);
    // Until this succeeds the file carries both names. Folders cannot take this way, as they
    // cannot be hard-linked.
    return ::unlinkat(fd(fromFolder.handle), source.constData(), 0) == 0 || fail(error);
}

bool makeFolder(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return fail(error, EINVAL);
    return ::mkdirat(fd(at.handle), onDisk(name).constData(), 0777) == 0 || fail(error);
}

bool removeFolder(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return fail(error, EINVAL);
    // POSIX lets a system answer EEXIST for a folder that still has entries; unchanged, it would
    // reach the caller as Exists instead of NotEmpty.
    return ::unlinkat(fd(at.handle), onDisk(name).constData(), AT_REMOVEDIR) == 0 ||
           fail(error, errno == EEXIST ? ENOTEMPTY : errno);
}

bool removeFile(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return fail(error, EINVAL);
    return ::unlinkat(fd(at.handle), onDisk(name).constData(), 0) == 0 || fail(error);
}

bool list(const Folder& at, QStringList& names, Error& error)
{
    // Opening "." anew gives a read position of its own, so each listing starts at the first
    // entry; a dup would share the position of at's handle. On success fdopendir takes the
    // descriptor over and closedir closes it.
    const int copy = ::openat(fd(at.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return fail(error);
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int err = errno;
        ::close(copy);
        return fail(error, err);
    }
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it must be 0 before each call, whatever the loop body left in it.
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    return err == 0 || fail(error, err);
}

} // namespace store::platform
