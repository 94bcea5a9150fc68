/*
 * Runs a complaint's three writes in order and, when one fails, turns the store's error into one
 * that states which writes had already happened. A local step variable moves forward just before
 * each later write, and the outer handler reads it to choose the prefix. The lock is taken before
 * the first write and held until the function's try block is left.
 */
#include "store/files/Complaint.h"

#include "store/files/ChatLog.h"
#include "store/files/Journals.h"
#include "store/files/Profile.h"

namespace store {

ComplaintError::ComplaintError(Step step, const StoreError& cause)
    // "%1. %2" only joins the two texts; it has no translation of its own. Once something was
    // written, the cause's own "nothing was written" would contradict the prefix: left out.
    : StoreError(cause.kind(),
                 Text::of(QStringLiteral("%1. %2"),
                          {prefixText(step), step == Step::Notice ? cause.content() : cause.cause()}),
                 cause.systemError()),
      m_step(step)
{
}

// Journal leaves the switch by break, so the final return serves it and every path yields a text.
Text ComplaintError::prefixText(Step step)
{
    switch (step) {
    case Step::Notice:
        return Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The complaint was not written: not into the chat, "
                                                                  "the profile or the complaints journal")));
    case Step::NoticeUnconfirmed:
        return Text::of(QStringLiteral(
            QT_TRANSLATE_NOOP("store", "The complaint may be in the chat already (look at the chat before filing it "
                                       "again), but it was not written into the profile or the complaints journal")));
    case Step::Counter:
        return Text::of(
            QStringLiteral(QT_TRANSLATE_NOOP("store", "The complaint was written into the chat, but not into "
                                                      "the participant's profile nor the complaints journal")));
    case Step::Journal:
        break;
    }
    return Text::of(
        QStringLiteral(QT_TRANSLATE_NOOP("store", "The complaint was written into the chat and the "
                                                  "participant's profile, but not into the complaints journal")));
}

QString ComplaintError::prefix(Step step)
{
    return prefixText(step).source();
}

ComplaintWritten fileComplaint(const SharedFolder& folder, const ViewCopy& view, bool viewEndsWithRefreshBlank,
                               const QString& target, const QString& currentUser, const QString& stamp,
                               const QString& comment)
{
    // Set before the lock is requested, so a failure to get the lock also reports that nothing was
    // written.
    auto step = ComplaintError::Step::Notice;
    try {
        const auto held = folder.lock();
        bool mayHaveLanded = false;
        try {
            appendAnnouncement(folder, view, viewEndsWithRefreshBlank, chatlog::complaintNotice(target, currentUser),
                               &mayHaveLanded);
        } catch (const StoreError&) {
            // The flag is only known here, so the step is corrected before the bare throw passes
            // the same exception to the outer handler.
            if (mayHaveLanded)
                step = ComplaintError::Step::NoticeUnconfirmed;
            throw;
        }
        // Moves on only once the append has returned: if the counter then fails, the error says
        // the notice is in the chat but the profile and journal are not.
        step = ComplaintError::Step::Counter;
        ComplaintWritten written;
        written.profile = incrementCounter(folder, profile::pathLower(target), profile::PointsRemoved);
        step = ComplaintError::Step::Journal;
        written.record = appendComplaint(folder, stamp, target, currentUser, comment);
        return written;
    } catch (const StoreError& error) {
        // Only StoreError is wrapped; other exceptions leave unchanged. Unwinding has already
        // destroyed held when this runs.
        throw ComplaintError(step, error);
    }
}

} // namespace store
