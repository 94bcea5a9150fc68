#pragma once

#include "store/formats/Lines.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace store {

class AppendWatch;

// What identifies one version of a file cheaply: taken with a stat of a descriptor
// opened for the purpose, so that a network share revalidates it at open time.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The shared folder of one client: every path of the program is relative to it.
// Names compare without regard to letter case (Latin and Cyrillic), "/" and "\" are
// both separators. Replaces are atomic (a temporary file in the same folder renamed over
// the old one), appends add whole lines in place; read-modify-write steps run under lock()
// so no client loses another's line; each write made under the lock first checks that the
// lock is still this client's (FolderLock::fence) and writes nothing when it is not. Below the shared folder (which
// itself may be a link) no symbolic link is followed: a link in the way is refused with a message naming it. The shared
// folder and Users are opened once and the steps work from those descriptors, so a mount that goes away is never taken
// for the share (see checkShare). One object is used by one thread at a time (the worker that runs the steps): its
// caches and descriptors are its own, and nothing in it is shared with other objects.
class SharedFolder {
public:
    explicit SharedFolder(QString root);
    ~SharedFolder();
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const QString& root() const { return m_root; }

    // The path on disk for a relative path: each existing component in the spelling it
    // has on disk (an exact match first, else the first case-blind match in name order),
    // the components that do not exist yet as given. Absolute result. A spelling found without
    // regard to letter case is remembered and checked with one stat at each later use; it is
    // looked up again only once it no longer exists.
    QString resolve(const QString& relativePath) const;

    // A regular file exists at the path (a folder never counts). A symbolic link to a regular
    // file counts too, so that the step that follows refuses it aloud rather than taking the
    // file for missing. Throws StoreError (an open's) when the share cannot say for 8 s (EIO,
    // EBUSY), rather than answer "no".
    bool fileExists(const QString& relativePath) const;

    // The one existence test: name itself, then each ";"-separated folder joined with
    // "\" (none added after a trailing separator or ":"). The path found, or empty text.
    QString locateFile(const QString& name, const QString& folders) const;

    // Loads the whole file. Fails with the open-failure message (full path, reason), also for
    // a folder, FIFO or device at the path, which is never read or waited on.
    Lines load(const QString& relativePath) const;
    // A read started ahead of the step's other calls: where the share takes calls side by
    // side, the file is opened and read on a thread of its own meanwhile (from the folder's
    // descriptor and the name as last spelled, nothing of this object touched there), and
    // load(path, ahead) takes what it read. Anything unusual it met (a missing name, a link, no
    // regular file, a failed read) is left to load's own read, which then fails or succeeds as
    // it would have. Elsewhere nothing is started and load reads itself.
    struct ReadAhead;
    std::shared_ptr<ReadAhead> readAhead(const QString& relativePath) const;
    Lines load(const QString& relativePath, const std::shared_ptr<ReadAhead>& ahead) const;
    // A look at an entry's attributes started ahead in the same way: statEntry(path, st, ahead)
    // takes it when it found the entry, and looks itself otherwise.
    struct StatAhead;
    std::shared_ptr<StatAhead> statAhead(const QString& relativePath) const;
    // Loads the whole file as bytes, with the identity of what was read.
    QByteArray loadBytes(const QString& relativePath, FileIdentity* identity = nullptr,
                         ReadAhead* ahead = nullptr) const;

    // Writes the lines whole and atomically: created if missing (in the spelling given),
    // replaced under its existing name if present; only a regular file is ever replaced.
    // Fails with the create-failure message; then the old file is untouched and no stray
    // temporary file stays.
    void save(const QString& relativePath, const Lines& lines) const;
    void saveBytes(const QString& relativePath, const QByteArray& bytes) const;
    // A save under the lock started ahead of the step's other writes: where the share takes
    // calls side by side, its new file is made, written and synced in the lock folder on a
    // thread of its own meanwhile (beside an append), and save(path, lines, ahead) puts it in
    // place after its fence, or fails with what the making met. Elsewhere, or without the
    // lock, nothing is started and save makes it itself. One that is never saved is removed
    // (it lives within the hold it was started in).
    struct SaveAhead;
    std::shared_ptr<SaveAhead> saveAhead(const QString& relativePath, const Lines& lines) const;
    void save(const QString& relativePath, const Lines& lines, const std::shared_ptr<SaveAhead>& ahead) const;

