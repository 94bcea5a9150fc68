#include "store/lock/LockParts.h"

#include "store/files/CreationMode.h"
#include "store/files/FileIo.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <system_error>

// How the lock works, and which file system each rule answers (the way mail-spool dot-locks
// and lock-file libraries document theirs). Taking, releasing and fencing are here; the owner
// record is LockRecord.cpp's, the wait LockWait.cpp's, leftovers LockSweep.cpp's.
//
// - The lock is a folder made by mkdir(2). mkdir is atomic and refuses an existing name on
//   a local disk, on NFS, on SMB (the server creates the folder) and on SFTP. Exclusive
//   create of a file is not used: through smbnetfs O_EXCL is not exclusive (two hosts both
//   "create" the same file), and through sshfs the loser of the race gets EPERM.
// - No kernel file locks (not carried by smbnetfs or sshfs), no process ids (a pid means
//   nothing on another host) and no clocks compared between hosts: hosts' clocks differ, SFTP
//   keeps whole-second times, and a server may stamp files with its own clock.
// - The holder writes an owner record (host, participant, pid, a random token, a beat
//   counter) into the folder and rewrites it every second from a background thread. A
//   waiter takes the lock over only after it has seen the record unchanged for the stale
//   time by its own clock, counting only time in which the share answered, or the same holder
//   (its record's token) at the name for the maximum hold time by its own clock, whatever the
//   record and the folder's time do: nothing a holder writes starts that count again.
// - A record that cannot be written (a full disk, a quota) leaves no lock: the folder just
//   made is removed and the step fails with the cause. A holder without a record would be
//   one nobody, itself included, can tell from a dead one.
// - A stale lock is first renamed to a unique name, then checked to be the very folder that
//   was judged stale, and only then removed. A waiter slow in its rename (a network stall)
//   may move a fresh lock aside; it puts it back, and when a third client has made a new
//   lock at the name meanwhile (the way back fails with EEXIST), the holder of the folder
//   moved aside has lost its lock: its fence sees another's record at the lock's name.
//
// Fencing. Before each write under the lock (the rename that ends a replace, an append's
// write) the holder checks that its token is in the record at the lock's name, that its beat
// refreshed the record within a third of the stale time and that it has not held the lock
// for the maximum hold time less that third. A waiter needs the record unchanged for the
// whole stale time, so after a check passes at time t no other client can take the lock
// before t plus two thirds of the stale time. What remains, and a file system without
// fencing tokens (SMB, SFTP, a local disk alike) cannot close: the one write that follows
// the check, if it is itself delayed by more than that (the process stopped exactly between
// check and write, or a write call stalled that long on the network), lands after another
// client may have taken over. The stale time here is the one the record states: on a slow link (a share
// that answers each call in hundreds of milliseconds, one call at a time) the beat's rewrites
// take seconds, and a holder counting thirds of the program's ten seconds would refuse its own
// writes; its record then states a longer stale time, which the waiters wait out, so that the
// fence's budget and theirs grow together and the argument above holds as it is. The fence's clock runs on while the
// host is suspended, so a laptop that wakes up finds its refresh old and writes nothing. The look at the record that
// the check counts on is started on the beat thread when a write starts its preparation (an
// append opens the file and reads what the step needs; a replace writes its temporary file
// and stages it), so that on a slow link its round trips run beside the preparation's; it is
// then at most the preparation's time older than the write, as a look made after the
// preparation is its own round trips older.
//
// A replace closes that window for itself: its finished file is moved into the lock folder
// first, the fence is checked, and only then is the file renamed from there to its place. A
// holder stopped after its check (a suspended laptop, SIGSTOP) finds, once its folder has
// been taken over, nothing at that name: the rename fails with ENOENT and
// nothing is written. The server resolves the name when it renames, so no clock and no later
// look is involved. An append still has the window of its one write.
//
// - On SMB a file another host has open cannot be removed (EBUSY), a folder holding it
//   cannot be renamed or removed, and smbnetfs answers calls on a name whose folder another
//   host is deleting with EIO for a while; sshfs leaves a ".fuse_hidden" file in place of a
//   file this host still has open (ENOTEMPTY for its folder). So waiters poll with mkdir
//   and lstat only, open the record about once a second for an instant, and never open the
//   lock folder itself; EIO or EBUSY at the lock's name means "try again". Release renames
//   the folder to a unique name first (the lock is free at once), then removes it, retrying
//   with backoff; a folder that still cannot be removed is removed by a later lock().
// - Windows refuses on every volume, a local disk too, what SMB refuses: a folder with a file
//   open in it is neither renamed nor removed, an open file is not replaced, and a file
//   removed while another handle has it open stays until that handle is closed (its folder
//   is not empty meanwhile). The SMB rules above hold there as they are (the share "pins open
//   files", os::FileSystem::pinsOpen): replaces staged beside, the beat ended before a
//   release moves its folder, refusals (EBUSY, EACCES) tried again. A Windows client and a
//   Linux client take one lock: the same names, the same record's bytes, the same times.
// - Nothing at the lock's name is followed as a link or opened as a FIFO: the name is looked
//   at with lstat, the record opened with O_NOFOLLOW | O_NONBLOCK and checked with fstat, a
//   folder's entries removed with unlinkat; anything but a folder at the name fails at once
//   with a message that names it.

