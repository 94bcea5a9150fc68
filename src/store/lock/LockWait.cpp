// Waiting for the lock: in turn, for as long as the lock makes progress.
//
// - Turns. A client that finds the lock held, or others already waiting, makes a ticket: a
//   folder named "t" + a random token in ".razeve-chat.queue", made by mkdir (atomic on a
//   local disk, SMB and SFTP alike; the ticket's time is set by the server, so tickets made
//   from different hosts compare on one clock). Tickets are ordered by that time, then by
//   name (sshfs keeps whole seconds: two tickets of one second are ordered by name, the same
//   way for every waiter). Only a waiter with no older ticket tries mkdir of the lock; the
//   others look at it with lstat only. A waiter that is gone leaves its ticket: the others
//   skip and remove it once it has not been refreshed for the stale time (see Ticket), when
//   the lock's name has stood free for FreeGrace the next waiter goes anyway, and a later
//   lock removes tickets that are very old; the queue folder goes with the last ticket. A waiter
//   keeps its place while it takes over a stale lock; one whose turn it is not takes a stale
//   lock over only two looks after the stale time, by when the first one's new lock shows.
// - Progress. A wait gives up only when the lock made no progress for the wait (longer on a
//   share whose looks are slow): no new holder (another token in the record), no release
//   (the name seen free). A record whose beat changes shows its holder alive, which is not
//   progress; one that stopped changing is waited on until it is stale. The "busy" message
//   names the last holder seen.
// - Stale. A record seen unchanged for the stale time, by this client's clock and counting
//   only time in which the share answered, belongs to a client that is gone. The same holder
//   (the token of its record) seen for the maximum hold time by this client's clock, across
//   waits of this process, belongs to a stuck process or to a member who keeps rewriting a
//   record of their own: it is taken over whatever its record and its folder's time do. Its
//   holder, if it lives, has fenced itself off a third of the stale time before.

#include "store/lock/LockParts.h"

#include "store/files/CreationMode.h"
#include "store/files/FileIo.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>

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

// When this process first saw each holder at a lock's name, by its own clock: the maximum
// hold time counts across waits, since each wait alone gives up much sooner. A holder is the
// token of its record, which nothing but a new holder changes; the lock folder's stamp, which
// whoever may write the shared folder can set, tells only where no record can be read. So a
// member who rewrites a record of their own and sets the folder's time with each rewrite
// cannot start the count again. A look that finds no record where a holder's was seen
// changes nothing (a new holder's record shows at the next look).
struct FirstSeen {
    QByteArray stamp;
    QByteArray token;
    Clock::time_point since;
};
std::mutex firstSeenMutex;
QHash<QByteArray, FirstSeen> firstSeen;

Clock::time_point firstSeenAt(const QByteArray& path, const QByteArray& stamp, const QByteArray& token,
                              Clock::time_point now)
{
    const std::lock_guard<std::mutex> lock(firstSeenMutex);
    const auto known = firstSeen.find(path);
    if (known == firstSeen.end()) {
        firstSeen.insert(path, FirstSeen{stamp, token, now});
        return now;
    }
    FirstSeen& seen = *known;
    if (!token.isEmpty()) {
        if (token != seen.token)
            seen.since = now;
        seen.token = token;
        seen.stamp = stamp;
    } else if (seen.token.isEmpty()) {
        if (stamp != seen.stamp)
            seen.since = now;
        seen.stamp = stamp;
    }
    return seen.since;
}

// Whether the holder last seen at the lock's name has been seen for the maximum hold, without
// a look at it: the next look tells whether it is still that holder.
bool heldTooLongSoFar(const QByteArray& path, Clock::time_point now, std::chrono::milliseconds maxHold)
{
    const std::lock_guard<std::mutex> lock(firstSeenMutex);
    const auto known = firstSeen.constFind(path);
    return known != firstSeen.cend() && now - known->since >= maxHold;
}

void forgetFirstSeen(const QByteArray& path)
{
    const std::lock_guard<std::mutex> lock(firstSeenMutex);
    firstSeen.remove(path);
}

// What tells this host's processes from others' in a ticket's name: the kernel's boot and
// the process-id namespace (containers that share a host name do not share either; a
// Windows host has marks of its own). Empty where they cannot be read: then no ticket is
// judged by its process.
QByteArray hostMark()
{
    static const QByteArray mark = [] {
        const QByteArray id = os::bootId();
        if (id.isEmpty())
            return QByteArray();
        return QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(8);
    }();
    return mark;
}

