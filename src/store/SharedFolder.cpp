#include "store/SharedFolder.h"

#include "store/Error.h"
#include "store/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

using namespace std::chrono_literals;

namespace {

bool pathHasNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

bool statPath(const QString& path, struct stat& st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool pathExists(const QString& path)
{
    struct stat st;
    return statPath(path, st);
}

QString joined(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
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

} // namespace

SharedFolder::SharedFolder(QString root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

SharedFolder::~SharedFolder() = default;

QString SharedFolder::resolve(const QString& relativePath) const
{
    // A path from a save dialog may be absolute; every path of the shared files is relative.
    const bool absolute = relativePath.startsWith(QLatin1Char('/'));
    const QString base = absolute ? QStringLiteral("/") : m_root;
    const QStringList parts = components(relativePath);
    if (parts.isEmpty())
        return base;

    // Fast path: the path exists in the spelling given.
    const QString exact = joined(base, parts.join(QLatin1Char('/')));
    if (pathExists(exact))
        return exact;

    QString current = base;
    bool below = true;   // false once a component is missing: nothing under it exists
    for (const QString& part : parts) {
        QString next = joined(current, part);
        if (below && !pathExists(next)) {
            const QString match = caseBlindEntry(current, part);
            if (match.isEmpty())
                below = false;
            else
                next = joined(current, match);
        }
        current = next;
    }
    return current;
}

bool SharedFolder::fileExists(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return false;
    struct stat st;
    return statPath(resolve(relativePath), st) && S_ISREG(st.st_mode);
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
    for (int attempt = 0;; ++attempt) {
        // Resolved again on each attempt: the file may come back under another spelling.
        const QString full = resolve(relativePath);
        fileio::Fd fd(fileio::openForReading(full));
        if (!fd.valid()) {
            const int err = errno;
            // A file that is missing because its folder is missing will not come back.
            const bool mayReturn = err != ENOENT || pathExists(QFileInfo(full).path());
            if (fileio::isTransientOpenError(err) && mayReturn && attempt < int(std::size(fileio::RetryDelaysMs))) {
                fileio::sleepMs(fileio::RetryDelaysMs[attempt]);
                continue;
            }
            throw StoreError::open(full, systemReason(err));
        }
        struct stat st;
        if (::fstat(fd.get(), &st) != 0)
            throw StoreError::open(full, systemReason(errno));
        if (S_ISDIR(st.st_mode))
            throw StoreError::open(full, systemReason(EISDIR));
        // A FIFO would give whatever some writer sends, a device possibly endless bytes.
        if (!S_ISREG(st.st_mode))
            throw StoreError::open(full, fileio::notARegularFileReason());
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
    fileio::writeWhole(resolve(relativePath), bytes);
}

std::optional<FileIdentity> SharedFolder::identity(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return std::nullopt;
    fileio::Fd fd(fileio::openForReading(resolve(relativePath)));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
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

LockTimes& processLockTimes()
{
    static LockTimes times;
    return times;
}

} // namespace

SharedFolder::Lock SharedFolder::lock() const
{
    if (m_lockDepth == 0) {
        // A handler run from the wait hook would wait inside this very wait.
        if (m_waiting)
            throw StoreError::busy();
        bool hooked = false;
        const auto hook = [this, &hooked] {
            hooked = true;
            m_waiting = true;
            m_waitHook();
            m_waiting = false;
        };
        try {
            m_held = FolderLock::acquire(m_root, lockTimes(), m_waitHook ? std::function<void()>(hook) : nullptr);
        } catch (...) {
            if (hooked && m_waitDone)
                m_waitDone();
            throw;
        }
        if (hooked && m_waitDone)
            m_waitDone();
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
    m_waitHook = std::move(hook);
    m_waitDone = std::move(done);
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
    processLockTimes() = times;
}

LockTimes SharedFolder::lockTimes()
{
    return processLockTimes();
}

} // namespace store