namespace store {

using namespace std::chrono_literals;
using namespace lockparts;

namespace lockparts {

namespace {

// How long a release keeps trying to free the lock's name while a reader holds the record
// open, and how long it or a take-over tries to remove the folder moved aside.
constexpr auto ReleaseBudget = 3s;
constexpr auto RemoveBudget = 1s;
// Attempts of a fence or a release to read the record through transient errors (smbnetfs
// answers EIO for an instant while another host removes a folder).
constexpr int ReadAttempts = 3;

int systemRename(int dir, const char* from, const char* to)
{
    return os::renameAt(dir, from, dir, to, os::NoReplace);
}

std::atomic<FolderLock::RenameFunction> renameFunction{systemRename};

Text kindOf(unsigned mode)
{
    const unsigned type = mode & os::mode::TypeMask;
    if (type == os::mode::TypeFile)
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a regular file")));
    if (type == os::mode::TypeLink)
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a symbolic link")));
    if (type == os::mode::TypeFifo)
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a named pipe (FIFO)")));
    if (type == os::mode::TypeSocket)
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a socket")));
    if (type == os::mode::TypeCharDevice || type == os::mode::TypeBlockDevice)
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "a device file")));
    return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "something that is not a folder")));
}

StoreError cannotWriteRecord(const QString& full, int err)
{
    return StoreError::lock(Text::of(
        QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: the owner could not be "
                                                  "written into the lock folder \"%1\" (%2). Nothing was written")),
        {Text::plain(full), causeOf(err)}));
}

// Puts a lock folder moved aside back at the lock's name. EEXIST or ENOTEMPTY: a new lock is
// there; anything else the share may answer for an instant is tried again.
bool putBack(int dir, const QByteArray& aside, const QByteArray& name)
{
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        if (renameNoReplace(dir, aside, name) == 0)
            return true;
        if (errno == EEXIST || errno == ENOTEMPTY || errno == ENOENT || !transientNameError(errno))
            return false;
        sleepFor(jittered(5));
    }
    return false;
}

} // namespace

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

bool transientNameError(int err)
{
    return fileio::isMomentaryError(err);
}

bool lastingError(int err)
{
    return err == EROFS || err == ENOSPC || err == EDQUOT;
}

qint64 fenceClockNs()
{
    return qint64(os::bootClockNs());
}

std::chrono::milliseconds longestStale(const LockTimes& times)
{
    return std::max(times.stale, times.maxHold / 2);
}

std::chrono::milliseconds staleFor(const QByteArray& observation, const LockTimes& times)
{
    if (observation.startsWith('R')) {
        const QByteArray bytes = observation.mid(1, observation.size() - 1 - stampPartOf(observation).size());
        if (const auto owner = FolderLock::parseRecord(bytes))
            return std::clamp(std::chrono::milliseconds(owner->staleMs), times.stale, longestStale(times));
    }
    return times.stale;
}

// A rename that never replaces what is at the target. A plain rename would replace an
// empty folder there, which may be a lock another client has just made. FUSE file systems
// (smbnetfs, sshfs) do not take RENAME_NOREPLACE: there the target is looked at first, and
// sshfs's rename (SFTP's own, without the posix-rename extension for folders) refuses an
// existing target anyway.
int renameNoReplace(int dir, const QByteArray& from, const QByteArray& to)
{
    const FolderLock::RenameFunction rename = renameFunction.load();
    if (rename != systemRename)
        return rename(dir, from.constData(), to.constData());
    if (systemRename(dir, from.constData(), to.constData()) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    os::Stat st;
    if (os::statAt(dir, to.constData(), &st, os::StatNoFollow) == 0) {
        errno = EEXIST;
        return -1;
    }
    return os::renameAt(dir, from.constData(), dir, to.constData(), 0);
}

int moveAside(int dir, const QByteArray& from, const QByteArray& aside)
{
    const FolderLock::RenameFunction rename = renameFunction.load();
    if (rename != systemRename)
        return rename(dir, from.constData(), aside.constData());
    return os::renameAt(dir, from.constData(), dir, aside.constData(), 0);
}

Text causeOf(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "no right to write into the shared folder")));
    case ENOENT:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "the shared folder does not exist")));
    case ENOTDIR:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "the shared folder is not a folder")));
    default: {
        const QString cause = actionableCause(err);
        return Text::of(cause.isEmpty() ? systemReason(err) : cause);
    }
    }
}