// This waiter's place in the queue of waiters: the folder "t" + a random token + "-" + the
// host's mark + "-" + its process id, and, once it has waited for a beat, its record beside
// it, "w" + the same name without the "t", rewritten every beat while it waits (host, process
// and a counter: the server sets its time at each rewrite). A ticket older than this waiter's
// whose last refresh (its record's time, else its own) is older than this waiter's ticket by
// the stale time, whose record's time then stands still for the stale time while this waiter
// looks, or whose process on this host is gone, belongs to a waiter that is gone: it is
// skipped and removed, so that a waiter killed in its wait slows no one.
class Ticket {
public:
    Ticket(int root, const LockTimes& times) : m_root(root), m_queue(queueName()), m_times(times) { }
    ~Ticket() { drop(); }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    bool taken() const { return !m_name.isEmpty(); }

    // Whether others wait: the queue folder is there (it goes with the last ticket). One
    // lstat, which every lock pays, rather than a listing.
    bool othersWaiting() const
    {
        os::Stat st;
        return os::statAt(m_root, m_queue.constData(), &st, os::StatNoFollow) == 0;
    }

    void take()
    {
        if (taken() || m_refused)
            return;
        const QByteArray mark = hostMark();
        const QByteArray name = "t" + randomHex(8) +
                                (mark.isEmpty() ? QByteArray()
                                                : '-' + mark + '-' + QByteArray::number(os::processId()));
        const QByteArray path = m_queue + '/' + name;
        // The last waiter to leave removes the queue folder: made again when it is gone.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (os::makeFolderAt(m_root, m_queue.constData(), 0777) == 0) {
                // Members who share the folder through a group queue there too, and remove
                // the tickets of waiters that are gone: the queue gets the shared folder's
                // group (setgid, so that tickets get it too) and its group's rights whatever
                // the umask. Whoever may write the queue removes its entries. Without Unix
                // owners (Windows) the share's own rights decide that.
                os::Stat lockRoot, own;
                if (os::hasOwners() && os::statOf(m_root, &lockRoot) == 0 &&
                    os::statAt(m_root, m_queue.constData(), &own, os::StatNoFollow) == 0 && os::isFolder(own.mode)) {
                    const std::optional<unsigned> group = creation::newEntryGroup(lockRoot);
                    const bool regroup = group && own.gid != *group &&
                                         os::changeOwnerAt(m_root, m_queue.constData(), -1, int(*group)) == 0;
                    chmodEntry(m_root, m_queue,
                               (own.mode | (lockRoot.mode & 0077) | (regroup ? os::mode::SetGid : 0)) &
                                   os::mode::Permissions);
                }
            } else if (errno != EEXIST) {
                break;
            }
            // smbnetfs answers a mkdir with EIO now and then although the server made the
            // folder: a ticket of this random name that is there is this waiter's.
            os::Stat made;
            if (os::makeFolderAt(m_root, path.constData(), 0755) == 0 ||
                (fileio::isMomentaryError(errno) &&
                 os::statAt(m_root, path.constData(), &made, os::StatNoFollow) == 0 && os::isFolder(made.mode))) {
                os::Stat st;
                if (os::statAt(m_root, path.constData(), &st, os::StatNoFollow) != 0) {
                    os::removeAt(m_root, path.constData(), os::RemoveFolder);
                    break;
                }
                m_name = name;
                m_key = Key{qint64(st.mtimeSec), qint64(st.mtimeNsec), name};
                m_refreshedAt = Clock::now();
                return;
            }
            if (errno != ENOENT)
                break;
        }
        m_refused = true; // a read-only share, no rights: no turns, the lock decides alone
    }

    // Called as the wait goes on: once a beat, the waiter's record is written (made at the
    // first beat: a waiter served within a beat writes none). Three calls a beat, only while
    // waiting. A record removed by another waiter (this one stood still past the stale time)
    // means the ticket went with it: a new one is taken, at the end of the queue.
    void refresh()
    {
        if (!taken())
            return;
        const auto now = Clock::now();
        if (now - m_refreshedAt < m_times.beat)
            return;
        m_refreshedAt = now;
        const QByteArray path = m_queue + '/' + recordName(m_name);
        const unsigned flags = os::WriteOnly | os::NoFollow | os::NonBlock | (m_recorded ? 0u : unsigned(os::Create));
        const Fd fd(os::openAt(m_root, path.constData(), flags, 0644));
        if (!fd.valid()) {
            if (errno == ENOENT && m_recorded) {
                m_recorded = false;
                os::removeAt(m_root, QByteArray(m_queue + '/' + m_name).constData(), os::RemoveFolder);
                m_name.clear();
                m_first = false;
                take();
            }
            return;
        }
        const QByteArray record = "razeve-chat waiter\nhost=" +
                                  QSysInfo::machineHostName().toUtf8().replace('\n', ' ').left(128) +
                                  "\npid=" + QByteArray::number(qint64(os::processId())) +
                                  "\nbeat=" + QByteArray::number(++m_beat).rightJustified(12, '0') + '\n';
        if (os::writeAt(fd.get(), record.constData(), record.size(), 0) == record.size())
            m_recorded = true;
    }

    // No older ticket of a waiter that is still there: this waiter may try to make the lock.
    // A ticket made later may still be older: of the same time stamp (whole seconds on
    // sshfs, a clock tick on a local disk) and ordered before by its name. So a waiter that
    // is first lists the queue again every firstListEvery, less often than the others but
    // before it could take a stale lock over.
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
        QList<QByteArray> older;
        for (auto it = m_others.cbegin(); it != m_others.cend(); ++it)
            if (it->key < m_key)
                older.append(it.key());
        std::sort(older.begin(), older.end(), [this](const QByteArray& a, const QByteArray& b) {
            return m_others.value(a).key < m_others.value(b).key;
        });
        for (const QByteArray& name : std::as_const(older)) {
            if (!gone(name, m_others[name], firstListEvery))
                return false;
            removeTicket(name);
            m_others.remove(name);
        }
        m_first = true;
        return true;
    }

    // Leaves the queue; the queue folder goes with the last ticket (it fails while others wait),
    // so that nothing of the lock stays in the shared folder when nobody waits.
    void drop()
    {
        if (!taken())
            return;
        if (m_recorded)
            removeEntry(m_queue + '/' + recordName(m_name), 0);
        removeEntry(m_queue + '/' + m_name, os::RemoveFolder);
        removeEntry(m_queue, os::RemoveFolder); // fails while others wait
        m_name.clear();
        m_recorded = false;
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
        qint64 ns() const { return seconds * 1000000000 + nanoseconds; }
    };
    // Another ticket as this waiter sees it.
    struct Other {
        Key key;
        bool recorded = false; // its record was listed beside it
        // Its last refresh's time as last looked at, since when it has stood so by this
        // waiter's clock, and when it was looked at.
        std::optional<qint64> refreshedNs;
        Clock::time_point standsSince, lookedAt;
    };

    static QByteArray recordName(const QByteArray& ticket) { return 'w' + ticket.mid(1); }

    // A removal smbnetfs answers with EIO or EBUSY (another host listing the queue) is asked
    // again for a few seconds: a ticket left behind would keep the others waiting for its turn.
    void removeEntry(const QByteArray& path, unsigned flags) const
    {
        fileio::IoRetry again(true);
        while (fileio::removeEntry(m_root, path.constData(), flags) != 0 && again.again(errno)) { }
    }

    void removeTicket(const QByteArray& name) const
    {
        os::removeAt(m_root, QByteArray(m_queue + '/' + recordName(name)).constData(), 0);
        os::removeAt(m_root, QByteArray(m_queue + '/' + name).constData(), os::RemoveFolder);
    }

    // Whether the waiter of the ticket name is gone. Its record's time is looked at once
    // every lookEvery at most.
    bool gone(const QByteArray& name, Other& other, std::chrono::milliseconds lookEvery) const
    {
        const QList<QByteArray> parts = name.split('-');
        if (parts.size() == 3 && !hostMark().isEmpty() && parts[1] == hostMark()) {
            bool ok = false;
            const qint64 pid = parts[2].toLongLong(&ok);
            if (ok && pid > 0 && pid != os::processId() && !os::processAlive(int(pid)))
                return true;
        }
        const auto now = Clock::now();
        if (other.refreshedNs && now - other.lookedAt < lookEvery)
            return false;
        qint64 refreshed = other.key.ns();
        if (other.recorded) {
            // A record that cannot be looked at now (its waiter just left, or the share
            // answers EIO for a moment) tells nothing: judged at a later look.
            os::Stat st;
            const QByteArray path = m_queue + '/' + recordName(name);
            if (os::statAt(m_root, path.constData(), &st, os::StatNoFollow) != 0)
                return false;
            refreshed = qint64(st.mtimeSec) * 1000000000 + st.mtimeNsec;
        }
        const qint64 staleNs = std::chrono::nanoseconds(m_times.stale).count();
        // Looked at before, but not for a while (this process or the share stalled): what
        // stood still meanwhile proves nothing.
        const bool regular = other.refreshedNs && now - other.lookedAt < lookEvery + LookGap;
        if (!other.refreshedNs) {
            if (refreshed + staleNs < m_key.ns())
                return true;
        } else if (refreshed == *other.refreshedNs && regular && now - other.standsSince >= m_times.stale) {
            return true;
        }
        if (!other.refreshedNs || refreshed != *other.refreshedNs || !regular)
            other.standsSince = now;
        other.refreshedNs = refreshed;
        other.lookedAt = now;
        return false;
    }

    // The other tickets now in the queue; each one's time is looked up once.
    void list()
    {
        QHash<QByteArray, Other> others;
        QSet<QByteArray> records;
        QList<QByteArray> names;
        // What cannot be listed (the queue gone meanwhile) has no other tickets.
        listFolder(m_root, m_queue, names);
        for (const QByteArray& name : std::as_const(names)) {
            if (name.startsWith('w')) {
                records.insert('t' + name.mid(1));
                continue;
            }
            if (!name.startsWith('t') || name == m_name)
                continue;
            const auto known = m_others.constFind(name);
            if (known != m_others.cend()) {
                others.insert(name, known.value());
                continue;
            }
            os::Stat st;
            if (os::statAt(m_root, QByteArray(m_queue + '/' + name).constData(), &st, os::StatNoFollow) == 0 &&
                os::isFolder(st.mode)) {
                Other other;
                other.key = Key{qint64(st.mtimeSec), qint64(st.mtimeNsec), name};
                others.insert(name, other);
            }
        }
        for (auto it = others.begin(); it != others.end(); ++it)
            it->recorded = records.contains(it.key());
        m_others.swap(others);
    }

    int m_root;
    QByteArray m_queue;
    LockTimes m_times;
    QByteArray m_name;
    Key m_key;
    bool m_refused = false;
    bool m_first = false;
    bool m_recorded = false;
    qint64 m_beat = 0;
    Clock::time_point m_listedAt, m_refreshedAt;
    QHash<QByteArray, Other> m_others;
};

} // namespace

