// The owner record inside the lock folder: what it says, how the holder writes it, how a
// waiter looks at it.
//
// - The record is rewritten in place, always the same length, and only while it carries the
//   holder's token. Same-length rewrites need no new blocks, so a disk that fills up while the
//   lock is held cannot cut the record (local, SMB and SFTP alike).
// - sshfs keeps whole-second times: a rewrite within one second does not change the record's
//   time. The beat counter in the record changes its bytes at every beat, so waiters compare
//   bytes, never times.
// - Waiters open the record by its path, for an instant, never the lock folder itself: on SMB
//   an open handle keeps another host from renaming or removing the folder.

#include "store/LockParts.h"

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

int openFolder(const QByteArray& path)
{
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int openRecord(int folder, int flags)
{
    int fd;
    do
        fd = ::openat(folder, RecordName, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray recordPath(const QByteArray& folder)
{
    return folder + '/' + RecordName;
}

int openRecordAt(const QByteArray& folder, int flags)
{
    int fd;
    do
        fd = ::open(recordPath(folder).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

QByteArray readSome(int fd)
{
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

QByteArray stampOf(const struct stat& st)
{
    return '@' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

std::optional<QByteArray> observe(const QByteArray& path)
{
    const auto failed = [](int err) {
        QByteArray text(transientNameError(err) ? "T" : "E");
        text += QByteArray::number(err);
        return text;
    };
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QByteArray>(failed(errno));
    if (!S_ISDIR(st.st_mode))
        return "L" + QByteArray::number(st.st_mode);
    const QByteArray stamp = stampOf(st);
    const Fd record(openRecordAt(path, O_RDONLY));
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

QByteArray holderOf(const QByteArray& observation)
{
    if (observation.startsWith('R')) {
        const QByteArray bytes = observation.mid(1, observation.size() - 1 - stampPartOf(observation).size());
        if (const auto owner = FolderLock::parseRecord(bytes))
            return "token:" + owner->token;
    }
    return observation;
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

// The first record is made through the folder just made (no link can be swapped in between);
// later beats open it by its path (no handle on the folder: SMB), rewrite it in place and only
// while it still carries this holder's token. A successful write is the refresh the fence
// counts on.
bool FolderLock::Holder::writeRecord()
{
    const qint64 startedAt = fenceClockNs();
    const Fd folder(written ? -1 : openFolder(path));
    if (!written && !folder.valid())
        return false;
    const Fd fd(written ? openRecordAt(path, O_RDWR) : openRecord(folder.get(), O_WRONLY | O_CREAT | O_TRUNC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (written && !readSome(fd.get()).contains(tokenLine())) {
        lost = true;
        return false;
    }
    const QByteArray bytes = record();
    const ssize_t n = ::pwrite(fd.get(), bytes.constData(), size_t(bytes.size()), 0);
    if (n != ssize_t(bytes.size())) {
        if (n >= 0)
            errno = ENOSPC;
        return false;
    }
    if (!written)
        ::fchmod(fd.get(), 0644); // readable by every member and by the folder check
    if (times.clockSkew.count() != 0) {
        timespec at[2];
        ::clock_gettime(CLOCK_REALTIME, &at[0]);
        at[0].tv_sec += times.clockSkew.count();
        at[1] = at[0];
        ::futimens(fd.get(), at);
        ::utimensat(AT_FDCWD, path.constData(), at, AT_SYMLINK_NOFOLLOW);
    }
    written = true;
    // Counted from before the write: a waiter may have seen the old bytes until then.
    refreshedAt = startedAt;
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
    const Fd record(openRecordAt(path, O_RDONLY));
    if (record.valid() && ::fstat(record.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        state.owner = parseRecord(readSome(record.get()));
        state.refreshedSeconds = now - qint64(st.st_mtim.tv_sec);
    }
    return state;
}

} // namespace store
