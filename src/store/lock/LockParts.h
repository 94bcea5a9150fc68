#pragma once

// The pieces of the lock between clients that its files share (internal to the store):
// FolderLock.cpp takes and releases it and fences writes, LockRecord.cpp reads and writes the
// owner record, LockWait.cpp waits for it in turn, LockSweep.cpp removes what was left behind.

#include "store/Error.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace store::lockparts {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) { }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            os::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

extern const char RecordName[];

// The shared folder's descriptor every call of one hold works from (a duplicate of the
// folder's own, so that the hold and the work finished after it outlive a folder object that
// gives its descriptors up). Every name below is relative to it.
using Root = std::shared_ptr<const Fd>;
Root duplicateRoot(int fd);

int openFolder(int dir, const QByteArray& name);
// The folder name in dir (a link never followed) as a descriptor good for calls on what is in
// it and for a listing, not for reading: no open of the folder itself, which is a round trip
// on a FUSE mount (a listing opens it once more).
int reachFolder(int dir, const QByteArray& name);
// The names in the folder name in dir (reachFolder); false when it cannot be listed.
bool listFolder(int dir, const QByteArray& name, QList<QByteArray>& names);
// The record inside the lock folder called folder, opened through that name without opening
// the folder itself (SMB: see FolderLock.cpp), never followed as a link or opened as a FIFO.
// flags: os::ReadOnly or os::ReadWrite.
int openRecordAt(int dir, const QByteArray& folder, unsigned flags);
QByteArray recordPath(const QByteArray& folder);
// Reads up to 4 KiB from the start; a short read is the end (a record is far shorter).
QByteArray readSome(int fd);

void sleepFor(std::chrono::milliseconds ms);
std::chrono::milliseconds jittered(int ms);
QByteArray randomHex(int bytes);

// Errors a share gives for a while and then no more: smbnetfs answers EIO on every path of a
// host for seconds at a time under concurrent mkdir and rmdir.
bool transientNameError(int err);
// The modification time of an entry as text, compared for equality only.
QByteArray stampOf(const os::Stat& st);

// What a waiter sees of a lock folder: 'R' + the record's bytes, or what stands in its place
// ('N' no record, 'X' not a file, 'E'/'T' + errno), then the folder's stamp. Nothing when the
// folder is gone; 'L' + mode when something else is at the name. 'T' (a transient error)
// tells nothing.
std::optional<QByteArray> observe(int dir, const QByteArray& name);
// The token of the record an observation shows, or the observation without its record when
// it shows none (so that two looks at one holder compare equal whatever its beat).
QByteArray holderOf(const QByteArray& observation);
// The token of the record an observation shows; empty when it shows none.
QByteArray tokenOf(const QByteArray& observation);
// The folder stamp an observation ends with.
QByteArray stampPartOf(const QByteArray& observation);
// "участник X, компьютер Y" of the record an observation shows; empty when it shows none.
QString describeHolder(const QByteArray& observation);

// A rename within dir that never replaces what is at the target; tests may slow it down.
int renameNoReplace(int dir, const QByteArray& from, const QByteArray& to);
// A rename within dir to a name just drawn at random, which no client makes: nothing is
// there to replace, so no look at the target first. Tests may slow it down.
int moveAside(int dir, const QByteArray& from, const QByteArray& aside);

// chmod of the entry name in dir, best effort, a link never followed (os::changeModeAt).
void chmodEntry(int dir, const QByteArray& name, unsigned mode);
// Removes a lock folder and what is in it; retries for budget while a reader holds it open.
bool removeFolder(int dir, const QByteArray& name, std::chrono::milliseconds budget, bool hiddenToo = false);
// A folder moved aside that could not be removed yet: a later lock of this process retries.
void rememberLeftover(const Root& root, const QByteArray& name);
// Run while holding the lock: removes leftovers of lock folders and tickets.
void sweepLeftovers(int root, const QByteArray& lockName);

// Tokens of holds of this process whose release could not free the lock's name (the link
// was cut, the server down): a lock of this process that finds one of them at the lock's
// name frees it at once instead of waiting out the stale time.
void rememberUnreleased(const QByteArray& token);
bool isUnreleased(const QByteArray& token);
void forgetUnreleased(const QByteArray& token);

// ".razeve-chat.queue", the folder of waiters' tickets, beside the lock.
QByteArray queueName();

Text causeOf(int err);
StoreError notALockFolder(const QString& full, unsigned mode);
StoreError cannotMake(const QString& full, int err);
StoreError cannotTakeOver(const QString& full, int err);
// Errors that no retry cures within a step: the step fails at once with its cause.
bool lastingError(int err);

