#include "accounts/int.h"

#include "chat/CHAT.h"
#include "store/files/Profile.h"
#include "store/files/Score.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/Focus.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

QLabel* label(QWidget* parent, const char* name, const QRect& geometry, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setFont(controls::font("Times New Roman", 14, true, true));
    return l;
}

} // namespace

TIntP::TIntP(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "IntP", tr("Change of user"), 367, 280, controls::Opacity::Opaque);

    Label1 = label(this, "Label1", QRect(8, 16, 45, 22), tr("NAME"));
    name = controls::lineEdit(this, "name", QRect(0, 40, 353, 21), QStringLiteral("Имя"));
    Label2 = label(this, "Label2", QRect(8, 96, 79, 22), tr("PASSWORD"));
    pas = controls::lineEdit(this, "pas", QRect(0, 120, 353, 21), QStringLiteral("Имя"));
    controls::maskInput(pas, '*');

    const QFont buttonFont = font();
    OK = controls::button(this, "OK", QRect(8, 152, 137, 81), tr("Confirm"), buttonFont);
    NO = controls::button(this, "NO", QRect(176, 152, 137, 81), tr("Cancel"), buttonFont);
    connect(OK, &QPushButton::clicked, this, &TIntP::OKClick);
    connect(NO, &QPushButton::clicked, this, &TIntP::NOClick);

    // The password field comes first in the chain.
    controls::tabOrder({pas, name, OK, NO});
    focus::onGained(name, [this] { nameChange(); });
    focus::onGained(pas, [this] { pasChange(); });

    Timer1 = makeTimer("Timer1", 1000, true, [this] { Timer1Timer(); });
}

void TIntP::OKClick()
{
    const QString n = name->text();
    // Such a text is never a profile name: nothing is shown and nothing changes.
    if (!store::profile::isValidName(n))
        return;
    struct Login {
        std::optional<store::Lines> profile; // as read
        bool blocked = false;
        std::optional<qint32> points;        // the password matched: the points received
        std::optional<store::Lines> written; // as written present
    };
    auto login = std::make_shared<Login>();
    // The profile an earlier login made present is left: marked absent (unless blocked) before
    // the new one is marked present, so that no profile stays present that nobody works under.
    // A profile taken again is not left.
    TCAT* cat = m_client.CAT;
    work::Queue::Work leave;
    if (m_loggedIn && store::profile::pathLower(cat->CurrentUser) != store::profile::pathLower(n))
        leave = cat->absentWork();
    Client::Step step;
    step.once = OK;
    step.busy = OK;
    step.work = [login, n, password = pas->text(), leave](const store::SharedFolder& folder) {
        // Any other text is looked up as it stands ("." names "..fil"); one no file system
        // holds finds no file.
        if (!store::profilePresent(folder, store::profile::path(n)))
            return;
        login->profile = folder.load(store::profile::path(n));
        // The whole text, letter case and blanks included; a missing line reads as empty.
        if (store::decode(store::lineAt(*login->profile, store::profile::Password)) != password)
            return;
        if (store::lineAt(*login->profile, store::profile::State) == "0") {
            login->blocked = true;
            return;
        }
        const qint32 points = store::readInteger(store::lineAt(*login->profile, store::profile::PointsReceived));
        // A profile left that cannot be marked absent stops the login before anything changed.
        if (leave)
            leave(folder);
        login->points = points;
        // Written on a fresh read under the lock, so what another client wrote since is kept.
        login->written = store::setState(folder, store::profile::pathLower(n), "2");
    };
    step.then = [this, login, n](bool) {
        if (login->profile)
            M1 = *login->profile;
        if (login->blocked) {
            m_client.dialogs().error(tr("This profile is blocked !"));
            return;
        }
        if (!login->points)
            return;
        TCAT* cat = m_client.CAT;
        m_loggedIn = true;
        cat->R1->setValue(store::clampToBar(*login->points));
        // Set from the program: no nickname announcement follows.
        cat->M2->setText(n);
        cat->CurrentUser = n;
        m_client.setParticipant(n);
        if (!login->written)
            return;
        M1 = *login->written;
        pas->clear();
        hide();
    };
    m_client.post(std::move(step));
}

void TIntP::NOClick()
{
    hide();
}

void TIntP::nameChange()
{
    name->clear();
}

void TIntP::pasChange()
{
    pas->clear();
}

void TIntP::Timer1Timer()
{
    followStyleColour({Label1, Label2});
}