StoreError notALockFolder(const QString& full, unsigned mode)
{
    return StoreError::lock(Text::of(
        QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: in place of the lock folder "
                                                  "\"%1\" there is %2. Nothing was written; remove it from the "
                                                  "shared folder")),
        {Text::plain(full), kindOf(mode)}));
}

StoreError cannotMake(const QString& full, int err)
{
    return StoreError::lock(
        Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: the lock folder \"%1\" "
                                                           "could not be created (%2). Nothing was written")),
                 {Text::plain(full), causeOf(err)}),
        err);
}

StoreError cannotTakeOver(const QString& full, int err)
{
    return StoreError::lock(Text::of(
        QStringLiteral(QT_TRANSLATE_NOOP("store", "The shared folder cannot be locked: the lock folder \"%1\", "
                                                  "left by a participant who no longer works, could not be "
                                                  "removed (%2). Nothing was written")),
        {Text::plain(full), causeOf(err)}));
}

TakeOver takeOver(int dir, const QByteArray& name, const QByteArray& judged, bool heldTooLong, int& failure)
{
    const QByteArray aside = name + ".stale-" + randomHex(6);
    if (moveAside(dir, name, aside) != 0) {
        if (errno == ENOENT)
            return TakeOver::Changed; // another waiter took it over, or its holder let it go
        // SMB: the folder cannot be renamed while a reader on another host has the record open.
        failure = errno;
        return TakeOver::Failed;
    }
    const std::optional<QByteArray> moved = observe(dir, aside);
    // Held too long: the same holder (its token; the folder's stamp where no record tells),
    // whatever its record and the folder's time do meanwhile.
    const auto sameHolder = [&judged](const QByteArray& now) {
        const QByteArray token = tokenOf(judged);
        return token.isEmpty() ? stampPartOf(now) == stampPartOf(judged) : tokenOf(now) == token;
    };
    const bool same = moved && (heldTooLong ? sameHolder(*moved) : *moved == judged);
    if (same) {
        // The lock's name is free already; a folder that cannot be removed yet stays under
        // its unique name, where no client looks for a lock, until a later lock removes it.
        if (!removeFolder(dir, aside, RemoveBudget))
            rememberLeftover(duplicateRoot(dir), aside);
        return TakeOver::Done;
    }
    // Its holder refreshed it in the meantime, or it is a lock another client has just made
    // after taking over the stale one: it goes back. When the way back is taken (a third
    // client made a new lock meanwhile), the holder of the folder moved aside has lost the
    // lock: its beat and its fence find another's record at the lock's name and it writes
    // nothing more. Its folder is removed like a stale one.
    if (!putBack(dir, aside, name) && !removeFolder(dir, aside, RemoveBudget))
        rememberLeftover(duplicateRoot(dir), aside);
    return TakeOver::Changed;
}

namespace {

// What mkdir gives a lock folder on each share (its mode and group), learned at the first lock
// of the process there that looks: the server's own mask (SFTP, SMB) is not known here.
struct Made {
    unsigned mode = 0;
    unsigned group = 0;
};
std::mutex madeModesMutex;
QHash<QString, Made> madeModes; // by the shared folder's path

// What mkdir gave the lock folder name in dir, from what this process learned, else looked
// at (and learned); nothing when it cannot be looked at.
std::optional<Made> madeFolder(const QString& rootPath, int dir, const QByteArray& name)
{
    {
        const std::lock_guard<std::mutex> lock(madeModesMutex);
        if (const auto it = madeModes.constFind(rootPath); it != madeModes.cend())
            return *it;
    }
    os::Stat folder;
    if (os::statAt(dir, name.constData(), &folder, os::StatNoFollow) != 0 || !os::isFolder(folder.mode))
        return std::nullopt;
    const Made made{folder.mode & os::mode::Permissions, folder.gid};
    const std::lock_guard<std::mutex> lock(madeModesMutex);
    madeModes.insert(rootPath, made);
    return made;
}

std::atomic<FolderLock::CreateFunction> recordCreateHook{nullptr};

// The longest rewrite of the record the last hold on each share saw, by the shared folder's
// path: the next hold's first record states the stale time that speed needs.
std::mutex slowestMutex;
QHash<QString, qint64> slowestWrites;

qint64 lastSlowestWrite(const QString& rootPath)
{
    const std::lock_guard<std::mutex> lock(slowestMutex);
    return slowestWrites.value(rootPath, 0);
}

void rememberSlowestWrite(const QString& rootPath, qint64 ns)
{
    const std::lock_guard<std::mutex> lock(slowestMutex);
    slowestWrites.insert(rootPath, ns);
}
std::atomic<FolderLock::BeatFunction> beatHook{nullptr};

// The record's mode: every member (and the folder check) reads it, only its holder writes it.
constexpr unsigned RecordMode = 0644;

// Creates the record in the lock folder just made, following no link on the way (a link put
// at the lock's name meanwhile is refused). One call where the system refuses links below a
// folder itself (openat2); elsewhere the folder is opened first.
int createRecord(int root, const QByteArray& name)
{
    const unsigned flags = os::WriteOnly | os::Create | os::Exclusive | os::NoFollow | os::NonBlock;
    if (const FolderLock::CreateFunction create = recordCreateHook.load())
        return create(root, recordPath(name).constData(), flags, RecordMode);
    const int fd = os::openAt(root, recordPath(name).constData(), flags | os::NoLinksBelow, RecordMode);
    if (fd >= 0 || errno != ENOSYS)
        return fd;
    const Fd folder(openFolder(root, name));
    if (!folder.valid())
        return -1;
    return os::openAt(folder.get(), RecordName, flags, RecordMode);
}

} // namespace

