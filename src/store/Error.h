#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace store {

// A text for people: a source text in English whose %1, %2 ... are filled by its arguments, each
// a text of its own. Sources the store writes are marked with QT_TRANSLATE_NOOP("store", ...) so
// that the client's translation has them; source() renders the English, translated() the text in
// the installed translation (a source without one stays as it is). A plain text (a path, a name,
// a line's contents) is never translated.
class Text {
public:
    Text() = default;
    static Text plain(QString text);
    static Text of(QString source, std::vector<Text> args = {});

    QString source() const { return render(false); }
    QString translated() const { return render(true); }

private:
    QString render(bool translate) const;

    QString m_text;
    bool m_translatable = false;
    std::vector<Text> m_args;
};

// The one failure type of the program: a file that cannot be opened, a file that
// cannot be created, a line that is not an integer, or the lock between clients that
// cannot be had. Raised by the store, carried out of a handler or tick unhandled, and
// shown at one reporting point.
class StoreError : public std::exception {
public:
    enum class Kind {
        Open,
        Create,
        Integer,
        Busy,      // another client held the lock for the whole wait; nothing was written
        Lock,      // the lock cannot be taken at all (something else at its name, no rights)
        LockLost,  // the lock was lost while held (a stall, a take-over); nothing was written
        Cancelled, // a wait for the lock given up as the program ends; nothing was written
    };

    // err: the system's error number behind the failure, when there is one.
    StoreError(Kind kind, Text text, int err = 0) : m_kind(kind), m_text(std::move(text)), m_err(err) { }

    // 'Cannot open file "%s". %s' with the full path and the system's reason.
    static StoreError open(const QString& fullPath, const QString& reason, int err = 0);
    // 'Cannot create file "%s". %s'
    static StoreError create(const QString& fullPath, const QString& reason, int err = 0);
    // The same with a reason that has parameters of its own.
    static StoreError create(const QString& fullPath, Text reason, int err = 0);
    // "'%s' is not a valid integer value", %s being the line's text as a person reads it.
    static StoreError integer(const QString& lineText);
    // The shared folder is busy: nothing was written, the member may try again. holder names
    // who holds the lock as far as it is known ("participant X, computer Y"); empty when not.
    static StoreError busy(const QString& holder = {});
    // The lock was lost before a write (this client stalled past the stale time, or another
    // took it over): the write did not happen.
    static StoreError lockLost();
    // The lock cannot be taken; text says why, without a final full stop.
    static StoreError lock(Text text, int err = 0);
    // A wait for the lock given up because the program ends: nothing was written.
    static StoreError cancelled();
    // The failure of a step that had written something before it: written says what was
    // written (and what the member should do), then the cause follows without its own word on
    // what was written. Kind and system error are the cause's.
    static StoreError afterWrites(Text written, const StoreError& cause);

    Kind kind() const { return m_kind; }
    // The system's error number behind the failure; 0 when there is none or it is not known.
    int systemError() const { return m_err; }
    // The share did not answer or is gone (a cut link, a server down, a mount that vanished),
    // not a failure of the files themselves: the windows say so without a box per tick, and it
    // passes when the share answers again.
    bool shareUnreachable() const;
    // The same for a system error number: a call that failed with it got no answer from the share.
    static bool unreachableCause(int err);
    // The message without the final full stop, in English; the error box adds the full stop to
    // the member's text().
    QString message() const { return m_text.source(); }
    // The message in the installed translation: what a member reads.
    QString text() const { return m_text.translated(); }
    const Text& content() const { return m_text; }
    // What went wrong, without what the text adds about what was written ("Nothing was
    // written, try again"), for a step that had written something before the failure; the
    // text itself where it adds nothing.
    const Text& cause() const { return m_cause ? *m_cause : m_text; }
    const char* what() const noexcept override;

private:
    Kind m_kind;
    Text m_text;
    std::optional<Text> m_cause;
    int m_err = 0;
    mutable QByteArray m_what;
};

// The reason for errno as the member reads it: the operating system's text, with full stops
// and blanks at its end removed, except for the causes a member must act on, each named in
// a text of its own (disk full, quota, read-only share, file too large), marked for translation.
QString systemReason(int errnoValue);
// The text of those causes, starting in lower case, for use inside a sentence (a translation
// source, as the reasons are); empty for any other errno.
QString actionableCause(int errnoValue);

// Lets a write past the file-size limit fail with EFBIG (and roll back) instead of killing the
// process with SIGXFSZ. Every SharedFolder calls it; programs may call it first.
void ignoreFileSizeSignal();
// A reason text with full stops and blanks at its end removed.
QString trimmedReason(QString reason);

} // namespace store
