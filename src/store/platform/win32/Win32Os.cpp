// The Win32 side of the store's door to the system. Windows opens by path, so a descriptor is an
// index into a table of handles, each with the full path it was opened by in its long form
// (\\?\C:\... or \\?\UNC\server\share\...: no 260-character limit, names taken as they are);
// an open relative to a folder joins the folder's path. Every file is opened sharing read, write
// and delete, so that other clients can read, append to and replace a file this one holds open.
// A link (a symbolic link or a junction: a name-surrogate reparse point) is opened as itself where
// the caller asks for no link, and refused (ELOOP) or described as one (TypeLink).
//
// Failures set errno to the POSIX number the Win32 error means for the store's rules, and keep the
// Win32 error per thread for errorText.

#include "store/platform/Os.h"

#include <QMutex>
#include <QStringList>
#include <optional>
#include <vector>
#include <windows.h>

namespace store::os {
namespace {

// Newer codes than MinGW-w64's headers of Debian 12 know.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writing without FILE_WRITE_DATA: every write lands at the file's end.
constexpr DWORD AppendAccess = FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | READ_CONTROL | SYNCHRONIZE;
constexpr int FirstDescriptor = 3; // 0 to 2 are the standard streams elsewhere

struct Entry {
    HANDLE handle = INVALID_HANDLE_VALUE;
    QString path;       // the long form it was opened by
    unsigned flags = 0; // openAt's
    bool folder = false;
    bool link = false;                   // a link itself (PathOnly with NoFollow)
    std::uint64_t volume = 0, index = 0; // the identity of what it is open on
};

QMutex tableLock;
std::vector<Entry> table; // descriptor - FirstDescriptor; a closed one has no handle

thread_local DWORD lastWin32 = 0; // the Win32 error behind the last failure on this thread
thread_local int lastErrno = 0;

int errnoOf(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_MORE_FILES:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
        return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
        return EPERM;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DELETE_PENDING:
    case ERROR_NETWORK_BUSY:
        return EBUSY;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DISK_QUOTA_EXCEEDED:
        return EDQUOT;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_INVALID_NAME:
    case ERROR_NOT_A_REPARSE_POINT: // readlink of no link
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
        return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return EOPNOTSUPP;
    case ERROR_CALL_NOT_IMPLEMENTED:
        return ENOSYS;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_SEM_TIMEOUT:
        return ETIMEDOUT;
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_REM_NOT_LIST:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    default:
        return EIO;
    }
}

int fail(DWORD err = ::GetLastError())
{
    lastWin32 = err;
    lastErrno = errnoOf(err);
    errno = lastErrno;
    return -1;
}

// A failure the Win32 error does not tell as the store needs it, or one of the door's own; win32
// is the error whose text says what err says, where one does.
int failWith(int err, DWORD win32 = 0)
{
    lastWin32 = win32;
    lastErrno = err;
    errno = err;
    return -1;
}

const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The entry of fd; false (EBADF) when fd is no open descriptor.
bool lookUp(int fd, Entry& entry)
{
    const QMutexLocker locked(&tableLock);
    const size_t at = size_t(fd - FirstDescriptor);
    if (fd < FirstDescriptor || at >= table.size() || table[at].handle == INVALID_HANDLE_VALUE)
        return failWith(EBADF) == 0;
    entry = table[at];
    return true;
}

int enter(const Entry& entry)
{
    const QMutexLocker locked(&tableLock);
    for (size_t at = 0; at < table.size(); ++at)
        if (table[at].handle == INVALID_HANDLE_VALUE) {
            table[at] = entry;
            return int(at) + FirstDescriptor;
        }
    table.push_back(entry);
    return int(table.size()) - 1 + FirstDescriptor;
}

// How much of a long path is its root, which ".." does not climb out of.
qsizetype rootLength(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\"))) {
        const qsizetype server = path.indexOf(QLatin1Char('\\'), 8);
        const qsizetype share = server < 0 ? -1 : path.indexOf(QLatin1Char('\\'), server + 1);
        return share < 0 ? path.size() : share;
    }
    return qMin<qsizetype>(7, path.size()); // \\?\C:\ (a path of the form \\?\Volume{...} alike)
}

// base joined with the relative path rel, "." and ".." taken as POSIX takes them.
QString joined(QString base, const QString& rel)
{
    QString parts = rel;
    parts.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& part : parts.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            const qsizetype cut = base.lastIndexOf(QLatin1Char('\\'));
            if (cut >= rootLength(base))
                base.truncate(cut);
            if (base.endsWith(QLatin1Char(':')))
                base += QLatin1Char('\\');
            continue;
        }
        if (!base.endsWith(QLatin1Char('\\')))
            base += QLatin1Char('\\');
        base += part;
    }
    return base;
}

bool absolute(const QString& path)
{
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")) ||
           (path.size() >= 3 && path.at(1) == QLatin1Char(':') &&
            (path.at(2) == QLatin1Char('\\') || path.at(2) == QLatin1Char('/')));
}

