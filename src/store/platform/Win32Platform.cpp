// The Win32 side of the store's door to the system. Windows opens by path, so a folder keeps
// its long path (\\?\C:\... or \\?\UNC\server\share\...) beside its handle; every open below it
// asks for the reparse point itself (FILE_FLAG_OPEN_REPARSE_POINT) and refuses one, as the
// POSIX side refuses a symbolic link. Files are opened sharing read, write and delete, so that
// other clients can read, append to and replace a file this one holds open.

#include "store/platform/Platform.h"

#include <windows.h>

// Newer codes than MinGW-w64's headers of Debian 12 know.
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace store::platform {
namespace {

Code codeOf(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
        return Code::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return Code::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NETWORK_ACCESS_DENIED:
        return Code::Access;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
        return Code::Busy;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_REPARSE_TAG_INVALID:
        return Code::IsLink;
    case ERROR_DIRECTORY:
        return Code::NotFolder;
    case ERROR_DIRECTORY_NOT_SUPPORTED:
        return Code::IsFolder;
    case ERROR_DIR_NOT_EMPTY:
        return Code::NotEmpty;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
        return Code::NoSpace;
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_SEM_TIMEOUT:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_DEV_NOT_EXIST:
        return Code::Io;
    default:
        return Code::Other;
    }
}

bool fail(Error& error, DWORD err = ::GetLastError())
{
    error = {codeOf(err), int(err)};
    return false;
}

Handle failed(Error& error, DWORD err = ::GetLastError())
{
    fail(error, err);
    return Handle();
}

const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

HANDLE native(const Handle& handle)
{
    return reinterpret_cast<HANDLE>(handle.native());
}

// One name inside a folder: a separator or a drive's colon would reach past it.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char(':'));
}

QString below(const Folder& at, const QString& name)
{
    return at.path + QLatin1Char('\\') + name;
}

