// Waiting for the lock: in turn, for as long as the lock makes progress.
//
// - Turns. A client that finds the lock held, or others already waiting, makes a ticket: a
//   folder named "t" + a random token in ".razeve-chat.queue", made by mkdir (atomic on a
//   local disk, SMB and SFTP alike; the ticket's time is set by the server, so tickets made
//   from different hosts compare on one clock). Tickets are ordered by that time, then by
//   name (sshfs keeps whole seconds: two tickets of one second are ordered by name, the same
//   way for every waiter). Only a waiter with no older ticket tries mkdir of the lock; the
//   others look at it with lstat only. A waiter that is gone leaves its ticket: when the
//   lock's name has stood free for FreeGrace, the next waiter goes anyway, and a later lock
//   removes tickets that are very old; the queue folder goes with the last ticket. A waiter
//   keeps its place while it takes over a stale lock; one whose turn it is not takes a stale
//   lock over only two looks after the stale time, by when the first one's new lock shows.
// - Progress. A wait gives up only when the lock made no progress for the wait (longer on a
//   share whose looks are slow): no new holder (another token in the record), no release
//   (the name seen free). A record whose beat changes shows its holder alive, which is not
//   progress; one that stopped changing is waited on until it is stale. The "busy" message
//   names the last holder seen.
// - Stale. A record seen unchanged for the stale time, by this client's clock and counting
//   only time in which the share answered, belongs to a client that is gone. The same lock
//   folder (the same server time on it) seen for the maximum hold time, across waits of this
//   process, belongs to a stuck process or to a member who keeps rewriting a record of their
//   own: it is taken over whatever its record does. Its holder, if it lives, has fenced
//   itself off a third of the stale time before.

#include "store/LockParts.h"

#include "store/CreationMode.h"
#include "store/FileIo.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace store {

using namespace std::chrono_literals;
using namespace lockparts;