void chmodEntry(int dir, const QByteArray& name, unsigned mode)
{
    fileio::bestEffort(os::changeModeAt(dir, name.constData(), mode));
}

std::shared_ptr<FolderLock::Holder> holdMadeFolder(const Root& root, const QString& rootPath, unsigned rootMode,
                                                   const QByteArray& name, const QString& full, const LockTimes& times,
                                                   const QString& participant)
{
    auto holder = std::make_shared<FolderLock::Holder>();
    holder->root = root;
    holder->name = name;
    holder->times = times;
    holder->host = QSysInfo::machineHostName().toUtf8().replace('\n', ' ').left(128);
    holder->participant = participant.toUtf8().replace('\n', ' ').replace('\r', ' ').left(256);
    holder->token = randomHex(16);
    holder->madeAt = fenceClockNs();
    holder->slowestWriteNs = lastSlowestWrite(rootPath);
    holder->full = full;
    holder->rootPath = rootPath;
    holder->rootMode = rootMode;
    if (times.recordBeside.value_or(false))
        return holder; // the beat thread writes it as it starts
    const int err = holder->makeRecord();
    if (err != 0)
        throw cannotWriteRecord(full, err);
    return holder;
}

} // namespace lockparts

// ---- The holder ----------------------------------------------------------------------

// Members who share the folder through a group can take over a stale lock and remove it, and
// every member (and the folder check) reads the record: the lock folder gets the shared
// folder's group and its group's and others' bits, the record mode 0644. What this process's
// umask and group take away is given back right after the mkdir, before the record is
// written (settleFolder), so that a holder stopped at any moment leaves nothing the others
// cannot remove: where the umask or the group may have taken something away, what mkdir gives
// is looked at once per process and shared folder, and a chmod (a chown before it) is made
// only where it gave less. What a server's own mask takes otherwise is looked at and given
// back by the beat thread as it starts (fixModes), off the step's way: it matters only to a
// member who takes the lock over once it is stale, seconds later at the earliest.
// The stale time the next record states. A live holder refreshes its record at least every
// beat plus two of its rewrites (one under way when the beat comes, its own), and its fence
// lets a write through only while the last refresh is younger than a third of the stale time
// that refresh's record stated: so the stale time is three times that, at least the program's
// and at most half the maximum hold (a beat longer than a third of it is a late beat a test
// makes on purpose, counted as that third). It only grows within a hold: a record never states less
// than one a waiter may have counted by.
qint64 FolderLock::Holder::nextStaleNs()
{
    const qint64 base = std::chrono::nanoseconds(times.stale).count();
    const qint64 most = std::chrono::nanoseconds(longestStale(times)).count();
    const qint64 beatNs = std::min<qint64>(std::chrono::nanoseconds(times.beat).count(), base / 3);
    const qint64 wanted = 3 * (beatNs + 2 * slowestWriteNs.load());
    const qint64 stale = std::clamp(std::max(wanted, staleNs.load()), base, most);
    staleNs = stale;
    return stale;
}

void FolderLock::Holder::noteWrite(qint64 ns)
{
    for (std::atomic<qint64>* most : {&slowestWriteNs, &ownSlowestNs}) {
        qint64 seen = most->load();
        while (ns > seen && !most->compare_exchange_weak(seen, ns)) { }
    }
    rememberSlowestWrite(rootPath, ownSlowestNs.load());
}

