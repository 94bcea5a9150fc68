#pragma once

// The store's one door to the operating system. Every file, folder, process and account call of
// the store goes through here; nothing above this folder includes a system header. The calls keep
// the shape of the POSIX ones the store's rules were written against (a descriptor, opens relative
// to a folder's descriptor, -1 and errno on failure), so that the rules read the same on both
// sides: posix/PosixOs.cpp hands them to the kernel, win32/Win32Os.cpp carries them out with
// CreateFileW and its kin on a table of handles, each with the path it was opened by.
//
// On Windows a descriptor is an index into that table; errno carries the POSIX number a Win32
// error maps to (a sharing violation is EBUSY, a reparse point where none may be is ELOOP), and
// errorText gives FormatMessageW's text of the Win32 error behind it.

#include "store/platform/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace store::os {

// The folder a relative path starts from (AT_FDCWD).
constexpr int CurrentFolder = -100;

// openAt's flags. Every descriptor is closed on exec and never becomes a controlling terminal.
enum OpenFlag : unsigned {
    ReadOnly = 0,
    WriteOnly = 1,
    ReadWrite = 2,
    AccessMask = 3,
    Create = 1u << 4,        // O_CREAT
    Exclusive = 1u << 5,     // O_EXCL: only when no entry of that name exists (EEXIST)
    Append = 1u << 6,        // O_APPEND: every write lands at the end as the file system sees it then
    Truncate = 1u << 7,      // O_TRUNC
    NoFollow = 1u << 8,      // O_NOFOLLOW: a link (junction, reparse point) as the name is ELOOP
    FolderOnly = 1u << 9,    // O_DIRECTORY: anything but a folder is ENOTDIR
    NonBlock = 1u << 10,     // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer
    PathOnly = 1u << 11,     // O_PATH: a handle good for reaching what is below it, not for reading
    NoLinksBelow = 1u << 12, // openat2's RESOLVE_NO_SYMLINKS: no link anywhere on a relative path
};

// statAt's flags.
enum StatFlag : unsigned {
    StatNoFollow = 1u << 0,  // AT_SYMLINK_NOFOLLOW: a link is described itself
    StatEmptyPath = 1u << 1, // AT_EMPTY_PATH: name "" describes dir itself
    // The attributes the name's lookup in this very call brought, with no second look
    // (statx with AT_STATX_DONT_SYNC): a FUSE mount that keeps no name cached asks its server
    // for the name at every call and gets the attributes with it.
    StatFromLookup = 1u << 2,
};

// renameAt's and removeAt's flags.
enum EntryFlag : unsigned {
    NoReplace = 1u << 0,    // renameAt: a taken name is EEXIST and nothing changes
    RemoveFolder = 1u << 1, // removeAt: the name is an (empty) folder (AT_REMOVEDIR)
};

// The file type and permission bits, with POSIX's values (st_mode). On Windows a file is
// TypeFile with 0644, or 0444 with the read-only attribute; a folder TypeFolder with 0755.
namespace mode {
constexpr unsigned TypeMask = 0170000, TypeFile = 0100000, TypeFolder = 0040000, TypeLink = 0120000, TypeFifo = 0010000,
                   TypeSocket = 0140000, TypeCharDevice = 0020000, TypeBlockDevice = 0060000;
constexpr unsigned SetUid = 04000, SetGid = 02000, Sticky = 01000;
constexpr unsigned UserRead = 0400, UserWrite = 0200, UserExec = 0100, GroupRead = 040, GroupWrite = 020,
                   GroupExec = 010, OtherRead = 04, OtherWrite = 02, OtherExec = 01;
constexpr unsigned Permissions = 07777;
} // namespace mode

constexpr bool isFile(unsigned m)
{
    return (m & mode::TypeMask) == mode::TypeFile;
}
constexpr bool isFolder(unsigned m)
{
    return (m & mode::TypeMask) == mode::TypeFolder;
}
constexpr bool isLink(unsigned m)
{
    return (m & mode::TypeMask) == mode::TypeLink;
}

// What stat tells of a file. device and inode are the volume serial number and the file index on
// Windows; uid and gid are 0 there (hasOwners() is false).
struct Stat {
    unsigned mode = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSec = 0; // last modification, since the epoch
    long mtimeNsec = 0;
};

