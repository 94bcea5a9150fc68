// The main window's menu commands and its chat-time clock.

#include "chat/CHAT.h"

#include "admin/CPRO.h"
#include "extras/Developers.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "store/files/ChatLog.h"
#include "store/files/Profile.h"
#include "tools/pos.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"

#include "widgets/LogView.h"
#include <QLabel>
#include <QLineEdit>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr qint64 SixtyHoursMs = 60LL * 60 * 60 * 1000;
// How long leaving waits for the steps posted and the share to take the profile's absence.
constexpr int ExitWaitMs = 10000;
// The sends the program's end did not get out, kept in the client's settings for the next start.
const QString UnsentTextsKey = QStringLiteral("unsent/texts");
const QString UnsentUncertainKey = QStringLiteral("unsent/uncertain");
// How long the status line says that the share answers again.
constexpr int AnsweredShownMs = 10000;

} // namespace

// ---- "Окно чата" ---------------------------------------------------------------------

void TCAT::N2Click()
{
    // The log is every member's: emptied only on a clear yes.
    if (!m_client.dialogs().askYesNo(tr("Clear the conversation for all participants?")))
        return;
    // The view is emptied first: when the write fails it stays empty until the next
    // refresh reloads the unchanged log.
    setViewLines({});
    Client::Step step;
    step.once = N2;
    step.work = [](const store::SharedFolder& folder) {
        const auto held = folder.lock();
        // Replaced, not appended: clearing removes every line.
        folder.save(store::chatlog::FileName, {});
    };
    m_client.post(std::move(step));
}

void TCAT::N3Click()
{
    struct Read {
        store::ChatLogFollower::Result taken;
        QByteArray torn;
    };
    auto read = std::make_shared<Read>();
    const quint64 generation = m_viewGeneration;
    Client::Step step;
    step.once = N3;
    step.work = [read, follow = m_follower, generation](const store::SharedFolder& folder) {
        // Read here (no existence test: a missing log fails with the open-failure message)
        // and handed to the follower as what it has seen, so the next tick reads on from it.
        store::FileIdentity identity;
        QByteArray bytes = folder.loadBytes(store::chatlog::FileName, &identity);
        read->taken = follow->log.take(std::move(bytes), identity, &read->torn);
        follow->generation = generation;
    };
    step.then = [this, read, generation](bool done) {
        if (!done || generation != m_viewGeneration)
            return;
        takeWholeLog(std::move(read->taken.bytes), false);
        // A last line still being written is shown as it stands, after the complete ones.
        M1->setLocalLines(store::splitLines(read->torn));
        m_viewRefreshBlank = false;
        M1->scrollToEnd();
    };
    m_client.post(std::move(step));
}

void TCAT::N16Click()
{
    m_client.SCB->showFront();
}

work::Queue::Work TCAT::absentWork() const
{
    // A blocked profile stays blocked: nothing is written.
    if (store::lineAt(PP, store::profile::State) == "0")
        return {};
    return [path = store::profile::pathLower(CurrentUser)](const store::SharedFolder& folder) {
        const auto held = folder.lock();
        // A profile that does not exist is not created by leaving: nothing is written.
        // The state line is set on a fresh read, so no counter raised since the last
        // refresh is undone, and a block set since then is kept.
        if (folder.fileExists(path))
            store::setStateUnlessBlocked(folder, path, QByteArrayLiteral("1"));
    };
}

void TCAT::N5Click()
{
    // Leaving always ends the program, once the profile is marked absent: when it could not
    // be, its failure is shown first, and a participant who cannot write could not leave. A
    // share that does not answer does not keep the participant in.
    if (m_client.hasEnded())
        return;
    leave(ExitWaitMs, true);
    m_client.end();
}

