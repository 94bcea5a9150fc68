#include "store/files/FileIo.h"

#include "store/Error.h"
#include "store/files/Answers.h"
#include "store/files/CreationMode.h"
#include "store/lock/FolderLock.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace store::fileio {

Fd::~Fd()
{
    if (m_fd >= 0)
        os::close(m_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            os::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int openForReading(const QString& path)
{
    // NonBlock changes nothing for regular files; it only keeps a FIFO from blocking.
    return os::openAt(os::CurrentFolder, os::encodeName(path).constData(), os::ReadOnly | os::NonBlock | os::NoFollow);
}

QString notARegularFileReason()
{
    return QStringLiteral(QT_TRANSLATE_NOOP("store", "Not a regular file"));
}

QString symbolicLinkReason()
{
    return QStringLiteral(QT_TRANSLATE_NOOP("store", "Is a symbolic link"));
}

QString foreignHardLinkReason()
{
    return QStringLiteral(QT_TRANSLATE_NOOP("store", "Hard link to a file of another owner"));
}

QString reasonFor(int err)
{
    return err == ELOOP ? symbolicLinkReason() : systemReason(err);
}

bool Backoff::pause()
{
    constexpr int LongestPauseMs = 250;
    if (m_spent >= m_budget)
        return false;
    const int ms = qMin(m_next, m_budget - m_spent);
    sleepMs(ms);
    m_spent += ms;
    m_next = qMin(m_next * 2, LongestPauseMs);
    return true;
}

bool IoRetry::again(int err)
{
    if (err != EIO && !(m_momentary && isMomentaryError(err)))
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_first)
        m_first = now;
    return now - *m_first < std::chrono::seconds(8) && m_pauses.pause();
}

namespace {
StatFunction statHook = nullptr;
} // namespace

void setStatForTesting(StatFunction stat)
{
    statHook = stat;
}

int statAt(int dir, const char* name, os::Stat* st, unsigned flags)
{
    const int r = statHook ? statHook(dir, name, st, flags) : os::statAt(dir, name, st, flags);
    noteAnswer(r);
    return r;
}

bool isMomentaryError(int err)
{
    return err == EIO || err == EBUSY || err == ETIMEDOUT || err == ESTALE || err == EAGAIN || err == EINTR;
}

bool isTransientOpenError(int err)
{
    return err == ENOENT || err == EBUSY || err == ETXTBSY || err == EAGAIN || err == ESTALE;
}

QString joinedPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

int openFolder(int at, const QByteArray& name, bool follow)
{
    const unsigned noFollow = follow ? 0u : unsigned(os::NoFollow);
    for (int attempt = 0;; ++attempt) {
        const int fd = os::openAt(at, name.constData(), os::ReadOnly | os::FolderOnly | noFollow);
        if (fd >= 0)
            return fd;
        const int err = errno;
        // Not opened: a handle on the entry itself, which opens nothing (no FIFO waits, no
        // device acts) and, not following, is the link itself when it is one, tells why.
        Fd entry(os::openAt(at, name.constData(), os::PathOnly | noFollow));
        os::Stat st;
        if (!entry.valid() || os::statOf(entry.get(), &st) != 0) {
            errno = entry.valid() ? errno : err;
            return -1;
        }
        if (os::isLink(st.mode)) {
            errno = ELOOP;
            return -1;
        }
        if (!os::isFolder(st.mode)) {
            errno = ENOTDIR;
            return -1;
        }
        // A folder that may be searched but not listed is still a way to its files.
        if (err == EACCES)
            return entry.release();
        // A folder now, where a link was a moment ago (swapped back): look again.
        if (attempt >= 3) {
            errno = err;
            return -1;
        }
    }
}

namespace {

// The process's umask, which can only be read by setting it: done under a lock, and the
// program creates files from one thread only.
unsigned currentUmask()
{
    static std::mutex guard;
    const std::lock_guard<std::mutex> held(guard);
    return os::creationMask();
}

QByteArray temporaryName(const QByteArray& name)
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out = '.' + name + ".tmp-";
    for (int i = 0; i < 6; ++i)
        out.append(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return out;
}

} // namespace

bool isTemporaryName(const QByteArray& name)
{
    // "." + name + ".tmp-" + six letters or digits
    constexpr qsizetype Tail = 11; // ".tmp-" and six
    if (name.size() < 1 + 1 + Tail || !name.startsWith('.'))
        return false;
    const QByteArrayView tail = QByteArrayView(name).last(Tail);
    if (!tail.startsWith(".tmp-"))
        return false;
    for (const char c : tail.sliced(5)) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool isStandInName(const QByteArray& name)
{
    // ".fuse_hidden" + 16 hexadecimal digits (libfuse's node number and counter)
    static const QByteArray Prefix(".fuse_hidden");
    if (name.size() != Prefix.size() + 16 || !name.startsWith(Prefix))
        return false;
    for (const char c : QByteArrayView(name).sliced(Prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

namespace {

// The system's calls, each noted as the share's answer when it came back with one.
int systemSync(int fd)
{
    const int r = os::sync(fd);
    noteAnswer(r);
    return r;
}

SyncFunction syncInPlace = systemSync;

std::int64_t systemWrite(int fd, const void* bytes, std::int64_t size)
{
    const std::int64_t n = os::write(fd, bytes, size);
    noteAnswer(n);
    return n;
}

WriteFunction appendWriteCall = systemWrite;

int systemRemove(int dir, const char* name, unsigned flags)
{
    const int r = os::removeAt(dir, name, flags);
    noteAnswer(r);
    return r;
}

RemoveFunction removeInFolder = systemRemove;

// Temporary files whose removal the share refused (smbnetfs answers EIO for seconds at a
// time): removed at this process's next replace, by a descriptor of their folder.
struct PendingRemoval {
    Fd dir;
    QByteArray name;
};
std::mutex pendingMutex;
std::vector<PendingRemoval> pendingRemovals;
constexpr size_t MostPendingRemovals = 32;

bool transientRemoveError(int err)
{
    return err == EIO || err == EBUSY || err == EAGAIN || err == EINTR || err == ETIMEDOUT;
}

// Removes a replace's temporary file, trying again for up to waitMs where the share refuses
// for an instant, and at the next replace where it still does.
void removeTemporary(int dir, const QByteArray& name, int waitMs)
{
    Backoff backoff(waitMs);
    for (;;) {
        if (removeInFolder(dir, name.constData(), 0) == 0 || errno == ENOENT)
            return;
        if (!transientRemoveError(errno))
            return;
        if (!backoff.pause())
            break;
    }
    Fd copy(os::duplicate(dir));
    const std::lock_guard<std::mutex> held(pendingMutex);
    if (copy.valid() && pendingRemovals.size() < MostPendingRemovals)
        pendingRemovals.push_back({std::move(copy), name});
}

void retryPendingRemovals()
{
    const std::lock_guard<std::mutex> held(pendingMutex);
    std::erase_if(pendingRemovals, [](const PendingRemoval& p) {
        return removeInFolder(p.dir.get(), p.name.constData(), 0) == 0 || !transientRemoveError(errno);
    });
}

// Removes the temporary file of a replace unless the replace went through.
class TemporaryFile {
public:
    TemporaryFile(int dir, QByteArray name) : m_dir(dir), m_name(std::move(name)) { }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!m_kept)
            removeTemporary(m_dir, m_name, 500);
    }
    void keep() { m_kept = true; }

private:
    int m_dir;
    QByteArray m_name;
    bool m_kept = false;
};

// Whether two folders lie on one file system, from what the kernel knows of them (no round
// trip on a network share: the device of a mount does not change).
bool sameFileSystem(int a, int b)
{
    constexpr unsigned Known = os::StatEmptyPath | os::StatFromLookup;
    os::Stat sa, sb;
    return os::statAt(a, "", &sa, Known) == 0 && os::statAt(b, "", &sb, Known) == 0 && sa.device == sb.device;
}

int systemRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    const int r = os::renameAt(fromDir, from, toDir, to, flags);
    noteAnswer(r);
    return r;
}

RenameFunction renameInFolder = systemRename;

int systemCreate(int dir, const char* name, unsigned flags, unsigned mode)
{
    const int fd = os::openAt(dir, name, flags, mode);
    noteAnswer(fd);
    return fd;
}

CreateFunction createInFolder = systemCreate;

[[noreturn]] void failCreate(const Place& place, int err)
{
    throw StoreError::create(place.full, reasonFor(err), err);
}

// Whether the regular file name in dir holds exactly bytes.
bool holds(int dir, const QByteArray& name, const QByteArray& bytes)
{
    const Fd fd(os::openAt(dir, name.constData(), os::ReadOnly | os::NoFollow | os::NonBlock));
    os::Stat st;
    QByteArray now;
    return fd.valid() && os::statOf(fd.get(), &st) == 0 && os::isFile(st.mode) && st.size == bytes.size() &&
           readToEnd(fd.get(), 0, qint64(st.size), now) && now == bytes;
}

// What a rename the share answered with EIO did (smbnetfs answers so now and then, having
// made it or not): its file still at the old name, it is made again while the share answers;
// gone from there and arrived() at the new name, it was made and only the answer was lost.
enum class RenameAnswered { Again, Made, Failed };
RenameAnswered afterRenameEio(int fromDir, const QByteArray& from, IoRetry& ioRetry,
                              const std::function<bool()>& arrived)
{
    os::Stat left;
    if (os::statAt(fromDir, from.constData(), &left, os::StatNoFollow) == 0)
        return ioRetry.again(EIO) ? RenameAnswered::Again : RenameAnswered::Failed;
    return errno == ENOENT && arrived() ? RenameAnswered::Made : RenameAnswered::Failed;
}

// How long a replace whose rename left its name empty goes on trying to fill it: the share
// answering EIO for seconds under load, or a reader's sharing violation, passes within this.
constexpr int RefillBudgetMs = 20000;

// Whether a rename over the file name that failed left the name empty while the replace's own
// file is still at temp: the share removed the old file and did not put the new one there.
bool leftEmpty(int dir, const QByteArray& name, int tempDir, const QByteArray& temp)
{
    os::Stat st;
    return os::statAt(dir, name.constData(), &st, os::StatNoFollow) != 0 && errno == ENOENT &&
           os::statAt(tempDir, temp.constData(), &st, os::StatNoFollow) == 0;
}

Text emptiedReason()
{
    return Text::of(QStringLiteral(QT_TRANSLATE_NOOP(
        "store", "The share removed the old file and refused the new one: the file is missing until it is written "
                 "again")));
}

} // namespace

Place placeBelow(const QString& base, const QStringList& parts)
{
    Place place;
    place.full = base;
    for (const QString& part : parts)
        place.full = joinedPath(place.full, part);
    place.name = parts.isEmpty() ? QByteArray(".") : os::encodeName(parts.constLast());

    Fd current(openFolder(os::CurrentFolder, os::encodeName(base), true));
    int err = current.valid() ? 0 : errno;
    QString path = base;
    for (qsizetype i = 0; current.valid() && i + 1 < parts.size(); ++i) {
        const QString& part = parts.at(i);
        path = joinedPath(path, part);
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Every shared path stays below the shared folder.
            place.error = EINVAL;
            place.failedPath = path;
            return place;
        }
        const int next = openFolder(current.get(), os::encodeName(part), false);
        if (next < 0)
            err = errno; // taken before the old folder's close
        current = Fd(next);
    }
    if (!current.valid()) {
        place.error = err;
        place.failedPath = path;
        return place;
    }
    place.dir = std::move(current);
    return place;
}

void failUnreached(const Place& place, StoreError (*make)(const QString&, const QString&, int))
{
    throw make(place.error == ELOOP ? place.failedPath : place.full, reasonFor(place.error), place.error);
}

Place placeOutside(const QString& full)
{
    QString target = full;
    os::Stat st;
    if (os::statAt(os::CurrentFolder, os::encodeName(full).constData(), &st, os::StatNoFollow) == 0 &&
        os::isLink(st.mode)) {
        const QFileInfo info(full);
        target = info.canonicalFilePath();
        if (target.isEmpty()) // a link to nothing yet: the file is made where it points
            target = QFileInfo(info.symLinkTarget()).absoluteFilePath();
    }
    const QFileInfo info(target);
    Place place;
    place.full = full;
    place.name = os::encodeName(info.fileName());
    place.dir = Fd(openFolder(os::CurrentFolder, os::encodeName(info.absolutePath()), true));
    if (!place.dir.valid()) {
        place.error = errno;
        place.failedPath = full;
    }
    return place;
}

QString refusalOf(const os::Stat& st, const os::Stat& folder)
{
    if (!os::isFile(st.mode))
        return notARegularFileReason();
    // A second name of a file owned by neither the folder's owner nor this user points at
    // someone else's file that an append would change. Where the kernel protects hard links
    // (Linux's fs.protected_hardlinks) such a link only exists if its maker could write the
    // file anyway; elsewhere it may be anything. A file of this user or of the folder's owner
    // with two names is more likely a backup's or an administrator's and is used as it is.
    // Without owners (Windows) a file's other names say nothing of whose it is.
    if (os::hasOwners() && st.links > 1 && st.uid != folder.uid && st.uid != os::userId())
        return foreignHardLinkReason();
    return {};
}

unsigned processUmask()
{
    return currentUmask();
}

unsigned creationMode(const os::Stat& folder)
{
    return creation::newFileMode(folder.mode, currentUmask());
}

void giveFolderGroup(int fd, const os::Stat& folder)
{
    const std::optional<unsigned> group = creation::newEntryGroup(folder);
    os::Stat made;
    if (group && os::statAt(fd, "", &made, os::StatEmptyPath | os::StatFromLookup) == 0 && made.gid != *group)
        bestEffort(os::changeOwner(fd, -1, int(*group)));
}

// A replace whose new file is written and synced, not yet in place: what its rename needs.
struct PreparedReplace {
    Place place;
    QByteArray bytes;
    bool exists = false;
    bool staged = false;
    int createDir = -1;
    QByteArray tempName;
    std::optional<TemporaryFile> temporary; // removed unless put in place
    IoRetry ioRetry;                        // smbnetfs's EIO under load, for the create, the write and the rename
};

std::shared_ptr<PreparedReplace> prepareReplace(Place moved, const QByteArray& bytes, const Seen* seen)
{
    auto prepared = std::make_shared<PreparedReplace>();
    prepared->place = std::move(moved);
    prepared->bytes = bytes;
    const Place& place = prepared->place;
    if (!place.dir.valid())
        failUnreached(place, StoreError::create);
    const int dir = place.dir.get();

    os::Stat old = seen ? seen->st : os::Stat{};
    const bool exists = seen ? seen->exists : os::statAt(dir, place.name.constData(), &old, os::StatNoFollow) == 0;
    if (!exists && !seen && errno != ENOENT)
        failCreate(place, errno);
    // The folder's mode gives a new file its mode; a replaced one keeps its own.
    os::Stat folder;
    if (!exists && os::statOf(dir, &folder) != 0)
        failCreate(place, errno);
    if (exists) {
        // A rename would put a regular file in place of a link, a FIFO or a device: refuse it.
        if (os::isLink(old.mode))
            throw StoreError::create(place.full, symbolicLinkReason());
        if (os::isFolder(old.mode))
            failCreate(place, EISDIR);
        if (!os::isFile(old.mode))
            throw StoreError::create(place.full, notARegularFileReason());
        // A replace by rename would ignore a read-only file; refuse it as a write would.
        if (seen && seen->writableByMode) {
            if ((old.mode & 0222) == 0)
                failCreate(place, EACCES);
        } else if (os::mayWriteAt(dir, place.name.constData()) != 0) {
            failCreate(place, errno);
        }
    }

    retryPendingRemovals();
    // Under the lock the file is written inside the lock folder and renamed from there into
    // place: the rename finds it only while this holder's folder is at the lock's name, so a
    // holder stopped after its fence, whose lock was taken over meanwhile, writes nothing.
    // Written there at once rather than moved there from beside its target: a move less, a
    // round trip or more on a network share. A target on another file system than the lock
    // (a file outside the shared folder) is fenced by the check alone.
    const FolderLock* const lock = currentWriteFence();
    const FolderLock::Staging stage = lock ? lock->staging() : FolderLock::Staging{};
    const bool staged = !stage.name.isEmpty() && sameFileSystem(dir, stage.dir);
    const bool movedIn = staged && stage.beside; // written beside, moved into the lock folder closed
    const bool inLock = staged && !movedIn;
    int createDir = inLock ? stage.dir : dir;
    int fd = -1;
    QByteArray tempName;
    Backoff createBackoff;
    IoRetry& ioRetry = prepared->ioRetry;
    // Made with the mode it ends with (no more readable than the file it replaces, or than a
    // new file of the folder): a change of mode afterwards is a round trip on a network share,
    // made only where the umask or the server gave another.
    const unsigned finalMode = exists ? (old.mode & os::mode::Permissions) : creationMode(folder);
    for (int attempt = 0; fd < 0; ++attempt) {
        tempName = inLock ? stage.name : temporaryName(place.name);
        fd = createInFolder(createDir, tempName.constData(), os::Create | os::Exclusive | os::NoFollow | os::WriteOnly,
                            finalMode & 0777);
        if (fd >= 0)
            break;
        const int err = errno;
        if (inLock && (err == ENOENT || err == EACCES || err == EPERM)) {
            // No lock folder of this holder at the lock's name (gone, or another member's,
            // which refuses this one): the fence says it first, or the cause fails the step.
            checkWriteFence();
            failCreate(place, err);
        }
        if (err == EEXIST && !inLock && attempt < 8)
            continue; // another writer's name
        // smbnetfs under load answers a create with EIO now and then although the server made
        // the file: that name is removed, and a fresh one is tried while the share answers.
        if (err != EEXIST || inLock)
            removeTemporary(createDir, tempName, 0); // the next attempt waits for the share instead
        // Fresh names at most eight times (each may stay behind where its removal is refused);
        // the lock folder's one name for as long as the share answers EIO.
        if ((inLock && err == EEXIST && attempt < 8 && createBackoff.pause()) ||
            ((inLock || attempt < 8) && ioRetry.again(err)))
            continue;
        failCreate(place, err);
    }
    // A failed step's file is removed wherever it is, in the lock folder too.
    std::optional<TemporaryFile>& temporary = prepared->temporary;
    temporary.emplace(createDir, tempName);
    Fd file(fd);
    // Written from its start again while the share answers EIO: the file is this step's own.
    while (!writeAt(fd, 0, bytes) || syncFile(fd) != 0) {
        const int err = errno ? errno : EIO;
        if (!ioRetry.again(err))
            failCreate(place, err);
    }
    // A replaced file keeps its group (a group share's members may differ in their primary
    // group) and mode; a new one gets the creation mode, and the folder's group where the
    // folder hands its group on (made in the lock folder, it has that folder's) or is a group
    // folder of a group this member has (one without the setgid bit gives the member's own
    // group, which the others may not read). The group first: a change of owner may clear the
    // set-group bit. A share that does not keep modes (SMB with a create mask) sets its own,
    // so failures here are not the write's. The group is read from what the create answered
    // (no round trip on a network share): a call is made only where it came out otherwise.
    // Without Unix owners and modes (Windows) the share's own rights rule, and nothing is set.
    if (os::hasOwners()) {
        os::Stat written;
        const unsigned wantGroup = exists ? old.gid : folder.gid;
        const bool groupMatters = exists || (inLock && (folder.mode & os::mode::SetGid)) ||
                                  creation::newEntryGroup(folder).has_value();
        const bool known = os::statAt(fd, "", &written, os::StatEmptyPath | os::StatFromLookup) == 0;
        bool changed = false;
        if (groupMatters && known && written.gid != wantGroup) {
            bestEffort(os::changeOwner(fd, -1, int(wantGroup)));
            changed = true;
        }
        if (!known || changed || (written.mode & os::mode::Permissions) != finalMode)
            bestEffort(os::changeMode(fd, finalMode));
    }
    // Closed before the rename: SMB refuses to rename a file its own client still holds
    // open (smbnetfs: EBUSY on every try).
    file = Fd();
    if (movedIn) {
        // Into the lock folder, closed: found there only while this holder's folder is at the
        // lock's name, as a file written there is.
        for (;;) {
            if (renameInFolder(dir, tempName.constData(), stage.dir, stage.name.constData(), 0) == 0)
                break;
            const int err = errno;
            if (err == ENOENT) {
                os::Stat left;
                if (os::statAt(dir, tempName.constData(), &left, os::StatNoFollow) == 0) {
                    checkWriteFence(); // no lock folder of this holder at the lock's name
                    failCreate(place, err);
                }
            }
            if (err == EIO) {
                const RenameAnswered answered = afterRenameEio(dir, tempName, ioRetry, [&] {
                    os::Stat there;
                    return os::statAt(stage.dir, stage.name.constData(), &there, os::StatNoFollow) == 0;
                });
                if (answered == RenameAnswered::Again)
                    continue;
                if (answered == RenameAnswered::Made)
                    break;
            }
            failCreate(place, err);
        }
        temporary->keep();
        temporary.emplace(stage.dir, stage.name);
        createDir = stage.dir;
        tempName = stage.name;
    }
    prepared->exists = exists;
    prepared->staged = staged;
    prepared->createDir = createDir;
    prepared->tempName = tempName;
    return prepared;
}

void finishReplace(PreparedReplace& prepared)
{
    const Place& place = prepared.place;
    const int dir = place.dir.get();
    const bool exists = prepared.exists;
    const bool staged = prepared.staged;
    const int createDir = prepared.createDir;
    const QByteArray& tempName = prepared.tempName;
    const QByteArray& bytes = prepared.bytes;
    IoRetry& ioRetry = prepared.ioRetry;

    // On SMB a rename over a file another host holds open fails with EEXIST (or EBUSY) until
    // that host closes it, usually within milliseconds.
    // A file that was missing is put in place only if it still is: on SMB a file is missing
    // for an instant while another host replaces it, and a new file must not wipe it out.
    // Where the file system has no such rename (FUSE mounts, older kernels) a plain one does.
    // Through smbnetfs a rename over a file is two calls on the server: the old file removed,
    // then the new one renamed into the empty name. A failure of the second (EIO, a sharing
    // violation under load) leaves the name empty with this replace's file still at its own
    // name: from then on that file is put in place while the share answers at all, the fence
    // not asked again (the old bytes are gone; the new ones are all there is to put back), and
    // it is not removed while the name is empty.
    bool noReplace = !exists;
    bool emptied = false;
    Backoff backoff;
    Backoff refill(RefillBudgetMs);
    for (;;) {
        if (!emptied)
            checkWriteFence(); // fence: the lock is still this client's, right before the rename that counts
        if (renameInFolder(createDir, tempName.constData(), dir, place.name.constData(),
                           noReplace ? unsigned(os::NoReplace) : 0u) == 0)
            break;
        const int err = errno;
        if (exists && !emptied && leftEmpty(dir, place.name, createDir, tempName)) {
            emptied = true;
            noReplace = true;
            continue;
        }
        if (staged && err == ENOENT && !emptied)
            throw StoreError::lockLost(); // the lock folder that held it was taken over
        if (noReplace && (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)) {
            noReplace = false;
            continue;
        }
        if (err == EIO) {
            // Made when its bytes are at the name (no other writer under the lock; without
            // it, the same bytes either way).
            const RenameAnswered answered = afterRenameEio(createDir, tempName, ioRetry,
                                                           [&] { return holds(dir, place.name, bytes); });
            if (answered == RenameAnswered::Again)
                continue;
            if (answered == RenameAnswered::Made)
                break;
        }
        if (emptied) {
            // A file in the name (EEXIST) is this replace's, its answer lost, or another
            // writer's since: the name is not empty either way.
            if (err == EEXIST) {
                if (holds(dir, place.name, bytes))
                    break;
                failCreate(place, err);
            }
            if (err != ENOENT && refill.pause())
                continue;
            throw StoreError::create(place.full, emptiedReason(), err);
        }
        if ((err == EEXIST || err == EBUSY || err == ETXTBSY) && backoff.pause())
            continue;
        failCreate(place, err);
    }
    prepared.temporary->keep();
    // The rename itself reaches the disk with the folder; a file system without a folder
    // sync (some FUSE mounts) has done what it can, and the file is replaced either way.
    bestEffort(os::sync(dir));
}

void replaceAt(const Place& place, const QByteArray& bytes, const Seen* seen)
{
    Place copy;
    copy.full = place.full;
    copy.name = place.name;
    copy.error = place.error;
    copy.failedPath = place.failedPath;
    copy.dir = DirRef::borrowed(place.dir.get());
    finishReplace(*prepareReplace(std::move(copy), bytes, seen));
}

void setSyncForTesting(SyncFunction sync)
{
    syncInPlace = sync ? sync : systemSync;
}

int syncFile(int fd)
{
    return syncInPlace(fd);
}

void setAppendWriteForTesting(WriteFunction write)
{
    appendWriteCall = write ? write : systemWrite;
}

std::int64_t appendWrite(int fd, const void* bytes, std::int64_t size)
{
    return appendWriteCall(fd, bytes, size);
}

bool writeFromOffset(int fd, qint64 offset)
{
    return os::setAppend(fd, false) == 0 && os::setPosition(fd, offset);
}

int noRoomCause(qint64 at)
{
    const std::int64_t limit = os::fileSizeLimit();
    if (at >= 0 && limit >= 0 && at >= limit)
        return EFBIG;
    return ENOSPC;
}

void setRenameForTesting(RenameFunction rename)
{
    renameInFolder = rename ? rename : systemRename;
}

int createFile(int dir, const char* name, unsigned flags, unsigned mode)
{
    return createInFolder(dir, name, flags, mode);
}

void setCreateForTesting(CreateFunction create)
{
    createInFolder = create ? create : systemCreate;
}

int removeEntry(int dir, const char* name, unsigned flags)
{
    return removeInFolder(dir, name, flags);
}

void setRemoveForTesting(RemoveFunction remove)
{
    removeInFolder = remove ? remove : systemRemove;
}

void writeWhole(const QString& full, const QByteArray& bytes)
{
    replaceAt(placeOutside(full), bytes);
}

FileIdentity identityOf(const os::Stat& st)
{
    FileIdentity id;
    id.device = quint64(st.device);
    id.inode = quint64(st.inode);
    id.size = qint64(st.size);
    id.mtimeNs = qint64(st.mtimeSec) * 1000000000 + qint64(st.mtimeNsec);
    return id;
}

std::int64_t readPart(int fd, char* into, qint64 size, qint64 offset)
{
    const std::int64_t n = os::readAt(fd, into, qMin(size, ReadPart), offset);
    noteAnswer(n);
    return n;
}

bool readAt(int fd, qint64 offset, qint64 size, QByteArray& out)
{
    out = QByteArray(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const std::int64_t n = readPart(fd, out.data() + done, size - done, offset + done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(done);
    return true;
}

bool readToEnd(int fd, qint64 offset, qint64 sizeHint, QByteArray& out)
{
    // Room for a little more than fstat said: a writer that appends in place may have added some.
    constexpr qint64 Slack = 4096;
    out = QByteArray(qMax<qint64>(sizeHint - offset, 0) + Slack, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 want = qMin(out.size() - done, ReadPart);
        const std::int64_t n = readPart(fd, out.data() + done, want, offset + done);
        if (n < 0)
            return false;
        done += n;
        if (n < want)
            break;
        if (done == out.size())
            out.resize(out.size() + qMax<qint64>(out.size(), Slack)); // longer still: read on
    }
    out.truncate(done);
    return true;
}

bool writeAt(int fd, qint64 offset, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const std::int64_t n = os::writeAt(fd, bytes.constData() + done, bytes.size() - done, offset + done);
        noteAnswer(n);
        if (n < 0)
            return false;
        if (n == 0) {
            errno = noRoomCause(offset + done);
            return false;
        }
        done += n; // a short write: the rest is written again, and its failure names the cause
    }
    return true;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace store::fileio
