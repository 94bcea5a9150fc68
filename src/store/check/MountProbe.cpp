// The probe of the file system under the shared folder. The lock is a folder made by mkdir
// (it must refuse a name that exists), a file appears by a rename that must not replace one
// (the fallback of a file system without that rename is a plain rename, so only a rename
// that replaces although told not to is a fault), and the chat log is appended at the size
// a fresh open and stat see (a mount that caches sizes, as smbnetfs does at its default
// attr_timeout, makes appends overwrite each other). rclone mounts fail the first and may
// refuse creating files: they are known by their type.

#include "store/check/Check.h"

#include "store/Error.h"
#include "store/platform/Os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <optional>

namespace store {

namespace {

using Arg = Finding::Arg;

// The mount that holds a path: /proc/self/mountinfo's line with the longest mount point in
// front of it. type is e.g. "ext4", "fuse.sshfs" ("fuse" for smbnetfs, whose source names it).
struct Mount {
    QString point;
    QString type = QStringLiteral("?");
    QString source;
};

const QString MountTable = QStringLiteral("/proc/self/mountinfo");

// Whether this system keeps its mounts where mountOf reads them: not on Windows, whose paths
// start at a drive or a server (under Wine the Linux host's table would be found, and its
// mounts hold no drive letter).
bool mountTableKnown()
{
    return QDir::rootPath() == QLatin1String("/") && QFileInfo::exists(MountTable);
}

Mount mountOf(const QString& path)
{
    Mount best;
    QFile mounts(MountTable);
    if (!mounts.open(QIODevice::ReadOnly))
        return best;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Read whole: a file of /proc has size 0, so atEnd() would be true before the first line.
    const QList<QByteArray> lines = mounts.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        // Blanks and the like are written as octal escapes.
        QByteArray point = fields.at(4);
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        const QString mountPoint = QFile::decodeName(point);
        const bool holds = canonical == mountPoint || mountPoint == QLatin1String("/") ||
                           canonical.startsWith(mountPoint + QLatin1Char('/'));
        if (holds && mountPoint.size() >= best.point.size())
            best = {mountPoint, QString::fromLatin1(fields.at(dash + 1)), QFile::decodeName(fields.at(dash + 2))};
    }
    return best;
}

// The FUSE options of the program that serves mountPoint (its command line's "-o" lists), or
// nothing when no process of this machine is seen serving it.
std::optional<QStringList> daemonOptions(const QString& program, const QString& mountPoint)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QList<QByteArray> args = file.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith(program.toLatin1()))
            continue;
        bool serves = false;
        QStringList options;
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString arg = QFile::decodeName(args.at(i));
            if (arg == QLatin1String("-o") && i + 1 < args.size())
                options += QFile::decodeName(args.at(++i)).split(QLatin1Char(','));
            else if (arg.startsWith(QLatin1String("-o")))
                options += arg.mid(2).split(QLatin1Char(','));
            else if (!arg.startsWith(QLatin1Char('-')) && QFileInfo(arg).absoluteFilePath() == mountPoint)
                serves = true;
        }
        if (serves)
            return options;
    }
    return std::nullopt;
}

// Where the system keeps no mount table to read (Windows), what the folder's own volume tells:
// "network" for a network drive or a UNC path (its server's file system after a dot, as in
// "network.NTFS"), else the local volume's file system ("NTFS", "FAT32"); "?" when unknown.
QString volumeTypeOf(const QString& path)
{
    const int fd = os::openAt(os::CurrentFolder, os::encodeName(path).constData(),
                              os::ReadOnly | os::FolderOnly | os::PathOnly);
    if (fd < 0)
        return QStringLiteral("?");
    const os::FileSystem fs = os::fileSystemOf(fd);
    os::close(fd);
    if (!fs.known)
        return QStringLiteral("?");
    if (fs.network)
        return fs.name.isEmpty() ? QStringLiteral("network") : QStringLiteral("network.") + fs.name;
    return fs.name.isEmpty() ? QStringLiteral("?") : fs.name;
}

} // namespace

QString fileSystemType(const QString& path)
{
    return mountTableKnown() ? mountOf(path).type : volumeTypeOf(path);
}

bool isNetworkOrFuse(const QString& type)
{
    static const QStringList network = {QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"),
                                        QStringLiteral("nfs"),  QStringLiteral("nfs4"), QStringLiteral("9p"),
                                        QStringLiteral("afs"),  QStringLiteral("ceph")};
    if (type == QLatin1String("network") || type.startsWith(QLatin1String("network.")))
        return true;
    return type.startsWith(QLatin1String("fuse")) || network.contains(type);
}