    // Adds bytes at the end of the file, created if missing; the caller holds the lock. The
    // bytes land at the file's end as the file system sees it at the write (O_APPEND), never
    // at an offset learned before. A last line without its line end (a writer that died
    // mid-append) is completed first: LF after a final CR, CR LF otherwise. Synced before it
    // returns. Fails with the create-failure message when nothing of it stays in the file
    // (what did land is cut off again, and only while nothing follows it). When that cannot
    // be made sure (the sync failed and so did the undoing, or another writer's bytes follow)
    // it fails with its own message saying the bytes may be in the file, and sets
    // *mayHaveLanded: the caller must not write them again.
    void appendBytes(const QString& relativePath, const QByteArray& bytes, bool* mayHaveLanded = nullptr) const;
    struct AppendOptions {
        // The file must be there: one that is missing or cannot be opened fails as load()
        // fails on it, and nothing is created.
        bool existing = false;
        // Runs once the file is open, before its end is looked at and the bytes are written:
        // the reads a step makes before its write (sending: the profile), so that the file's
        // open and the lock's fence go on while they run.
        std::function<void()> beforeWrite;
        // The file's last byte when it is known for the file as it is right before the write
        // (what a follower of it saw): no read of it from the share then.
        std::function<std::optional<char>(const FileIdentity&)> lastByte;
        // Set when the write landed late and its bytes are in the file where it went (the
        // append then fails, saying so): it took longer than the lock's fence allows, and the
        // lock was another client's by then.
        bool* late = nullptr;
        // A write under the lock follows this one (a save started ahead): its fence's look is
        // asked for as soon as this write's fence has passed, so that it goes on beside the write
        // (read as the write starts: beforeWrite may set it).
        bool fenceFollows = false;
    };
    void appendBytes(const QString& relativePath, const QByteArray& bytes, const AppendOptions& options,
                     bool* mayHaveLanded = nullptr) const;
    // Where a write goes to the offset the client gives (SMB), a holder whose write the share
    // held up past the stale time lands it where the file ended before, over what the next
    // holder appended since. There the blocks this object appended are kept for a few minutes,
    // and this call, made at every refresh tick, makes sure each is still in its file at or
    // after the place it went to: one that another client's late write covered is appended
    // again, once, as it was, under the lock (AppendWatch). A file cleared meanwhile is left
    // as it is. Returns how many blocks were appended again; fails never (what cannot be looked
    // at or written now is looked at again at the next call). A late landing of this object's
    // own append fails that append with a message saying so (AppendOptions::late).
    int keepAppendsWhole() const;

    // Removes the temporary files that replaces of this store left behind (a client killed
    // mid-save) in the shared folder and in Users, when they were last written more than
    // olderThan ago; a replace in progress writes its file within milliseconds. Takes the
    // lock (so no replace of a client that keeps to it is under way) and returns the names
    // removed, relative to the shared folder. Meant for a client's tick every few minutes.
    QStringList sweepTemporaries(std::chrono::seconds olderThan = std::chrono::minutes(5)) const;

    // Fails unless the shared folder's path still leads to the folder this object first
    // opened, and its Users to the same Users (device and inode, two stats): a network mount
    // that went away leaves an empty local folder at its path, which must not be taken for
    // the share. The error says "Общая папка ... больше не доступна" (kind Create when
    // forWrite, else Open). Reads and writes go through the descriptors opened at the start,
    // so they never reach such a folder (the lock as well); this check is what writes made by
    // path rely on, and what refuses a locked step on a share that is gone. Where the path
    // leads to another folder that is a shared folder (the mount came back), the folder is
    // opened anew from it instead (renewAtPath) and the step goes on there.
    void checkShare(bool forWrite) const;

