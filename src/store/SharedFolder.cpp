#include "store/SharedFolder.h"

#include "store/Error.h"
#include "store/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

using namespace std::chrono_literals;

namespace {

bool pathHasNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

// Whether there is an entry at path; a symbolic link counts as itself, whatever it points to.
bool entryExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The entry of folder whose name equals name without regard to letter case; the first in
// name order when several do. Empty when there is none or the folder cannot be listed.
QString caseBlindEntry(const QString& folder, const QString& name)
{
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
    if (!dir)
        return {};
    QString best;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const QString candidate = QFile::decodeName(raw);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || candidate < best))
            best = candidate;
    }
    ::closedir(dir);
    return best;
}

QStringList components(const QString& path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString joined(const QString& folder, const QString& name)
{
    return fileio::joinedPath(folder, name);
}

bool isAbsolute(const QString& relativePath)
{
    return relativePath.startsWith(QLatin1Char('/'));
}

// Where the resolved path full lies: below the shared folder reached without following
// links, or, for an absolute path (from a save dialog), where the user pointed.
fileio::Place placeOf(const QString& root, const QString& relativePath, const QString& full)
{
    if (isAbsolute(relativePath))
        return fileio::placeOutside(full);
    return fileio::placeBelow(root, components(full.mid(root.size())));
}

// Opens the file at place for reading without following a link; -1 and errno on failure.
int openAt(const fileio::Place& place, int flags)
{
    int fd;
    do {
        fd = ::openat(place.dir.get(), place.name.constData(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The file opened at place is a regular data file to use (fstat of it in st), or the reason
// it is refused.
QString refusalAt(const fileio::Place& place, int fd, struct stat& st)
{
    if (::fstat(fd, &st) != 0)
        return systemReason(errno);
    if (S_ISDIR(st.st_mode))
        return systemReason(EISDIR);
    // The folder's owner matters only for a file with more than one name.
    struct stat folder {};
    if (st.st_nlink > 1 && ::fstat(place.dir.get(), &folder) != 0)
        return systemReason(errno);
    return fileio::refusalOf(st, folder);
}

} // namespace

SharedFolder::SharedFolder(QString root) : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
    // A write past the file-size limit fails (and rolls back) instead of killing the client.
    ignoreFileSizeSignal();
}

SharedFolder::~SharedFolder() = default;

QString SharedFolder::resolve(const QString& relativePath) const
{
    // A path from a save dialog may be absolute; every path of the shared files is relative.
    const bool absolute = isAbsolute(relativePath);
    const QString base = absolute ? QStringLiteral("/") : m_root;
    const QStringList parts = components(relativePath);
    if (parts.isEmpty())
        return base;

    const QString exact = joined(base, parts.join(QLatin1Char('/')));
    // A spelling found earlier, as long as it exists (one stat). A file created later in the
    // exact spelling asked for is not looked for while the remembered one stays.
    const auto remembered = m_spellings.constFind(exact);
    if (remembered != m_spellings.cend()) {
        if (entryExists(*remembered))
            return *remembered;
        m_spellings.erase(remembered);
    }
    // Fast path: the path exists in the spelling given.
    if (entryExists(exact))
        return exact;

    QString current = base;
    bool below = true;   // false once a component is missing: nothing under it exists
    for (const QString& part : parts) {
        QString next = joined(current, part);
        if (below && !entryExists(next)) {
            const QString match = caseBlindEntry(current, part);
            if (match.isEmpty())
                below = false;
            else
                next = joined(current, match);
        }
        current = next;
    }
    if (below && !absolute) {
        // Bounded: a folder of many profiles asked for in ever new spellings stays small.
        if (m_spellings.size() >= 4096)
            m_spellings.clear();
        m_spellings.insert(exact, current);
    }
    return current;
}

bool SharedFolder::fileExists(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return false;
    // stat follows a link as the last component: a link to a regular file counts (and is
    // refused by the load or write that follows), a link to a FIFO or a device does not.
    struct stat st;
    return ::stat(QFile::encodeName(resolve(relativePath)).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString SharedFolder::locateFile(const QString& name, const QString& folders) const
{
    if (fileExists(name))
        return name;
    const QStringList entries = folders.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const bool ends = entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'))
                          || entry.endsWith(QLatin1Char(':'));
        const QString candidate = ends ? QString(entry + name) : QString(entry + QLatin1Char('\\') + name);
        if (fileExists(candidate))
            return candidate;
    }
    return {};
}

Lines SharedFolder::load(const QString& relativePath) const
{
    return splitLines(loadBytes(relativePath));
}

QByteArray SharedFolder::loadBytes(const QString& relativePath, FileIdentity* identity) const
{
    if (pathHasNul(relativePath))
        throw StoreError::open(resolve(relativePath), systemReason(EINVAL));
    const QString key = resolve(relativePath);
    fileio::Backoff backoff(m_missing.contains(key) ? 15 : 1000);
    for (bool first = true;; first = false) {
        // Resolved again on each later attempt: the file may come back under another spelling.
        const QString full = first ? key : resolve(relativePath);
        const fileio::Place place = placeOf(m_root, relativePath, full);
        // A file that is missing because its folder is missing will not come back.
        if (!place.dir.valid()) {
            if (place.error != ENOENT && fileio::isTransientOpenError(place.error) && backoff.pause())
                continue;
            fileio::failUnreached(place, StoreError::open);
        }
        fileio::Fd fd(openAt(place, O_RDONLY));
        if (!fd.valid()) {
            // On SMB a file is missing or busy for an instant while another host replaces it.
            const int err = errno;
            if (fileio::isTransientOpenError(err) && backoff.pause())
                continue;
            if (err == ENOENT && m_missing.size() < 4096)
                m_missing.insert(key);
            throw StoreError::open(full, fileio::reasonFor(err));
        }
        m_missing.remove(key);
        struct stat st;
        // A FIFO would give whatever some writer sends, a device possibly endless bytes.
        const QString refusal = refusalAt(place, fd.get(), st);
        if (!refusal.isEmpty())
            throw StoreError::open(full, refusal);
        QByteArray bytes;
        if (!fileio::readToEnd(fd.get(), 0, qint64(st.st_size), bytes))
            throw StoreError::open(full, systemReason(errno));
        if (identity) {
            struct stat after;
            *identity = fileio::identityOf(::fstat(fd.get(), &after) == 0 ? after : st);
            identity->size = bytes.size();
        }
        return bytes;
    }
}

void SharedFolder::save(const QString& relativePath, const Lines& lines) const
{
    saveBytes(relativePath, joinLines(lines));
}

void SharedFolder::saveBytes(const QString& relativePath, const QByteArray& bytes) const
{
    if (pathHasNul(relativePath))
        throw StoreError::create(resolve(relativePath), systemReason(EINVAL));
    const QString full = resolve(relativePath);
    const WriteFence fence(heldLock());
    fileio::replaceAt(placeOf(m_root, relativePath, full), bytes);
}

void SharedFolder::appendBytes(const QString& relativePath, const QByteArray& bytes) const
{
    if (pathHasNul(relativePath))
        throw StoreError::create(resolve(relativePath), systemReason(EINVAL));
    const QString full = resolve(relativePath);
    const WriteFence fence(heldLock());
    const fileio::Place place = placeOf(m_root, relativePath, full);
    if (!place.dir.valid())
        fileio::failUnreached(place, StoreError::create);

    // Opened for reading too: the last byte tells whether the last line is complete.
    bool created = false;
    fileio::Fd fd(openAt(place, O_RDWR));
    fileio::Backoff backoff;
    for (int races = 0; !fd.valid();) {
        // Busy for an instant on a network share (another host's open or replace).
        if (errno != ENOENT && fileio::isTransientOpenError(errno) && backoff.pause()) {
            fd = fileio::Fd(openAt(place, O_RDWR));
            continue;
        }
        if (errno != ENOENT)
            throw StoreError::create(full, fileio::reasonFor(errno));
        struct stat folder;
        if (::fstat(place.dir.get(), &folder) != 0)
            throw StoreError::create(full, systemReason(errno));
        const mode_t mode = fileio::creationMode(folder);
        fd = fileio::Fd(::openat(place.dir.get(), place.name.constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
        if (fd.valid()) {
            created = true;
            // The umask took group write away; a group-writable folder wants it back.
            fileio::bestEffort(::fchmod(fd.get(), mode));
        } else if (errno != EEXIST || ++races > 3) {
            throw StoreError::create(full, fileio::reasonFor(errno));
        } else {
            fd = fileio::Fd(openAt(place, O_RDWR));   // made by someone else meanwhile
        }
    }
    struct stat st;
    const QString refusal = refusalAt(place, fd.get(), st);
    if (!refusal.isEmpty())
        throw StoreError::create(full, refusal);

    const qint64 size = qint64(st.st_size);
    QByteArray out;
    if (size > 0) {
        QByteArray last;
        if (!fileio::readAt(fd.get(), size - 1, 1, last))
            throw StoreError::create(full, systemReason(errno));
        if (last == "\r")
            out = "\n";
        else if (last != "\n")
            out = "\r\n";
    }
    out += bytes;
    checkWriteFence();   // fence: the lock is still this client's, right before the write
    if (!fileio::writeAt(fd.get(), size, out) || ::fsync(fd.get()) != 0) {
        const int err = errno ? errno : EIO;
        // What did land would leave a torn line: back to the old end, or no file at all.
        if (created)
            ::unlinkat(place.dir.get(), place.name.constData(), 0);
        else if (::ftruncate(fd.get(), off_t(size)) == 0)
            fileio::bestEffort(::fsync(fd.get()));
        throw StoreError::create(full, systemReason(err));
    }
}

bool SharedFolder::surelyMissing(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return true;
    fileio::Backoff backoff;
    for (;;) {
        const fileio::Place place = placeOf(m_root, relativePath, resolve(relativePath));
        int err = place.error;
        if (place.dir.valid()) {
            struct stat st;
            if (::fstatat(place.dir.get(), place.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                return !S_ISREG(st.st_mode);
            err = errno;
        }
        // A missing folder does not come back for an instant the way a replaced file does.
        // What is there but no regular file (a link, a FIFO, a folder), or what cannot be
        // looked at, is answered at once: the write that follows refuses it with its reason.
        const bool fleeting = place.dir.valid() ? fileio::isTransientOpenError(err) || err == EIO
                                                : err != ENOENT && fileio::isTransientOpenError(err);
        if (!fleeting || !backoff.pause())
            return true;
    }
}

std::optional<FileIdentity> SharedFolder::identity(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return std::nullopt;
    const fileio::Place place = placeOf(m_root, relativePath, resolve(relativePath));
    if (!place.dir.valid())
        return std::nullopt;
    fileio::Fd fd(openAt(place, O_RDONLY));
    struct stat st;
    if (!fd.valid() || !refusalAt(place, fd.get(), st).isEmpty())
        return std::nullopt;
    return fileio::identityOf(st);
}

SharedFolder::Lock::Lock(const SharedFolder* owner) : m_owner(owner) {}

SharedFolder::Lock::Lock(Lock&& other) noexcept : m_owner(other.m_owner)
{
    other.m_owner = nullptr;
}

SharedFolder::Lock::~Lock()
{
    if (m_owner)
        m_owner->unlock();
}

namespace {

// The lock times of the process: set by tests, read by every lock on any thread.
std::mutex lockTimesMutex;
LockTimes& processLockTimes()
{
    static LockTimes times;
    return times;
}

} // namespace

const FolderLock* SharedFolder::heldLock() const
{
    return m_lockDepth > 0 ? m_held.get() : nullptr;
}

SharedFolder::Lock SharedFolder::lock() const
{
    if (m_lockDepth == 0) {
        // A handler run from the wait hook would wait inside this very wait.
        if (m_waiting)
            throw StoreError::busy();
        std::function<void()> waitHook, waitDone;
        QString participant;
        {
            const std::lock_guard<std::mutex> settings(m_settingsMutex);
            waitHook = m_waitHook;
            waitDone = m_waitDone;
            participant = m_participant;
        }
        bool hooked = false;
        const auto hook = [this, &hooked, &waitHook] {
            hooked = true;
            struct Waiting {
                bool& flag;
                explicit Waiting(bool& f) : flag(f) { flag = true; }
                ~Waiting() { flag = false; }
            } waiting(m_waiting);
            waitHook();
        };
        try {
            m_held = FolderLock::acquire(m_root, lockTimes(), waitHook ? std::function<void()>(hook) : nullptr,
                                         participant);
        } catch (...) {
            if (hooked && waitDone)
                waitDone();
            throw;
        }
        if (hooked && waitDone)
            waitDone();
    }
    ++m_lockDepth;
    return Lock(this);
}

void SharedFolder::unlock() const
{
    if (m_lockDepth > 0 && --m_lockDepth == 0)
        m_held.reset();
}

void SharedFolder::setWaitHook(std::function<void()> hook, std::function<void()> done)
{
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_waitHook = std::move(hook);
    m_waitDone = std::move(done);
}

void SharedFolder::setParticipant(const QString& name)
{
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_participant = name;
}

std::optional<LockState> SharedFolder::describeLock() const
{
    return FolderLock::describe(m_root);
}

QString SharedFolder::lockFileName()
{
    return FolderLock::name();
}

std::chrono::milliseconds SharedFolder::lockWait()
{
    return lockTimes().wait;
}

std::chrono::milliseconds SharedFolder::staleLockTime()
{
    return lockTimes().stale;
}

void SharedFolder::setLockTimes(const LockTimes& times)
{
    const std::lock_guard<std::mutex> lock(lockTimesMutex);
    processLockTimes() = times;
}

LockTimes SharedFolder::lockTimes()
{
    const std::lock_guard<std::mutex> lock(lockTimesMutex);
    return processLockTimes();
}

} // namespace store
