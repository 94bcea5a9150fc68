#include "store/ChatLog.h"

#include "store/Append.h"
#include "store/Codec.h"
#include "store/Error.h"
#include "store/FileIo.h"
#include "store/Profile.h"
#include "store/Update.h"

#include <cerrno>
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

// How much of the start and of the end of what was seen is kept to recognise a file that
// only grew.
constexpr qsizetype SampleSize = 4096;

} // namespace

ChatLogFollower::Result ChatLogFollower::poll(const SharedFolder& folder)
{
    const QString full = folder.resolve(chatlog::FileName);
    fileio::Fd fd(fileio::openForReading(full));
    if (!fd.valid()) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            reset();
            return {};
        }
        throw StoreError::open(full, systemReason(err));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw StoreError::open(full, systemReason(errno));
    if (!S_ISREG(st.st_mode)) {
        reset();   // a folder named like the log is not the log
        return {};
    }
    const FileIdentity now = fileio::identityOf(st);
    if (m_valid && now == m_identity)
        return {Change::Unchanged, {}};

    // Grown: what was seen is still at the start (its head and tail samples match) and it
    // ended with a line end, so the new bytes are whole new lines.
    const qint64 oldSize = m_identity.size;
    if (m_valid && now.size > oldSize && oldSize >= m_head.size() && !m_tail.isEmpty()
        && m_tail.endsWith('\n')) {
        QByteArray head, tail, added;
        if (fileio::readAt(fd.get(), 0, m_head.size(), head) && head == m_head
            && fileio::readAt(fd.get(), oldSize - m_tail.size(), m_tail.size(), tail) && tail == m_tail) {
            if (!fileio::readToEnd(fd.get(), oldSize, now.size, added))
                throw StoreError::open(full, systemReason(errno));
            if (!added.isEmpty()) {
                if (m_head.size() < SampleSize)
                    m_head = QByteArray(m_head + added).left(SampleSize);
                m_tail = QByteArray(m_tail + added).right(SampleSize);
                m_identity = now;
                m_identity.size = oldSize + added.size();
                return {Change::Appended, splitLines(added)};
            }
        }
    }

    QByteArray bytes;
    if (!fileio::readToEnd(fd.get(), 0, now.size, bytes))
        throw StoreError::open(full, systemReason(errno));
    m_identity = now;
    m_identity.size = bytes.size();
    m_head = bytes.left(SampleSize);
    m_tail = bytes.right(SampleSize);
    m_valid = true;
    return {Change::Replaced, splitLines(bytes)};
}

void ChatLogFollower::reset()
{
    m_valid = false;
    m_identity = {};
    m_head.clear();
    m_tail.clear();
}

} // namespace store