void FolderLock::Holder::settleFolder()
{
    // Without Unix owners and modes (Windows) the share's own rights rule who may take over.
    if (!os::hasOwners())
        return;
    const int dir = root->get();
    os::Stat rootStat;
    rootStat.mode = rootMode;
    // The group is the creator's own only where the shared folder does not hand its group on.
    if (rootMode == 0 || (!(rootMode & os::mode::SetGid) && creation::isGroupFolder(rootMode))) {
        if (os::statOf(dir, &rootStat) != 0)
            return;
        rootMode = rootStat.mode;
    }
    const std::optional<unsigned> group = (rootMode & os::mode::SetGid) ? std::nullopt
                                                                        : creation::newEntryGroup(rootStat);
    const unsigned wanted = rootMode & 0077;
    // Where neither this process's umask nor its group can have taken anything away, nothing
    // is looked at here (what a server's own mask takes, fixModes gives back).
    if ((!group || *group == os::groupId()) && ((0777 & ~fileio::processUmask()) & wanted) == wanted)
        return;
    const std::optional<Made> made = madeFolder(rootPath, dir, name);
    if (!made)
        return;
    folderSettled = true;
    const bool regroup = group && made->group != *group;
    if (!regroup && (made->mode & wanted) == wanted)
        return;
    if (regroup && os::changeOwnerAt(dir, name.constData(), -1, int(*group)) != 0)
        return;
    // Setgid where the shared folder is (inherited by the mkdir) or where the group was just
    // given: the record and a replace's file made inside then get the group as well.
    chmodEntry(dir, name, (made->mode | wanted | (regroup ? os::mode::SetGid : 0)) & os::mode::Permissions);
}

void FolderLock::Holder::fixModes()
{
    if (folderSettled || !os::hasOwners())
        return;
    const int dir = root->get();
    os::Stat st;
    if (rootMode == 0 && os::statOf(dir, &st) == 0)
        rootMode = st.mode;
    const std::optional<Made> made = madeFolder(rootPath, dir, name);
    const unsigned wanted = rootMode & 0077;
    if (made && (made->mode & wanted) != wanted)
        chmodEntry(dir, name, (made->mode | wanted) & os::mode::Permissions);
}

int FolderLock::Holder::makeRecord()
{
    const int dir = root->get();
    // Counted from right before the record's create, as a refresh is.
    const qint64 startedAt = fenceClockNs();
    // smbnetfs answers a create or a write with EIO now and then, having made the file or not.
    // Made again while nobody can have taken this holder's folder over yet (a third of the
    // stale time from its mkdir): a record at the name then is the one an earlier try made,
    // empty or with this holder's token, and written in place.
    const qint64 againUntil = madeAt.load() + std::chrono::nanoseconds(times.stale).count() / 3;
    settleFolder();
    const qint64 stale = nextStaleNs();
    fileio::IoRetry ioRetry;
    bool tried = false;
    fileio::Fd record;
    int err = 0;
    for (;;) {
        errno = 0;
        record = fileio::Fd(createRecord(dir, name));
        if (!record.valid() && errno == EEXIST && tried) {
            record = fileio::Fd(openRecordAt(dir, name, os::ReadWrite));
            const QByteArray there = record.valid() ? readSome(record.get()) : QByteArray();
            if (!there.isEmpty() && !there.contains(tokenLine())) {
                record = fileio::Fd();
                errno = EEXIST;
            }
        }
        if (record.valid() && writeBytes(record.get(), stale)) {
            err = 0;
            // Readable by every member whatever the umask; the mode as the create answered
            // it (no round trip on a network share): a call only where it came out otherwise.
            // Without Unix modes (Windows) the share's rights let every member read it.
            os::Stat made;
            if (os::hasOwners() && (os::statAt(record.get(), "", &made, os::StatEmptyPath | os::StatFromLookup) != 0 ||
                                    (made.mode & 0777) != RecordMode))
                fileio::bestEffort(os::changeMode(record.get(), RecordMode));
            break;
        }
        err = errno ? errno : EIO;
        record = fileio::Fd();
        if (err == EIO && fenceClockNs() < againUntil && ioRetry.again(err)) {
            tried = true;
            continue;
        }
        break;
    }
    if (err != 0) {
        const bool another = err == EEXIST; // closed already: SMB removes no file that is open
        // A record already there is another client's: this holder's folder was moved aside
        // (it stood still past the stale time between its mkdir and this create) and the
        // folder now at the lock's name is the new holder's, left as it is.
        if (!another)
            removeFolder(dir, name, RemoveBudget);
        lost = true; // nothing to fence or to release
    } else {
        record = fileio::Fd(); // closed: on the server whole
        noteWrite(fenceClockNs() - startedAt);
        refreshedAt = startedAt;
        refreshedStaleNs = stale;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        recordMade = true;
        recordError = err;
        // The record just made at the lock's name answers the looks asked for before it was
        // there, as a read of it would: a look asked for during the record's write would wait
        // for it and then read it back (a round trip or two more before the step's first write).
        if (err == 0 && asked != answered) {
            answer = Seen::Ours;
            answered = asked;
        }
    }
    wake.notify_all();
    return err;
}

