#pragma once

#include "store/files/SharedFolder.h"
#include "store/formats/Lines.h"

#include <QString>
#include <functional>
#include <optional>

namespace store {

// The chat log "text.fil" and the lines written into it.
namespace chatlog {
inline const QString FileName = QStringLiteral("text.fil");

// "---" + nick + "---", text, " ".
Lines messageBlock(const QString& nick, const QString& text);
QByteArray nickAnnouncement(const QString& previousNick, const QString& nick); // P + " вошел как " + N
QByteArray helpRequest(const QString& nick); // N + " запросил помощь в работе с программой"
QByteArray complaintNotice(const QString& target,
                           const QString& currentUser); // T + " был забанен собеседником с ником " + C

// What some lines of the log say first: the first message block's nick and text, or, where
// the lines start with no block, the first line that is not blank (an announcement, an action
// line) with no nick. Nothing when every line is blank.
struct Said {
    QString nick;
    QString text;
};
std::optional<Said> firstSaid(QByteArrayView lines);
} // namespace chatlog

// How far a send got, for the window to show what happened to its view.
enum class SendProgress {
    Nothing,    // failed before anything: the log cannot be read, or the lock was not had
    BlockReady, // failed before the block reached the log (profile or log write)
    LogWritten, // the block is in the log; the profile write failed
    MayBeInLog, // the log's append was not confirmed and could not be undone: the block may
                // be in the log (the next look at the log shows it), so it must not be sent
                // again; nothing was counted
    Done,
};

class ChatLogFollower;

// The chat view's lines as an announcement needs them (only for a log it has to make new):
// the log's complete lines as the view holds their bytes, shared with it rather than copied,
// then the view's own lines. Taking one costs the same whatever the log's size; the line list
// is made only when asked for. A list alone converts to one (the view's own lines).
struct ViewCopy {
    QByteArray log;
    Lines own;

    ViewCopy() = default;
    ViewCopy(Lines lines) : own(std::move(lines)) { }
    ViewCopy(QByteArray logBytes, Lines ownLines) : log(std::move(logBytes)), own(std::move(ownLines)) { }
    Lines lines() const { return splitLines(log) + own; }
};

// Sending as one step under one hold of the lock: the log must be readable, the profile is
// loaded into profileBuffer and its counter (line 3) checked, the block is appended to
// "text.fil", and only then the raised profile is written (profileBuffer becomes it). A
// block that did not reach the log raises no counter. progress, when given, says how far
// it got, also when it throws. A failure after the block may have reached the log, or did,
// says so first ("may be in the chat", "was written, but ..."): never "nothing was written".
// seen, when given, is the client's follower of the log: where it saw the log as it is now,
// the log's last byte is taken from it instead of a read from the share.
void sendMessage(const SharedFolder& folder, const QString& currentUser, const QString& nick, const QString& text,
                 Lines& profileBuffer, SendProgress* progress = nullptr, const ChatLogFollower* seen = nullptr);

// An announcement line added at the end of the log under the lock, after the refresh's
// empty line when viewEndsWithRefreshBlank: the lines other clients wrote since the view
// was loaded stay. Only when the log is surely missing is view + line written as a new
// file. When no other client wrote since the view was loaded the file is exactly
// view + line. A failure whose line may be in the log all the same sets *mayHaveLanded.
void appendAnnouncement(const SharedFolder& folder, const ViewCopy& view, bool viewEndsWithRefreshBlank,
                        const QByteArray& line, bool* mayHaveLanded = nullptr);

// Follows the chat log for the refresh cycle without rereading what it has seen. It hands
// out complete lines only (a reader without the lock may meet a line still being written;
// its rest comes at a later poll) as the file's own bytes, never as a line list.
//
// An unchanged file costs one fstatat through the shared folder's descriptor: the log is
// looked at by its name, not through a descriptor kept open, because a replace (a new file
// renamed over it) is seen only by name, and because on SMB a file that one client holds open
// cannot be replaced by another (its rename fails until the holder closes it), so a log held
// open by every client could never be cleared.
//
// A change in what fstatat shows (identity, size, time stamp) opens the file and compares
// samples of what was seen with what is there: the end of the complete lines and the torn
// rest after them (a replace of the same size is then seen), and, for a few seconds after each
// change, the first bytes and spots spread over the file: a file system may give a replace the
// same inode and, with whole-second (or two-second) time stamps, the same time stamp as the
// version before, but only within that second. Those seconds are counted from when the
// follower saw the change too, so a server clock behind this one does not shorten them. A
// file that only grew is read from where the last look ended, anything else whole.
//
// A torn last line costs at each look only the bytes added since; once it is complete it is
// read once more and handed out. The follower keeps a few kilobytes of samples, never the
// torn line itself.
//
// The first look at a large log reads only its end (the last EndFirstBytes, from its first
// whole line on) and hands that out as endOnly: on a slow link a view can show the end at once.
// The next look reads the log whole, as after any look that found nothing it could go on from.
class ChatLogFollower {
public:
    enum class Change { Missing, Unchanged, Appended, Replaced };
    struct Result {
        Change change = Change::Missing;
        // Appended: the new complete lines' bytes; Replaced: every complete line's bytes.
        QByteArray bytes;
        // Replaced: only the log's last complete lines; the whole log follows at the next look.
        bool endOnly = false;
    };
    // A log larger than EndFirstMin is read from its end first, EndFirstBytes of it.
    static constexpr qint64 EndFirstBytes = 256 * 1024;
    static constexpr qint64 EndFirstMin = 4 * EndFirstBytes;