// The long form of a path given as the system takes it (absolute, or from the current folder).
QString longPath(const QString& path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return joined(native.left(rootLength(native)), native.mid(rootLength(native)));
    const DWORD size = ::GetFullPathNameW(wide(native), 0, nullptr, nullptr);
    if (size == 0)
        return native;
    QString full(qsizetype(size), Qt::Uninitialized);
    const DWORD got = ::GetFullPathNameW(wide(native), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    full.truncate(qsizetype(got));
    while (full.size() > 3 && full.endsWith(QLatin1Char('\\')))
        full.chop(1);
    if (full.startsWith(QLatin1String("\\\\")))
        return QLatin1String("\\\\?\\UNC\\") + full.mid(2);
    return QLatin1String("\\\\?\\") + full;
}

// Whether path names what entry is open on.
bool isFolder(const QString& path, const Entry& entry)
{
    const HANDLE there = ::CreateFileW(wide(path), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (there == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION about{};
    const bool same = ::GetFileInformationByHandle(there, &about) && about.dwVolumeSerialNumber == entry.volume &&
                      ((std::uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow) == entry.index;
    ::CloseHandle(there);
    return same;
}

// Where the folder entry is open on is now: one renamed since is followed there, as a POSIX
// descriptor follows it (the system's name of the handle), else the path it was opened by.
QString currentPath(const Entry& entry)
{
    std::vector<wchar_t> buffer(1024);
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD n = ::GetFinalPathNameByHandleW(entry.handle, buffer.data(), DWORD(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            break;
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(n));
        buffer.resize(size_t(n) + 1);
    }
    return entry.path;
}

// The long path name in dir names; false (EBADF) when dir is no open descriptor.
bool pathOf(int dir, const char* name, QString& path, qsizetype* fromBase = nullptr)
{
    const QString text = decodeName(QByteArray(name));
    if (absolute(text) || dir == CurrentFolder) {
        path = longPath(text);
        if (fromBase)
            *fromBase = rootLength(path);
        return true;
    }
    Entry entry;
    if (!lookUp(dir, entry))
        return false;
    if (!entry.folder) {
        failWith(ENOTDIR);
        return false;
    }
    // A path names the folder only while the folder has it: one renamed since (a lock folder
    // taken over) is reached where it went, or not at all, never through its old name's new
    // owner.
    QString base = currentPath(entry);
    if (!isFolder(base, entry)) {
        base = entry.path;
        if (!isFolder(base, entry)) {
            failWith(ENOENT, ERROR_PATH_NOT_FOUND);
            return false;
        }
    }
    path = joined(base, text);
    if (fromBase)
        *fromBase = base.size();
    return true;
}

std::int64_t ticks(const FILETIME& time)
{
    return std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

int describe(HANDLE handle, bool link, Stat* st)
{
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(handle, &about))
        return fail();
    *st = {};
    const DWORD a = about.dwFileAttributes;
    if (link)
        st->mode = mode::TypeLink | 0777;
    else if (a & FILE_ATTRIBUTE_DIRECTORY)
        st->mode = mode::TypeFolder | 0755;
    else if (a & FILE_ATTRIBUTE_DEVICE)
        st->mode = mode::TypeCharDevice | 0644;
    else
        st->mode = mode::TypeFile | ((a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644);
    st->device = about.dwVolumeSerialNumber;
    st->inode = (std::uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    st->links = about.nNumberOfLinks;
    st->size = std::int64_t((std::uint64_t(about.nFileSizeHigh) << 32) | about.nFileSizeLow);
    // 100 ns ticks since 1601.
    const std::int64_t sinceEpoch = ticks(about.ftLastWriteTime) - 116444736000000000LL;
    st->mtimeSec = sinceEpoch >= 0 ? sinceEpoch / 10000000 : -((-sinceEpoch + 9999999) / 10000000);
    st->mtimeNsec = long((sinceEpoch - st->mtimeSec * 10000000) * 100);
    return 0;
}

DWORD accessFor(unsigned flags)
{
    if (flags & PathOnly)
        return FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    DWORD access = FILE_READ_ATTRIBUTES;
    const unsigned how = flags & AccessMask;
    if (how == ReadOnly || how == ReadWrite)
        access |= GENERIC_READ;
    if (how == WriteOnly || how == ReadWrite)
        access |= (flags & Append) ? AppendAccess : GENERIC_WRITE;
    return access;
}

bool writes(unsigned flags)
{
    return !(flags & PathOnly) && (flags & AccessMask) != ReadOnly;
}

// Why an open was refused: a folder opened for writing, a pending removal, or the rights.
int refusedOpen(const QString& path, bool write)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        // A name whose removal waits for the last handle to close refuses every open, yet the
        // folder still lists it.
        WIN32_FIND_DATAW found{};
        const HANDLE listed = err == ERROR_ACCESS_DENIED || err == ERROR_DELETE_PENDING
                                  ? ::FindFirstFileW(wide(path), &found)
                                  : INVALID_HANDLE_VALUE;
        if (listed == INVALID_HANDLE_VALUE)
            return fail(ERROR_ACCESS_DENIED);
        ::FindClose(listed);
        return failWith(EBUSY, ERROR_SHARING_VIOLATION);
    }
    if (write && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failWith(EISDIR);
    return fail(ERROR_ACCESS_DENIED);
}

// A second handle to what handle is open on, with other access (the file, never its name again).
HANDLE reopened(const Entry& entry, DWORD access)
{
    return ::ReOpenFile(entry.handle, access, ShareAll,
                        FILE_FLAG_BACKUP_SEMANTICS |
                            ((entry.flags & (NoFollow | NoLinksBelow)) ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
}

// Calls use with a handle of fd that has access, reopening the file for it where fd's lacks it.
template<typename Use> int withAccess(int fd, DWORD access, bool has, Use use)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (has)
        return use(entry.handle) ? 0 : fail();
    const HANDLE other = reopened(entry, access);
    if (other == INVALID_HANDLE_VALUE)
        return fail();
    const bool done = use(other);
    const DWORD err = ::GetLastError();
    ::CloseHandle(other);
    return done ? 0 : fail(err);
}

OVERLAPPED at(std::int64_t offset)
{
    OVERLAPPED where{};
    where.Offset = DWORD(std::uint64_t(offset) & 0xffffffffu);
    where.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    return where;
}

constexpr DWORD chunk(std::int64_t size)
{
    return DWORD(size < (1 << 30) ? size : (1 << 30));
}

// The handle's own position, kept across a read or write at an offset (which moves it on Windows
// and not on POSIX).
class KeepPosition {
public:
    explicit KeepPosition(HANDLE handle) : m_handle(handle)
    {
        m_kept = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &m_at, FILE_CURRENT);
    }
    ~KeepPosition()
    {
        if (m_kept)
            ::SetFilePointerEx(m_handle, m_at, nullptr, FILE_BEGIN);
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    HANDLE m_handle;
    LARGE_INTEGER m_at{};
    bool m_kept = false;
};

// A read or write of fd at offset, or at its position where offset is -1. An appending
// descriptor writes at the end the file has at that moment (FILE_WRITE_TO_END_OF_FILE, as
// O_APPEND) and its position moves past what it wrote, whatever offset says.
std::int64_t transfer(int fd, void* into, const void* from, std::int64_t size, std::int64_t offset)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (size < 0)
        return failWith(EINVAL);
    const bool append = from && (entry.flags & Append);
    OVERLAPPED where = at(offset);
    if (append)
        where.Offset = where.OffsetHigh = 0xffffffffu;
    std::optional<KeepPosition> kept;
    if (offset >= 0 && !append)
        kept.emplace(entry.handle);
    DWORD done = 0;
    OVERLAPPED* with = offset >= 0 || append ? &where : nullptr;
    const BOOL ok = from ? ::WriteFile(entry.handle, from, chunk(size), &done, with)
                         : ::ReadFile(entry.handle, into, chunk(size), &done, with);
    if (!ok) {
        const DWORD err = ::GetLastError();
        if (!from && (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE))
            return 0;
        return fail(err);
    }
    return std::int64_t(done);
}

// Opens path for what an os:: call needs of it, a link itself where follow is false. A reparse
// point that is no link (a cloud or deduplicated file) is opened through.
HANDLE openPath(const QString& path, DWORD access, DWORD disposition, bool follow, bool* link)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(wide(path), access, ShareAll, nullptr, disposition, flags, nullptr);
    *link = false;
    if (handle == INVALID_HANDLE_VALUE || follow)
        return handle;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool told = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag);
    if (told && !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Wine shows a Unix symbolic link to a folder as a reparse point by its name only (and
        // one to a file not at all): the name's attributes tell it.
        const DWORD byName = ::GetFileAttributesW(wide(path));
        *link = byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT);
        return handle;
    }
    // A reparse point that cannot tell what it is counts as a link.
    if (!told || IsReparseTagNameSurrogate(tag.ReparseTag)) {
        *link = true;
        return handle;
    }
    ::CloseHandle(handle);
    return ::CreateFileW(wide(path), access, ShareAll, nullptr, disposition, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// No link on the way from the base to path's last name (openat2's RESOLVE_NO_SYMLINKS).
bool noLinksOnTheWay(const QString& path, qsizetype fromBase)
{
    for (qsizetype cut = path.indexOf(QLatin1Char('\\'), fromBase + 1); cut > 0;
         cut = path.indexOf(QLatin1Char('\\'), cut + 1)) {
        const DWORD attributes = ::GetFileAttributesW(wide(path.left(cut)));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            bool link = false;
            const HANDLE on = openPath(path.left(cut), FILE_READ_ATTRIBUTES, OPEN_EXISTING, false, &link);
            if (on != INVALID_HANDLE_VALUE)
                ::CloseHandle(on);
            if (link) {
                failWith(ELOOP);
                return false;
            }
        }
    }
    return true;
}

// The long path of name in dir and its attributes; false (errno) when there is none.
bool attributesAt(int dir, const char* name, QString& path, DWORD& attributes)
{
    if (!pathOf(dir, name, path))
        return false;
    attributes = ::GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES || fail() == 0;
}

QString fromWide(const wchar_t* text)
{
    return QString::fromWCharArray(text);
}

QString formatted(DWORD err, DWORD language)
{
    wchar_t* buffer = nullptr;
    const DWORD size = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, err, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)) : QString();
    if (buffer)
        ::LocalFree(buffer);
    return text.trimmed();
}

// The C library's words for the numbers the store meets (glibc's, which the translations know).
QString reasonOf(int err)
{
    switch (err) {
    case ENOENT:
        return QStringLiteral("No such file or directory");
    case EACCES:
        return QStringLiteral("Permission denied");
    case EPERM:
        return QStringLiteral("Operation not permitted");
    case EISDIR:
        return QStringLiteral("Is a directory");
    case ENOTDIR:
        return QStringLiteral("Not a directory");
    case EEXIST:
        return QStringLiteral("File exists");
    case ENOSPC:
        return QStringLiteral("No space left on device");
    case EDQUOT:
        return QStringLiteral("Disk quota exceeded");
    case EROFS:
        return QStringLiteral("Read-only file system");
    case EFBIG:
        return QStringLiteral("File too large");
    case ENAMETOOLONG:
        return QStringLiteral("File name too long");
    case ELOOP:
        return QStringLiteral("Too many levels of symbolic links");
    case EBUSY:
        return QStringLiteral("Device or resource busy");
    case ETXTBSY:
        return QStringLiteral("Text file busy");
    case EAGAIN:
        return QStringLiteral("Resource temporarily unavailable");
    case EIO:
        return QStringLiteral("Input/output error");
    case ENXIO:
        return QStringLiteral("No such device or address");
    case ESTALE:
        return QStringLiteral("Stale file handle");
    case EMFILE:
        return QStringLiteral("Too many open files");
    case ENOMEM:
        return QStringLiteral("Cannot allocate memory");
    case EINVAL:
        return QStringLiteral("Invalid argument");
    case EOPNOTSUPP:
        return QStringLiteral("Operation not supported");
    case ENOSYS:
        return QStringLiteral("Function not implemented");
    case ETIMEDOUT:
        return QStringLiteral("Connection timed out");
    case ENOTCONN:
        return QStringLiteral("Transport endpoint is not connected");
    case ECONNABORTED:
        return QStringLiteral("Software caused connection abort");
    case EHOSTDOWN:
        return QStringLiteral("Host is down");
    case EHOSTUNREACH:
        return QStringLiteral("No route to host");
    case ENOTEMPTY:
        return QStringLiteral("Directory not empty");
    case EXDEV:
        return QStringLiteral("Invalid cross-device link");
    case EBADF:
        return QStringLiteral("Bad file descriptor");
    default:
        return {};
    }
}

} // namespace

QByteArray encodeName(const QString& name)
{
    return name.toUtf8();
}

QString decodeName(const QByteArray& name)
{
    return QString::fromUtf8(name);
}

qsizetype pathRootLength(const QString& path)
{
    const auto separator = [&path](qsizetype at) {
        return at < path.size() && (path.at(at) == QLatin1Char('/') || path.at(at) == QLatin1Char('\\'));
    };
    // Where the component that starts at from ends (at a separator or the path's end).
    const auto componentEnd = [&path, &separator](qsizetype from) {
        from = qMin(from, path.size());
        while (from < path.size() && !separator(from))
            ++from;
        return from;
    };
    if (separator(0) && separator(1)) {
        if (path.size() > 3 && (path.at(2) == QLatin1Char('?') || path.at(2) == QLatin1Char('.')) && separator(3)) {
            const qsizetype kind = componentEnd(4);
            if (path.mid(4, kind - 4).compare(QLatin1String("UNC"), Qt::CaseInsensitive) == 0)
                return componentEnd(componentEnd(kind + 1) + 1); // \\?\UNC\server\share
            return qMin(kind + 1, path.size());                  // \\?\C:\ (or \\?\Volume{...}\)
        }
        return componentEnd(componentEnd(2) + 1); // \\server\share
    }
    if (separator(0))
        return 1;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return separator(2) ? 3 : 2;
    return 0;
}

int openAt(int dir, const char* name, unsigned flags, unsigned)
{
    QString path;
    qsizetype fromBase = 0;
    if (!pathOf(dir, name, path, &fromBase))
        return -1;
    if (!*name)
        return failWith(ENOENT, ERROR_FILE_NOT_FOUND);
    if ((flags & NoLinksBelow) && !noLinksOnTheWay(path, fromBase))
        return -1;
    const DWORD disposition = (flags & Create) ? ((flags & Exclusive) ? CREATE_NEW : OPEN_ALWAYS) : OPEN_EXISTING;
    const bool follow = !(flags & (NoFollow | NoLinksBelow));
    bool link = false;
    const HANDLE handle = openPath(path, accessFor(flags), disposition, follow, &link);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        return err == ERROR_ACCESS_DENIED ? refusedOpen(path, writes(flags)) : fail(err);
    }
    Entry entry{handle, path, flags, false, link};
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(handle, &about)) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(handle);
        return fail(err);
    }
    entry.folder = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.volume = about.dwVolumeSerialNumber;
    entry.index = (std::uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    int refused = 0;
    DWORD refusedWin32 = 0;
    if (link && (!(flags & PathOnly) || (flags & FolderOnly))) {
        refused = ELOOP;
    } else if ((flags & FolderOnly) && !entry.folder) {
        refused = ENOTDIR;
    } else if (entry.folder && writes(flags)) {
        refused = EISDIR;
    } else if ((flags & Truncate) && writes(flags) && !entry.folder) {
        FILE_END_OF_FILE_INFO end{};
        const HANDLE writer = (flags & Append) ? reopened(entry, GENERIC_WRITE) : handle;
        const bool cut = writer != INVALID_HANDLE_VALUE &&
                         ::SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
        refusedWin32 = cut ? 0 : ::GetLastError();
        if (writer != handle && writer != INVALID_HANDLE_VALUE)
            ::CloseHandle(writer);
        refused = cut ? 0 : errnoOf(refusedWin32);
    }
    if (refused) {
        ::CloseHandle(handle);
        return failWith(refused, refusedWin32);
    }
    return enter(entry);
}

