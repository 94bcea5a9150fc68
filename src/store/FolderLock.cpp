#include "store/FolderLock.h"

#include "store/Error.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// How the lock works, and which file system each rule answers (the way mail-spool dot-locks
// and lock-file libraries document theirs):
//
// - The lock is a folder made by mkdir(2). mkdir is atomic and refuses an existing name on
//   a local disk, on NFS, on SMB (the server creates the folder) and on SFTP. Exclusive
//   create of a file is not used: through smbnetfs O_EXCL is not exclusive (two hosts both
//   "create" the same file), and through sshfs the loser of the race gets EPERM.
// - No kernel file locks (not carried by smbnetfs or sshfs), no process ids (a pid means
//   nothing on another host) and no clocks: hosts' clocks differ, SFTP keeps whole-second
//   times, and a server may stamp files with its own clock.
// - The holder writes an owner record (host, pid, a random token, a beat counter) into the
//   folder and rewrites it every second from a background thread, so a step that works for
//   a long time keeps its lock. A waiter takes the lock over only after it has seen the
//   record unchanged for the stale time by its own monotonic clock, counting only time in
//   which the share answered, so a stalled share or a suspended waiter never makes a living
//   holder look dead.
// - A stale lock is first renamed to a unique name, then checked to be the very folder that
//   was judged stale, and only then removed, so two waiters taking over the same stale lock
//   never remove the lock one of them has just taken.
// - On SMB a file another host has open cannot be removed (EBUSY), a folder holding it
//   cannot be renamed or removed, and smbnetfs answers calls on a name whose folder another
//   host is deleting with EIO for a while; sshfs leaves a ".fuse_hidden" file in place of a
//   file this host still has open (ENOTEMPTY for its folder). So waiters poll with mkdir
//   and lstat only, open the record about once a second for an instant, and never open the
//   lock folder itself; EIO or EBUSY at the lock's name means "try again". Release renames
//   the folder to a unique name first (the lock is free at once), then removes it, retrying
//   with backoff; a folder that still cannot be removed is removed by a later lock().
// - Nothing at the lock's name is followed as a link or opened as a FIFO: the name is looked
//   at with lstat, the record opened with O_NOFOLLOW | O_NONBLOCK and checked with fstat, a
//   folder's entries removed with unlinkat; anything but a folder at the name fails at once
//   with a message that names it.

