// What the lock leaves behind when something goes wrong, and who removes it.
//
// - Local disk: a lock folder moved aside is removed at once.
// - SMB (smbnetfs): a file another host has open cannot be removed (EBUSY) and a folder
//   holding it can be neither renamed nor removed; removal is retried with backoff, and a
//   folder that still cannot go stays under its unique name, where no client looks for a lock.
// - SFTP (sshfs): a file this host still has open is replaced by a ".fuse_hidden" stand-in,
//   which keeps its folder from being removed (ENOTEMPTY) until it is closed.
// So a lock of this process retries its own leftovers, and now and then, while holding the
// lock (no other client is moving lock folders about), removes any leftover moved aside well
// before the lock folder it holds was made, and tickets of waiters that are long gone. Both
// times compared are the server's, never this host's clock.

#include "store/LockParts.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace store::lockparts {

using namespace std::chrono_literals;

namespace {

// A folder moved aside this much longer ago than the lock folder was made is a leftover.
constexpr qint64 LeftoverAgeSeconds = 5;
// A ticket this much older than the lock folder belongs to a waiter that is gone: a waiter
// gives up once the lock has made no progress for its wait, and takes its ticket with it.
constexpr qint64 TicketAgeSeconds = 600;
// How often a client looks for such leftovers in the shared folder.
constexpr auto SweepEvery = 60s;

bool transientRemoveError(int err)
{
    return err == ENOTEMPTY || err == EEXIST || err == EBUSY || err == EACCES || err == EPERM || err == EIO ||
           err == EINTR;
}

// Folders moved aside that could not be removed yet, retried by later locks of this process.
std::mutex leftoverMutex;
QList<QByteArray> leftovers;
Clock::time_point lastSweep;
bool swept = false;

// The entries of folder whose names start with prefix and that are folders older than
// youngest - ageSeconds (server times).
QList<QByteArray> oldFolders(const QByteArray& folder, const QByteArray& prefix, qint64 youngest, qint64 ageSeconds)
{
    QList<QByteArray> old;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return old;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == ".." || !entryName.startsWith(prefix))
            continue;
        struct stat st;
        const QByteArray path = folder + '/' + entryName;
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_mtim.tv_sec + ageSeconds < youngest)
            old.append(path);
    }
    ::closedir(dir);
    return old;
}

} // namespace

bool removeFolder(const QByteArray& path, std::chrono::milliseconds budget, bool hiddenToo)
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
                        if (entryName == "." || entryName == ".." ||
                            (!hiddenToo && entryName.startsWith(".fuse_hidden")))
                            continue;
                        // unlinkat removes a link itself, never what it points to.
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

void rememberLeftover(const QByteArray& path)
{
    const std::lock_guard<std::mutex> lock(leftoverMutex);
    if (!leftovers.contains(path))
        leftovers.append(path);
}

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
    const qint64 made = qint64(own.st_mtim.tv_sec);
    const QByteArray rootPath = QFile::encodeName(root);
    for (const QByteArray& path :
         oldFolders(rootPath, QFile::encodeName(FolderLock::leftoverPrefix()), made, LeftoverAgeSeconds))
        removeFolder(path, 0ms, true);
    for (const QByteArray& path : oldFolders(queuePath(root), "t", made, TicketAgeSeconds))
        ::rmdir(path.constData());
}

QByteArray queuePath(const QString& root)
{
    return QFile::encodeName(root + QLatin1Char('/') + FolderLock::queueName());
}

} // namespace store::lockparts