int close(int fd)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
        const QMutexLocker locked(&tableLock);
        const size_t at = size_t(fd - FirstDescriptor);
        if (fd >= FirstDescriptor && at < table.size())
            std::swap(handle, table[at].handle);
    }
    if (handle == INVALID_HANDLE_VALUE)
        return failWith(EBADF);
    return ::CloseHandle(handle) ? 0 : fail();
}

int duplicate(int fd)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), entry.handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return fail();
    entry.handle = copy;
    return enter(entry);
}

int statAt(int dir, const char* name, Stat* st, unsigned flags)
{
    if ((flags & StatEmptyPath) && !*name)
        return statOf(dir, st);
    QString path;
    if (!pathOf(dir, name, path))
        return -1;
    if (!*name)
        return failWith(ENOENT, ERROR_FILE_NOT_FOUND);
    bool link = false;
    const HANDLE handle = openPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, !(flags & StatNoFollow), &link);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        return err == ERROR_ACCESS_DENIED ? refusedOpen(path, false) : fail(err);
    }
    const int r = describe(handle, link, st);
    ::CloseHandle(handle);
    // A name that another system removed between the open and the look (Linux beside Wine lets
    // a folder go while a handle is open on it): its handle answers no more, and the name is gone.
    if (r != 0 && errno == EBADF)
        return failWith(ENOENT, ERROR_FILE_NOT_FOUND);
    return r;
}

