#pragma once

// The pieces of the lock between clients that its files share (internal to the store):
// FolderLock.cpp takes and releases it and fences writes, LockRecord.cpp reads and writes the
// owner record, LockWait.cpp waits for it in turn, LockSweep.cpp removes what was left behind.

#include "store/Error.h"
#include "store/FolderLock.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

extern const char RecordName[];

int openFolder(const QByteArray& path);
// The record inside the folder opened as folder, never followed as a link or opened as a FIFO.
int openRecord(int folder, int flags);
// The record by its path, without opening the lock folder (SMB: see FolderLock.cpp).
int openRecordAt(const QByteArray& folder, int flags);
QByteArray recordPath(const QByteArray& folder);
QByteArray readSome(int fd);

void sleepFor(std::chrono::milliseconds ms);
std::chrono::milliseconds jittered(int ms);
QByteArray randomHex(int bytes);

// Errors a share gives for a while and then no more: smbnetfs answers EIO on every path of a
// host for seconds at a time under concurrent mkdir and rmdir.
bool transientNameError(int err);
// The modification time of an entry as text, compared for equality only.
QByteArray stampOf(const struct stat& st);

// What a waiter sees of a lock folder: 'R' + the record's bytes, or what stands in its place
// ('N' no record, 'X' not a file, 'E'/'T' + errno), then the folder's stamp. Nothing when the
// folder is gone; 'L' + mode when something else is at the name. 'T' (a transient error)
// tells nothing.
std::optional<QByteArray> observe(const QByteArray& path);
// The token of the record an observation shows, or the observation without its record when
// it shows none (so that two looks at one holder compare equal whatever its beat).
QByteArray holderOf(const QByteArray& observation);
// The folder stamp an observation ends with.
QByteArray stampPartOf(const QByteArray& observation);
// "участник X, компьютер Y" of the record an observation shows; empty when it shows none.
QString describeHolder(const QByteArray& observation);

// rename(2) that never replaces what is at the target; tests may slow it down.
int renameNoReplace(const QByteArray& from, const QByteArray& to);

// Removes a lock folder and what is in it; retries for budget while a reader holds it open.
bool removeFolder(const QByteArray& path, std::chrono::milliseconds budget, bool hiddenToo = false);
// A folder moved aside that could not be removed yet: a later lock of this process retries.
void rememberLeftover(const QByteArray& path);
// Run while holding the lock: removes leftovers of lock folders and tickets.
void sweepLeftovers(const QString& root, const QByteArray& lockPath);

// The folder of waiters' tickets, beside the lock (".razeve-chat.queue").
QByteArray queuePath(const QString& root);

Text causeOf(int err);
StoreError notALockFolder(const QString& full, mode_t mode);
StoreError cannotMake(const QString& full, int err);
StoreError cannotTakeOver(const QString& full, int err);
// Errors that no retry cures within a step: the step fails at once with its cause.
bool lastingError(int err);

// Takes over the lock folder at path that was judged stale as seen in judged (an
// observation); byStamp: the judgement was on the folder (held too long), not its record.
enum class TakeOver { Done, Changed, Failed };
TakeOver takeOver(const QByteArray& path, const QByteArray& judged, bool byStamp, int& failure);

} // namespace store::lockparts

namespace store {

// One hold of the lock: the owner record's content, the beat thread, the fence and release.
struct FolderLock::Holder {
    QByteArray path; // the lock folder, in the encoding of file names
    LockTimes times;
    QByteArray host;
    QByteArray participant;
    QByteArray token;
    qint64 beat = 0;
    bool written = false; // the record was written at least once
    // The record at the lock's name is another client's, or none: this holder lost the lock.
    std::atomic<bool> lost{false};
    // When the lock was made and when the record was last written, by the steady clock (ns).
    std::atomic<qint64> madeAt{0};
    std::atomic<qint64> refreshedAt{0};

    std::thread thread;
    std::mutex writing; // the beat's and the fence's writes of the record, one at a time
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;

    QByteArray tokenLine() const { return QByteArray("\ntoken=") + token + '\n'; }
    QByteArray record() const; // LockRecord.cpp
    bool writeRecord();        // LockRecord.cpp; errno set when it fails
    void run();
    enum class Seen { Ours, Other, Missing, Unknown };
    Seen whoHolds() const;
    // Throws StoreError::lockLost() unless this holder surely still holds the lock; refreshes
    // the record itself when the beat is late.
    void fence();
    void release();
};

} // namespace store

namespace store::lockparts {

// The lock folder at path was just made by this process: writes its owner record and returns
// its holder. A record that cannot be written (a full disk) leaves no lock: the folder is
// removed again and the step fails with the cause.
std::unique_ptr<FolderLock::Holder> holdMadeFolder(const QString& root, const QByteArray& path, const LockTimes& times,
                                                   const QString& participant);

// The clock the holder's fence counts by: it goes on while the host is suspended (a laptop's
// lid closed), as the waiters' clocks on other hosts do.
qint64 fenceClockNs();

} // namespace store::lockparts