    // The entry at the path as a stat shows it through the folder's descriptors (a link not
    // followed), and the file opened for reading the same way: the chat log follower's one
    // call per idle tick and its open. -1 with errno on failure; a share gone away throws.
    int statEntry(const QString& relativePath, os::Stat* st) const;
    int statEntry(const QString& relativePath, os::Stat* st, StatAhead* ahead) const;
    int openReadOnly(const QString& relativePath) const;
    // The file opened for reading and writing the same way (not for appending), for a write at
    // an offset under the lock.
    int openForUpdate(const QString& relativePath) const;
    // The stat of a file just opened through the folder: on a FUSE mount the attributes its
    // lookup brought (os::StatFromLookup), no request more.
    int statOpened(int fd, os::Stat* st) const;
    // The share is a network client that takes requests of several threads at once (sshfs,
    // NFS, the kernel's SMB client): a step's independent calls are made side by side there,
    // each a round trip to the server. Not on a local disk (nothing to gain) nor through
    // smbnetfs (seen to hang). Known once the folder has been opened.
    bool readsSideBySide() const;

    // No regular file is at the path, and none comes back across retries for about a second:
    // an SMB share shows a file missing for an instant while another host replaces it. The
    // test before any step that would write a new file because the old one "is missing".
    // A missing folder, and an entry that is no regular file (a link, a FIFO, a folder; the
    // write that follows refuses it with its reason), answer true at once.
    bool surelyMissing(const QString& relativePath) const;

    // The identity of the file now, or nothing when it is missing or not a file.
    std::optional<FileIdentity> identity(const QString& relativePath) const;

private:
    struct Anchor;
    struct Target;
    // The shared folder and Users opened once, and what they were at the start.
    Anchor* anchor() const;
    Target targetOf(const QString& relativePath) const;
    // Where a call made beside the step goes: a descriptor of the file's folder of its own (the
    // thread uses nothing of this object's) and the name in it; nothing where the share takes
    // no calls side by side or the path is not a plain one below the shared folder.
    struct AheadPlace;
    std::optional<AheadPlace> aheadPlace(const QString& relativePath) const;
    [[noreturn]] void gone(bool forWrite, bool dropDescriptors = true) const;
    // op on the entry at the path, through the folder's descriptors; -1 with errno.
    int onEntry(const QString& relativePath, const std::function<int(int, const char*)>& op) const;
    mutable std::unique_ptr<Anchor> m_anchor;
    // The share was found gone (its path led nowhere, or to another folder): until a look at
    // the path finds it again (or a shared folder there, opened anew), every call fails as
    // that look does, reads through the descriptors still open included, so that nothing
    // reads as an answer of the share while its writes are refused.
    mutable bool m_gone = false;
    // What this object appended lately, where writes go to the client's offset.
    mutable std::unique_ptr<AppendWatch> m_watch;
    struct StartedAs {
        bool root = false;
        quint64 rootDevice = 0;
        quint64 rootInode = 0;
        bool users = false;
        quint64 usersDevice = 0;
        quint64 usersInode = 0;
        // FUSE file systems (smbnetfs) may number the same folder anew at each lookup: there
        // only the device tells the share from what lies under its mount point.
        bool stableInodes = true;
        // On FUSE a name is looked up anew at each use (entry_timeout=0), which brings its
        // attributes: stats take those (os::StatFromLookup) instead of asking the server again.
        bool fuse = false;
        // Calls of several threads at once pay off and are safe (readsSideBySide).
        bool sideBySide = false;
        // An SMB share as Linux reaches it (smbnetfs, the kernel's client): every write goes to
        // the offset the client gives (writesAtOffset). A Windows network drive is not taken
        // for one: how its writes of an append land is not known, so a write answered with an
        // error is never made again where a late one could double it.
        bool smb = false;
        // A file open in a folder keeps the folder from being moved and the file from being
        // replaced (SMB, every Windows volume): LockTimes::stageBeside.
        bool pinsOpen = false;
    };
    mutable StartedAs m_started;
    // The path leads to another folder than the one opened, and that folder is a shared folder
    // (a network mount that went away and came back at the path, with a new device number): it
    // is opened anew and what was learnt of the old one forgotten. False (nothing changed)
    // where the path leads to no shared folder (an empty folder left at a mount point) or a
    // hold is under way.
    bool renewAtPath() const;
    bool sameAs(const os::Stat& st, quint64 device, quint64 inode) const;
    // Names of files in the shared folder or Users found without regard to letter case: the
    // name asked for (with its folder) to the name on disk.
    mutable QHash<QString, QByteArray> m_names;