int statOf(int fd, Stat* st)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    return describe(entry.handle, entry.link, st);
}

std::int64_t read(int fd, void* into, std::int64_t size)
{
    return transfer(fd, into, nullptr, size, -1);
}

std::int64_t readAt(int fd, void* into, std::int64_t size, std::int64_t offset)
{
    if (offset < 0)
        return failWith(EINVAL);
    return transfer(fd, into, nullptr, size, offset);
}

std::int64_t write(int fd, const void* bytes, std::int64_t size)
{
    return transfer(fd, nullptr, bytes, size, -1);
}

std::int64_t writeAt(int fd, const void* bytes, std::int64_t size, std::int64_t offset)
{
    if (offset < 0)
        return failWith(EINVAL);
    return transfer(fd, nullptr, bytes, size, offset);
}

std::int64_t position(int fd)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    LARGE_INTEGER where{};
    if (!::SetFilePointerEx(entry.handle, LARGE_INTEGER{}, &where, FILE_CURRENT))
        return fail();
    return where.QuadPart;
}

bool setPosition(int fd, std::int64_t offset)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return false;
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return ::SetFilePointerEx(entry.handle, to, nullptr, FILE_BEGIN) || fail() == 0;
}

int setAppend(int fd, bool append)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (bool(entry.flags & Append) == append || !writes(entry.flags))
        return 0;
    // The access decides where writes land: a second handle to the same file with the other
    // access takes this one's place, at the same position.
    const unsigned flags = append ? (entry.flags | Append) : (entry.flags & ~unsigned(Append));
    const HANDLE other = reopened(entry, accessFor(flags));
    if (other == INVALID_HANDLE_VALUE)
        return fail();
    LARGE_INTEGER where{};
    if (::SetFilePointerEx(entry.handle, LARGE_INTEGER{}, &where, FILE_CURRENT))
        ::SetFilePointerEx(other, where, nullptr, FILE_BEGIN);
    HANDLE old = other;
    {
        const QMutexLocker locked(&tableLock);
        Entry& in = table[size_t(fd - FirstDescriptor)];
        std::swap(old, in.handle);
        in.flags = flags;
    }
    ::CloseHandle(old);
    return 0;
}

