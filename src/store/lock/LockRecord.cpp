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

#include "store/lock/LockParts.h"

#include "store/files/FileIo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <cerrno>

namespace store {

using namespace lockparts;

namespace lockparts {

const char RecordName[] = "owner";

Root duplicateRoot(int fd)
{
    return std::make_shared<const Fd>(os::duplicate(fd));
}

int openFolder(int dir, const QByteArray& name)
{
    return os::openAt(dir, name.constData(), os::ReadOnly | os::FolderOnly | os::NoFollow);
}

int reachFolder(int dir, const QByteArray& name)
{
    return os::openAt(dir, name.constData(), os::PathOnly | os::FolderOnly | os::NoFollow);
}

bool listFolder(int dir, const QByteArray& name, QList<QByteArray>& names)
{
    names.clear();
    const Fd folder(reachFolder(dir, name));
    return folder.valid() && os::listNames(folder.get(), names);
}

QByteArray recordPath(const QByteArray& folder)
{
    return folder + '/' + RecordName;
}

int openRecordAt(int dir, const QByteArray& folder, unsigned flags)
{
    return os::openAt(dir, recordPath(folder).constData(), flags | os::NoFollow | os::NonBlock);
}

QByteArray readSome(int fd)
{
    QByteArray bytes(4096, Qt::Uninitialized);
    const std::int64_t n = os::readAt(fd, bytes.data(), bytes.size(), 0);
    bytes.truncate(n > 0 ? qsizetype(n) : 0);
    return bytes;
}

QByteArray stampOf(const os::Stat& st)
{
    return '@' + QByteArray::number(qint64(st.mtimeSec)) + '.' + QByteArray::number(qint64(st.mtimeNsec));
}

std::optional<QByteArray> observe(int dir, const QByteArray& name)
{
    const auto failed = [](int err) {
        QByteArray text(transientNameError(err) ? "T" : "E");
        text += QByteArray::number(err);
        return text;
    };
    os::Stat st;
    if (os::statAt(dir, name.constData(), &st, os::StatNoFollow) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<QByteArray>(failed(errno));
    if (!os::isFolder(st.mode))
        return "L" + QByteArray::number(st.mode);
    const QByteArray stamp = stampOf(st);
    const Fd record(openRecordAt(dir, name, os::ReadOnly));
    if (!record.valid())
        return (errno == ENOENT ? QByteArray("N") : failed(errno)) + stamp;
    if (os::statOf(record.get(), &st) != 0 || !os::isFile(st.mode))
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
           "\npid=" + QByteArray::number(qint64(os::processId())) + "\ntoken=" + token +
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
    const Fd fd(openRecordAt(root->get(), name, os::ReadWrite));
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
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const std::int64_t sec = std::chrono::duration_cast<std::chrono::seconds>(now).count();
        const long nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000);
        fileio::bestEffort(os::setTimes(fd, sec + times.clockSkew.count(), nsec));
        fileio::bestEffort(os::setTimesAt(root->get(), name.constData(), sec + times.clockSkew.count(), nsec));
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
    const QByteArray path = os::encodeName(root + QLatin1Char('/') + name());
    os::Stat st;
    if (os::statAt(os::CurrentFolder, path.constData(), &st, os::StatNoFollow) != 0 || !os::isFolder(st.mode))
        return std::nullopt;
    LockState state;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    state.heldSeconds = now - qint64(st.mtimeSec);
    const Fd record(openRecordAt(os::CurrentFolder, path, os::ReadOnly));
    if (record.valid() && os::statOf(record.get(), &st) == 0 && os::isFile(st.mode)) {
        state.owner = parseRecord(readSome(record.get()));
        state.refreshedSeconds = now - qint64(st.mtimeSec);
    }
    return state;
}

} // namespace store
