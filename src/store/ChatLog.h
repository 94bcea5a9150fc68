#pragma once

#include "store/Lines.h"
#include "store/SharedFolder.h"

#include <QString>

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

// Follows the chat log for the refresh cycle without rereading what it has seen: an
// unchanged file (same identity) costs one open and fstat; a file that only grew is read
// from the old end on; anything else is read whole.
class ChatLogFollower {
public:
    enum class Change { Missing, Unchanged, Appended, Replaced };
    struct Result {
        Change change = Change::Missing;
        Lines lines;  // Appended: the new lines only; Replaced: every line
    };

    // Looks at "text.fil" now. Fails with the open-failure message when it exists but
    // cannot be read.
    Result poll(const SharedFolder& folder);
    // Forget what was seen: the next poll reads the file whole.
    void reset();

private:
    FileIdentity m_identity;
    bool m_valid = false;
    QByteArray m_head;   // first bytes of what was seen
    QByteArray m_tail;   // last bytes of what was seen
};

} // namespace store