int truncate(int fd, std::int64_t size)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (!writes(entry.flags))
        return failWith(EINVAL); // ftruncate of a descriptor not open for writing
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return withAccess(fd, GENERIC_WRITE, !(entry.flags & Append),
                      [&](HANDLE h) { return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end); });
}

int sync(int fd)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    // A folder's entries and what others wrote need no flush through this handle (NTFS logs its
    // metadata; FlushFileBuffers refuses a handle without write access).
    if (entry.folder || !writes(entry.flags))
        return 0;
    return ::FlushFileBuffers(entry.handle) ? 0 : fail();
}

int renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    QString source, target;
    if (!pathOf(fromDir, from, source) || !pathOf(toDir, to, target))
        return -1;
    const DWORD how = MOVEFILE_WRITE_THROUGH | ((flags & NoReplace) ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (::MoveFileExW(wide(source), wide(target), how))
        return 0;
    const DWORD err = ::GetLastError();
    if (err == ERROR_ACCESS_DENIED) {
        // Windows refuses to replace a file another handle holds open: busy, as on SMB, unless
        // the rights are what refuses.
        const DWORD there = ::GetFileAttributesW(wide(target));
        if (there != INVALID_FILE_ATTRIBUTES && !(there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) &&
            !(flags & NoReplace))
            return failWith(EBUSY, ERROR_SHARING_VIOLATION);
        // Nor does it rename a folder while a file in it is open (a reader's lock record): busy
        // too where this account may rename the folder itself.
        const HANDLE folder = ::CreateFileW(wide(source), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (folder != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION about{};
            const bool isFolder = ::GetFileInformationByHandle(folder, &about) &&
                                  (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            ::CloseHandle(folder);
            if (isFolder)
                return failWith(EBUSY, ERROR_SHARING_VIOLATION);
        }
        return refusedOpen(source, false);
    }
    return fail(err);
}

int makeFolderAt(int dir, const char* name, unsigned)
{
    QString path;
    if (!pathOf(dir, name, path))
        return -1;
    return ::CreateDirectoryW(wide(path), nullptr) ? 0 : fail();
}

int removeAt(int dir, const char* name, unsigned flags)
{
    QString path;
    if (!pathOf(dir, name, path))
        return -1;
    if (flags & RemoveFolder)
        return ::RemoveDirectoryW(wide(path)) ? 0 : fail();
    if (::DeleteFileW(wide(path)))
        return 0;
    const DWORD err = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide(path));
    if (err != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES)
        return err == ERROR_ACCESS_DENIED ? refusedOpen(path, false) : fail(err);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return failWith(EISDIR);
    // A name goes by the folder's rights, whatever the file's own: the read-only attribute does
    // not keep it (it is put back when the removal still fails).
    if ((attributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(wide(path), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        if (::DeleteFileW(wide(path)))
            return 0;
        const DWORD again = ::GetLastError();
        ::SetFileAttributesW(wide(path), attributes);
        return fail(again);
    }
    return fail(err);
}

int linkAt(int fromDir, const char* from, int toDir, const char* to)
{
    QString source, target;
    if (!pathOf(fromDir, from, source) || !pathOf(toDir, to, target))
        return -1;
    return ::CreateHardLinkW(wide(target), wide(source), nullptr) ? 0 : fail();
}

bool listNames(int dir, QList<QByteArray>& names)
{
    names.clear();
    Entry entry;
    if (!lookUp(dir, entry))
        return false;
    if (!entry.folder)
        return failWith(ENOTDIR) == 0;
    WIN32_FIND_DATAW found{};
    QString base;
    if (!pathOf(dir, "", base))
        return false;
    const QString pattern = base + (base.endsWith(QLatin1Char('\\')) ? QString() : QStringLiteral("\\")) +
                            QLatin1Char('*');
    const HANDLE search = ::FindFirstFileExW(wide(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || fail() == 0;
    do {
        const QString name = fromWide(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(encodeName(name));
    } while (::FindNextFileW(search, &found));
    const DWORD err = ::GetLastError();
    ::FindClose(search);
    return err == ERROR_NO_MORE_FILES || fail(err) == 0;
}

namespace {

FILETIME fileTime(std::int64_t sec, long nsec)
{
    const std::uint64_t ticks = std::uint64_t(sec * 10000000 + nsec / 100 + 116444736000000000LL);
    FILETIME at{};
    at.dwLowDateTime = DWORD(ticks & 0xffffffffu);
    at.dwHighDateTime = DWORD(ticks >> 32);
    return at;
}

// Sets fd's times to at, or to now without one.
int setTimesOf(int fd, const FILETIME* at)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const FILETIME when = at ? *at : now;
    return withAccess(fd, FILE_WRITE_ATTRIBUTES, writes(entry.flags),
                      [&](HANDLE h) { return ::SetFileTime(h, nullptr, at ? &when : nullptr, &when); });
}

int setTimesOfAt(int dir, const char* name, const FILETIME* at)
{
    QString path;
    if (!pathOf(dir, name, path))
        return -1;
    bool link = false;
    const HANDLE handle = openPath(path, FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, false, &link);
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const FILETIME when = at ? *at : now;
    const bool done = ::SetFileTime(handle, nullptr, at ? &when : nullptr, &when);
    const DWORD err = ::GetLastError();
    ::CloseHandle(handle);
    return done ? 0 : fail(err);
}

} // namespace

int touch(int fd)
{
    return setTimesOf(fd, nullptr);
}

int touchAt(int dir, const char* name)
{
    return setTimesOfAt(dir, name, nullptr);
}

int setTimes(int fd, std::int64_t sec, long nsec)
{
    const FILETIME at = fileTime(sec, nsec);
    return setTimesOf(fd, &at);
}

int setTimesAt(int dir, const char* name, std::int64_t sec, long nsec)
{
    const FILETIME at = fileTime(sec, nsec);
    return setTimesOfAt(dir, name, &at);
}

int mayWriteAt(int dir, const char* name, bool search)
{
    return mayAccessAt(dir, name, unsigned(MayWrite) | (search ? unsigned(MayEnter) : 0u));
}

int mayAccessAt(int dir, const char* name, unsigned access)
{
    QString path;
    DWORD attributes = 0;
    if (!attributesAt(dir, name, path, attributes))
        return -1;
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // The read-only attribute refuses writes to a file (of a folder it means nothing).
    if (!folder && (access & MayWrite) && (attributes & FILE_ATTRIBUTE_READONLY))
        return failWith(EACCES, ERROR_ACCESS_DENIED);
    // Else the account's rights decide: an open asking for them, which reads and writes nothing.
    DWORD rights = 0;
    if (access & MayRead)
        rights |= folder ? FILE_LIST_DIRECTORY : FILE_READ_DATA;
    if (access & MayWrite)
        rights |= folder ? (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY) : (FILE_WRITE_DATA | FILE_APPEND_DATA);
    if (access & MayEnter)
        rights |= folder ? FILE_TRAVERSE : FILE_EXECUTE;
    const HANDLE handle = ::CreateFileW(wide(path), rights ? rights : FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // Held by another without sharing: the rights are there.
        return err == ERROR_SHARING_VIOLATION ? 0 : fail(err);
    }
    ::CloseHandle(handle);
    return 0;
}

namespace {

// The reparse data of a symbolic link or a junction (REPARSE_DATA_BUFFER, a driver header's).
struct LinkData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteOffset;
    USHORT substituteLength;
    USHORT printOffset;
    USHORT printLength;
    // A symbolic link has a ULONG of flags here; a junction's names start at once.
};

} // namespace

std::int64_t readLinkAt(int dir, const char* name, char* into, std::int64_t size)
{
    QString path;
    if (!pathOf(dir, name, path))
        return -1;
    bool link = false;
    const HANDLE handle = openPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, false, &link);
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = link && ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                                DWORD(buffer.size()), &got, nullptr);
    const DWORD err = ::GetLastError();
    ::CloseHandle(handle);
    if (!link)
        return failWith(EINVAL); // readlink of no link
    if (!read || got < sizeof(LinkData))
        return fail(err);
    const auto* data = reinterpret_cast<const LinkData*>(buffer.data());
    const size_t names = sizeof(LinkData) + (data->tag == IO_REPARSE_TAG_SYMLINK ? sizeof(ULONG) : 0);
    const bool print = data->printLength > 0;
    const size_t offset = names + (print ? data->printOffset : data->substituteOffset);
    const size_t length = print ? data->printLength : data->substituteLength;
    if ((data->tag != IO_REPARSE_TAG_SYMLINK && data->tag != IO_REPARSE_TAG_MOUNT_POINT) || offset + length > got)
        return failWith(EINVAL);
    QString target = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(buffer.data() + offset),
                                             int(length / sizeof(wchar_t)));
    if (target.startsWith(QLatin1String("\\?"
                                        "?\\")))
        target.remove(0, 4);
    const QByteArray bytes = encodeName(target);
    const std::int64_t n = std::min<std::int64_t>(bytes.size(), size);
    std::copy(bytes.constData(), bytes.constData() + n, into);
    return n;
}

int changeMode(int fd, unsigned permissions)
{
    Entry entry;
    if (!lookUp(fd, entry))
        return -1;
    if (entry.folder)
        return 0;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(entry.handle, FileBasicInfo, &basic, sizeof basic))
        return fail();
    const bool readOnly = (permissions & (mode::UserWrite | mode::GroupWrite | mode::OtherWrite)) == 0;
    DWORD attributes = basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    if (readOnly)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == (basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)))
        return 0;
    basic = {};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return withAccess(fd, FILE_WRITE_ATTRIBUTES, writes(entry.flags),
                      [&](HANDLE h) { return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic); });
}

