#include "store/ChatLog.h"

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
                 const QString& text, Lines& view, Lines& profileBuffer)
{
    const auto held = folder.lock();
    view = folder.load(chatlog::FileName);
    view.append(chatlog::messageBlock(nick, text));
    const QString profilePath = profile::path(currentUser);
    profileBuffer = folder.load(profilePath);
    raiseCounter(profileBuffer, profile::MessagesWritten);
    folder.save(profilePath, profileBuffer);
    folder.save(chatlog::FileName, view);
}

void appendAnnouncement(const SharedFolder& folder, Lines& view, bool viewEndsWithRefreshBlank,
                        const QByteArray& line)
{
    Lines lines;
    try {
        const auto held = folder.lock();
        // The log as it is now, so that lines other clients wrote since the view was loaded
        // stay. Only a missing log, which holds nothing to lose, lets the view's own lines be
        // written; a log that exists but cannot be read fails here rather than be replaced.
        if (folder.fileExists(chatlog::FileName)) {
            lines = folder.load(chatlog::FileName);
            if (viewEndsWithRefreshBlank)
                lines.append(QByteArray());
        } else {
            lines = view;
        }
        lines.append(line);
        folder.save(chatlog::FileName, lines);
    } catch (const StoreError&) {
        // As when the window appends to its view and the write fails: the line stays shown.
        view.append(line);
        throw;
    }
    view = std::move(lines);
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