namespace {

// Waiters look at the owner record this often (the holder rewrites it every second); mkdir
// or lstat is tried far more often.
constexpr auto LookEvery = 1000ms;
// A look that took longer than this, or a gap between two looks longer than that, means
// the share (or this process) stalled: what was seen before proves nothing.
constexpr auto SlowLook = 1s;
constexpr auto LookGap = 2s;
// How often the wait hook is called while waiting.
constexpr auto HookEvery = 30ms;
// Attempts to make the folder when the share refuses mkdir with EPERM or EACCES although
// nothing is at the name: sshfs reports a lost race for a name as EPERM.
constexpr int RefusalRetries = 3;
// A lock's name free this long while older tickets wait: their waiters are gone or asleep.
constexpr auto FreeGrace = 250ms;
// Longest pause between two tries: short for the waiter whose turn it is.
constexpr int TurnPauseMs = 4;
constexpr int QueuedPauseMs = 16;
// A waiter not yet first lists the queue at least this often.
constexpr auto TurnCheckEvery = 100ms;
// A slow share makes every step slow: the wait for progress is at least this many times the
// longest look at the lock (a handful of calls) this wait made, up to the maximum hold, so
// that a holder's step of a few dozen calls on a link of 100 ms round trip is not taken for
// a lock that does not move.
constexpr int WaitPerLook = 20;

// When this process first saw each lock folder (by its stamp) at a lock's name: the
// maximum hold time counts across waits, since each wait alone gives up much sooner.
struct FirstSeen {
    QByteArray stamp;
    Clock::time_point since;
};
std::mutex firstSeenMutex;
QHash<QByteArray, FirstSeen> firstSeen;

Clock::time_point firstSeenAt(const QByteArray& path, const QByteArray& stamp, Clock::time_point now)
{
    const std::lock_guard<std::mutex> lock(firstSeenMutex);
    FirstSeen& seen = firstSeen[path];
    if (seen.stamp != stamp) {
        seen.stamp = stamp;
        seen.since = now;
    }
    return seen.since;
}

void forgetFirstSeen(const QByteArray& path)
{
    const std::lock_guard<std::mutex> lock(firstSeenMutex);
    firstSeen.remove(path);
}

// This waiter's place in the queue of waiters.
class Ticket {
public:
    explicit Ticket(int root) : m_root(root), m_queue(queueName()) { }
    ~Ticket() { drop(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    bool taken() const { return !m_name.isEmpty(); }

    // Whether others wait: the queue folder is there (it goes with the last ticket). One
    // lstat, which every lock pays, rather than a listing.
    bool othersWaiting() const
    {
        struct stat st;
        return ::fstatat(m_root, m_queue.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    void take()
    {
        if (taken() || m_refused)
            return;
        const QByteArray name = "t" + randomHex(8);
        const QByteArray path = m_queue + '/' + name;
        // The last waiter to leave removes the queue folder: made again when it is gone.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::mkdirat(m_root, m_queue.constData(), 0777) == 0) {
                // Members who share the folder through a group queue there too, and remove
                // the tickets of waiters that are gone: the queue gets the shared folder's
                // group (setgid, so that tickets get it too) and its group's rights whatever
                // the umask. Tickets are empty folders: whoever may write the queue removes them.
                struct stat lockRoot, own;
                if (::fstat(m_root, &lockRoot) == 0 &&
                    ::fstatat(m_root, m_queue.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(own.st_mode)) {
                    const std::optional<gid_t> group = creation::newEntryGroup(lockRoot);
                    const bool regroup = group && own.st_gid != *group &&
                                         ::fchownat(m_root, m_queue.constData(), uid_t(-1), *group,
                                                    AT_SYMLINK_NOFOLLOW) == 0;
                    chmodEntry(m_root, m_queue,
                               (own.st_mode | (lockRoot.st_mode & 0077) | (regroup ? S_ISGID : 0)) & 07777);
                }
            } else if (errno != EEXIST) {
                break;
            }
            // smbnetfs answers a mkdir with EIO now and then although the server made the
            // folder: a ticket of this random name that is there is this waiter's.
            struct stat made;
            if (::mkdirat(m_root, path.constData(), 0755) == 0 ||
                (fileio::isMomentaryError(errno) &&
                 ::fstatat(m_root, path.constData(), &made, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(made.st_mode))) {
                struct stat st;
                if (::fstatat(m_root, path.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    ::unlinkat(m_root, path.constData(), AT_REMOVEDIR);
                    break;
                }
                m_name = name;
                m_key = Key{qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), name};
                return;
            }
            if (errno != ENOENT)
                break;
        }
        m_refused = true; // a read-only share, no rights: no turns, the lock decides alone
    }

    // No older ticket waits: this waiter may try to make the lock. A ticket made later may
    // still be older: of the same time stamp (whole seconds on sshfs, a clock tick on a local
    // disk) and ordered before by its name. So a waiter that is first lists the queue again
    // every firstListEvery, less often than the others but before it could take a stale lock
    // over.
    bool myTurn(std::chrono::milliseconds firstListEvery)
    {
        if (!taken())
            return true;
        const auto now = Clock::now();
        if (m_first && now - m_listedAt < firstListEvery)
            return true;
        list();
        m_listedAt = now;
        m_first = false;
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
            if (it.value() < m_key)
                return false;
        m_first = true;
        return true;
    }

    // Leaves the queue; the queue folder goes with the last ticket (it fails while others wait),
    // so that nothing of the lock stays in the shared folder when nobody waits.
    void drop()
    {
        if (!taken())
            return;
        // A removal smbnetfs answers with EIO or EBUSY (another host listing the queue) is
        // asked again for a few seconds: a ticket left behind would keep the others waiting
        // for its turn until it is old.
        const auto remove = [this](const QByteArray& path) {
            fileio::IoRetry again(true);
            while (fileio::removeEntry(m_root, path.constData(), AT_REMOVEDIR) != 0 && again.again(errno)) { }
        };
        remove(m_queue + '/' + m_name);
        remove(m_queue); // fails while others wait
        m_name.clear();
        m_first = false;
    }

private:
    struct Key {
        qint64 seconds = 0, nanoseconds = 0;
        QByteArray name;
        bool operator<(const Key& other) const
        {
            if (seconds != other.seconds)
                return seconds < other.seconds;
            if (nanoseconds != other.nanoseconds)
                return nanoseconds < other.nanoseconds;
            return name < other.name;
        }
    };

    // The other tickets now in the queue; each one's time is looked up once.
    void list()
    {
        QHash<QByteArray, Key> keys;
        const int fd = openFolder(m_root, m_queue);
        if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (!name.startsWith('t') || name == m_name)
                    continue;
                const auto known = m_keys.constFind(name);
                if (known != m_keys.cend()) {
                    keys.insert(name, known.value());
                    continue;
                }
                struct stat st;
                if (::fstatat(m_root, QByteArray(m_queue + '/' + name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode))
                    keys.insert(name, Key{qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), name});
            }
            ::closedir(dir);
        } else if (fd >= 0) {
            ::close(fd);
        }
        m_keys.swap(keys);
    }

    int m_root;
    QByteArray m_queue;
    QByteArray m_name;
    Key m_key;
    bool m_refused = false;
    bool m_first = false;
    Clock::time_point m_listedAt;
    QHash<QByteArray, Key> m_keys;
};

} // namespace

std::unique_ptr<FolderLock> FolderLock::acquire(const QString& root, int rootFd, unsigned rootMode,
                                                const LockTimes& times, const std::function<void()>& waitHook,
                                                const QString& participant)
{
    const QString full = root + QLatin1Char('/') + name();
    const QByteArray path = QFile::encodeName(name());  // relative to the shared folder
    const QByteArray seenKey = QFile::encodeName(full); // the lock folders seen, by share
    // The root itself may be a link (an administrator's mount point): followed.
    int openError = 0;
    const auto openRoot = [&root, &openError] {
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        openError = fd < 0 ? errno : 0;
        return std::make_shared<const Fd>(fd);
    };
    const auto start = Clock::now();
    Root share = rootFd >= 0 ? duplicateRoot(rootFd) : openRoot();
    if (rootFd >= 0 && !share->valid())
        openError = errno;
    // smbnetfs answers every call on a folder with EIO for a few seconds now and then: the
    // open is tried again within the wait, as a lock folder's name would be.
    while (rootFd < 0 && !share->valid() && transientNameError(openError) && Clock::now() - start < times.wait) {
        sleepFor(jittered(50));
        if (waitHook)
            waitHook();
        share = openRoot();
    }
    if (!share->valid())
        throw cannotMake(full, openError);
    const int dir = share->get();
    auto lastHook = start;
    int pause = 1;
    int refusals = 0;
    int takeOverFailure = 0;
    int lastTransient = 0;
    const auto lookEvery = std::min<std::chrono::milliseconds>(LookEvery, times.stale / 8);
    const auto laterTakeOver = 2 * lookEvery;
    Ticket ticket(dir);
    bool turn = true, recheckTurn = true;
    auto lastTurnCheck = start;
    QByteArray lastStamp;

    // The record as last seen, since when it has been seen unchanged (while the share
    // answered), and when it was looked at last.
    std::optional<QByteArray> seen;
    Clock::time_point seenSince, lastLook;
    bool looked = false;
    // The holder last seen, for progress and for the "busy" message.
    QByteArray lastHolder;
    QString holderText;
    // No sign of life seen during this wait: the wait goes on until the lock is stale, so
    // that clients that waited for a dead lock together do not all give up.
    bool mayBeDead = true;
    auto progressSince = start;
    const auto progress = [&](Clock::time_point at) {
        progressSince = at;
        mayBeDead = false;
    };
    std::optional<Clock::time_point> freeSince;
    auto lastPoll = start;
    Clock::duration slowestLook{};

    for (bool first = true;; first = false) {
        if (!first) {
            const auto now = Clock::now();
            // A record that has stopped changing for a third of the stale time belongs to a
            // holder that stopped (a laptop asleep, a process stopped): its lock is waited out
            // until stale too, rather than given up just before it could be taken over.
            const auto outlast = times.stale + laterTakeOver + lookEvery + LookGap;
            const bool quiet = seen && now - seenSince >= times.stale / 3 && now - seenSince < outlast;
            const auto waitFor = std::max<Clock::duration>(
                times.wait, std::min<Clock::duration>(WaitPerLook * slowestLook, times.maxHold));
            if (now - progressSince >= waitFor && !(mayBeDead && now - start < outlast) && !quiet) {
                if (lastTransient != 0)
                    throw cannotMake(full, lastTransient);
                if (takeOverFailure != 0)
                    throw cannotTakeOver(full, takeOverFailure);
                if (holderText.isEmpty())
                    if (const auto look = observe(dir, path))
                        holderText = describeHolder(*look);
                throw StoreError::busy(holderText);
            }
            // On a slow share every try is a round trip or more, and the holder's calls queue
            // behind the waiters' (smbnetfs makes one call at a time): a waiter pauses about as
            // long as its last tries took, half of that when it is its turn.
            const auto tries = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPoll);
            sleepFor(std::max(jittered(pause), turn ? tries / 2 : tries));
            pause = std::min(pause * 2, turn ? TurnPauseMs : QueuedPauseMs);
            if (waitHook && Clock::now() - lastHook >= HookEvery) {
                waitHook();
                lastHook = Clock::now();
            }
        } else if (ticket.othersWaiting()) {
            ticket.take(); // others wait already: behind them
        }
        const auto pollAt = Clock::now();
        // This process or the share stalled: the free name seen before proves nothing.
        if (pollAt - lastPoll > LookGap)
            freeSince.reset();
        lastPoll = pollAt;

        // The turn moves only when a waiter takes the lock: the queue is listed again when the
        // name was seen free or a new lock folder at it, and now and then (a listing costs
        // several calls on a network share).
        if (recheckTurn || pollAt - lastTurnCheck >= TurnCheckEvery) {
            turn = ticket.myTurn(lookEvery);
            recheckTurn = false;
            lastTurnCheck = pollAt;
        }
        const bool mayTry = turn || (freeSince && pollAt - *freeSince >= FreeGrace);
        int err = EEXIST;
        if (mayTry) {
            if (::mkdirat(dir, path.constData(), 0777) == 0) {
                ticket.drop();
                forgetFirstSeen(seenKey);
                auto holder = holdMadeFolder(share, root, mode_t(rootMode), path, full, times, participant);
                sweepLeftovers(dir, path);
                return std::unique_ptr<FolderLock>(new FolderLock(std::move(holder)));
            }
            err = errno;
        }
        struct stat st;
        if (::fstatat(dir, path.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int lerr = errno;
            if (err == EEXIST && lerr == ENOENT) {
                // Released between the two calls, or free while older tickets take their turn.
                if (!freeSince)
                    freeSince = Clock::now();
                recheckTurn = true;
                if (!lastHolder.isEmpty())
                    progress(Clock::now());
                lastHolder.clear();
                seen.reset();
                looked = false;
                pause = 1;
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
            // A read-only share, a full disk, no rights: the cause at once, never "busy".
            ticket.drop();
            throw cannotMake(full, err == EEXIST ? lerr : err);
        }
        freeSince.reset();
        refusals = 0;
        lastTransient = 0;
        if (!S_ISDIR(st.st_mode))
            throw notALockFolder(full, st.st_mode);
        if (err != EEXIST && lastingError(err))
            throw cannotMake(full, err);
        if (!ticket.taken()) {
            ticket.take();
            recheckTurn = true;
        }

        // A lock folder: held by another client, or left by one that is gone.
        const auto now = Clock::now();
        const QByteArray stamp = stampOf(st);
        if (stamp != lastStamp) {
            lastStamp = stamp;
            recheckTurn = true; // another lock folder: a waiter took its turn
        }
        const bool heldTooLong = now - firstSeenAt(seenKey, stamp, now) >= times.maxHold;
        if (looked && now - lastLook < lookEvery && !heldTooLong)
            continue;
        const std::optional<QByteArray> look = observe(dir, path);
        const auto after = Clock::now();
        slowestLook = std::max(slowestLook, after - now);
        looked = true;
        if (!look) {
            seen.reset(); // gone: try again at once
            looked = false;
            if (!lastHolder.isEmpty())
                progress(after);
            lastHolder.clear();
            pause = 1;
            continue;
        }
        if (look->startsWith('T')) {
            // The share cannot say: what was seen before proves nothing any more.
            seen.reset();
            lastLook = after;
            continue;
        }
        // A hold of this process whose release could not free the name (the link was cut):
        // nobody else holds it, so it is freed now rather than waited out.
        if (const QByteArray token = tokenOf(*look); !token.isEmpty() && isUnreleased(token)) {
            ticket.drop();
            if (takeOver(dir, path, *look, false, takeOverFailure) == TakeOver::Done)
                forgetUnreleased(token);
            seen.reset();
            looked = false;
            pause = 1;
            continue;
        }
        const QByteArray holder = holderOf(*look);
        if (holder != lastHolder) {
            if (!lastHolder.isEmpty())
                progress(after);
            lastHolder = holder;
            if (const QString text = describeHolder(*look); !text.isEmpty())
                holderText = text;
        }
        const bool stalled = after - now > SlowLook || (seen && now - lastLook > LookGap);
        if (!seen || *look != *seen || stalled) {
            if (seen)
                mayBeDead = false; // alive (a beat), which is no progress
            seen = look;
            seenSince = after;
        }
        lastLook = after;
        const bool byStamp = heldTooLong && stampPartOf(*look) == stamp;
        // The waiter whose turn it is takes a stale lock over first; the others only a while
        // later, by when its new lock shows in their look: two take-overs of one stale lock
        // would move the first one's brand-new lock aside (its record then cannot be written).
        if (after - seenSince < times.stale + (turn ? 0ms : laterTakeOver) && !byStamp)
            continue;
        // The waiter keeps its place while it takes over: the next in turn would otherwise
        // judge the same stale record and move this one's new lock aside.
        const TakeOver result = takeOver(dir, path, *seen, byStamp, takeOverFailure);
        if (result == TakeOver::Failed && lastingError(takeOverFailure)) {
            ticket.drop();
            throw cannotTakeOver(full, takeOverFailure);
        }
        if (result != TakeOver::Failed) {
            if (result == TakeOver::Done)
                forgetFirstSeen(seenKey);
            seen.reset();
            looked = false;
            progress(Clock::now());
            lastHolder.clear();
            pause = 1;
        }
    }
}

} // namespace store