void FolderLock::Holder::awaitRecord()
{
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return recordMade; });
    if (recordError != 0)
        throw cannotWriteRecord(full, recordError);
}

void FolderLock::Holder::run()
{
    if (!recordMade && makeRecord() != 0) {
        const std::lock_guard<std::mutex> lock(mutex);
        answered = asked;
        wake.notify_all();
        return;
    }
    // The modes are fixed beside the first look a fence asks for: a member of another
    // account can take the lock over only once they are (SMB refuses the move of a folder
    // the mover may not write to).
    const auto fixAndTell = [this] {
        fixModes();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            modesFixed = true;
        }
        wake.notify_all();
    };
    std::thread modes;
    try {
        modes = std::thread(fixAndTell);
    } catch (const std::system_error&) {
        fixAndTell();
    }
    // A full beat's pause after each rewrite, however long the rewrite took: on SMB a record
    // held open keeps other hosts from moving the lock folder, so that a holder stopped with
    // its record open could not be taken over; back-to-back rewrites on a slow link would
    // hold it open nearly all the time. A look a fence asked for goes ahead of the beat,
    // which keeps its time.
    std::unique_lock<std::mutex> lock(mutex);
    auto nextBeat = Clock::now() + times.beat;
    for (;;) {
        wake.wait_until(lock, nextBeat, [this] { return stop || asked != answered; });
        if (stop)
            break;
        if (asked != answered) {
            const quint64 ask = asked;
            lock.unlock();
            const Seen seen = whoHolds();
            lock.lock();
            answer = seen;
            answered = ask;
            wake.notify_all();
            continue;
        }
        if (Clock::now() < nextBeat)
            continue;
        lock.unlock();
        {
            const std::lock_guard<std::mutex> guard(writing);
            ++beat;
            if (const FolderLock::BeatFunction hook = beatHook.load())
                hook();
            if (!lost)
                writeRecord();
        }
        lock.lock();
        nextBeat = Clock::now() + times.beat;
    }
    answered = asked; // no look is made any more: a fence waiting for one reads itself
    wake.notify_all();
    lock.unlock();
    if (modes.joinable())
        modes.join();
}

void FolderLock::Holder::askLook()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (stop)
            return;
        ++asked;
    }
    wake.notify_all();
}

FolderLock::Holder::Seen FolderLock::Holder::look()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (asked != used) {
            const quint64 ask = asked;
            used = ask;
            wake.wait(lock, [this, ask] { return answered >= ask; });
            if (!stop)
                return answer;
        }
    }
    return whoHolds();
}

FolderLock::Holder::~Holder()
{
    if (thread.joinable())
        thread.join();
}

FolderLock::Holder::Seen FolderLock::Holder::whoHolds() const
{
    Seen seen = Seen::Unknown;
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        if (attempt > 0)
            sleepFor(jittered(2));
        // The record opened through the lock's name: no look at the folder first (one call
        // less per write on a network share); something else at the lock's name fails the open.
        const Fd fd(openRecordAt(root->get(), name, os::ReadOnly));
        if (!fd.valid()) {
            if (errno == ENOENT)
                return Seen::Missing;
            if (errno == ENOTDIR || errno == ELOOP)
                return Seen::Other;
            continue;
        }
        const QByteArray bytes = readSome(fd.get());
        // A record read while its holder rewrites it in place can be cut short.
        if (bytes.contains(tokenLine()))
            return Seen::Ours;
        seen = FolderLock::parseRecord(bytes) ? Seen::Other : Seen::Unknown;
        if (seen == Seen::Other)
            return seen;
    }
    return seen;
}

