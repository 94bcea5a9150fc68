#pragma once

#include "store/Lines.h"
#include "store/SharedFolder.h"

#include <QString>
#include <functional>

namespace store {

// The chat log "text.fil" and the lines written into it.
namespace chatlog {
inline const QString FileName = QStringLiteral("text.fil");

// "---" + nick + "---", text, " ".
Lines messageBlock(const QString& nick, const QString& text);
QByteArray nickAnnouncement(const QString& previousNick, const QString& nick); // P + " вошел как " + N
QByteArray helpRequest(const QString& nick);        // N + " запросил помощь в работе с программой"
QByteArray complaintNotice(const QString& target, const QString& currentUser); // T + " был забанен собеседником с ником " + C
} // namespace chatlog

// How far a send got, for the window to show what happened to its view.
enum class SendProgress {
    Nothing,      // failed before anything: the log cannot be read, or the lock was not had
    BlockReady,   // failed before the block reached the log (profile or log write)
    LogWritten,   // the block is in the log; the profile write failed
    Done,
};

// Sending as one step under one hold of the lock: the log must be readable, the profile is
// loaded into profileBuffer and its counter (line 3) checked, the block is appended to
// "text.fil", and only then the raised profile is written (profileBuffer becomes it). A
// block that did not reach the log raises no counter. progress, when given, says how far
// it got, also when it throws.
void sendMessage(const SharedFolder& folder, const QString& currentUser, const QString& nick,
                 const QString& text, Lines& profileBuffer, SendProgress* progress = nullptr);

// An announcement line added at the end of the log under the lock, after the refresh's
// empty line when viewEndsWithRefreshBlank: the lines other clients wrote since the view
// was loaded stay. Only when the log is surely missing is view + line written as a new
// file. When no other client wrote since the view was loaded the file is exactly
// view + line.
void appendAnnouncement(const SharedFolder& folder, const Lines& view, bool viewEndsWithRefreshBlank,
                        const QByteArray& line);

// Follows the chat log for the refresh cycle without rereading what it has seen. It hands
// out complete lines only (a reader without the lock may meet a line still being written;
// its rest comes at a later poll) as the file's own bytes, never as a line list.
//
// An unchanged file costs one open, one fstat and one read of the sample at the end of what
// was seen. That sample is checked at every poll because a file system may give a replace
// the same inode and, with whole-second (or two-second) modification times, the same time
// stamp: on such a share a replace of the same size within that second would otherwise pass
// for no change. While the time stamp is that close to now, a few further samples spread
// over the file are checked too. A file that only grew is read from the old end on;
// anything else is read whole.
class ChatLogFollower {
public:
    enum class Change { Missing, Unchanged, Appended, Replaced };
    struct Result {
        Change change = Change::Missing;
        // Appended: the new complete lines' bytes; Replaced: every complete line's bytes.
        QByteArray bytes;
    };

    // Looks at "text.fil" now. Missing when no regular file is there (what was seen is kept:
    // a share may show a file missing for an instant). Fails with the open-failure message
    // when a regular file is there (also behind a symbolic link) but cannot be read.
    Result poll(const SharedFolder& folder);
    // Takes a whole read made elsewhere as what was seen; returns it as Replaced, cut to its
    // complete lines, with the incomplete rest (if any) in torn.
    Result take(QByteArray bytes, const FileIdentity& identity, QByteArray* torn = nullptr);
    // Forget what was seen: the next poll reads the file whole.
    void reset();

    // Bytes of complete lines handed out so far.
    qint64 consumed() const { return m_consumed; }

    // The wall clock the time stamps are compared with (tests set it).
    void setClock(std::function<qint64()> nowNs) { m_nowNs = std::move(nowNs); }

private:
    struct Sample {
        qint64 at = 0;
        QByteArray bytes;
    };
    bool samplesMatch(int fd, const FileIdentity& now) const;
    Result readWhole(int fd, const QString& full, const FileIdentity& now);
    void remember(const QByteArray& bytes, qsizetype complete, const FileIdentity& identity);
    void rememberEnd(const QByteArray& endBytes, qint64 endAt);
    bool recent(const FileIdentity& identity) const;

    bool m_valid = false;
    FileIdentity m_identity;     // the file at the last look
    qint64 m_consumed = 0;
    Sample m_end;                // the last bytes seen: the end of the complete lines and the torn rest
    QList<Sample> m_spread;      // the first bytes and a few spots over the file, from the last whole read
    std::function<qint64()> m_nowNs;
};

} // namespace store