int changeModeAt(int dir, const char* name, unsigned permissions)
{
    QString path;
    DWORD attributes = 0;
    if (!attributesAt(dir, name, path, attributes))
        return -1;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    const bool readOnly = (permissions & (mode::UserWrite | mode::GroupWrite | mode::OtherWrite)) == 0;
    const DWORD wanted = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                                  : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (wanted == attributes)
        return 0;
    return ::SetFileAttributesW(wide(path), wanted ? wanted : FILE_ATTRIBUTE_NORMAL) ? 0 : fail();
}

int changeOwner(int fd, int, int)
{
    Entry entry;
    return lookUp(fd, entry) ? 0 : -1;
}

int changeOwnerAt(int dir, const char* name, int, int)
{
    QString path;
    DWORD attributes = 0;
    return attributesAt(dir, name, path, attributes) ? 0 : -1;
}

bool hasOwners()
{
    return false;
}

unsigned creationMask()
{
    return 0;
}

unsigned userId()
{
    return 0;
}

unsigned groupId()
{
    return 0;
}

QList<unsigned> groups()
{
    return {};
}

QString userName(unsigned)
{
    return {};
}

QString groupName(unsigned)
{
    return {};
}

QList<unsigned> groupMembers(unsigned)
{
    return {};
}

int userIdOf(const QString&)
{
    return -1;
}