void TCAT::leave(int graceMs, bool reportFailure)
{
    // Once: a session's end that comes while "ВЫХОД" waits leaves with it.
    if (m_leaving)
        return;
    m_leaving = true;
    Client::Step step;
    step.busy = this;
    step.reportFirst = reportFailure;
    step.prepare = [this, reportFailure](Client::Step& s) {
        s.work = absentWork();
        if (reportFailure || !s.work)
            return;
        s.work = [absent = std::move(s.work)](const store::SharedFolder& folder) {
            try {
                absent(folder);
            } catch (const store::StoreError&) {
                // Nobody is there to read a box: the profile stays as it was.
            }
        };
    };
    m_client.finishBeforeEnd(std::move(step), graceMs);
    keepUnsent();
}

void TCAT::keepUnsent()
{
    // The sends given up, and those whose work never started, surely wrote nothing; one still
    // running (a file call that did not come back) may have.
    QStringList texts = m_unsent;
    bool uncertain = false;
    for (const Sending& send : std::as_const(m_sending)) {
        texts.append(send.text);
        uncertain = uncertain || send.state->began;
    }
    const auto settings = texts.isEmpty() ? nullptr : m_client.settings();
    if (!settings)
        return;
    settings->setValue(UnsentTextsKey, texts);
    settings->setValue(UnsentUncertainKey, uncertain);
    settings->sync();
}

void TCAT::restoreUnsent()
{
    const auto settings = m_client.settings();
    if (!settings)
        return;
    const QStringList texts = settings->value(UnsentTextsKey).toStringList();
    const bool uncertain = settings->value(UnsentUncertainKey).toBool();
    settings->remove(UnsentTextsKey);
    settings->remove(UnsentUncertainKey);
    settings->sync();
    if (texts.isEmpty())
        return;
    M3->setText(texts.join(QLatin1Char(' ')));
    m_unsentNote = uncertain ? tr("Perhaps not sent at exit: look at the chat before sending it again")
                             : tr("Not sent at exit: the message is back in the message line");
    statusBar()->showMessage(m_unsentNote);
}

// ---- "Стили" -------------------------------------------------------------------------

void TCAT::N7Click()
{
    setStyle(Colour::rgb(150, 150, 200), Colour::rgb(100, 100, 255));
}

void TCAT::N4Click()
{
    setStyle(Colour::rgb(255, 50, 50), Colour::rgb(255, 100, 100));
}

void TCAT::N9Click()
{
    setStyle(Colour::buttonFace(), Colour::rgb(255, 251, 240));
}

void TCAT::N10Click()
{
    setStyle(Colour::rgb(50, 255, 50), Colour::rgb(100, 255, 100));
}

void TCAT::N11Click()
{
    setStyle(Colour::rgb(255, 255, 255), Colour::rgb(255, 255, 255));
}

void TCAT::N12Click()
{
    setStyle(Colour::rgb(0, 0, 0), Colour::rgb(0, 0, 0));
}

void TCAT::N13Click()
{
    setStyle(Colour::rgb(255, 255, 0), Colour::rgb(255, 150, 0));
}

void TCAT::N21Click()
{
    setStyle(Colour::rgb(255, 150, 0), Colour::rgb(255, 255, 0));
}

void TCAT::N31Click()
{
    setStyle(Colour::rgb(150, 100, 50), Colour::rgb(255, 255, 0));
}

void TCAT::N30Click()
{
    // Each dialog opens on the colour last confirmed in it.
    if (const auto chosen = m_client.dialogs().chooseColour(Color1)) {
        Color1 = *chosen;
        colours::setBackground(col, Colour::fromQColor(*chosen));
    }
    if (const auto chosen = m_client.dialogs().chooseColour(Color1)) {
        Color1 = *chosen;
        const Colour fields = Colour::fromQColor(*chosen);
        for (QWidget* field : {static_cast<QWidget*>(M1), static_cast<QWidget*>(M2), static_cast<QWidget*>(M3)})
            colours::setBackground(field, fields);
    }
}

// ---- "Дополнительно" -----------------------------------------------------------------

void TCAT::N18Click()
{
    m_client.Cadm->showFront();
}

void TCAT::N19Click()
{
    m_client.dialogs().beep();
}