namespace {

Arg plainArg(const QString& text)
{
    return {Arg::Type::Plain, text, 0};
}

// The system's reason for a failure, translated as the store's failures are.
Arg reasonArg(const QString& reason)
{
    return {Arg::Type::Phrase, reason, 0};
}

// What to do about a mount that fails the probe, by its type.
Arg fixFor(const QString& type)
{
    // Windows mounts nothing itself: the advice is the server's.
    if (!filesHaveOwners())
        return {Arg::Type::Phrase,
                QString::fromUtf8(QT_TRANSLATE_NOOP(
                    "store::Finding", "Put the shared folder on a server that keeps these rules: a Windows file "
                                      "server or Samba, reached by its UNC path (\\\\server\\share) or a network "
                                      "drive.")),
                0};
    if (type.contains(QLatin1String("rclone")))
        return {Arg::Type::Phrase,
                QString::fromUtf8(QT_TRANSLATE_NOOP(
                    "store::Finding", "Do not use an rclone mount: mount the share with the kernel's cifs, with "
                                      "smbnetfs (-o attr_timeout=0,entry_timeout=0) or with sshfs.")),
                0};
    if (type.contains(QLatin1String("smbnetfs")))
        return {Arg::Type::Phrase,
                QString::fromUtf8(QT_TRANSLATE_NOOP("store::Finding",
                                                    "Mount the share with smbnetfs -o attr_timeout=0,entry_timeout=0 "
                                                    "(no cached sizes), or with the kernel's cifs.")),
                0};
    if (type.contains(QLatin1String("sshfs")))
        return {Arg::Type::Phrase,
                QString::fromUtf8(QT_TRANSLATE_NOOP(
                    "store::Finding",
                    "Mount the share with sshfs -o dir_cache=no,attr_timeout=0,entry_timeout=0 (no cached sizes).")),
                0};
    return {Arg::Type::Phrase,
            QString::fromUtf8(QT_TRANSLATE_NOOP(
                "store::Finding", "Mount the share with a file system that keeps these rules: the kernel's cifs, "
                                  "sshfs, or smbnetfs -o attr_timeout=0,entry_timeout=0.")),
            0};
}

bool writeAll(int fd, const char* bytes, qint64 offset = -1)
{
    const auto size = std::int64_t(std::strlen(bytes));
    const std::int64_t written = offset < 0 ? os::write(fd, bytes, size) : os::writeAt(fd, bytes, size, offset);
    return written == size;
}

bool writeFile(const QByteArray& path, const char* bytes)
{
    const int fd = os::openAt(os::CurrentFolder, path.constData(), os::WriteOnly | os::Create | os::Exclusive, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes);
    return os::close(fd) == 0 && ok;
}

QByteArray readFile(const QByteArray& path)
{
    QFile f(os::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 sizeByStat(const QByteArray& path)
{
    os::Stat st;
    return os::statAt(os::CurrentFolder, path.constData(), &st, 0) == 0 ? qint64(st.size) : -1;
}

// The probes, in a folder of their own; the first that fails is the finding.
std::optional<Finding::Message> runProbes(const QByteArray& dir, int* failure)
{
    using M = Finding::Message;
    const QByteArray lock = dir + "/lock";
    if (os::makeFolderAt(os::CurrentFolder, lock.constData(), 0700) != 0) {
        *failure = errno;
        return M::MountUnusable;
    }
    if (os::makeFolderAt(os::CurrentFolder, lock.constData(), 0700) == 0 || errno != EEXIST)
        return M::MountMkdir;

    const QByteArray from = dir + "/a", to = dir + "/b";
    if (!writeFile(from, "a") || !writeFile(to, "b")) {
        *failure = errno ? errno : EIO;
        return M::MountUnusable;
    }
    if (os::renameAt(os::CurrentFolder, from.constData(), os::CurrentFolder, to.constData(), os::NoReplace) == 0 ||
        readFile(to) != "b")
        return M::MountRename;

    // The chat log's append: written by one open, its new size seen by a fresh stat, the next
    // line written at that size by a fresh open, both lines read back by a third.
    const QByteArray log = dir + "/log";
    const char* const first = "first line\r\n";
    const char* const second = "second\r\n";
    const int fd = os::openAt(os::CurrentFolder, log.constData(), os::ReadWrite | os::Create | os::Exclusive, 0600);
    if (fd < 0) {
        *failure = errno;
        return M::MountUnusable;
    }
    const bool wrote = writeAll(fd, first) && os::sync(fd) == 0;
    const qint64 whileOpen = sizeByStat(log);
    os::close(fd);
    if (!wrote) {
        *failure = errno ? errno : EIO;
        return M::MountUnusable;
    }
    const qint64 firstSize = qint64(std::strlen(first));
    if (whileOpen != firstSize || sizeByStat(log) != firstSize)
        return M::MountStale;
    const int again = os::openAt(os::CurrentFolder, log.constData(), os::ReadWrite);
    os::Stat st;
    if (again < 0 || os::statOf(again, &st) != 0) {
        *failure = errno;
        if (again >= 0)
            os::close(again);
        return M::MountUnusable;
    }
    const bool appended = qint64(st.size) == firstSize && writeAll(again, second, st.size) && os::sync(again) == 0;
    os::close(again);
    if (!appended || readFile(log) != QByteArray(first) + second)
        return M::MountAppend;
    return std::nullopt;
}

// A new folder of this account alone inside path, named ".razeve-probe-" and six random letters
// or digits (mkdtemp); false and errno when none can be made.
bool makeProbeFolder(const QByteArray& path, QByteArray* dir)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = path + "/.razeve-probe-";
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        if (os::makeFolderAt(os::CurrentFolder, name.constData(), 0700) == 0) {
            *dir = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

QString mountTypeOf(const QString& path)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!mountTableKnown())
        return volumeTypeOf(folder);
    const Mount mount = mountOf(folder);
    // smbnetfs calls itself "fuse" with itself as the source.
    return mount.type == QLatin1String("fuse") && !mount.source.isEmpty() ? mount.type + QLatin1Char('.') + mount.source
                                                                          : mount.type;
}

QList<Finding> probeMount(const QString& root)
{
    const QString folder = QDir::cleanPath(QDir(root).absolutePath());
    const Mount mount = mountOf(folder);
    const QString type = mountTypeOf(folder);
    if (type.contains(QLatin1String("rclone")))
        return {Finding{
            Finding::Kind::Mount, Finding::Message::MountRclone, QStringLiteral("."), {plainArg(type), fixFor(type)}}};
    // smbnetfs and sshfs keep a file's size for a second or more by default (attr_timeout):
    // another host's appends are then overwritten. A probe on this host cannot see that, so
    // the serving program's options are read where this host runs it.
    for (const QString& program : {QStringLiteral("smbnetfs"), QStringLiteral("sshfs")}) {
        if (!type.contains(program))
            continue;
        const std::optional<QStringList> options = daemonOptions(program, mount.point);
        const bool uncached = options && options->contains(QStringLiteral("attr_timeout=0")) &&
                              options->contains(QStringLiteral("entry_timeout=0")) &&
                              (program != QLatin1String("sshfs") || options->contains(QStringLiteral("dir_cache=no")) ||
                               options->contains(QStringLiteral("cache=no")));
        if (options && !uncached)
            return {Finding{Finding::Kind::Mount,
                            Finding::Message::MountStale,
                            QStringLiteral("."),
                            {plainArg(type), fixFor(type)}}};
    }
    const QByteArray path = os::encodeName(folder);
    // Where this account may not write, the check says so already; nothing to probe.
    if (os::mayWriteAt(os::CurrentFolder, path.constData(), true) != 0)
        return {};
    QByteArray dir;
    if (!makeProbeFolder(path, &dir)) {
        const int err = errno;
        if (err == EACCES)
            return {};
        return {Finding{Finding::Kind::Mount,
                        Finding::Message::MountUnusable,
                        QStringLiteral("."),
                        {plainArg(type), fixFor(type), reasonArg(systemReason(err))}}};
    }
    int failure = 0;
    const std::optional<Finding::Message> failed = runProbes(dir, &failure);
    for (const char* name : {"/lock/lock", "/lock", "/a", "/b", "/log"}) {
        const QByteArray entry = dir + name;
        if (os::removeAt(os::CurrentFolder, entry.constData(), 0) != 0)
            os::removeAt(os::CurrentFolder, entry.constData(), os::RemoveFolder);
    }
    os::removeAt(os::CurrentFolder, dir.constData(), os::RemoveFolder);
    if (!failed)
        return {};
    return {Finding{Finding::Kind::Mount,
                    *failed,
                    QStringLiteral("."),
                    {plainArg(type), fixFor(type), reasonArg(failure ? systemReason(failure) : QString())}}};
}

} // namespace store