// The long form of a path, which lifts the 260-character limit and takes names as they are.
QString longPath(const QString& path)
{
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return native;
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

qint64 msSinceEpoch(const FILETIME& time)
{
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime; // 100 ns since 1601
    return ticks / 10000 - 11644473600000LL;
}

bool describe(HANDLE file, Info& info, Error& error)
{
    BY_HANDLE_FILE_INFORMATION about{};
    if (!::GetFileInformationByHandle(file, &about))
        return fail(error);
    info = Info{};
    if (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        info.kind = Kind::Link;
    else if (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        info.kind = Kind::Folder;
    else if (about.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        info.kind = Kind::Other;
    else
        info.kind = Kind::File;
    info.size = (qint64(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    info.modifiedMs = msSinceEpoch(about.ftLastWriteTime);
    info.id = {about.dwVolumeSerialNumber, (std::uint64_t(about.nFileIndexHigh) << 32) | about.nFileIndexLow};
    info.links = about.nNumberOfLinks;
    info.readOnly = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return true;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file (never a folder or a reparse point) inside at.
Handle openFile(const Folder& at, const QString& name, DWORD access, DWORD disposition, Error& error)
{
    if (!plainName(name))
        return failed(error, ERROR_INVALID_NAME);
    const QString path = below(at, name);
    HANDLE file = ::CreateFileW(wide(path), access, ShareAll, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        // A folder cannot be opened as a file: say so rather than "access denied".
        const DWORD attributes = ::GetFileAttributesW(wide(path));
        if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return failed(error, ERROR_DIRECTORY_NOT_SUPPORTED);
        return failed(error, err);
    }
    Handle handle(reinterpret_cast<std::intptr_t>(file));
    Info info;
    if (!describe(file, info, error))
        return Handle();
    if (info.kind == Kind::Link)
        return failed(error, ERROR_CANT_ACCESS_FILE);
    if (info.kind != Kind::File)
        return failed(error, ERROR_DIRECTORY_NOT_SUPPORTED);
    return handle;
}

Folder openFolderAt(const QString& path, bool follow, Error& error)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE dir = ::CreateFileW(wide(path), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                               flags, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return {failed(error), path};
    Handle handle(reinterpret_cast<std::intptr_t>(dir));
    Info info;
    if (!describe(dir, info, error))
        return {Handle(), path};
    if (info.kind == Kind::Link)
        return {failed(error, ERROR_CANT_ACCESS_FILE), path};
    if (info.kind != Kind::Folder)
        return {failed(error, ERROR_DIRECTORY), path};
    return {std::move(handle), path};
}

} // namespace

QString Error::text() const
{
    wchar_t* buffer = nullptr;
    const DWORD size = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(system), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)) : QStringLiteral("Error %1").arg(system);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

Handle& Handle::operator=(Handle&& other) noexcept
{
    if (this != &other) {
        if (valid())
            ::CloseHandle(reinterpret_cast<HANDLE>(m_native));
        m_native = other.m_native;
        other.m_native = invalid();
    }
    return *this;
}

Handle::~Handle()
{
    if (valid())
        ::CloseHandle(reinterpret_cast<HANDLE>(m_native));
}

std::intptr_t Handle::invalid()
{
    return reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

Folder openRoot(const QString& path, Error& error)
{
    return openFolderAt(longPath(path), true, error);
}

Folder openFolder(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return {failed(error, ERROR_INVALID_NAME), below(at, name)};
    return openFolderAt(below(at, name), false, error);
}

bool infoAt(const Folder& at, const QString& name, Info& info, Error& error)
{
    if (!plainName(name))
        return fail(error, ERROR_INVALID_NAME);
    HANDLE file = ::CreateFileW(wide(below(at, name)), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(error);
    const Handle handle(reinterpret_cast<std::intptr_t>(file));
    return describe(file, info, error);
}

bool infoOf(const Handle& file, Info& info, Error& error)
{
    return describe(native(file), info, error);
}

Handle openRead(const Folder& at, const QString& name, Error& error)
{
    return openFile(at, name, GENERIC_READ, OPEN_EXISTING, error);
}

Handle createNew(const Folder& at, const QString& name, Error& error)
{
    return openFile(at, name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, error);
}

Handle openAppend(const Folder& at, const QString& name, bool create, Error& error)
{
    return openFile(at, name, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING, error);
}

bool readAt(const Handle& file, qint64 offset, qint64 size, QByteArray& out, Error& error)
{
    out.resize(size);
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(offset + done) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        DWORD got = 0;
        const DWORD ask = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!::ReadFile(native(file), out.data() + done, ask, &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            out.clear();
            return fail(error);
        }
        if (got == 0)
            break;
        done += got;
    }
    out.truncate(done);
    return true;
}

namespace {

// Writes all of bytes at offset; offset -1 is the file's end as the system sees it at each write
// (both halves of the offset 0xFFFFFFFF: FILE_WRITE_TO_END_OF_FILE, as an append handle has).
bool writeAll(const Handle& file, qint64 offset, const QByteArray& bytes, Error& error)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        if (offset < 0) {
            at.Offset = 0xffffffffu;
            at.OffsetHigh = 0xffffffffu;
        } else {
            at.Offset = DWORD(quint64(offset + done) & 0xffffffffu);
            at.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        }
        DWORD put = 0;
        const DWORD ask = DWORD(qMin<qint64>(bytes.size() - done, 1 << 30));
        if (!::WriteFile(native(file), bytes.constData() + done, ask, &put, &at))
            return fail(error);
        if (put == 0)
            return fail(error, ERROR_DISK_FULL);
        // An append is one write: a part of it at the end would leave a torn line.
        if (offset < 0 && qint64(put) != bytes.size())
            return fail(error, ERROR_DISK_FULL);
        done += put;
    }
    return true;
}

} // namespace

bool writeAt(const Handle& file, qint64 offset, const QByteArray& bytes, Error& error)
{
    return writeAll(file, offset, bytes, error);
}

bool append(const Handle& file, const QByteArray& bytes, Error& error)
{
    return writeAll(file, -1, bytes, error);
}

bool flush(const Handle& file, Error& error)
{
    return ::FlushFileBuffers(native(file)) || fail(error);
}

bool rename(const Folder& fromFolder, const QString& from, const Folder& toFolder, const QString& to, bool replace,
            Error& error)
{
    if (!plainName(from) || !plainName(to))
        return fail(error, ERROR_INVALID_NAME);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return ::MoveFileExW(wide(below(fromFolder, from)), wide(below(toFolder, to)), flags) || fail(error);
}

bool makeFolder(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return fail(error, ERROR_INVALID_NAME);
    return ::CreateDirectoryW(wide(below(at, name)), nullptr) || fail(error);
}

bool removeFolder(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return fail(error, ERROR_INVALID_NAME);
    return ::RemoveDirectoryW(wide(below(at, name))) || fail(error);
}

bool removeFile(const Folder& at, const QString& name, Error& error)
{
    if (!plainName(name))
        return fail(error, ERROR_INVALID_NAME);
    return ::DeleteFileW(wide(below(at, name))) || fail(error);
}

bool list(const Folder& at, QStringList& names, Error& error)
{
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileExW(wide(at.path + QLatin1String("\\*")), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return fail(error);
    names.clear();
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    } while (::FindNextFileW(search, &entry));
    const DWORD err = ::GetLastError();
    ::FindClose(search);
    return err == ERROR_NO_MORE_FILES || fail(error, err);
}

} // namespace store::platform
