// The probe of the file system under the shared folder. The lock is a folder made by mkdir
// (it must refuse a name that exists), a file appears by a rename that must not replace one
// (the fallback of a file system without that rename is a plain rename, so only a rename
// that replaces although told not to is a fault), and the chat log is appended at the size
// a fresh open and stat see (a mount that caches sizes, as smbnetfs does at its default
// attr_timeout, makes appends overwrite each other). rclone mounts fail the first and may
// refuse creating files: they are known by their type.

#include "store/Check.h"

#include "store/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

using Arg = Finding::Arg;

// The file system type of the mount that holds path (/proc/self/mountinfo: the longest
// mount point in front of it), e.g. "ext4", "fuse.sshfs"; "?" when it cannot be told.
QString fileSystemOf(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QString best;
    QString type = QStringLiteral("?");
    while (!mounts.atEnd()) {
        const QList<QByteArray> fields = mounts.readLine().trimmed().split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        // Blanks and the like are written as octal escapes.
        QByteArray point = fields.at(4);
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        const QString mountPoint = QFile::decodeName(point);
        const bool holds = canonical == mountPoint || mountPoint == QLatin1String("/")
                           || canonical.startsWith(mountPoint + QLatin1Char('/'));
        if (holds && mountPoint.size() >= best.size()) {
            best = mountPoint;
            type = QString::fromLatin1(fields.at(dash + 1));
        }
    }
    return type;
}

Arg plainArg(const QString& text)
{
    return {Arg::Type::Plain, text, 0};
}

// What to do about a mount that fails the probe, by its type.
Arg fixFor(const QString& type)
{
    if (type.contains(QLatin1String("rclone")))
        return {Arg::Type::Phrase, QString::fromUtf8(QT_TRANSLATE_NOOP("store::Finding", "rclone mounts are not supported: mount the share with the kernel's cifs, with smbnetfs (-o attr_timeout=0,entry_timeout=0) or with sshfs.")), 0};
    if (type.contains(QLatin1String("smbnetfs")))
        return {Arg::Type::Phrase, QString::fromUtf8(QT_TRANSLATE_NOOP("store::Finding", "Mount the share with smbnetfs -o attr_timeout=0,entry_timeout=0 (no cached sizes), or with the kernel's cifs.")), 0};
    return {Arg::Type::Phrase, QString::fromUtf8(QT_TRANSLATE_NOOP("store::Finding", "Mount the share with a file system that keeps these rules: the kernel's cifs, sshfs, or smbnetfs -o attr_timeout=0,entry_timeout=0.")), 0};
}

bool writeAll(int fd, const char* bytes, qint64 offset = -1)
{
    const size_t size = std::strlen(bytes);
    const ssize_t written = offset < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, off_t(offset));
    return written == ssize_t(size);
}

bool writeFile(const QByteArray& path, const char* bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

QByteArray readFile(const QByteArray& path)
{
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 sizeByStat(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// The probes, in a folder of their own; the first that fails is the finding.
std::optional<Finding::Message> runProbes(const QByteArray& dir, int* failure)
{
    using M = Finding::Message;
    const QByteArray lock = dir + "/lock";
    if (::mkdir(lock.constData(), 0700) != 0) {
        *failure = errno;
        return M::MountUnusable;
    }
    if (::mkdir(lock.constData(), 0700) == 0 || errno != EEXIST)
        return M::MountMkdir;

    const QByteArray from = dir + "/a", to = dir + "/b";
    if (!writeFile(from, "a") || !writeFile(to, "b")) {
        *failure = errno ? errno : EIO;
        return M::MountUnusable;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 || readFile(to) != "b")
        return M::MountRename;

    // The chat log's append: written by one open, its new size seen by a fresh stat, the next
    // line written at that size by a fresh open, both lines read back by a third.
    const QByteArray log = dir + "/log";
    const char* const first = "first line\r\n";
    const char* const second = "second\r\n";
    const int fd = ::open(log.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *failure = errno;
        return M::MountUnusable;
    }
    const bool wrote = writeAll(fd, first) && ::fsync(fd) == 0;
    const qint64 whileOpen = sizeByStat(log);
    ::close(fd);
    if (!wrote) {
        *failure = errno ? errno : EIO;
        return M::MountUnusable;
    }
    const qint64 firstSize = qint64(std::strlen(first));
    if (whileOpen != firstSize || sizeByStat(log) != firstSize)
        return M::MountStale;
    const int again = ::open(log.constData(), O_RDWR | O_CLOEXEC);
    struct stat st;
    if (again < 0 || ::fstat(again, &st) != 0) {
        *failure = errno;
        if (again >= 0)
            ::close(again);
        return M::MountUnusable;
    }
    const bool appended = qint64(st.st_size) == firstSize && writeAll(again, second, st.st_size) && ::fsync(again) == 0;
    ::close(again);
    if (!appended || readFile(log) != QByteArray(first) + second)
        return M::MountAppend;
    return std::nullopt;
}

} // namespace

QList<Finding> probeMount(const QString& root)
{
    const QString folder = QDir::cleanPath(QDir(root).absolutePath());
    const QString type = fileSystemOf(folder);
    if (type.contains(QLatin1String("rclone")))
        return {Finding{Finding::Kind::Mount, Finding::Message::MountRclone, QStringLiteral("."), {plainArg(type), fixFor(type)}}};
    const QByteArray path = QFile::encodeName(folder);
    // Where this account may not write, the check says so already; nothing to probe.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return {};
    QByteArray dir = path + "/.razeve-probe-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        const int err = errno;
        if (err == EACCES)
            return {};
        return {Finding{Finding::Kind::Mount, Finding::Message::MountUnusable, QStringLiteral("."),
                        {plainArg(type), fixFor(type), plainArg(systemReason(err))}}};
    }
    int failure = 0;
    const std::optional<Finding::Message> failed = runProbes(dir, &failure);
    for (const char* name : {"/lock/lock", "/lock", "/a", "/b", "/log"}) {
        const QByteArray entry = dir + name;
        if (::unlink(entry.constData()) != 0)
            ::rmdir(entry.constData());
    }
    ::rmdir(dir.constData());
    if (!failed)
        return {};
    return {Finding{Finding::Kind::Mount, *failed, QStringLiteral("."),
                    {plainArg(type), fixFor(type), plainArg(failure ? systemReason(failure) : QString())}}};
}

} // namespace store
