// The main window's menu commands and its chat-time clock.

#include "chat/CHAT.h"

#include "admin/CPRO.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "extras/Developers.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "store/ChatLog.h"
#include "store/Profile.h"
#include "tools/pos.h"

#include <QLabel>
#include <QLineEdit>
#include "widgets/LogView.h"

#include <QPlainTextEdit>

namespace {

const QString Sixty = QStringLiteral("60");
const QString Zero = QStringLiteral("0");

// The caption is the clock's only copy of its number.
void addOne(QLabel* panel)
{
    panel->setText(QString::number(panel->text().toInt() + 1));
}

} // namespace

// ---- "Окно чата" ---------------------------------------------------------------------

void TCAT::N2Click()
{
    // The log is every member's: emptied only on a clear yes.
    if (!m_client.dialogs().askYesNo(QStringLiteral("Очистить беседу для всех участников?")))
        return;
    m_client.run([this] {
        // The view is emptied first: when the write fails it stays empty until the next
        // refresh reloads the unchanged log.
        setViewLines({});
        const store::SharedFolder& folder = m_client.folder();
        const auto held = folder.lock();
        // Replaced, not appended: clearing removes every line.
        folder.save(store::chatlog::FileName, {});
    });
}

void TCAT::N3Click()
{
    m_client.run([this] {
        // Read here (no existence test: a missing log fails with the open-failure message)
        // and handed to the follower as what it has seen, so the next tick reads on from it.
        store::FileIdentity identity;
        QByteArray bytes = m_client.folder().loadBytes(store::chatlog::FileName, &identity);
        QByteArray torn;
        store::ChatLogFollower::Result taken = m_follower.take(std::move(bytes), identity, &torn);
        M1->setLog(std::move(taken.bytes));
        // A last line still being written is shown as it stands, after the complete ones.
        M1->setLocalLines(store::splitLines(torn));
        m_viewRefreshBlank = false;
        M1->scrollToEnd();
    });
}

void TCAT::N16Click()
{
    m_client.run([this] { m_client.SCB->showFront(); });
}

void TCAT::markAbsent()
{
    if (store::lineAt(PP, store::profile::State) != "0") {
        const store::SharedFolder& folder = m_client.folder();
        const QString path = store::profile::pathLower(CurrentUser);
        const auto held = folder.lock();
        // A profile that does not exist is not created by leaving: nothing is written.
        // The state line is set on a fresh read, so no counter raised since the last
        // refresh is undone, and a block set since then is kept.
        if (folder.fileExists(path))
            store::setStateUnlessBlocked(folder, path, QByteArrayLiteral("1"));
    }
}

void TCAT::N5Click()
{
    m_client.run([this] { markAbsent(); });
    // Leaving always ends the program: when the profile could not be marked absent, its
    // failure has been shown above, and a participant who cannot write could not leave.
    m_client.end();
}

// ---- "Стили" -------------------------------------------------------------------------

void TCAT::N7Click()
{
    m_client.run([this] { setStyle(Colour::rgb(150, 150, 200), Colour::rgb(100, 100, 255)); });
}

void TCAT::N4Click()
{
    m_client.run([this] { setStyle(Colour::rgb(255, 50, 50), Colour::rgb(255, 100, 100)); });
}

void TCAT::N9Click()
{
    m_client.run([this] { setStyle(Colour::buttonFace(), Colour::rgb(255, 251, 240)); });
}

void TCAT::N10Click()
{
    m_client.run([this] { setStyle(Colour::rgb(50, 255, 50), Colour::rgb(100, 255, 100)); });
}

void TCAT::N11Click()
{
    m_client.run([this] { setStyle(Colour::rgb(255, 255, 255), Colour::rgb(255, 255, 255)); });
}

void TCAT::N12Click()
{
    m_client.run([this] { setStyle(Colour::rgb(0, 0, 0), Colour::rgb(0, 0, 0)); });
}

void TCAT::N13Click()
{
    m_client.run([this] { setStyle(Colour::rgb(255, 255, 0), Colour::rgb(255, 150, 0)); });
}

void TCAT::N21Click()
{
    m_client.run([this] { setStyle(Colour::rgb(255, 150, 0), Colour::rgb(255, 255, 0)); });
}

void TCAT::N31Click()
{
    m_client.run([this] { setStyle(Colour::rgb(150, 100, 50), Colour::rgb(255, 255, 0)); });
}

void TCAT::N30Click()
{
    m_client.run([this] {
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
    });
}

// ---- "Дополнительно" -----------------------------------------------------------------

void TCAT::N18Click()
{
    m_client.run([this] { m_client.Cadm->showFront(); });
}

void TCAT::N19Click()
{
    m_client.run([this] { m_client.dialogs().beep(); });
}

void TCAT::N20Click()
{
    m_client.run([this] { m_client.dialogs().errorNoCancel(QStringLiteral("Ошибка !"), QStringLiteral("Error")); });
}

void TCAT::N27Click()
{
    m_client.run([this] {
        for (QLabel* panel : {P1, P2, P3})
            panel->setText(Zero);
    });
}

// ---- "Помощь" ------------------------------------------------------------------------

void TCAT::N23Click()
{
    m_client.run([this] { m_client.hist->open(); });
}

void TCAT::N24Click()
{
    m_client.run([this] { m_client.Dev->showFront(); });
}

void TCAT::N22Click()
{
    m_client.run([this] { m_client.PPos->showFront(); });
}

// ---- The chat-time clock -------------------------------------------------------------

void TCAT::TimeTimer()
{
    // Touches no file and cannot fail: called directly, not through Client::run, so the
    // clock also counts while a step waits for the lock between clients.
    // The carries run within one tick, so a count of 60 is never left on screen.
    addOne(P3);
    if (P3->text() == Sixty) {
        P3->setText(Zero);
        addOne(P2);
    }
    if (P2->text() == Sixty) {
        P2->setText(Zero);
        addOne(P1);
    }
    if (P1->text() == Sixty) {
        P1->setText(Zero);
        m_client.dialogs().information(QStringLiteral("Таймер уже сдох!"));
    }
}
