#pragma once

// The lock between the clients of one shared folder, on a local disk and on network shares
// (SMB through smbnetfs, SFTP through sshfs, NFS, a Windows network drive), one lock for
// Linux and Windows clients alike.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace store {

// The lock's times. The defaults are the program's; tests may shorten the wait or skew the
// holder's clock (SharedFolder::setLockTimes).
struct LockTimes {
    // How long a client waits for the lock before it gives up and writes nothing (while the
    // lock makes no progress; on a share whose looks at the lock are slow, as long as
    // twenty of them, up to the maximum hold).
    std::chrono::milliseconds wait{10000};
    // A lock whose owner record a waiter sees unchanged this long, by its own monotonic
    // clock and while the share answers, belongs to a client that is gone.
    std::chrono::milliseconds stale{10000};
    // The stale time follows the share's speed: a holder whose record's rewrites take long
    // (a slow link, a share that serves one call at a time) states a longer one in its record,
    // up to half the maximum hold, and the others wait that long (FolderLock.cpp).
    // How often the holder rewrites its record: well inside the stale time.
    std::chrono::milliseconds beat{1000};
    // A holder (the token of its record) a waiter sees at the lock's name this long, by its
    // own clock, counts as stale whatever its record and its folder's time do: a real step
    // holds the lock for seconds, a stuck process or a member who keeps rewriting a record of
    // their own would hold it for ever. The holder itself stops writing a third of the stale
    // time before it.
    std::chrono::milliseconds maxHold{60000};
    // The owner record is written by the beat thread as it starts, beside the step's first
    // reads, and the step's first write waits for it (and fails with its cause when it could
    // not be written): on a network share its round trips then leave the step's way. Nothing:
    // so on FUSE mounts (sshfs, smbnetfs), not elsewhere; tests may set it.
    std::optional<bool> recordBeside{};
    // The folder a release moved out of the lock's name is looked at and removed on a thread
    // of its own, beside the client's next step, rather than within the step: on a network
    // share that is several round trips the member no longer waits for. The lock is free
    // as soon as the move is made either way. Nothing: as recordBeside.
    std::optional<bool> releaseBeside{};
    // A replace's new file is written beside its target and moved into the lock folder once
    // closed, rather than written there: on SMB, and on every Windows volume, a file open for
    // writing in the lock folder keeps the folder from being moved aside, so a holder that
    // stopped while writing one could not be taken over until it went on. A rename more.
    // The release then also ends the beat before it moves its folder. Nothing: not.
    std::optional<bool> stageBeside{};
    // Tests only: the holder writes its record's time, and sets the times of its lock
    // folder and record, as a host whose clock is this far off would.
    std::chrono::seconds clockSkew{0};
};

// What a lock's owner record says.
struct LockOwner {
    QString host;
    QString participant; // the profile the holder's client works for; empty when unknown
    qint64 pid = 0;
    QByteArray token;
    qint64 beat = -1;
    // How long the others must see the record unchanged before they take the lock over: the
    // holder's stale time where a slow link made it longer than the program's (0: not said).
    qint64 staleMs = 0;
    QString time; // the holder's clock, UTC; for people only, never compared
};

// The lock as it stands now, for a folder check: who holds it and since when.
struct LockState {
    std::optional<LockOwner> owner; // nothing when the record is missing or unreadable
    qint64 heldSeconds = -1;        // since the lock folder was made (its time), -1 unknown
    qint64 refreshedSeconds = -1;   // since the record was last written (its time)
};