namespace store {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Waiters look at the owner record this often (the holder rewrites it every second); mkdir
// is tried far more often.
constexpr auto LookEvery = 1000ms;
// A look that took longer than this, or a gap between two looks longer than that, means
// the share (or this process) stalled: what was seen before proves nothing.
constexpr auto SlowLook = 1s;
constexpr auto LookGap = 2s;
// How often the wait hook is called while waiting.
constexpr auto HookEvery = 30ms;
// How long a release keeps trying to free the lock's name while a reader holds the record
// open, and how long it or a take-over tries to remove the folder moved aside.
constexpr auto ReleaseBudget = 3s;
constexpr auto RemoveBudget = 1s;
// A folder moved aside this much longer ago than a new lock folder was made (both times
// the server's) is a leftover that a later lock() removes.
constexpr qint64 LeftoverAgeSeconds = 5;
// How often a client looks for such leftovers in the shared folder.
constexpr auto SweepEvery = 60s;
// Attempts to make the folder when the share refuses mkdir with EPERM or EACCES although
// nothing is at the name: sshfs reports a lost race for a name as EPERM.
constexpr int RefusalRetries = 3;

const char RecordName[] = "owner";

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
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

int openFolder(const QByteArray& path)
{
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int openRecord(int folder, int flags)
{
    int fd;
    do
        fd = ::openat(folder, RecordName, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray recordPath(const QByteArray& folder)
{
    return folder + '/' + RecordName;
}

// The record by its path, without opening the lock folder (see above for SMB).
int openRecordAt(const QByteArray& folder, int flags)
{
    int fd;
    do
        fd = ::open(recordPath(folder).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray readSome(int fd)
{
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

void sleepFor(std::chrono::milliseconds ms)
{
    std::this_thread::sleep_for(ms);
}

std::chrono::milliseconds jittered(int ms)
{
    return std::chrono::milliseconds(ms + int(QRandomGenerator::global()->bounded(ms + 1)));
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// Errors a share gives for a while and then no more: smbnetfs answers EIO on every path of a
// host for seconds at a time under concurrent mkdir and rmdir.
bool transientNameError(int err)
{
    return err == EIO || err == EBUSY || err == ETIMEDOUT || err == ESTALE || err == EAGAIN || err == EINTR;
}

QByteArray stampOf(const struct stat& st)
{
    return '@' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

// What a waiter sees of a lock folder: the record's bytes, or what stands in its place, and
// the folder's modification time (compared for equality only, never with a clock: it tells
// a new lock folder from the stale one that had the same name). Nothing when the folder is
// gone. The record is only read, and closed at once.
// A look that failed with a transient error tells nothing: it starts with 'T'.
std::optional<QByteArray> observe(const QByteArray& path)
{
    const auto failed = [](int err) {
        QByteArray text(transientNameError(err) ? "T" : "E");
        text += QByteArray::number(err);
        return text;
    };
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QByteArray>(failed(errno));
    if (!S_ISDIR(st.st_mode))
        return "L" + QByteArray::number(st.st_mode);
    const QByteArray stamp = stampOf(st);
    const Fd record(openRecordAt(path, O_RDONLY));
    if (!record.valid())
        return (errno == ENOENT ? QByteArray("N") : failed(errno)) + stamp;
    if (::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return "X" + stamp;
    return "R" + readSome(record.get()) + stamp;
}

bool transientRemoveError(int err)
{
    return err == ENOTEMPTY || err == EEXIST || err == EBUSY || err == EACCES || err == EPERM || err == EIO ||
           err == EINTR;
}

// Removes a lock folder: its record, anything else inside (never following links: unlinkat
// removes a link itself), then the folder. Retries while a reader holds something open.
// sshfs's stand-ins for files this host still has open (".fuse_hidden") go away by
// themselves when they are closed; they are removed only with hiddenToo (old leftovers).
bool removeFolder(const QByteArray& path, std::chrono::milliseconds budget, bool hiddenToo = false)
{
    const auto deadline = Clock::now() + budget;
    int pause = 2;
    for (int attempt = 0;; ++attempt) {
        ::unlink(recordPath(path).constData());
        if (::rmdir(path.constData()) == 0 || errno == ENOENT)
            return true;
        int err = errno;
        if (err == ENOTEMPTY || err == EEXIST || attempt > 0) {
            const Fd folder(openFolder(path));
            if (folder.valid()) {
                if (DIR* dir = ::fdopendir(::dup(folder.get()))) {
                    while (const dirent* entry = ::readdir(dir)) {
                        const QByteArray entryName(entry->d_name);
                        if (entryName == "." || entryName == ".." || (!hiddenToo && entryName.startsWith(".fuse_hidden")))
                            continue;
                        if (::unlinkat(folder.get(), entry->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
                            ::unlinkat(folder.get(), entry->d_name, AT_REMOVEDIR);
                    }
                    ::closedir(dir);
                }
            }
            if (::rmdir(path.constData()) == 0 || errno == ENOENT)
                return true;
            err = errno;
        }
        if (!transientRemoveError(err) || Clock::now() >= deadline)
            return false;
        sleepFor(jittered(pause));
        pause = std::min(pause * 2, 100);
    }
}

// Folders moved aside that could not be removed yet, retried by later locks of this process.
std::mutex leftoverMutex;
QList<QByteArray> leftovers;
Clock::time_point lastSweep;
bool swept = false;

void rememberLeftover(const QByteArray& path)
{
    const std::lock_guard<std::mutex> lock(leftoverMutex);
    if (!leftovers.contains(path))
        leftovers.append(path);
}

// Run while holding the lock, so that no other client is moving lock folders about: removes
// this process's leftovers, and now and then any leftover in the shared folder that was
// moved aside well before the lock folder at lockPath was made.
void sweepLeftovers(const QString& root, const QByteArray& lockPath)
{
    QList<QByteArray> mine;
    bool sweepAll = false;
    {
        const std::lock_guard<std::mutex> lock(leftoverMutex);
        mine.swap(leftovers);
        const auto now = Clock::now();
        if (!swept || now - lastSweep >= SweepEvery) {
            sweepAll = true;
            swept = true;
            lastSweep = now;
        }
    }
    for (const QByteArray& path : std::as_const(mine))
        if (!removeFolder(path, 0ms, true))
            rememberLeftover(path);
    if (!sweepAll)
        return;
    struct stat own;
    if (::lstat(lockPath.constData(), &own) != 0)
        return;
    const QByteArray rootPath = QFile::encodeName(root);
    DIR* dir = ::opendir(rootPath.constData());
    if (!dir)
        return;
    const QByteArray prefix = QFile::encodeName(FolderLock::leftoverPrefix());
    QList<QByteArray> old;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        struct stat st;
        const QByteArray path = rootPath + '/' + entryName;
        if (entryName.startsWith(prefix) && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_mtim.tv_sec + LeftoverAgeSeconds < own.st_mtim.tv_sec)
            old.append(path);
    }
    ::closedir(dir);
    for (const QByteArray& path : std::as_const(old))
        removeFolder(path, 0ms, true);
}

// rename(2) that never replaces what is at the target. A plain rename would replace an
// empty folder there, which may be a lock another client has just made.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // FUSE file systems (smbnetfs, sshfs) may not take the flag: look first.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

Text kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a regular file")));
    if (S_ISLNK(mode))
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a symbolic link")));
    if (S_ISFIFO(mode))
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a named pipe (FIFO)")));
    if (S_ISSOCK(mode))
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a socket")));
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a device file")));
    return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "something that is not a folder")));
}

Text causeOf(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "no right to write into the shared folder")));
    case EROFS:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "the shared folder is open for reading only")));
    case ENOENT:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "the shared folder does not exist")));
    case ENOTDIR:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "the shared folder is not a folder")));
    case ENOSPC:
    case EDQUOT:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "there is no space left on the disk")));
    default:
        return Text::of(systemReason(err));
    }
}

