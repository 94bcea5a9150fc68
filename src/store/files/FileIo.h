#pragma once

// Small helpers the store's file code shares (internal to the store), on the door to the system.

#include "store/Error.h"
#include "store/files/SharedFolder.h"
#include "store/platform/Os.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace store::fileio {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// An open for reading of a path given as text (UTF-8 on disk); -1 and errno on failure.
// Never waits: a FIFO named like a data file opens at once instead of waiting for a writer.
// A symbolic link as the last component is not followed (ELOOP).
int openForReading(const QString& path);

// os::statAt, noted as the share's answer (flags os::StatNoFollow, StatEmptyPath and
// StatFromLookup as there). StatFromLookup matters on a FUSE mount that keeps no name cached
// (entry_timeout=0, as the share's mounts must be): it asks its server for the name at every
// call and gets the attributes with it, where a plain stat would ask once more. -1 and errno
// on failure.
int statAt(int dir, const char* name, os::Stat* st, unsigned flags);
// Tests only: statAt's call in place of the system's (nullptr: the system's again).
using StatFunction = int (*)(int dir, const char* name, os::Stat* st, unsigned flags);
void setStatForTesting(StatFunction stat);

// The reasons the store gives for what it refuses to read or write: something other than a
// regular file or a folder (a FIFO, a device, a socket), a symbolic link below the shared
// folder, and a hard link to a file of another owner.
QString notARegularFileReason();
QString symbolicLinkReason();
QString foreignHardLinkReason();
// The reason for errno err: the system's text, except ELOOP from an open that does not
// follow links, which is a link refused.
QString reasonFor(int err);

// Waits between the attempts of a step that finds a file missing or busy for an instant
// (another host's replace on an SMB share): pauses doubling from 1 ms, about a second in all.
class Backoff {
public:
    explicit Backoff(int budgetMs = 1000) : m_budget(budgetMs) { }
    // Sleeps before the next attempt; false (without sleeping) once the time is spent.
    bool pause();

private:
    int m_budget;
    int m_next = 1;
    int m_spent = 0;
};

// Attempts of a call that changes nothing (an open, a stat, a read) while the share answers
// EIO, as smbnetfs does for seconds at a time while several clients on one host make and
// remove files: pauses as Backoff's, for up to 8 s from the first EIO by the clock (a call
// over a cut link can itself take seconds), after which the EIO is the step's failure.
class IoRetry {
public:
    // momentary: every error of a share that cannot answer for a moment (isMomentaryError)
    // is worth another attempt, not only EIO.
    explicit IoRetry(bool momentary = false) : m_momentary(momentary) { }
    // Whether err is EIO (or momentary) and worth another attempt, after a pause.
    bool again(int err);

private:
    bool m_momentary;
    Backoff m_pauses{1 << 30};
    std::optional<std::chrono::steady_clock::time_point> m_first;
};

// Errors that a network share gives for an instant while another client replaces a file.
bool isTransientOpenError(int err);
// Errors of a share that cannot answer for a moment (smbnetfs's EIO, a busy or stale handle, a
// timeout): the call says nothing about the name, and is worth making again.
bool isMomentaryError(int err);

// folder and name joined by one "/".
QString joinedPath(const QString& folder, const QString& name);