// One hold of the lock: the folder ".razeve-chat.lock" in the shared folder, made by mkdir,
// with the owner record "owner" inside, refreshed by a background thread while held.
// Destroying it releases the lock.
class FolderLock {
public:
    // Takes the lock of the shared folder at root (absolute), working from rootFd, the
    // folder's descriptor held open (-1: opened here), whose mode is rootMode (0: looked up).
    // While it waits, waitHook (when set) is called every few tens of milliseconds on the
    // waiting thread. Waiters are served about in the order they came (tickets in
    // ".razeve-chat.queue"). Fails with StoreError: Busy (naming the holder) when the lock made
    // no progress (no new holder, no release) for times.wait; Lock when something else is at
    // the lock's name or the folder refuses the lock or its record (read-only, full, no
    // rights). participant goes into the owner record, so that others' "busy" can name it.
    // othersWaiting: what a look at the queue made just before found (where the share takes
    // calls side by side it goes on beside the share's check); nothing: the first try looks.
    static std::unique_ptr<FolderLock> acquire(const QString& root, int rootFd, unsigned rootMode,
                                               const LockTimes& times, const std::function<void()>& waitHook,
                                               const QString& participant = {},
                                               std::optional<bool> othersWaiting = std::nullopt);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The fence before a write under the lock: fails with StoreError::lockLost() unless this
    // holder's token is still in the record at the lock's name, its beat refreshed the record
    // within a third of the stale time and it has not held the lock for too long. Any thread.
    void fence() const;
    // Starts the fence's look at the record now, on the beat thread, while the caller
    // prepares its write (opens the file, reads what it needs): the next fence, on any
    // thread, waits for that look instead of making its own after the preparation. The look
    // is at most as old as the preparation, never older.
    void prepareFence() const;
    // Whether a write that began right after a fence passed at fencedAtNs (writeFenceClockNs)
    // and has just returned may have landed after another client took this lock over: it took
    // longer than the fence allows (two thirds of the stale time), and the record at the lock's
    // name is not this holder's now (another's, none, or one that cannot be read).
    bool mayHavePassed(qint64 fencedAtNs) const;
    // Where a replace under this lock puts its finished file before the rename that puts it in
    // place: a name inside the lock folder, unique to this holder, relative to the shared
    // folder's descriptor the lock works from (valid while the lock is held). The rename from
    // there finds the file only while this holder's folder is at the lock's name. Never by
    // full path: after a network mount has been away, the kernel may walk a path to a
    // folder the lock has since removed, and its descriptor's view is the server's.
    struct Staging {
        int dir = -1;
        QByteArray name;
        bool beside = false; // written beside its target, moved here closed (stageBeside)
    };
    Staging staging() const;

    // Waits until the folders releases moved aside beside later steps are looked at and
    // removed (also done as the process ends).
    static void awaitReleases();

    // ".razeve-chat.lock"
    static QString name();
    // ".razeve-chat.queue", the folder of waiters' tickets.
    static QString queueName();
    // The lock of the shared folder at root as it stands; nothing when there is no lock folder.
    static std::optional<LockState> describe(const QString& root);
    // Tests only: the rename the lock uses to move a lock folder aside and back, within the
    // shared folder's descriptor dir (nullptr: the real one), to act as a slow network share
    // does. It must not replace what is at the target.
    using RenameFunction = int (*)(int dir, const char* from, const char* to);
    static void setRenameForTesting(RenameFunction rename);
    // Tests only: the exclusive create of the owner record, at path within the shared folder's
    // descriptor dir (nullptr: the real one), to act as a share that answers it with an error.
    // flags are os::openAt's.
    using CreateFunction = int (*)(int dir, const char* path, unsigned flags, unsigned mode);
    static void setRecordCreateForTesting(CreateFunction create);
    // Tests only: called on the beat thread as each rewrite of the record starts (nullptr:
    // nothing), to hold a beat under way.
    using BeatFunction = void (*)();
    static void setBeatForTesting(BeatFunction beat);
    // "owner", the record inside the lock folder.
    static QString recordName();
    // The start of the names a lock folder has for an instant while a client takes over a
    // stale lock or releases its own (".razeve-chat.lock."); one left behind is junk.
    static QString leftoverPrefix();
    // The fields of an owner record; nothing when the bytes are not one.
    static std::optional<LockOwner> parseRecord(const QByteArray& bytes);

    struct Holder;

private:
    explicit FolderLock(std::shared_ptr<Holder> holder);
    std::shared_ptr<Holder> m_holder;
};

// While it lives, writes on this thread (the replace's rename, an append's write) check the
// fence of lock first (when not null). SharedFolder sets it around each write it makes under
// its lock; the file code calls checkWriteFence() right before the write that counts.
class WriteFence {
public:
    explicit WriteFence(const FolderLock* lock);
    ~WriteFence();
    WriteFence(const WriteFence&) = delete;
    WriteFence& operator=(const WriteFence&) = delete;

private:
    const FolderLock* m_previous;
};
void checkWriteFence();
// Starts the look of the next checkWriteFence() on this thread (FolderLock::prepareFence).
void prepareWriteFence();
// The lock whose fence writes on this thread check now; nullptr when none.
const FolderLock* currentWriteFence();
// The clock the fence counts by, for FolderLock::mayHavePassed.
qint64 writeFenceClockNs();

} // namespace store