// Takes over the lock folder name in dir that was judged stale as seen in judged (an
// observation); heldTooLong: the judgement was on its holder (seen for the maximum hold), not
// on its record standing still.
enum class TakeOver { Done, Changed, Failed };
TakeOver takeOver(int dir, const QByteArray& name, const QByteArray& judged, bool heldTooLong, int& failure);

} // namespace store::lockparts

namespace store {

// One hold of the lock: the owner record's content, the beat thread, the fence and release.
struct FolderLock::Holder {
    lockparts::Root root; // the shared folder
    QByteArray name;      // the lock folder's name in it
    LockTimes times;
    QByteArray host;
    QByteArray participant;
    QByteArray token;
    qint64 beat = 0;
    QString rootPath;      // the shared folder, for what is known of it per process
    QString full;          // the lock folder, for messages
    unsigned rootMode = 0; // 0: looked up
    // The record at the lock's name is another client's, or none: this holder lost the lock.
    std::atomic<bool> lost{false};
    // The fence refused a write without seeing another's record (this process or the share
    // stalled): the lock may have been taken over, which the release looks at first.
    std::atomic<bool> doubtful{false};
    // When the lock was made and when the record was last written, by the steady clock (ns).
    std::atomic<qint64> madeAt{0};
    std::atomic<qint64> refreshedAt{0};

    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder();

    std::thread thread;
    std::mutex writing; // the beat's and the fence's writes of the record, one at a time
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    // Looks at the record asked of the beat thread ahead of a fence (under mutex): asks so
    // far, the ask the last finished look answers and what it saw, the last ask a fence used.
    quint64 asked = 0;
    quint64 answered = 0;
    quint64 used = 0;
    // The owner record has been tried (under mutex), and the cause it failed with (0: written).
    bool recordMade = false;
    int recordError = 0;
    // The modes of the folder and record have been seen to (under mutex; fixModes).
    bool modesFixed = false;
    // The lock folder was given its group and mode right after its mkdir (settleFolder).
    bool folderSettled = false;

    QByteArray tokenLine() const { return QByteArray("\ntoken=") + token + '\n'; }
    QByteArray record() const; // LockRecord.cpp
    // Creates and writes the owner record in the lock folder just made; returns 0, or the
    // cause it failed with, when the folder has been removed again.
    int makeRecord();
    // Waits until the record has been tried; throws its failure (StoreError::lock).
    void awaitRecord();
    // Rewrites the record at the lock's name (a beat); LockRecord.cpp, errno set when it fails.
    bool writeRecord();
    // Writes the record's bytes into fd, an open record of this hold.
    bool writeBytes(int fd);
    void run();
    void fixModes();
    // Gives the lock folder just made the shared folder's group and its group's rights where
    // this process's umask (or its own group) gave it others, before its record is written.
    void settleFolder();
    // Frees the lock's name and returns the name the folder was moved aside to (empty: nothing
    // was moved); finishRelease then looks at what was moved and removes it.
    QByteArray release();
    void finishRelease(const QByteArray& aside);
    enum class Seen { Ours, Other, Missing, Unknown };
    Seen whoHolds() const;
    Seen answer = Seen::Unknown; // of the ask answered (under mutex)
    // Asks the beat thread to look at the record now, for the next fence on any thread.
    void askLook();
    // What the look asked last saw, waited for, once per ask; the record read here when no
    // look was asked since the last fence (or the beat thread has ended).
    Seen look();
    // Throws StoreError::lockLost() unless this holder surely still holds the lock; refreshes
    // the record itself when the beat is late.
    void fence();
};

} // namespace store

namespace store::lockparts {

// The lock folder name was just made in the shared folder (root, at rootPath, whose mode is
// rootMode; 0: looked up) by this process: writes its owner record and returns its holder. A
// record that cannot be written (a full disk) leaves no lock: the folder is removed again and
// the step fails with the cause. With times.recordBeside the beat thread writes the record as
// it starts, and the step's first fence fails with that cause. full names the lock folder in
// messages.
std::shared_ptr<FolderLock::Holder> holdMadeFolder(const Root& root, const QString& rootPath, unsigned rootMode,
                                                   const QByteArray& name, const QString& full, const LockTimes& times,
                                                   const QString& participant);

// The clock the holder's fence counts by: it goes on while the host is suspended (a laptop's
// lid closed), as the waiters' clocks on other hosts do.
qint64 fenceClockNs();

} // namespace store::lockparts