void FolderLock::Holder::fence()
{
    awaitRecord();
    // Thirds of the stale time the last refresh's record states: on a slow link a longer one,
    // which the others wait out as long (staleFor).
    const qint64 recordStale = refreshedStaleNs.load();
    const qint64 third = std::max<qint64>(recordStale, std::chrono::nanoseconds(times.stale).count()) / 3;
    const auto doubt = [this] {
        doubtful = true;
        return StoreError::lockLost();
    };
    // A record the share cannot read or rewrite for a moment (smbnetfs answers EIO for
    // seconds under load) is asked again, for as long as the last refresh is young enough
    // for the answer to count (each pass judges the refresh's age anew), and never for longer
    // than that age allows in all, however often the beat refreshes meanwhile.
    const qint64 began = fenceClockNs();
    const auto again = [&](int pause) {
        if (fenceClockNs() - began >= 2 * third)
            return false;
        sleepFor(jittered(pause));
        return true;
    };
    for (int pause = 5;; pause = std::min(pause * 2, 100)) {
        const qint64 now = fenceClockNs();
        if (lost)
            throw StoreError::lockLost();
        if (now - madeAt.load() >= std::chrono::nanoseconds(times.maxHold).count() - third)
            throw doubt();
        const qint64 age = now - refreshedAt.load();
        if (age >= 2 * third)
            throw doubt();
        if (age >= third) {
            // The beat is late (a slow share, the step's own calls ahead of it on the line):
            // the fence rewrites the record itself, which checks the token too. The record
            // changed at the latest when the last refresh ended, and no waiter can judge it
            // stale before a whole stale time after that; this refresh starts within two
            // thirds of it and counts only if it ended within the third that is left.
            {
                const std::lock_guard<std::mutex> lock(writing);
                ++beat;
                if (lost)
                    throw StoreError::lockLost();
                if (!writeRecord()) {
                    if (!lost && fileio::isMomentaryError(errno) && again(pause))
                        continue;
                    throw doubt();
                }
            }
            if (fenceClockNs() - refreshedAt.load() >= third)
                throw doubt();
            return;
        }
        switch (look()) {
        case Seen::Ours:
            return;
        case Seen::Other:
            lost = true;
            throw StoreError::lockLost();
        case Seen::Missing:
            // Moved aside for an instant by a waiter that puts it back, or gone: not written now.
            throw doubt();
        case Seen::Unknown:
            // Could not be read (or was read in the middle of a rewrite).
            if (again(pause))
                continue;
            throw doubt();
        }
    }
}

QByteArray FolderLock::Holder::release()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (times.stageBeside.value_or(false) || !times.releaseBeside.value_or(false)) {
        // The beat ends first: its open record would keep the folder from being moved on SMB
        // (where replaces are staged beside for the same reason).
        if (thread.joinable())
            thread.join();
    } else {
        // Elsewhere a beat under way (four round trips or so on a slow link) does not hold
        // the move up: the folder is moved with the record open, and the rest of the release,
        // which removes the folder, joins the beat first. A beat that opens the record after
        // the move finds none, or another hold's, and writes nothing. The record's create and
        // the modes' fix, which go by the lock's name, are awaited.
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return recordMade && (modesFixed || recordError != 0); });
    }
    if (lost)
        return {};
    // A hold that may have been taken over (its fence refused a write, or its record has not
    // been rewritten for two thirds of the stale time: this process stopped) frees the name
    // only while it still holds this hold's record. Moved aside unread, a newer holder's lock
    // would be put back only if no third client made a lock meanwhile, and be lost otherwise.
    const qint64 recordStale = std::max<qint64>(refreshedStaleNs.load(), std::chrono::nanoseconds(times.stale).count());
    if (doubtful || fenceClockNs() - refreshedAt.load() >= 2 * (recordStale / 3)) {
        const Seen seen = whoHolds();
        if (seen == Seen::Other) {
            lost = true;
            return {};
        }
        if (seen == Seen::Missing)
            return {};
    }
    const int dir = root->get();
    const QByteArray aside = name + ".gone-" + randomHex(6);
    const auto deadline = Clock::now() + ReleaseBudget;
    int pause = 2;
    bool ours = false;
    for (;;) {
        // Out of the lock's name first: the lock is free at once, whatever still holds the
        // record open (sshfs's ".fuse_hidden" stand-in of a record a reader on this host has
        // open keeps the folder from being removed for a while). Whose folder was moved is
        // looked at after the move (finishRelease); no look before it, which would cost a
        // read of the record while the others still wait.
        if (moveAside(dir, name, aside) == 0)
            return aside;
        if (errno == ENOENT)
            return {};
        if (thread.joinable()) {
            thread.join(); // a beat under way closes the record; then the move is tried again
            continue;
        }
        // SMB refuses to rename a folder while another host has its record open; removed in
        // place, the name is free as well once the reader has closed it. Only the folder that
        // holds this hold's record is removed so.
        if (!ours) {
            const Seen seen = whoHolds();
            if (seen == Seen::Other || seen == Seen::Missing)
                return {};
            ours = seen == Seen::Ours;
        }
        if (ours && removeFolder(dir, name, 0ms))
            return {};
        // Given up: with no beat any more, the others take the lock over when it is stale,
        // and a later lock of this process that finds it frees it at once.
        if (Clock::now() >= deadline) {
            rememberUnreleased(token);
            return {};
        }
        sleepFor(jittered(pause));
        pause = std::min(pause * 2, 100);
    }
}