int groupIdOf(const QString&)
{
    return -1;
}

int primaryGroupOf(unsigned)
{
    return -1;
}

std::int64_t fileSizeLimit()
{
    return -1;
}

FileSystem fileSystemOf(int fd)
{
    FileSystem fs;
    Entry entry;
    if (!lookUp(fd, entry))
        return fs;
    // Windows keeps the name of a file open anywhere from being replaced or removed, and its
    // folder from being renamed or removed, on every volume.
    fs.pinsOpen = true;
    wchar_t name[MAX_PATH + 1] = {};
    if (::GetVolumeInformationByHandleW(entry.handle, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)) {
        fs.known = true;
        fs.name = fromWide(name);
    }
    if (entry.path.startsWith(QLatin1String("\\\\?\\UNC\\"))) {
        fs.known = true;
        fs.network = true;
    } else if (entry.path.size() >= 6 && entry.path.at(5) == QLatin1Char(':')) {
        // A drive letter: a mapped network drive is DRIVE_REMOTE.
        const QString drive = entry.path.mid(4, 2) + QLatin1Char('\\');
        const UINT type = ::GetDriveTypeW(wide(drive));
        if (type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR)
            fs.known = true;
        fs.network = type == DRIVE_REMOTE;
    }
    return fs;
}

int processId()
{
    return int(::GetCurrentProcessId());
}

