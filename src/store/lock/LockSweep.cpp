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

#include "store/lock/LockParts.h"

#include <QList>
#include <cerrno>
#include <deque>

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
    QList<QByteArray> names;
    // The shared folder itself is listed through its own descriptor; what cannot be listed
    // has no names.
    if (folder == ".")
        os::listNames(dir, names);
    else
        listFolder(dir, folder, names);
    for (const QByteArray& entryName : std::as_const(names)) {
        if (!entryName.startsWith(prefix))
            continue;
        os::Stat st;
        const QByteArray name = folder == "." ? entryName : folder + '/' + entryName;
        if (os::statAt(dir, name.constData(), &st, os::StatNoFollow) == 0 &&
            (os::isFolder(st.mode) || os::isFile(st.mode)) && st.mtimeSec + ageSeconds < youngest)
            old.append({name, os::isFolder(st.mode)});
    }
    return old;
}

} // namespace

bool removeFolder(int dir, const QByteArray& name, std::chrono::milliseconds budget, bool hiddenToo)
{
    const auto deadline = Clock::now() + budget;
    int pause = 2;
    for (int attempt = 0;; ++attempt) {
        os::removeAt(dir, recordPath(name).constData(), 0);
        if (os::removeAt(dir, name.constData(), os::RemoveFolder) == 0 || errno == ENOENT)
            return true;
        int err = errno;
        if (err == ENOTEMPTY || err == EEXIST || attempt > 0) {
            // The folder's handle is closed before the folder is removed: Windows removes no
            // folder a handle holds open (it would stay until that close).
            if (const Fd folder(reachFolder(dir, name)); folder.valid()) {
                QList<QByteArray> names;
                os::listNames(folder.get(), names);
                for (const QByteArray& entryName : std::as_const(names)) {
                    if (!hiddenToo && entryName.startsWith(".fuse_hidden"))
                        continue;
                    // A removal takes a link itself, never what it points to.
                    if (os::removeAt(folder.get(), entryName.constData(), 0) != 0 &&
                        (errno == EISDIR || errno == EPERM))
                        os::removeAt(folder.get(), entryName.constData(), os::RemoveFolder);
                }
            }
            if (os::removeAt(dir, name.constData(), os::RemoveFolder) == 0 || errno == ENOENT)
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
    os::Stat own;
    if (os::statAt(root, lockName.constData(), &own, os::StatNoFollow) != 0)
        return;
    const qint64 made = qint64(own.mtimeSec);
    for (const auto& [name, folder] :
         oldEntries(root, ".", os::encodeName(FolderLock::leftoverPrefix()), made, LeftoverAgeSeconds))
        if (folder)
            removeFolder(root, name, 0ms, true);
    // Tickets are folders ("t…"), waiters' records files ("w…").
    for (const auto& [name, folder] : oldEntries(root, queueName(), {}, made, TicketAgeSeconds))
        os::removeAt(root, name.constData(), folder ? unsigned(os::RemoveFolder) : 0u);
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
    return os::encodeName(FolderLock::queueName());
}

} // namespace store::lockparts