StoreError notALockFolder(const QString& full, mode_t mode)
{
    return StoreError::lock(
        Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: in place of the lock folder "
                                                           "\"%1\" there is %2. Nothing was written; remove it from the "
                                                           "shared folder")),
                 {Text::plain(full), kindOf(mode)}));
}

StoreError cannotMake(const QString& full, int err)
{
    return StoreError::lock(
        Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: the lock folder \"%1\" "
                                                           "could not be created (%2). Nothing was written")),
                 {Text::plain(full), causeOf(err)}));
}

StoreError cannotTakeOver(const QString& full, int err)
{
    return StoreError::lock(
        Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: the lock folder \"%1\", "
                                                           "left by a participant who no longer works, could not be "
                                                           "removed (%2). Nothing was written")),
                 {Text::plain(full), causeOf(err)}));
}

enum class TakeOver { Done, Changed, Failed };

// Takes over the lock folder at path that was seen as judged for the stale time.
TakeOver takeOver(const QByteArray& path, const QByteArray& judged, int& failure)
{
    const QByteArray aside = path + ".stale-" + randomHex(6);
    if (renameNoReplace(path, aside) != 0) {
        if (errno == ENOENT)
            return TakeOver::Changed;   // another waiter took it over, or its holder let it go
        // SMB: the folder cannot be renamed while a reader on another host has the record open.
        failure = errno;
        return TakeOver::Failed;
    }
    const std::optional<QByteArray> moved = observe(aside);
    if (moved && *moved == judged) {
        // The lock's name is free already; a folder that cannot be removed yet stays under
        // its unique name, where no client looks for a lock, until a later lock removes it.
        if (!removeFolder(aside, RemoveBudget))
            rememberLeftover(aside);
        return TakeOver::Done;
    }
    // Its holder refreshed it in the meantime, or it is a lock another client has just made
    // after taking over the stale one: it goes back.
    renameNoReplace(aside, path);
    return TakeOver::Changed;
}

} // namespace

// ---- The holder ----------------------------------------------------------------------

struct FolderLock::Holder {
    QByteArray path;   // the lock folder, in the encoding of file names
    LockTimes times;
    QByteArray host;
    QByteArray token;
    qint64 beat = 0;
    bool written = false;              // the record was written at least once
    std::atomic<bool> lost{false};     // the record at the name is another client's

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;

    QByteArray tokenLine() const { return QByteArray("\ntoken=") + token + '\n'; }

    QByteArray record() const
    {
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(times.clockSkew.count());
        return "razeve-chat lock\nhost=" + host + "\npid=" + QByteArray::number(qint64(::getpid())) + "\ntoken=" + token +
               "\nbeat=" + QByteArray::number(beat).rightJustified(12, '0') + "\ntime=" +
               now.toString(Qt::ISODate).toLatin1() + '\n';
    }