// A folder's descriptor, either owned (closed with it) or borrowed from one held elsewhere
// (the shared folder's own descriptors, which a step uses without opening them again).
class DirRef {
public:
    DirRef() = default;
    DirRef(Fd owned) : m_owned(std::move(owned)), m_fd(m_owned.get()) { }
    static DirRef borrowed(int fd)
    {
        DirRef ref;
        ref.m_fd = fd;
        return ref;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    Fd m_owned;
    int m_fd = -1;
};

// A file's place below a base folder, reached without following symbolic links: its folder
// opened, and its own name as on disk.
struct Place {
    QString full;       // the whole path, for messages
    DirRef dir;         // the folder holding the file; invalid when the walk failed
    QByteArray name;    // the file's name in that folder
    int error = 0;      // why the walk failed (errno)
    QString failedPath; // the component the walk failed at
};

// Opens the folder name in the folder at (os::CurrentFolder: a path), following a link there only when
// follow; a folder that may be searched but not listed gives a handle good for reaching its
// files. -1 and errno on failure (ELOOP for a link not followed, ENOTDIR for something else).
int openFolder(int at, const QByteArray& name, bool follow);

// Opens the folders of parts (all but the last) one by one from the base folder, which
// itself may be a symbolic link (an administrator's mount point); none below it is followed.
Place placeBelow(const QString& base, const QStringList& parts);

// Fails for a place whose folders could not be opened, with make (StoreError::open or
// StoreError::create): a link on the way is named itself, any other cause with the file's path.
[[noreturn]] void failUnreached(const Place& place, StoreError (*make)(const QString&, const QString&, int));

// The place of an absolute path outside the shared folder (an export, the password file):
// the folders and a link as the last component are followed as the user's own choice.
Place placeOutside(const QString& full);

// Replaces the file at place by bytes, or creates it: a temporary file beside it
// ("." + name + ".tmp-" + 6 random letters or digits), written, synced, given the old
// file's mode and group, and renamed over it in the same folder, so that readers see the
// old or the new file whole. Only a regular file is replaced, never a link or what it
// points to. Fails with the create-failure message; then the old file is untouched and no
// temporary file stays. A share whose rename over a file removes the old one first (smbnetfs)
// and then fails leaves the name empty: the new file is then put there while the share
// answers, and only where it never does the failure says that the file is missing. Under the lock (a WriteFence on this
// thread) the temporary file is moved into the lock folder before the fence is checked and renamed from there, so that
// a holder whose lock was taken over after its check finds nothing to put in place: the step then fails with
// StoreError::lockLost() and nothing is written. seen, when given, is what the caller's stat of the place (a link
// not followed) found just before: the replace does not look again.
struct Seen {
    bool exists = false;
    os::Stat st;
    // Whether a file the mode gives no write permission at all counts as read-only instead of
    // asking the system: on a FUSE share the local check says nothing of the server's rights
    // (sshfs answers every check yes) and costs a round trip; the mode's write bits are the
    // file's read-only attribute there.
    bool writableByMode = false;
};
void replaceAt(const Place& place, const QByteArray& bytes, const Seen* seen = nullptr);
// replaceAt in two parts: the new file made, written and synced (on any thread, a WriteFence of the lock on it), then
// put in place after the fence (on the thread of the step). A prepared replace that is never finished is removed.
struct PreparedReplace;
std::shared_ptr<PreparedReplace> prepareReplace(Place place, const QByteArray& bytes, const Seen* seen = nullptr);
void finishReplace(PreparedReplace& prepared);

// The renames a replace ends with: os::renameAt with its flags (os::NoReplace). Without the lock they
// stay in one folder; under it the finished file goes into the lock folder and from there to
// its place (see replaceAt). Tests put another in its place (nullptr: the real one back) to
// act as a network share does.
using RenameFunction = int (*)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
void setRenameForTesting(RenameFunction rename);
// The create of a replace's temporary file and of an append's new file, likewise.
// The flags are os::openAt's.
using CreateFunction = int (*)(int dir, const char* name, unsigned flags, unsigned mode);
void setCreateForTesting(CreateFunction create);
int createFile(int dir, const char* name, unsigned flags, unsigned mode);
// The removal of a temporary file that was not put in place, and of a waiter's ticket in the
// lock's queue, likewise. A temporary file the share refuses to remove for longer than a
// moment is tried again at the process's next replace. The flags are os::removeAt's.
using RemoveFunction = int (*)(int dir, const char* name, unsigned flags);
void setRemoveForTesting(RemoveFunction remove);
int removeEntry(int dir, const char* name, unsigned flags);

// The longest name a folder holds, in bytes: Linux's NAME_MAX. A Windows folder holds 255
// UTF-16 units, never fewer than these bytes spell, so a name that fits here fits on both.
constexpr int LongestName = 255;
// What a temporary name adds to the name of the file it replaces, in bytes: a name longer
// than LongestName less this cannot be replaced, so it must not be created either.
constexpr int TemporaryNameExtra = 12; // "." before it, ".tmp-" and six characters after it
// Whether name (as on disk) is a temporary file of a replace, as temporaryName makes them.
bool isTemporaryName(const QByteArray& name);
// Whether name is a stand-in libfuse (sshfs) makes for a file renamed over or removed while
// this host had it open. It removes the stand-in at the file's last close, but a close that
// races the rename leaves it for good. Removing one is safe: an open copy on its host is
// hidden again, and the server keeps other hosts' open handles.
bool isStandInName(const QByteArray& name);

// The sync an append and a replace make of the file they wrote. Tests put another in its
// place (nullptr: the real one back) to act as a disk whose sync fails.
using SyncFunction = int (*)(int fd);
void setSyncForTesting(SyncFunction sync);
int syncFile(int fd);
// The write of an append, likewise (a share that answers a write with an error).
using WriteFunction = std::int64_t (*)(int fd, const void* bytes, std::int64_t size);
void setAppendWriteForTesting(WriteFunction write);
std::int64_t appendWrite(int fd, const void* bytes, std::int64_t size);
// Makes the following writes of fd go to offset (its appending taken away); false and errno.
bool writeFromOffset(int fd, qint64 offset);
// The cause of a write from offset at that wrote no byte and gave no error: EFBIG where at
// is at the file-size limit (os::fileSizeLimit) or past it, else ENOSPC (a full disk).
int noRoomCause(qint64 at);

// replaceAt for an absolute path outside the shared folder (placeOutside).
void writeWhole(const QString& full, const QByteArray& bytes);

// What a data file's stat after its open shows must be: a regular file, and no hard link to
// another owner's file. The refusal's reason, or empty text when it is one.
QString refusalOf(const os::Stat& st, const os::Stat& folder);

// The mode a new file in folder gets (creation::newFileMode: from the folder, not the umask alone).
unsigned creationMode(const os::Stat& folder);
// The process's umask (read by setting it, under a lock).
unsigned processUmask();

// Gives fd, a file or folder just created in folder, the group creation::newEntryGroup wants
// where the create gave it another, as the create answered it (no round trip on a network
// share). A change of group may clear the setgid bit: the caller sets the mode after it.
void giveFolderGroup(int fd, const os::Stat& folder);

FileIdentity identityOf(const os::Stat& st);

// One read at an offset of at most ReadPart bytes, noted as the share's answer: a long read is many
// answers, so that a large file read over a slow link is not taken for a share that is silent.
constexpr qint64 ReadPart = qint64(1) << 20;
std::int64_t readPart(int fd, char* into, qint64 size, qint64 offset);

// Reads size bytes from offset (fewer at end of file); false and errno on a read error.
bool readAt(int fd, qint64 offset, qint64 size, QByteArray& out);

// Reads from offset to the end of the file; sizeHint is what its stat said. A read that returns
// less than asked for is the end: a regular file gives fewer bytes only there, so a file of
// the size the stat said costs one read, not a second one that returns nothing.
bool readToEnd(int fd, qint64 offset, qint64 sizeHint, QByteArray& out);

// Writes all of bytes at offset; false and errno on failure. A short write is followed by one
// of the rest, whose error names the cause (EFBIG past the file-size limit); a write that
// writes nothing without an error gives noRoomCause.
bool writeAt(int fd, qint64 offset, const QByteArray& bytes);

// Takes the result of a call whose failure changes nothing for the caller (a mode a share
// does not keep, a folder sync a FUSE mount does not offer); a cast to void would not tell
// the compiler so for functions marked to warn about an unused result.
inline void bestEffort(int /*result*/)
{
}

// Sleeps for the given number of milliseconds.
void sleepMs(int ms);

} // namespace store::fileio