    // Spellings found without regard to letter case: the path as asked for (separators made
    // "/") to the full path found on disk.
    mutable QHash<QString, QString> m_spellings;
    // Files a load found missing through a whole retry window: missing, not replaced for an
    // instant. The next load of one retries only briefly, so that a step that fails at every
    // tick (a current profile that is gone) does not stall the window each time.
    mutable QSet<QString> m_missing;
    // What the loads of the current hold found, by the name asked for (m_names' keys): a save
    // of the same file within the hold replaces what was read without a look of its own, as
    // every writer takes the lock. Emptied when the hold ends, and a file's entry at its save.
    struct Loaded {
        QByteArray name; // in its folder, as on disk
        QString full;
        os::Stat st;
    };
    mutable QHash<QString, Loaded> m_loadedInHold;
    void rememberLoaded(const QString& key, const QByteArray& name, const QString& full, const os::Stat& st) const;

public:
    // Holds the lock between clients for one read-modify-write step.
    class Lock {
    public:
        Lock(Lock&&) noexcept;
        Lock& operator=(Lock&&) = delete;
        ~Lock();

    private:
        friend class SharedFolder;
        explicit Lock(const SharedFolder* owner);
        const SharedFolder* m_owner;
    };
    // Takes the lock between the clients of the shared folder (FolderLock), waiting in turn
    // while others hold it; fails with StoreError::busy() (naming the holder) once the lock
    // made no progress for lockWait(). Something other than a lock folder at its name, or a
    // folder that refuses the lock (read-only, full, no rights), fails at once (StoreError
    // kind Lock). Reentrant within one SharedFolder object (a step that calls another locked
    // step does not deadlock itself); not to be called from the wait hook. The lock, and the
    // writes made under it, belong to one thread at a time (a worker thread, not the GUI's).
    Lock lock() const;

    // Called every few tens of milliseconds while lock() waits, on the thread that waits;
    // done, when set, once such a wait has ended, taken or not.
    void setWaitHook(std::function<void()> hook, std::function<void()> done = {});
    // The participant this client works for, written into the lock's owner record so that
    // another client's "busy" message can name them. Any thread; takes effect at the next lock.
    void setParticipant(const QString& name);
    // The lock of this shared folder as it stands now (for the folder check): nothing when
    // no lock folder is at its name.
    std::optional<LockState> describeLock() const;

    // Name of the lock folder in the shared folder.
    static QString lockFileName();
    // How long lock() waits, and after how long an unrefreshed lock counts as stale.
    static std::chrono::milliseconds lockWait();
    static std::chrono::milliseconds staleLockTime();
    // The lock's times for every folder of this process; tests only (shorter waits, a
    // skewed clock). The program keeps the defaults.
    static void setLockTimes(const LockTimes& times);
    static LockTimes lockTimes();
    // Tests only: readsSideBySide() answers this in the process, whatever the share (nothing:
    // as the share is).
    static void setSideBySideForTesting(std::optional<bool> sideBySide);
    // Tests only: whether an append's sync the share answers with EIO is asked again, as on a
    // FUSE share (nothing: as the share is).
    static void setSyncAgainForTesting(std::optional<bool> again);
    // Tests only: whether an append's write goes to the offset the client gives, as on SMB, so
    // that one answered EIO is made again at its place (nothing: as the share is).
    static void setWritesAtOffsetForTesting(std::optional<bool> atOffset);

private:
    friend class AppendWatch; // its writes are fenced by this object's lock
    void unlock() const;
    // Whether a sync the share answered with EIO is worth asking again (a FUSE share).
    bool asksSyncAgain() const;
    // Whether a write lands at the offset the client gives, never at an end the server finds
    // (SMB has no append): a write answered EIO that lands late then lands at its place.
    bool writesAtOffset() const;
    // The lock this object holds, for the fence of its writes; null when it holds none.
    const FolderLock* heldLock() const;

    QString m_root;
    mutable int m_lockDepth = 0;
    mutable bool m_waiting = false;
    mutable std::unique_ptr<FolderLock> m_held;
    // The hooks and the participant may be set from another thread than the one that locks.
    mutable std::mutex m_settingsMutex;
    std::function<void()> m_waitHook;
    std::function<void()> m_waitDone;
    QString m_participant;
};

} // namespace store
