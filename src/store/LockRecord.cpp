// The owner record inside the lock folder: what it says, how the holder writes it, how a
// waiter looks at it.
//
// - The record is rewritten in place, always the same length, and only while it carries the
//   holder's token. Same-length rewrites need no new blocks, so a disk that fills up while the
//   lock is held cannot cut the record (local, SMB and SFTP alike).
// - sshfs keeps whole-second times: a rewrite within one second does not change the record's
//   time. The beat counter in the record changes its bytes at every beat, so waiters compare
//   bytes, never times.
// - Waiters open the record through the lock's name, for an instant, never the lock folder
//   itself: on SMB an open handle keeps another host from renaming or removing the folder.
// - Every call names its entry relative to the shared folder's descriptor: on a network share
//   with the name cache off each component of a path is one request more.

#include "store/LockParts.h"

#include "store/FileIo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>

namespace store {

using namespace lockparts;

namespace lockparts {

const char RecordName[] = "owner";

Root duplicateRoot(int fd)
{
    return std::make_shared<const Fd>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

int openFolder(int dir, const QByteArray& name)
{
    int fd;
    do
        fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray recordPath(const QByteArray& folder)
{
    return folder + '/' + RecordName;
}

int openRecordAt(int dir, const QByteArray& folder, int flags)
{
    int fd;
    do
        fd = ::openat(dir, recordPath(folder).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray readSome(int fd)
{
    QByteArray bytes(4096, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    while (n < 0 && errno == EINTR);
    bytes.truncate(n > 0 ? n : 0);
    return bytes;
}

QByteArray stampOf(const struct stat& st)
{
    return '@' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

std::optional<QByteArray> observe(int dir, const QByteArray& name)
{
    const auto failed = [](int err) {
        QByteArray text(transientNameError(err) ? "T" : "E");
        text += QByteArray::number(err);
        return text;
    };
    struct stat st;
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QByteArray>(failed(errno));
    if (!S_ISDIR(st.st_mode))
        return "L" + QByteArray::number(st.st_mode);
    const QByteArray stamp = stampOf(st);
    const Fd record(openRecordAt(dir, name, O_RDONLY));
    if (!record.valid())
        return (errno == ENOENT ? QByteArray("N") : failed(errno)) + stamp;
    if (::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return "X" + stamp;
    return "R" + readSome(record.get()) + stamp;
}

QByteArray stampPartOf(const QByteArray& observation)
{
    const qsizetype at = observation.lastIndexOf('@');
    return at < 0 ? QByteArray() : observation.mid(at);
}

QByteArray tokenOf(const QByteArray& observation)
{
    if (observation.startsWith('R')) {
        const QByteArray bytes = observation.mid(1, observation.size() - 1 - stampPartOf(observation).size());
        if (const auto owner = FolderLock::parseRecord(bytes))
            return owner->token;
    }
    return {};
}

QByteArray holderOf(const QByteArray& observation)
{
    const QByteArray token = tokenOf(observation);
    return token.isEmpty() ? observation : "token:" + token;
}

QString describeHolder(const QByteArray& observation)
{
    if (!observation.startsWith('R'))
        return {};
    const auto owner = FolderLock::parseRecord(
        observation.mid(1, observation.size() - 1 - stampPartOf(observation).size()));
    if (!owner || owner->host.isEmpty())
        return {};
    if (owner->participant.isEmpty())
        return QCoreApplication::translate("store", "computer %1").arg(owner->host);
    return QCoreApplication::translate("store", "%1, computer %2").arg(owner->participant, owner->host);
}

} // namespace lockparts

QByteArray FolderLock::Holder::record() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(times.clockSkew.count());
    return "razeve-chat lock\nhost=" + host + "\nparticipant=" + participant +
           "\npid=" + QByteArray::number(qint64(::getpid())) + "\ntoken=" + token +
           "\nbeat=" + QByteArray::number(beat).rightJustified(12, '0') +
           "\ntime=" + now.toString(Qt::ISODate).toLatin1() + '\n';
}

// The first record is made in the folder just made, with no link followed on the way
// (holdMadeFolder). Later beats open it through the lock's name (no handle on the folder:
// SMB), rewrite it in place and only while it still carries this holder's token; what is not
// a file (a FIFO, a device) shows no token, so it is never written. A successful write is the
// refresh the fence counts on.
bool FolderLock::Holder::writeRecord()
{
    const Fd fd(openRecordAt(root->get(), name, O_RDWR));
    if (!fd.valid())
        return false;
    if (!readSome(fd.get()).contains(tokenLine())) {
        lost = true;
        return false;
    }
    // Counted from right before the write: a waiter may have seen the old bytes until then,
    // and not longer. The open and the read before it change nothing a waiter sees, so their
    // round trips on a slow link do not age the refresh.
    const qint64 startedAt = fenceClockNs();
    if (!writeBytes(fd.get()))
        return false;
    refreshedAt = startedAt;
    return true;
}

bool FolderLock::Holder::writeBytes(int fd)
{
    // A short write is followed by one of the rest, whose error names the cause (EFBIG below
    // the file-size limit, ENOSPC on a full disk).
    if (!fileio::writeAt(fd, 0, record()))
        return false;
    if (times.clockSkew.count() != 0) {
        timespec at[2];
        ::clock_gettime(CLOCK_REALTIME, &at[0]);
        at[0].tv_sec += times.clockSkew.count();
        at[1] = at[0];
        ::futimens(fd, at);
        ::utimensat(root->get(), name.constData(), at, AT_SYMLINK_NOFOLLOW);
    }
    return true;
}

std::optional<LockOwner> FolderLock::parseRecord(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != "razeve-chat lock")
        return std::nullopt;
    LockOwner owner;
    bool ok = true;
    for (const QByteArray& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            owner.host = QString::fromUtf8(value);
        else if (key == "participant")
            owner.participant = QString::fromUtf8(value);
        else if (key == "pid")
            owner.pid = value.toLongLong(&ok);
        else if (key == "token")
            owner.token = value;
        else if (key == "beat")
            owner.beat = value.toLongLong(&ok);
        else if (key == "time")
            owner.time = QString::fromLatin1(value);
        if (!ok)
            return std::nullopt;
    }
    if (owner.token.isEmpty())
        return std::nullopt;
    return owner;
}

std::optional<LockState> FolderLock::describe(const QString& root)
{
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + name());
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    LockState state;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    state.heldSeconds = now - qint64(st.st_mtim.tv_sec);
    const Fd record(openRecordAt(AT_FDCWD, path, O_RDONLY));
    if (record.valid() && ::fstat(record.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        state.owner = parseRecord(readSome(record.get()));
        state.refreshedSeconds = now - qint64(st.st_mtim.tv_sec);
    }
    return state;
}

} // namespace store
