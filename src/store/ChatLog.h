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

// Sending as one step under the lock. view and profileBuffer are the main window's
// chat view and profile buffer and are changed as the steps go, also when a later step
// fails: load "text.fil" into view, append the block, load the profile into
// profileBuffer, raise line 3 by one, write the profile, write the chat log.
void sendMessage(const SharedFolder& folder, const QString& currentUser, const QString& nick,
                 const QString& text, Lines& view, Lines& profileBuffer);

// An announcement line appended without losing other clients' lines: under the lock the
// log is read again, and to what it holds are appended the refresh's empty line (when
// viewEndsWithRefreshBlank) and the line; only when no log file exists are the view's own
// lines used instead. A log that exists but cannot be read fails with the open-failure
// message, and nothing is written. view becomes what was written; when the step fails (the
// lock cannot be had, the log cannot be read or the write fails) view still holds its lines
// plus the line. When no other client wrote since the view was loaded the file written is
// exactly view + line.
void appendAnnouncement(const SharedFolder& folder, Lines& view, bool viewEndsWithRefreshBlank,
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