    // Writes the record. The first one is made through the folder just made (no link can be
    // swapped in between); later beats open it by its path (no handle on the folder: see SMB
    // above), rewrite it in place (always the same length) and only while it still carries
    // this holder's token.
    bool writeRecord()
    {
        const Fd folder(written ? -1 : openFolder(path));
        if (!written && !folder.valid())
            return false;
        const Fd fd(written ? openRecordAt(path, O_RDWR) : openRecord(folder.get(), O_WRONLY | O_CREAT | O_TRUNC));
        struct stat st;
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (written && !readSome(fd.get()).contains(tokenLine())) {
            lost = true;
            return false;
        }
        const QByteArray bytes = record();
        if (::pwrite(fd.get(), bytes.constData(), size_t(bytes.size()), 0) != ssize_t(bytes.size()))
            return false;
        if (!written)
            ::fchmod(fd.get(), 0644);   // readable by every member and by the folder check
        if (times.clockSkew.count() != 0) {
            timespec at[2];
            ::clock_gettime(CLOCK_REALTIME, &at[0]);
            at[0].tv_sec += times.clockSkew.count();
            at[1] = at[0];
            ::futimens(fd.get(), at);
            ::utimensat(AT_FDCWD, path.constData(), at, AT_SYMLINK_NOFOLLOW);
        }
        written = true;
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!wake.wait_for(lock, times.beat, [this] { return stop; })) {
            lock.unlock();
            ++beat;
            if (!lost)
                writeRecord();
            lock.lock();
        }
    }

    enum class Seen { Ours, Other, Missing, Unknown };
    Seen whoHolds() const
    {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT ? Seen::Missing : Seen::Unknown;
        if (!S_ISDIR(st.st_mode))
            return Seen::Other;
        const Fd fd(openRecordAt(path, O_RDONLY));
        if (!fd.valid())
            return errno == ENOENT ? Seen::Missing : Seen::Unknown;
        return readSome(fd.get()).contains(tokenLine()) ? Seen::Ours : Seen::Other;
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        if (lost)
            return;
        // Only the folder that still holds this holder's record is removed (a record that
        // could never be written, on a full disk, is missing).
        const Seen seen = whoHolds();
        if (seen == Seen::Other || (seen == Seen::Missing && written))
            return;
        const QByteArray aside = path + ".gone-" + randomHex(6);
        const auto deadline = Clock::now() + ReleaseBudget;
        int pause = 2;
        for (;;) {
            // Out of the lock's name first: the lock is free at once, whatever still holds
            // the record open (sshfs's ".fuse_hidden" stand-in of a record a reader on this
            // host has open keeps the folder from being removed for a while).
            if (renameNoReplace(path, aside) == 0) {
                if (!removeFolder(aside, RemoveBudget))
                    rememberLeftover(aside);
                return;
            }
            if (errno == ENOENT)
                return;
            // SMB refuses to rename a folder while another host has its record open; removed
            // in place, the name is free as well once the reader has closed it.
            if (removeFolder(path, 0ms))
                return;
            // Given up: with no beat any more, the others take the lock over when it is stale.
            if (Clock::now() >= deadline)
                return;
            sleepFor(jittered(pause));
            pause = std::min(pause * 2, 100);
        }
    }
};

FolderLock::FolderLock(std::unique_ptr<Holder> holder) : m_holder(std::move(holder))
{
    m_holder->thread = std::thread([h = m_holder.get()] { h->run(); });
}

FolderLock::~FolderLock()
{
    m_holder->release();
}

QString FolderLock::name()
{
    return QStringLiteral(".razeve-chat.lock");
}

QString FolderLock::recordName()
{
    return QString::fromLatin1(RecordName);
}

QString FolderLock::leftoverPrefix()
{
    return name() + QLatin1Char('.');
}

std::optional<LockOwner> FolderLock::parseRecord(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != "razeve-chat lock")
        return std::nullopt;
    LockOwner owner;
    bool ok = true;
    for (const QByteArray& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            owner.host = QString::fromUtf8(value);
        else if (key == "pid")
            owner.pid = value.toLongLong(&ok);
        else if (key == "token")
            owner.token = value;
        else if (key == "beat")
            owner.beat = value.toLongLong(&ok);
        else if (key == "time")
            owner.time = QString::fromLatin1(value);
        if (!ok)
            return std::nullopt;
    }
    if (owner.token.isEmpty())
        return std::nullopt;
    return owner;
}

// ---- Taking the lock -----------------------------------------------------------------