// Files and folders. -1 (or false) and errno on failure; EINTR is never returned.
// A name's bytes as these calls take them and listNames gives them: the file system's own on
// POSIX (QFile::encodeName), UTF-8 on Windows (where QFile's is the ANSI code page).
QByteArray encodeName(const QString& name);
QString decodeName(const QByteArray& name);
// How many characters at the start of path name where an absolute path starts: "/" on POSIX; on
// Windows a drive ("C:\", "C:/", or "C:" alone, the drive's current folder), a UNC share
// ("\\server\share"), a long or device path ("\\?\C:\", "\\?\UNC\server\share"), or a
// leading separator (the current drive's root), "/" and "\" alike. 0 for a relative path.
qsizetype pathRootLength(const QString& path);
int openAt(int dir, const char* name, unsigned flags, unsigned createMode = 0);
int close(int fd);
int duplicate(int fd);
int statAt(int dir, const char* name, Stat* st, unsigned flags);
int statOf(int fd, Stat* st);
std::int64_t read(int fd, void* into, std::int64_t size);
std::int64_t readAt(int fd, void* into, std::int64_t size, std::int64_t offset);
std::int64_t write(int fd, const void* bytes, std::int64_t size);
std::int64_t writeAt(int fd, const void* bytes, std::int64_t size, std::int64_t offset);
// Where the next plain write of fd goes (lseek SEEK_CUR), and moving it (SEEK_SET).
std::int64_t position(int fd);
bool setPosition(int fd, std::int64_t offset);
// Whether plain writes of fd land at the end (O_APPEND) or at its position.
int setAppend(int fd, bool append);
int truncate(int fd, std::int64_t size);
int sync(int fd); // fsync, FlushFileBuffers
int renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int makeFolderAt(int dir, const char* name, unsigned createMode);
int removeAt(int dir, const char* name, unsigned flags);
// Gives from in fromDir a second name to in toDir (a hard link; EEXIST for a taken name).
int linkAt(int fromDir, const char* from, int toDir, const char* to);
// The names in the folder dir, without "." and "..", in no particular order.
bool listNames(int dir, QList<QByteArray>& names);
// Sets the modification time of fd, and of name in dir (a link not followed), to now.
int touch(int fd);
int touchAt(int dir, const char* name);
// Sets the access and modification times of fd, and of name in dir (a link not followed), to
// sec.nsec since the epoch.
int setTimes(int fd, std::int64_t sec, long nsec);
int setTimesAt(int dir, const char* name, std::int64_t sec, long nsec);
// Whether this process may write (and, with search, enter) name in dir by the account's rights.
int mayWriteAt(int dir, const char* name, bool search = false);
// Whether this process may do all of access (the mode's bits: MayRead 4, MayWrite 2, MayEnter 1) to name in dir.
enum Access : unsigned { MayEnter = 1, MayWrite = 2, MayRead = 4 };
int mayAccessAt(int dir, const char* name, unsigned access);
// What the link name in dir points to, as written in it (readlinkat; a junction's target on Windows).
std::int64_t readLinkAt(int dir, const char* name, char* into, std::int64_t size);

// Unix modes and owners. On Windows these change nothing and succeed (the share's own rights
// rule there), except that a mode without any write bit sets the read-only attribute.
int changeMode(int fd, unsigned permissions);
int changeModeAt(int dir, const char* name, unsigned permissions); // a link not followed
int changeOwner(int fd, int uid, int gid);                         // -1 keeps that one
int changeOwnerAt(int dir, const char* name, int uid, int gid);    // a link not followed
// Whether files have Unix owners, groups and modes here (false on Windows).
bool hasOwners();
unsigned creationMask();                    // the umask; 0 on Windows
unsigned userId();                          // the effective uid; 0 on Windows
unsigned groupId();                         // the effective gid; 0 on Windows
QList<unsigned> groups();                   // the supplementary groups
QString userName(unsigned uid);             // empty where unknown
QString groupName(unsigned gid);            // empty where unknown
QList<unsigned> groupMembers(unsigned gid); // the uids of the group's members, its primary ones too
int userIdOf(const QString& name);          // the uid of the account so named; -1 where unknown
int groupIdOf(const QString& name);         // the gid of the group so named; -1 where unknown
int primaryGroupOf(unsigned uid);           // the account's primary gid; -1 where unknown
std::int64_t fileSizeLimit();               // RLIMIT_FSIZE's soft limit in bytes; -1 for none

// What kind of file system holds fd.
struct FileSystem {
    bool known = false;
    bool fuse = false;    // a FUSE mount (sshfs, smbnetfs)
    bool network = false; // the kernel's NFS or SMB client, or a Windows network drive
    // A file open here, by this host or another, keeps its name from being replaced or removed
    // and its folder from being renamed or removed: the kernel's SMB client, every Windows
    // volume (a FUSE mount of SMB, smbnetfs, is not told apart here).
    bool pinsOpen = false;
    QString name; // the type's name where the system gives one ("NTFS", "SMB", ...)
};
FileSystem fileSystemOf(int fd);

// Processes and the system's words.
int processId();
// False only when pid is known to be gone on this host (ESRCH); true where it lives or cannot
// be told.
bool processAlive(int pid);
QString hostName();
// What tells this boot of this host, and the process ids its processes see (a container's own
// pid namespace), from every other host's and boot's: two processes of one bootId can ask
// processAlive about each other. Empty where it cannot be told.
QByteArray bootId();
// Nanoseconds on a clock that goes on while the host is suspended (CLOCK_BOOTTIME), from an
// arbitrary start: a laptop whose lid was closed sees the time that passed meanwhile.
std::int64_t bootClockNs();
// Whether standard input is a terminal (a console), and its echo of what is typed turned off
// (false where that fails) or put back; while it is off, a signal that ends the program puts it back too.
bool inputIsTerminal();
bool setInputEcho(bool on);
// The system's text for err (strerror as Qt gives it, qt_error_string; on Windows FormatMessageW's text of the Win32
// error that gave err on this thread, where there was one, in the system's language).
QString errorText(int err);

} // namespace store::os
