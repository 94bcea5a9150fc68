/*
 * Files a complaint as three writes under one hold of the lock: the notice in the chat log, the
 * counter in the target's profile, then the journal record. Earlier writes are not undone when a
 * later one fails, so the error thrown says which of them landed.
 */
#include "store/Complaint.h"

#include "store/ChatLog.h"
#include "store/Journals.h"
#include "store/Profile.h"

namespace store {

ComplaintError::ComplaintError(Step step, const StoreError& cause)
    : StoreError(cause.kind(), prefix(step) + QStringLiteral(". ") + cause.message()), m_step(step)
{
}

QString ComplaintError::prefix(Step step)
{
    switch (step) {
    case Step::Notice:
        return QStringLiteral("Жалоба не записана: ни в чат, ни в профиль, ни в журнал жалоб");
    case Step::Counter:
        return QStringLiteral("Жалоба записана в чат, но не в профиль собеседника и не в журнал жалоб");
    case Step::Journal:
        break;
    }
    return QStringLiteral("Жалоба записана в чат и в профиль собеседника, но не в журнал жалоб");
}

ComplaintWritten fileComplaint(const SharedFolder& folder, const Lines& view, bool viewEndsWithRefreshBlank,
                               const QString& target, const QString& currentUser, const QString& stamp,
                               const QString& comment)
{
    // Declared outside the try so that the handler can read it. A lock that was not had also
    // counts as Notice, since nothing is written by then.
    auto step = ComplaintError::Step::Notice;
    try {
        const auto held = folder.lock();
        appendAnnouncement(folder, view, viewEndsWithRefreshBlank, chatlog::complaintNotice(target, currentUser));
        // Advanced only once the notice has landed: a failure from here on must not claim an empty
        // chat.
        step = ComplaintError::Step::Counter;
        ComplaintWritten written;
        written.profile = incrementCounter(folder, profile::pathLower(target), profile::PointsRemoved);
        step = ComplaintError::Step::Journal;
        written.record = appendComplaint(folder, stamp, target, currentUser, comment);
        return written;
    } catch (const StoreError& error) {
        throw ComplaintError(step, error);
    }
}

} // namespace store
