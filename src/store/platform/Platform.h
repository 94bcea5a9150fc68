#pragma once

// The store's one door to the operating system's files: a folder handle, opens relative to it,
// a file's identity, an exclusive create, an append at the file's true end, writes and flushes,
// a rename that replaces or refuses, folders made and removed, listings and removals. The POSIX
// side (PosixPlatform.cpp) and the Win32 side (Win32Platform.cpp) each implement it; no symbolic
// link, junction or other reparse point below a folder handle is ever followed.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace store::platform {

// What a call's failure means for the store's rules. The system's own number stays beside it for
// the text a member reads.
enum class Code {
    None,
    NotFound,  // no such file or folder
    Exists,    // the name is taken (exclusive create, folder create, rename without replace)
    Access,    // not allowed
    Busy,      // held by another (a Windows sharing violation, an SMB open file)
    IsLink,    // a symbolic link, junction or reparse point, refused
    NotFolder, // a file where a folder was asked for
    IsFolder,  // a folder where a file was asked for
    NotEmpty,  // a folder that still holds entries
    NoSpace,   // the disk or the quota is full
    Io,        // the device or the share failed
    Other,
};

struct Error {
    Code code = Code::None;
    int system = 0; // errno on POSIX, GetLastError() on Windows
    // The system's text for it (strerror, FormatMessageW), in the system's language.
    QString text() const;
    explicit operator bool() const { return code != Code::None; }
};

// A file's identity: device and inode on POSIX, volume serial number and file index on Windows.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

enum class Kind { File, Folder, Link, Other };

struct Info {
    Kind kind = Kind::Other;
    qint64 size = 0;
    qint64 modifiedMs = 0; // since the epoch
    FileId id;
    quint32 links = 1;     // the number of names the file has
    bool readOnly = false; // no write permission in its mode, or the read-only attribute
};

// An open file or folder; closed with it.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::intptr_t native) : m_native(native) { }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_native(other.m_native) { other.m_native = invalid(); }
    Handle& operator=(Handle&& other) noexcept;
    ~Handle();
    bool valid() const { return m_native != invalid(); }
    std::intptr_t native() const { return m_native; }
    static std::intptr_t invalid();

private:
    std::intptr_t m_native = invalid();
};

// An open folder and the path it was opened by (Windows opens below it by path).
struct Folder {
    Handle handle;
    QString path;
    bool valid() const { return handle.valid(); }
};

// The folder at path, following links on the way (the shared folder may be a mount point or a
// link an administrator made). Paths may be relative, absolute, drive-letter or UNC on Windows.
Folder openRoot(const QString& path, Error& error);
// The folder name inside at; a link there is refused (IsLink), a file is NotFolder.
Folder openFolder(const Folder& at, const QString& name, Error& error);

// What name inside at is, without following a link (a link is Kind::Link).
bool infoAt(const Folder& at, const QString& name, Info& info, Error& error);
bool infoOf(const Handle& file, Info& info, Error& error);

// Opens name inside at for reading, sharing it with writers and with renames over it; a link
// is refused (IsLink), a folder is IsFolder.
Handle openRead(const Folder& at, const QString& name, Error& error);
// Creates name inside at for writing, only when no entry of that name exists (Exists).
Handle createNew(const Folder& at, const QString& name, Error& error);
// Opens name inside at so that every write lands at the file's end as the system sees it at that
// moment, whoever else appends (O_APPEND, FILE_APPEND_DATA); create makes it when missing.
Handle openAppend(const Folder& at, const QString& name, bool create, Error& error);

// Reads up to size bytes from offset (fewer at the end of the file).
bool readAt(const Handle& file, qint64 offset, qint64 size, QByteArray& out, Error& error);
// Writes all of bytes at offset.
bool writeAt(const Handle& file, qint64 offset, const QByteArray& bytes, Error& error);
// Writes all of bytes at the end of a file opened by openAppend.
bool append(const Handle& file, const QByteArray& bytes, Error& error);
// Has the file's written bytes reach the disk (fsync, FlushFileBuffers).
bool flush(const Handle& file, Error& error);

// Renames from (in fromFolder) to to (in toFolder): replace puts it over a file of that name,
// otherwise a taken name fails with Exists and nothing changes.
bool rename(const Folder& fromFolder, const QString& from, const Folder& toFolder, const QString& to, bool replace,
            Error& error);
bool makeFolder(const Folder& at, const QString& name, Error& error);
bool removeFolder(const Folder& at, const QString& name, Error& error);
bool removeFile(const Folder& at, const QString& name, Error& error);
// The names of the entries inside at, without "." and "..", in no particular order.
bool list(const Folder& at, QStringList& names, Error& error);

} // namespace store::platform