    // Looks at "text.fil" now. Missing when no regular file is there, also when the file is
    // gone at a later call of the look than the first (what was seen is kept: a share may show
    // a file missing for an instant while another host replaces it). Fails with the open-failure message
    // when a regular file is there (also behind a symbolic link) but cannot be read, and with
    // the folder's own message when the share has gone away.
    Result poll(const SharedFolder& folder);
    // The same, with the look at the log's attributes started ahead (SharedFolder::statAhead).
    Result poll(const SharedFolder& folder, SharedFolder::StatAhead* ahead);
    // Takes a whole read made elsewhere as what was seen; returns it as Replaced, cut to its
    // complete lines, with the incomplete rest (if any) in torn.
    Result take(QByteArray bytes, const FileIdentity& identity, QByteArray* torn = nullptr);
    // Forget what was seen: the next poll reads the file whole.
    void reset();

    // The file's last byte, when now is the file as the last look saw it (the same file, size
    // and time): a writer that appends after it need not read it from the share.
    std::optional<char> lastByte(const FileIdentity& now) const;

    // Bytes of complete lines handed out so far.
    qint64 consumed() const { return m_consumed; }
    // Bytes read from the log so far, samples included (what a look costs).
    qint64 bytesRead() const { return m_bytesRead; }

    // The wall clock the time stamps are compared with, and the seconds after a change are
    // counted on (tests set it).
    void setClock(std::function<qint64()> nowNs) { m_nowNs = std::move(nowNs); }

private:
    struct Sample {
        qint64 at = 0;
        QByteArray bytes;
    };
    qint64 now() const;
    // poll's look; a log that is gone at any of its calls fails here with "no such file".
    Result look(const SharedFolder& folder, SharedFolder::StatAhead* ahead);
    // What a look read after the end seen before, beside the samples.
    struct Added {
        bool ok = false;
        int err = 0;
        QByteArray bytes;
    };
    // sideBySide: the reads are made side by side, one thread each (SharedFolder::readsSideBySide).
    bool samplesMatch(int fd, const FileIdentity& now, bool settling, Added* added, bool sideBySide);
    Result readWhole(int fd, const QString& full, const FileIdentity& now);
    // The end of a log that was never read: what the first look hands out; nothing when the
    // part read holds no line end to start from.
    std::optional<Result> readEnd(int fd, const QString& full, const FileIdentity& now);
    void remember(const QByteArray& bytes, qsizetype complete, const FileIdentity& identity);
    void keepTorn(QByteArrayView tail, qint64 endAt);
    bool recent(const FileIdentity& identity) const;

    bool m_valid = false;
    bool m_endFirst = true;  // no look has read the log yet
    FileIdentity m_identity; // the file at the last look; its size is the bytes seen
    qint64 m_consumed = 0;
    qint64 m_changedAtNs = 0; // when the follower last saw the file change
    bool m_settled = false;   // a look after the recent seconds found the samples unchanged
    Sample m_end;             // the last bytes of the complete lines
    Sample m_torn;            // the last bytes of the torn rest after them
    QList<Sample> m_spread;   // the first bytes and a few spots over the file, from the last whole read
    qint64 m_bytesRead = 0;
    std::function<qint64()> m_nowNs;
};

} // namespace store