void FolderLock::Holder::finishRelease(const QByteArray& aside)
{
    if (thread.joinable())
        thread.join(); // its record closed: SMB removes no folder with an open file in it
    const int dir = root->get();
    // A client may have taken the lock over before the move (after a stall of this hold, or
    // a waiter's slow move aside and a third client's new lock): a record of another's token
    // goes back to the lock's name. Whatever else was moved (this hold's record, or one that
    // cannot be read) is removed. The record is opened through the name moved to, with no
    // look at the folder first, and its type taken from the open's lookup: two round trips
    // less on a network share. Closed before the folder is moved back or removed: SMB does
    // neither to a folder with an open file in it.
    const std::optional<QByteArray> moved = [&]() -> std::optional<QByteArray> {
        const Fd record(openRecordAt(dir, aside, os::ReadOnly));
        os::Stat st;
        if (!record.valid() || os::statAt(record.get(), "", &st, os::StatEmptyPath | os::StatFromLookup) != 0 ||
            !os::isFile(st.mode))
            return std::nullopt;
        return readSome(record.get());
    }();
    if (moved && !moved->contains(tokenLine()) && putBack(dir, aside, name))
        return;
    if (!removeFolder(dir, aside, RemoveBudget))
        rememberLeftover(root, aside);
}

FolderLock::FolderLock(std::shared_ptr<Holder> holder) : m_holder(std::move(holder))
{
    m_holder->thread = std::thread([h = m_holder.get()] { h->run(); });
}

namespace {

// The release that finishes beside the next step: one at a time, the one before joined as
// the next starts (long done by then), and the last one as the process ends.
class ReleasesBeside {
public:
    ~ReleasesBeside() { await(); }
    void run(const std::function<void()>& job)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable())
            m_thread.join();
        try {
            m_thread = std::thread(job);
        } catch (const std::system_error&) {
            job();
        }
    }
    void await()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::thread m_thread;
};

ReleasesBeside& releasesBeside()
{
    static ReleasesBeside releases;
    return releases;
}

} // namespace

FolderLock::~FolderLock()
{
    // The lock's name freed, then the folder moved aside looked at and removed: within the
    // step, or where the share takes calls side by side beside the next step (smbnetfs was
    // seen to hang under a removal running beside another step's calls).
    const QByteArray aside = m_holder->release();
    if (aside.isEmpty())
        return;
    if (m_holder->times.releaseBeside.value_or(false))
        releasesBeside().run([holder = m_holder, aside] { holder->finishRelease(aside); });
    else
        m_holder->finishRelease(aside);
}

void FolderLock::awaitReleases()
{
    releasesBeside().await();
}

void FolderLock::fence() const
{
    m_holder->fence();
}

void FolderLock::prepareFence() const
{
    m_holder->askLook();
}

bool FolderLock::mayHavePassed(qint64 fencedAtNs) const
{
    const qint64 allowed = 2 * (std::chrono::nanoseconds(m_holder->times.stale).count() / 3);
    if (fenceClockNs() - fencedAtNs < allowed)
        return false;
    return m_holder->lost || m_holder->whoHolds() != Holder::Seen::Ours;
}

FolderLock::Staging FolderLock::staging() const
{
    return {m_holder->root->get(), m_holder->name + "/new-" + m_holder->token,
            m_holder->times.stageBeside.value_or(false)};
}

QString FolderLock::name()
{
    return QStringLiteral(".razeve-chat.lock");
}

QString FolderLock::queueName()
{
    return QStringLiteral(".razeve-chat.queue");
}

QString FolderLock::recordName()
{
    return QString::fromLatin1(RecordName);
}

QString FolderLock::leftoverPrefix()
{
    return name() + QLatin1Char('.');
}

void FolderLock::setRenameForTesting(RenameFunction rename)
{
    renameFunction = rename ? rename : systemRename;
}

void FolderLock::setRecordCreateForTesting(CreateFunction create)
{
    recordCreateHook = create;
}

void FolderLock::setBeatForTesting(BeatFunction beat)
{
    beatHook = beat;
}

// ---- The fence of writes on this thread ------------------------------------------------

namespace {
thread_local const FolderLock* currentFence = nullptr;
}

WriteFence::WriteFence(const FolderLock* lock) : m_previous(currentFence)
{
    currentFence = lock;
}

WriteFence::~WriteFence()
{
    currentFence = m_previous;
}

void checkWriteFence()
{
    if (currentFence)
        currentFence->fence();
}

void prepareWriteFence()
{
    if (currentFence)
        currentFence->prepareFence();
}

const FolderLock* currentWriteFence()
{
    return currentFence;
}

qint64 writeFenceClockNs()
{
    return fenceClockNs();
}

} // namespace store