bool processAlive(int pid)
{
    if (pid <= 0)
        return true;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() != ERROR_INVALID_PARAMETER; // no such process; else not ours to ask
    DWORD code = 0;
    const bool alive = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
}

QString hostName()
{
    for (const COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameNetBIOS}) {
        wchar_t name[256] = {};
        DWORD size = 256;
        if (::GetComputerNameExW(format, name, &size) && size > 0)
            return QString::fromWCharArray(name, int(size));
    }
    return {};
}

QByteArray bootId()
{
    // The installation (the registry's machine id; a Wine prefix has its own, and its own
    // process ids) and the moment it booted; never like a Linux host's.
    wchar_t guid[64] = {};
    DWORD bytes = sizeof guid;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &bytes) != ERROR_SUCCESS)
        return {};
    // The boot's moment from the uptime (which counts the time asleep), to ten seconds: the
    // kernel's own boot time is not steady under Wine.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::int64_t booted = (ticks(now) / 10000000 - std::int64_t(::GetTickCount64() / 1000) + 5) / 10 * 10;
    return "win:" + QString::fromWCharArray(guid).toUtf8() + ':' + QByteArray::number(booted);
}

std::int64_t bootClockNs()
{
    // Interrupt time counts the time asleep (QueryUnbiasedInterruptTime's does not); where the
    // call is missing, the tick count does too, in milliseconds.
    using Query = void(WINAPI*)(ULONGLONG*);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "QueryInterruptTime")));
    if (query) {
        ULONGLONG t = 0;
        query(&t);
        return std::int64_t(t) * 100;
    }
    return std::int64_t(::GetTickCount64()) * 1000000;
}

namespace {

DWORD echoKept = 0; // the console's mode while echo is off
BOOL WINAPI putEchoBack(DWORD)
{
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), echoKept);
    return FALSE; // and the program ends as it would have
}

} // namespace

bool inputIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
}

bool setInputEcho(bool on)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode))
        return false;
    if (on) {
        const bool done = ::SetConsoleMode(input, mode | ENABLE_ECHO_INPUT);
        ::SetConsoleCtrlHandler(putEchoBack, FALSE);
        return done;
    }
    echoKept = mode | ENABLE_ECHO_INPUT;
    ::SetConsoleCtrlHandler(putEchoBack, TRUE);
    return ::SetConsoleMode(input, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
}

QString errorText(int err)
{
    // The system's own words in Russian where it has them (as the client shows every text);
    // else the C library's words for err, which the translations carry into Russian.
    if (lastWin32 != 0 && lastErrno == err) {
        const QString russian = formatted(lastWin32, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
        if (!russian.isEmpty())
            return russian;
    }
    const QString reason = reasonOf(err);
    if (!reason.isEmpty())
        return reason;
    if (lastWin32 != 0 && lastErrno == err) {
        const QString text = formatted(lastWin32, 0);
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Unknown error %1").arg(err);
}

} // namespace store::os
