#pragma once

#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Lines.h"

#include <QString>

namespace store {

// A complaint's failure: the step's own failure message, preceded by what was and was not
// written, so the box tells the participant where it stopped.
class ComplaintError : public StoreError {
public:
    // NoticeUnconfirmed: the notice's append failed in a way that leaves it maybe in the log.
    enum class Step { Notice, NoticeUnconfirmed, Counter, Journal };
    ComplaintError(Step step, const StoreError& cause);
    Step step() const { return m_step; }
    // The notice surely reached the chat log.
    bool inChat() const { return m_step == Step::Counter || m_step == Step::Journal; }

    // What was and was not written, in English (message()) and as a text to translate.
    static QString prefix(Step step);
    static Text prefixText(Step step);

private:
    Step m_step;
};

struct ComplaintWritten {
    Lines profile; // the target's profile as written
    Lines record;  // the journal record appended
};

// The complaint's three writes under one hold of the lock, each done before the next
// begins: the notice appended to the chat log (as appendAnnouncement, from the view), the
// target's points-removed counter raised, the record appended to the complaint journal.
// Only a failed step stops it; it throws ComplaintError naming that step, and what the
// earlier steps wrote stays written.
ComplaintWritten fileComplaint(const SharedFolder& folder, const ViewCopy& view, bool viewEndsWithRefreshBlank,
                               const QString& target, const QString& currentUser, const QString& stamp,
                               const QString& comment);

} // namespace store