std::unique_ptr<FolderLock> FolderLock::acquire(const QString& root, int rootFd, unsigned rootMode,
                                                const LockTimes& times, const std::function<void()>& waitHook,
                                                const QString& participant, std::optional<bool> othersWaiting)
{
    const QString full = root + QLatin1Char('/') + name();
    const QByteArray path = os::encodeName(name());  // relative to the shared folder
    const QByteArray seenKey = os::encodeName(full); // the lock folders seen, by share
    // The root itself may be a link (an administrator's mount point): followed.
    int openError = 0;
    const auto openRoot = [&root, &openError] {
        const int fd = os::openAt(os::CurrentFolder, os::encodeName(root).constData(), os::ReadOnly | os::FolderOnly);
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
    Ticket ticket(dir, times);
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
                // Windows refuses to move a folder aside while a reader has its record open (a
                // sharing violation, EBUSY from the door): the share is busy, not broken.
                if (takeOverFailure != 0 && !(takeOverFailure == EBUSY && !os::hasOwners()))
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
            ticket.refresh();
        } else if (othersWaiting ? *othersWaiting : ticket.othersWaiting()) {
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
            if (os::makeFolderAt(dir, path.constData(), 0777) == 0) {
                ticket.drop();
                forgetFirstSeen(seenKey);
                auto holder = holdMadeFolder(share, root, rootMode, path, full, times, participant);
                sweepLeftovers(dir, path);
                return std::unique_ptr<FolderLock>(new FolderLock(std::move(holder)));
            }
            err = errno;
        }
        os::Stat st;
        if (os::statAt(dir, path.constData(), &st, os::StatNoFollow) != 0) {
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
        if (!os::isFolder(st.mode))
            throw notALockFolder(full, st.mode);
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
        if (looked && now - lastLook < lookEvery && !heldTooLongSoFar(seenKey, now, times.maxHold))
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
        const bool heldTooLong = after - firstSeenAt(seenKey, stampPartOf(*look), tokenOf(*look), after) >=
                                 times.maxHold;
        // The waiter whose turn it is takes a stale lock over first; the others only a while
        // later, by when its new lock shows in their look: two take-overs of one stale lock
        // would move the first one's brand-new lock aside (its record then cannot be written).
        if (after - seenSince < times.stale + (turn ? 0ms : laterTakeOver) && !heldTooLong)
            continue;
        // The waiter keeps its place while it takes over: the next in turn would otherwise
        // judge the same stale record and move this one's new lock aside.
        const TakeOver result = takeOver(dir, path, *seen, heldTooLong, takeOverFailure);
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
