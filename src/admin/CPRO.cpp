/*
 * Checks the typed text against the administrator password when the button is clicked; on a match
 * this window hides and the profile editor comes to the front.
 */
#include "admin/CPRO.h"

#include "admin/Administrator.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"

#include <QLineEdit>
#include <QPushButton>

TCadm::TCadm(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "Cadm", tr("Password . . ."), 184, 174, controls::Opacity::Alpha200);

    E1 = controls::lineEdit(this, "E1", QRect(24, 16, 121, 21), QString());
    controls::maskInput(E1, '#');

    Button1 = controls::button(this, "Button1", QRect(24, 48, 121, 65), tr("I confirm"), font());
    connect(Button1, &QPushButton::clicked, this, &TCadm::Button1Click);

    controls::tabOrder({E1, Button1});

    Timer1 = makeTimer("Timer1", 1000, true, [this] { Timer1Timer(); });
}

void TCadm::Button1Click()
{
    // The password lives in this machine's settings, not on the share: read here.
    try {
        // A StoreError raised while the password is fetched or checked lands in the catch below,
        // which reports it and returns with this window still open.
        const store::AdminPassword& password = m_client.adminPassword();
        if (!password.isSet()) {
            m_client.dialogs().information(tr("The administrator password is not set. Set it with the command "
                                              "razeve-share admin-password."));
            return;
        }
        // A wrong password does nothing and shows nothing; the field keeps what was typed.
        if (!password.verify(E1->text()))
            return;
    } catch (const store::StoreError& error) {
        m_client.report(error);
        return;
    }
    // Reached only after a match, since an unset password, a wrong one and a StoreError have each
    // returned above; nothing before this line may fall through to it.
    hide();
    m_client.Admin->showFront();
}

void TCadm::Timer1Timer()
{
    followStyleColour();
}
