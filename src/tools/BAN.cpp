/*
 * Sets up the complaint window and files a complaint when Button1 is pressed. The press is checked
 * on the spot, then a job goes to TCAT::writeOwnLines with the name, comment and time captured by
 * value. The job and the completion step share one Filed record: the job fills it, and the step
 * turns it into an error message or into new M1 and M2.
 */
#include "tools/BAN.h"

#include "chat/CHAT.h"
#include "store/files/ChatLog.h"
#include "store/files/Complaint.h"
#include "store/files/Profile.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TBANNER::TBANNER(Client& client) : Window(client)
{
    controls::setUpWindow(this, "BANNER", QStringLiteral("BANNER"), 549, 383, controls::Opacity::Alpha200);
    move(323, 162);

    E1 = controls::lineEdit(this, "E1", QRect(8, 8, 521, 21), QStringLiteral("Имя собеседника"));

    M3 = new QPlainTextEdit(QStringLiteral("Комментарий"), this);
    M3->setObjectName(QStringLiteral("M3"));
    M3->setGeometry(8, 32, 521, 169);
    // Tab has to leave M3 instead of typing a tab character, or the keyboard could not follow the
    // chain set below.
    M3->setTabChangesFocus(true);
    controls::enterBreaksNoLine(M3);

    const QFont buttonFont = controls::font("Times New Roman", 18);
    Button1 = controls::button(this, "Button1", QRect(24, 208, 153, 73), tr("Complain"), buttonFont);
    Button2 = controls::button(this, "Button2", QRect(192, 208, 153, 73), tr("Think again"), buttonFont);
    Button3 = controls::button(this, "Button3", QRect(360, 208, 161, 73), tr("Give up"), buttonFont);
    connect(Button1, &QPushButton::clicked, this, &TBANNER::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TBANNER::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TBANNER::Button3Click);

    Label1 = new QLabel(tr("Whom to complain about ?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(64, 288, 414, 43);
    Label1->setFont(controls::font("Times New Roman", 28, true, true));

    controls::tabOrder({E1, M3, Button1, Button2, Button3});

    Timer1 = makeTimer("Timer1", 1000, true, [this] { Timer1Timer(); });
}

void TBANNER::Button1Click()
{
    // A complaint still being filed: the second press files nothing more.
    if (m_client.pending(Button1))
        return;
    TCAT* cat = m_client.CAT;
    // Tested before the name, so with State "0" the press ends without a message, even when the
    // name is wrong.
    if (store::lineAt(cat->PP, store::profile::State) == "0")
        return;
    const QString target = E1->text();
    if (!store::profile::isValidName(target)) {
        m_client.dialogs().error(tr("There is no user with this name"));
        return;
    }
    const QString complainer = cat->CurrentUser;
    const QByteArray notice = store::chatlog::complaintNotice(target, complainer);
    struct Filed {
        bool unknown = false;
        std::optional<store::ComplaintWritten> written;
    };
    // The two lambdas may run after this function has returned, so the result they share lives in
    // a shared_ptr and not in a local.
    auto filed = std::make_shared<Filed>();
    Client::Step step;
    step.once = Button1;
    step.busy = Button1;
    // The flag is ignored, as Filed tells the outcome. At most one branch runs: the job returns
    // before filing when it sets unknown.
    step.then = [this, filed](bool) {
        if (filed->unknown)
            m_client.dialogs().error(tr("There is no user with this name"));
        if (filed->written) {
            M1 = filed->written->profile;
            M2 = filed->written->record;
        }
    };
    cat->writeOwnLines(
        {notice}, false, true,
        [filed, target, complainer, stamp = m_client.timeStamp(), text = controls::plainText(M3)](
            const store::SharedFolder& folder, const store::ViewCopy& view, bool blank, TCAT::OwnWrite& own) {
            if (folder.locateFile(store::profile::path(target), QString()).isEmpty()) {
                filed->unknown = true;
                own.show = false;
                return;
            }
            // The three writes under one hold of the lock; a failure names its step and keeps
            // what came before.
            try {
                filed->written = store::fileComplaint(folder, view, blank, target, complainer, stamp, text);
            } catch (const store::ComplaintError& error) {
                // The throw skips the assignment to filed->written, which stays empty, so M1 and
                // M2 keep their former contents.
                own.written = error.inChat();
                throw;
            } catch (const store::StoreError&) {
                own.show = false;
                throw;
            }
        },
        std::move(step));
}

void TBANNER::Button2Click()
{
    // hide() sends no close event and leaves the text in E1 and M3, while close() in Button3Click
    // asks the window's close handling first.
    hide();
}

void TBANNER::Button3Click()
{
    close();
}

void TBANNER::Timer1Timer()
{
    followStyleColour({Label1});
}
