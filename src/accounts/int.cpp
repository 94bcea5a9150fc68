#include "accounts/int.h"

#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/Focus.h"
#include "chat/CHAT.h"
#include "store/Codec.h"
#include "store/Integer.h"
#include "store/Profile.h"
#include "store/Score.h"
#include "widgets/Controls.h"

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
    m_client.run([this] {
        const QString n = name->text();
        const store::SharedFolder& folder = m_client.folder();
        // Such a text is never a profile name: nothing is shown and nothing changes. Any other
        // text is looked up as it stands ("." names "..fil"); one no file system holds finds no file.
        if (!store::profile::isValidName(n) || folder.locateFile(store::profile::path(n), QString()).isEmpty())
            return;
        M1 = folder.load(store::profile::path(n));
        // The whole text, letter case and blanks included; a missing line reads as empty.
        if (store::decode(store::lineAt(M1, store::profile::Password)) != pas->text())
            return;
        if (store::lineAt(M1, store::profile::State) == "0") {
            m_client.dialogs().error(tr("This profile is blocked !"));
            return;
        }
        TCAT* cat = m_client.CAT;
        cat->R1->setValue(store::clampToBar(store::readInteger(store::lineAt(M1, store::profile::PointsReceived))));
        // Set from the program: no nickname announcement follows.
        cat->M2->setText(n);
        cat->CurrentUser = n;
        // Written on a fresh read under the lock, so what another client wrote since is kept.
        M1 = store::setState(folder, store::profile::pathLower(n), "2");
        pas->clear();
        hide();
    });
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
