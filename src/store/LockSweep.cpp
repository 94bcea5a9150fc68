// What the lock leaves behind when something goes wrong, and who removes it.
//
// - Local disk: a lock folder moved aside is removed at once.
// - SMB (smbnetfs): a file another host has open cannot be removed (EBUSY) and a folder
//   holding it can be neither renamed nor removed; removal is retried with backoff, and a
//   folder that still cannot go stays under its unique name, where no client looks for a lock.
// - SFTP (sshfs): a file this host still has open is replaced by a ".fuse_hidden" stand-in,
//   which keeps its folder from being removed (ENOTEMPTY) until it is closed.
// So a lock of this process retries its own leftovers, and at its first lock and then every
// few minutes, while holding the lock (no other client is moving lock folders about), removes
// any leftover moved aside well before the lock folder it holds was made, and tickets of
// waiters that are long gone. Both times compared are the server's, never this host's clock.
// A release removes the folder it moved aside within the step, after its beat has ended, so
// no call of this process on the share runs beside the next step's.

#include "store/LockParts.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <deque>
#include <dirent.h>
#include <fcntl.h>

namespace store::lockparts {

using namespace std::chrono_literals;

namespace {

// A folder moved aside this much longer ago than the lock folder was made is a leftover.
constexpr qint64 LeftoverAgeSeconds = 5;
// A ticket (or a waiter's record) this much older than the lock folder belongs to a waiter
// that is gone: a waiter gives up once the lock has made no progress for its wait, and takes
// its ticket with it. Waiters skip and remove such tickets long before (LockWait.cpp).
constexpr qint64 TicketAgeSeconds = 600;
// How often a client looks for such leftovers in the shared folder (a listing of the shared
// folder costs a step several requests on a network share).
constexpr auto SweepEvery = 5min;

bool transientRemoveError(int err)
{
    return err == ENOTEMPTY || err == EEXIST || err == EBUSY || err == EACCES || err == EPERM || err == EIO ||
           err == EINTR;
}

// Folders moved aside that could not be removed yet, retried by later locks of this process.
struct Leftover {
    Root root;
    QByteArray name;
};
std::mutex leftoverMutex;
QList<Leftover> leftovers;
Clock::time_point lastSweep;
bool swept = false;

// Holds of this process whose release could not free the lock's name.
std::mutex unreleasedMutex;
QList<QByteArray> unreleased;

// The entries of folder (in dir) whose names start with prefix and that are folders or files
// older than youngest - ageSeconds (server times), as names relative to dir, each with
// whether it is a folder.
QList<std::pair<QByteArray, bool>> oldEntries(int dir, const QByteArray& folder, const QByteArray& prefix,
                                              qint64 youngest, qint64 ageSeconds)
{
    QList<std::pair<QByteArray, bool>> old;
    const int fd = openFolder(dir, folder);
    if (fd < 0)
        return old;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return old;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == ".." || !entryName.startsWith(prefix))
            continue;
        struct stat st;
        const QByteArray name = folder == "." ? entryName : folder + '/' + entryName;
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) && st.st_mtim.tv_sec + ageSeconds < youngest)
            old.append({name, S_ISDIR(st.st_mode)});
    }
    ::closedir(listing);
    return old;
}

} // namespace

bool removeFolder(int dir, const QByteArray& name, std::chrono::milliseconds budget, bool hiddenToo)
{
    const auto deadline = Clock::now() + budget;
    int pause = 2;
    for (int attempt = 0;; ++attempt) {
        ::unlinkat(dir, recordPath(name).constData(), 0);
        if (::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return true;
        int err = errno;
        if (err == ENOTEMPTY || err == EEXIST || attempt > 0) {
            const Fd folder(openFolder(dir, name));
            if (folder.valid()) {
                if (DIR* listing = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0))) {
                    while (const dirent* entry = ::readdir(listing)) {
                        const QByteArray entryName(entry->d_name);
                        if (entryName == "." || entryName == ".." ||
                            (!hiddenToo && entryName.startsWith(".fuse_hidden")))
                            continue;
                        // unlinkat removes a link itself, never what it points to.
                        if (::unlinkat(folder.get(), entry->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
                            ::unlinkat(folder.get(), entry->d_name, AT_REMOVEDIR);
                    }
                    ::closedir(listing);
                }
            }
            if (::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
                return true;
            err = errno;
        }
        if (!transientRemoveError(err) || Clock::now() >= deadline)
            return false;
        sleepFor(jittered(pause));
        pause = std::min(pause * 2, 100);
    }
}

void rememberLeftover(const Root& root, const QByteArray& name)
{
    const std::lock_guard<std::mutex> lock(leftoverMutex);
    for (const Leftover& known : std::as_const(leftovers))
        if (known.name == name)
            return;
    leftovers.append(Leftover{root, name});
}

void sweepLeftovers(int root, const QByteArray& lockName)
{
    QList<Leftover> mine;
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
    for (const Leftover& left : std::as_const(mine))
        if (!removeFolder(left.root->get(), left.name, 0ms, true))
            rememberLeftover(left.root, left.name);
    if (!sweepAll)
        return;
    struct stat own;
    if (::fstatat(root, lockName.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const qint64 made = qint64(own.st_mtim.tv_sec);
    for (const auto& [name, folder] :
         oldEntries(root, ".", QFile::encodeName(FolderLock::leftoverPrefix()), made, LeftoverAgeSeconds))
        if (folder)
            removeFolder(root, name, 0ms, true);
    // Tickets are folders ("t…"), waiters' records files ("w…").
    for (const auto& [name, folder] : oldEntries(root, queueName(), {}, made, TicketAgeSeconds))
        ::unlinkat(root, name.constData(), folder ? AT_REMOVEDIR : 0);
}

void rememberUnreleased(const QByteArray& token)
{
    const std::lock_guard<std::mutex> lock(unreleasedMutex);
    if (!unreleased.contains(token))
        unreleased.append(token);
}

bool isUnreleased(const QByteArray& token)
{
    const std::lock_guard<std::mutex> lock(unreleasedMutex);
    return unreleased.contains(token);
}

void forgetUnreleased(const QByteArray& token)
{
    const std::lock_guard<std::mutex> lock(unreleasedMutex);
    unreleased.removeAll(token);
}

QByteArray queueName()
{
    return QFile::encodeName(FolderLock::queueName());
}

} // namespace store::lockparts
