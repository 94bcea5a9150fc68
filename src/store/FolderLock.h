#pragma once

// The lock between the clients of one shared folder, on a local disk and on network shares
// (SMB through smbnetfs, SFTP through sshfs, NFS).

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
    // How long a client waits for the lock before it gives up and writes nothing.
    std::chrono::milliseconds wait{10000};
    // A lock whose owner record a waiter sees unchanged this long, by its own monotonic
    // clock and while the share answers, belongs to a client that is gone.
    std::chrono::milliseconds stale{10000};
    // How often the holder rewrites its record: well inside the stale time.
    std::chrono::milliseconds beat{1000};
    // Tests only: the holder writes its record's time, and sets the times of its lock
    // folder and record, as a host whose clock is this far off would.
    std::chrono::seconds clockSkew{0};
};

// What a lock's owner record says.
struct LockOwner {
    QString host;
    qint64 pid = 0;
    QByteArray token;
    qint64 beat = -1;
    QString time;   // the holder's clock, UTC; for people only, never compared
};

// One hold of the lock: the folder ".razeve-chat.lock" in the shared folder, made by mkdir,
// with the owner record "owner" inside, refreshed by a background thread while held.
// Destroying it releases the lock.
class FolderLock {
public:
    // Takes the lock of the shared folder at root (absolute). While it waits, waitHook (when
    // set) is called every few tens of milliseconds. Fails with StoreError: Busy when the
    // lock stayed held for times.wait, Lock when something else is at the lock's name or
    // the folder refuses the lock.
    static std::unique_ptr<FolderLock> acquire(const QString& root, const LockTimes& times,
                                               const std::function<void()>& waitHook);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // ".razeve-chat.lock"
    static QString name();
    // "owner", the record inside the lock folder.
    static QString recordName();
    // The start of the names a lock folder has for an instant while a client takes over a
    // stale lock or releases its own (".razeve-chat.lock."); one left behind is junk.
    static QString leftoverPrefix();
    // The fields of an owner record; nothing when the bytes are not one.
    static std::optional<LockOwner> parseRecord(const QByteArray& bytes);

private:
    struct Holder;
    explicit FolderLock(std::unique_ptr<Holder> holder);
    std::unique_ptr<Holder> m_holder;
};

} // namespace store
