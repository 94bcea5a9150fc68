#include "store/ChatLog.h"

#include "store/Append.h"
#include "store/Codec.h"
#include "store/Error.h"
#include "store/FileIo.h"
#include "store/Profile.h"
#include "store/Update.h"

#include "store/LogText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <sys/stat.h>

namespace store {

namespace chatlog {

Lines messageBlock(const QString& nick, const QString& text)
{
    return {encode(QString(QStringLiteral("---") + nick + QStringLiteral("---"))), encode(text), QByteArray(" ")};
}

QByteArray nickAnnouncement(const QString& previousNick, const QString& nick)
{
    return encode(QString(previousNick + QStringLiteral(" вошел как ") + nick));
}

QByteArray helpRequest(const QString& nick)
{
    return encode(QString(nick + QStringLiteral(" запросил помощь в работе с программой")));
}

QByteArray complaintNotice(const QString& target, const QString& currentUser)
{
    return encode(QString(target + QStringLiteral(" был забанен собеседником с ником ") + currentUser));
}

} // namespace chatlog

void sendMessage(const SharedFolder& folder, const QString& currentUser, const QString& nick,
                 const QString& text, Lines& profileBuffer, SendProgress* progress)
{
    const auto mark = [progress](SendProgress p) {
        if (progress)
            *progress = p;
    };
    mark(SendProgress::Nothing);
    const auto held = folder.lock();
    // Sending used to load the log first; it still fails where that load failed.
    requireReadable(folder, chatlog::FileName);
    mark(SendProgress::BlockReady);
    // The profile is read and its counter checked before anything is written, so that a bad
    // profile writes nothing at all.
    const QString profilePath = profile::path(currentUser);
    profileBuffer = folder.load(profilePath);
    Lines raised = profileBuffer;
    raiseCounter(raised, profile::MessagesWritten);
    // The log is only added to: appended (then synced), not rewritten, and first, so that a
    // message that did not land counts nothing.
    folder.appendBytes(chatlog::FileName, joinLines(chatlog::messageBlock(nick, text)));
    mark(SendProgress::LogWritten);
    // A profile line changes: replaced whole, atomically.
    folder.save(profilePath, raised);
    profileBuffer = std::move(raised);
    mark(SendProgress::Done);
}

void appendAnnouncement(const SharedFolder& folder, const Lines& view, bool viewEndsWithRefreshBlank,
                        const QByteArray& line)
{
    const auto held = folder.lock();
    if (folder.surelyMissing(chatlog::FileName)) {
        // No log holds nothing to lose: the view's own lines make the new file, written whole.
        Lines lines = view;
        lines.append(line);
        folder.save(chatlog::FileName, lines);
        return;
    }
    // Only adds lines at the end: appended, so what other clients wrote since the view was
    // loaded stays, with the bytes a rewrite of the log read again would give.
    QByteArray bytes;
    if (viewEndsWithRefreshBlank)
        bytes = QByteArrayLiteral("\r\n");
    bytes += line;
    bytes += QByteArrayLiteral("\r\n");
    folder.appendBytes(chatlog::FileName, bytes);
}

namespace {

// How many bytes each sample holds; the end sample this much before the end of the complete
// lines, plus the torn rest up to as much again.
constexpr qint64 SampleSize = 4096;
// The end sample's part checked at a tick that finds nothing else changed.
constexpr qint64 IdleSampleSize = 512;
// Spots over the file checked while its time stamp is recent, and their length.
constexpr int SpreadSpots = 8;
constexpr qint64 SpotSize = 256;
// A time stamp this close to now (or in the future) may not tell two versions apart:
// whole-second stamps, two-second stamps (FAT), and some clock difference to the server.
constexpr qint64 RecentNs = 3'000'000'000;
// Room left after a whole read, so the appends that follow need no copy of the log.
constexpr qint64 HeadroomMin = 64 * 1024;

qint64 wallClockNs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Whether the file holds expected at offset at (as far as the file reaches, which must be
// all of it). Read into a buffer on the stack: an idle tick allocates nothing.
bool sampleMatches(int fd, QByteArrayView expected, qint64 at, qint64 fileSize)
{
    if (fileSize - at < expected.size())
        return false;
    char buffer[2 * SampleSize];
    for (qsizetype done = 0; done < expected.size();) {
        const qsizetype want = qMin<qsizetype>(expected.size() - done, sizeof buffer);
        const ssize_t n = ::pread(fd, buffer, size_t(want), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(buffer, expected.data() + done, size_t(n)) != 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool ChatLogFollower::recent(const FileIdentity& identity) const
{
    const qint64 now = m_nowNs ? m_nowNs() : wallClockNs();
    return now - identity.mtimeNs < RecentNs;
}

bool ChatLogFollower::samplesMatch(int fd, const FileIdentity& now) const
{
    // The end of the complete lines must still be there; while the size is the same, the
    // torn rest after them too (a file that changed size is read on from there anyway).
    // Where nothing else changed and the time stamp is old, the last bytes of the complete
    // lines are enough.
    const bool idle = now == m_identity && !recent(now);
    const qint64 from = idle ? qMax(m_end.at, m_consumed - IdleSampleSize) : m_end.at;
    const qint64 to = now.size == m_identity.size ? m_end.at + m_end.bytes.size() : m_consumed;
    if (!sampleMatches(fd, QByteArrayView(m_end.bytes).sliced(from - m_end.at, to - from), from, now.size))
        return false;
    if (!idle && recent(now)) {
        for (const Sample& s : m_spread)
            if (!sampleMatches(fd, s.bytes, s.at, now.size))
                return false;
    }
    return true;
}

void ChatLogFollower::rememberEnd(const QByteArray& endBytes, qint64 endAt)
{
    // endBytes lie at endAt and reach the end of the file as seen.
    const qint64 from = qMax(endAt, m_consumed - SampleSize);
    const qint64 to = qMin(endAt + endBytes.size(), m_consumed + SampleSize);
    m_end = {from, endBytes.mid(from - endAt, to - from)};
}

void ChatLogFollower::remember(const QByteArray& bytes, qsizetype complete, const FileIdentity& identity)
{
    m_valid = true;
    m_identity = identity;
    m_identity.size = bytes.size();
    m_consumed = complete;
    rememberEnd(bytes, 0);
    m_spread.clear();
    m_spread.append({0, bytes.left(qMin<qint64>(SampleSize, complete))});
    if (complete > 2 * SampleSize) {
        for (int k = 1; k <= SpreadSpots; ++k) {
            const qint64 at = complete * k / (SpreadSpots + 1);
            m_spread.append({at, bytes.mid(at, qMin(SpotSize, complete - at))});
        }
    }
}

ChatLogFollower::Result ChatLogFollower::readWhole(int fd, const QString& full, const FileIdentity& now)
{
    QByteArray bytes;
    bytes.reserve(now.size + now.size / 4 + HeadroomMin);
    bytes.resize(now.size);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(done + HeadroomMin);   // grown since fstat: read on
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw StoreError::open(full, systemReason(errno));
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    const qsizetype complete = completeLinesLength(bytes);
    remember(bytes, complete, now);
    bytes.truncate(complete);
    return {Change::Replaced, std::move(bytes)};
}

ChatLogFollower::Result ChatLogFollower::poll(const SharedFolder& folder)
{
    const QString full = folder.resolve(chatlog::FileName);
    fileio::Fd fd(fileio::openForReading(full));
    if (!fd.valid()) {
        const int err = errno;
        // Only what stands where a regular file is found (a link to one, a file without read
        // permission) fails aloud; anything else is no log. Looked at only after a failed open,
        // so that a tick makes no stat of its own.
        struct stat found;
        if (err == ENOENT || err == ENOTDIR || ::stat(QFile::encodeName(full).constData(), &found) != 0 ||
            !S_ISREG(found.st_mode))
            return {};
        throw StoreError::open(full, systemReason(err));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw StoreError::open(full, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        return {};   // a folder named like the log is not the log
    const FileIdentity now = fileio::identityOf(st);
    if (!m_valid || now.size < m_consumed || !samplesMatch(fd.get(), now))
        return readWhole(fd.get(), full, now);
    if (now == m_identity)
        return {Change::Unchanged, {}};

    // What was seen is still there: read on from the end of its complete lines.
    QByteArray added;
    if (!fileio::readToEnd(fd.get(), m_consumed, now.size, added))
        throw StoreError::open(full, systemReason(errno));
    const qsizetype complete = completeLinesLength(added);
    const QByteArray before = m_end.bytes.left(m_consumed - m_end.at);
    const qint64 beforeAt = m_end.at;
    m_identity = now;
    m_identity.size = m_consumed + added.size();
    m_consumed += complete;
    rememberEnd(before + added, beforeAt);
    if (complete == 0)
        return {Change::Unchanged, {}};
    added.truncate(complete);
    return {Change::Appended, std::move(added)};
}

ChatLogFollower::Result ChatLogFollower::take(QByteArray bytes, const FileIdentity& identity, QByteArray* torn)
{
    const qsizetype complete = completeLinesLength(bytes);
    if (torn)
        *torn = bytes.mid(complete);
    remember(bytes, complete, identity);
    bytes.truncate(complete);
    return {Change::Replaced, std::move(bytes)};
}

void ChatLogFollower::reset()
{
    m_valid = false;
    m_identity = {};
    m_consumed = 0;
    m_end = {};
    m_spread.clear();
}

} // namespace store