std::unique_ptr<FolderLock> FolderLock::acquire(const QString& root, const LockTimes& times,
                                                const std::function<void()>& waitHook)
{
    const QString full = root + QLatin1Char('/') + name();
    const QByteArray path = QFile::encodeName(full);
    const auto start = Clock::now();
    auto lastHook = start;
    int pause = 1;
    int refusals = 0;
    int takeOverFailure = 0;
    int lastTransient = 0;
    const auto lookEvery = std::min<std::chrono::milliseconds>(LookEvery, times.stale / 8);

    // The record as last seen, since when it has been seen unchanged (while the share
    // answered), and when it was looked at last.
    std::optional<QByteArray> seen;
    Clock::time_point seenSince, lastLook;
    bool looked = false;
    // No sign of life seen during this wait: the wait goes on until the lock is stale. The
    // wait is counted from the first sign of life, so that the clients that waited for a
    // dead lock together do not all give up when one of them has just taken it over.
    bool mayBeDead = true;
    auto aliveSince = start;
    const auto showsLife = [&](Clock::time_point at) {
        if (mayBeDead)
            aliveSince = std::max(start, at - lookEvery);
        mayBeDead = false;
    };

    for (bool first = true;; first = false) {
        if (!first) {
            const auto now = Clock::now();
            if (now - aliveSince >= times.wait && !(mayBeDead && now - start < times.stale + lookEvery + LookGap)) {
                if (lastTransient != 0)
                    throw cannotMake(full, lastTransient);
                if (takeOverFailure != 0)
                    throw cannotTakeOver(full, takeOverFailure);
                throw StoreError::busy();
            }
            // Locks are held for milliseconds: try again soon, with jitter so that waiting
            // clients do not all try at the same instant.
            sleepFor(jittered(pause));
            pause = std::min(pause * 2, 16);
            if (waitHook && Clock::now() - lastHook >= HookEvery) {
                waitHook();
                lastHook = Clock::now();
            }
        }

        if (::mkdir(path.constData(), 0777) == 0) {
            auto holder = std::make_unique<Holder>();
            holder->path = path;
            holder->times = times;
            holder->host = QSysInfo::machineHostName().toUtf8().replace('\n', ' ').left(128);
            holder->token = randomHex(16);
            {
                // Members who share the folder through a group can take over a stale lock.
                struct stat rootStat, own;
                const Fd folder(openFolder(path));
                if (folder.valid() && ::stat(QFile::encodeName(root).constData(), &rootStat) == 0 &&
                    ::fstat(folder.get(), &own) == 0)
                    ::fchmod(folder.get(), (own.st_mode | (rootStat.st_mode & 0077)) & 07777);
            }
            // Without a record (a full disk) the lock still excludes; the beat tries again.
            holder->writeRecord();
            sweepLeftovers(root, path);
            return std::unique_ptr<FolderLock>(new FolderLock(std::move(holder)));
        }
        const int err = errno;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            const int lerr = errno;
            if (err == EEXIST && lerr == ENOENT) {
                pause = 1;   // released between the two calls
                continue;
            }
            // smbnetfs answers for a while with EIO on a name whose folder another host is
            // removing: busy, not broken.
            if (transientNameError(err) || transientNameError(lerr)) {
                lastTransient = transientNameError(err) ? err : lerr;
                continue;
            }
            if (lerr == ENOENT && (err == EPERM || err == EACCES) && ++refusals <= RefusalRetries)
                continue;
            throw cannotMake(full, err == EEXIST ? lerr : err);
        }
        refusals = 0;
        lastTransient = 0;
        if (!S_ISDIR(st.st_mode))
            throw notALockFolder(full, st.st_mode);

        // A lock folder: held by another client, or left by one that is gone.
        const auto now = Clock::now();
        if (looked && now - lastLook < lookEvery)
            continue;
        const std::optional<QByteArray> look = observe(path);
        const auto after = Clock::now();
        looked = true;
        if (!look) {
            seen.reset();   // gone: try again at once
            looked = false;
            showsLife(after);
            pause = 1;
            continue;
        }
        if (look->startsWith('T')) {
            // The share cannot say: what was seen before proves nothing any more.
            seen.reset();
            lastLook = after;
            continue;
        }
        const bool stalled = after - now > SlowLook || (seen && now - lastLook > LookGap);
        if (!seen || *look != *seen || stalled) {
            if (seen)
                showsLife(after);
            seen = look;
            seenSince = after;
        }
        lastLook = after;
        if (after - seenSince < times.stale)
            continue;
        switch (takeOver(path, *seen, takeOverFailure)) {
        case TakeOver::Done:
            seen.reset();
            looked = false;
            pause = 1;
            break;
        case TakeOver::Changed:
            seen.reset();
            looked = false;
            showsLife(Clock::now());
            pause = 1;
            break;
        case TakeOver::Failed:
            break;
        }
    }
}

} // namespace store