void TCAT::N20Click()
{
    m_client.dialogs().errorNoCancel(tr("Error !"), tr("Error"));
}

void TCAT::N27Click()
{
    // The clock counts from now on.
    m_clockOrigin = m_client.monotonicMs();
    for (QLabel* panel : {P1, P2, P3})
        setDigits(panel, 0);
}

void TCAT::NNotifyClick(bool on)
{
    m_client.setDesktopNotices(on);
}

// ---- "Помощь" ------------------------------------------------------------------------

void TCAT::N23Click()
{
    m_client.hist->open();
}

void TCAT::N24Click()
{
    m_client.Dev->showFront();
}

void TCAT::N22Click()
{
    m_client.PPos->showFront();
}

// ---- The chat-time clock -------------------------------------------------------------

void TCAT::setDigits(QLabel* panel, qint64 value)
{
    const QString text = QString::number(value);
    if (panel->text() != text)
        panel->setText(text);
}

void TCAT::TimeTimer()
{
    // Touches no file and cannot fail. The time is read from a monotonic clock, so ticks
    // that came late or not at all (a busy or suspended machine) lose no time; only the
    // digits whose text changes are set (and repainted).
    qint64 elapsed = m_client.monotonicMs() - m_clockOrigin;
    const bool wrapped = elapsed >= SixtyHoursMs;
    if (wrapped) {
        // At sixty hours the clock starts again from zero and says so.
        m_clockOrigin += elapsed / SixtyHoursMs * SixtyHoursMs;
        elapsed %= SixtyHoursMs;
    }
    const qint64 seconds = elapsed / 1000;
    setDigits(P1, seconds / 3600);
    setDigits(P2, seconds / 60 % 60);
    setDigits(P3, seconds % 60);
    if (wrapped)
        m_client.dialogs().information(tr("The timer is already dead!"));
}

// ---- The share's state ---------------------------------------------------------------

void TCAT::buildStatusLine()
{
    // The status line is there from the start with the one height it has with every text in
    // it: one that came and went, or grew, with a slow send or a silent share moved the lines
    // above it from under the pointer.
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    m_sendingMark = new QLabel(tr("Sending…"), bar);
    m_sendingMark->setObjectName(QStringLiteral("sending"));
    bar->addPermanentWidget(m_sendingMark);
    bar->showMessage(tr("The shared folder has not answered since ") + QStringLiteral("00:00:00"));
    bar->setFixedHeight(bar->sizeHint().height());
    bar->clearMessage();
    m_sendingMark->hide();
}

void TCAT::showShareState()
{
    QStatusBar* bar = statusBar();
    const QString format = QStringLiteral("HH:mm:ss");
    if (const auto since = m_client.shareSilentSince()) {
        bar->showMessage(tr("The shared folder has not answered since ") + since->toString(format));
        return;
    }
    if (const auto answered = m_client.shareAnsweredAt()) {
        bar->showMessage(tr("The shared folder answers again since ") + answered->toString(format));
        // Said for a while; gone unless the share stopped answering again meanwhile.
        QTimer::singleShot(AnsweredShownMs, this, [this, at = *answered] {
            if (!m_client.shareSilentSince() && m_client.shareAnsweredAt() == at)
                statusBar()->clearMessage();
        });
    }
}

void TCAT::showSending()
{
    // A send that comes back at once shows nothing: the line appears only for one that takes
    // long enough to be seen, and stays until the last pending send came back.
    constexpr int ShownAfterMs = 300;
    // The busy cursor over the button lasts as long as any send is pending.
    if (m_sending.isEmpty())
        B1->unsetCursor();
    else
        B1->setCursor(Qt::BusyCursor);
    if (!m_sending.isEmpty()) {
        QTimer::singleShot(ShownAfterMs, this, [this, first = m_sendingSerial - m_sending.size() + 1] {
            if (m_sending.isEmpty() || m_sendingSerial - m_sending.size() + 1 != first)
                return;
            m_sendingMark->show();
        });
        return;
    }
    m_sendingMark->hide();
}
