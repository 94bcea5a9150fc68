#pragma once

#include <QString>
#include <exception>

namespace store {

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
        Busy,   // another client held the lock for the whole wait; nothing was written
        Lock,   // the lock cannot be taken at all (something else at its name, no rights)
        LockLost,   // the lock was lost while held (a stall, a take-over); nothing was written
    };

    StoreError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    // 'Cannot open file "%s". %s' with the full path and the system's reason.
    static StoreError open(const QString& fullPath, const QString& reason);
    // 'Cannot create file "%s". %s'
    static StoreError create(const QString& fullPath, const QString& reason);
    // "'%s' is not a valid integer value", %s being the line's text as a person reads it.
    static StoreError integer(const QString& lineText);
    // The shared folder is busy: nothing was written, the member may try again. holder names
    // who holds the lock as far as it is known ("участник X, компьютер Y"); empty when not.
    static StoreError busy(const QString& holder = {});
    // The lock was lost before a write (this client stalled past the stale time, or another
    // took it over): the write did not happen.
    static StoreError lockLost();
    // The lock cannot be taken; text says why, in the member's language, without a final full stop.
    static StoreError lock(const QString& text);

    Kind kind() const { return m_kind; }
    // The message without the final full stop; the error box adds it.
    const QString& message() const { return m_message; }
    const char* what() const noexcept override;

private:
    Kind m_kind;
    QString m_message;
    mutable QByteArray m_what;
};

// The reason for errno as the member reads it: the operating system's text, with full stops
// and blanks at its end removed, except for the causes a member must act on, each named in
// Russian (disk full, quota, read-only share, file too large).
QString systemReason(int errnoValue);
// The Russian text of those causes, starting in lower case, for use inside a sentence; empty
// for any other errno.
QString actionableCause(int errnoValue);

// Lets a write past the file-size limit fail with EFBIG (and roll back) instead of killing the
// process with SIGXFSZ. Every SharedFolder calls it; programs may call it first.
void ignoreFileSizeSignal();
// A reason text with full stops and blanks at its end removed.
QString trimmedReason(QString reason);

} // namespace store
