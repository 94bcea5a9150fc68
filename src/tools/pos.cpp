/*
 * Looks up one participant's profile by the typed name and shows its state, points, rank and four
 * free-text lines in the window. A click checks the name on the GUI thread, then posts a step to
 * Client: its work reads the profile from the shared folder, and its continuation fills the
 * fields. The two halves share only a heap-held optional, which stays empty when no profile was
 * read. Apart from that, a timer keeps calling for the window to follow the style colour.
 */
#include "tools/pos.h"

#include "store/files/Profile.h"
#include "store/files/Score.h"
#include "store/formats/Codec.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

TPPos::TPPos(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "PPos", tr("Positions of the Chat's participants"), 527, 229,
                          controls::Opacity::Alpha200);

    E1 = controls::lineEdit(this, "E1", QRect(8, 8, 273, 21), QStringLiteral("Введите имя участника Чата"));
    E2 = controls::lineEdit(this, "E2", QRect(8, 40, 129, 21), tr("Position in the Chat"), true);
    E3 = controls::lineEdit(this, "E3", QRect(8, 72, 129, 21), tr("Number of points "), true);
    E4 = controls::lineEdit(this, "E4", QRect(8, 104, 129, 21), tr("Status ( rank )"), true);
    E5 = controls::lineEdit(this, "E5", QRect(8, 136, 273, 21), tr("Extra"), true);
    E6 = controls::lineEdit(this, "E6", QRect(144, 40, 137, 21), tr("Surname"), true);
    E7 = controls::lineEdit(this, "E7", QRect(144, 72, 137, 21), QStringLiteral("E-Mail"), true);
    E8 = controls::lineEdit(this, "E8", QRect(144, 104, 137, 21), tr("About oneself"), true);

    Button1 = controls::button(this, "Button1", QRect(288, 8, 217, 153), tr("Check"), font());
    connect(Button1, &QPushButton::clicked, this, &TPPos::Button1Click);

    P1 = new QProgressBar(this);
    P1->setObjectName(QStringLiteral("P1"));
    P1->setGeometry(8, 168, 497, 17);
    P1->setOrientation(Qt::Horizontal);
    P1->setRange(0, 2000);
    P1->setValue(0);
    P1->setTextVisible(false);

    controls::tabOrder({E1, E2, E3, E4, E5, Button1, E6, E7, E8});

    Timer1 = makeTimer("Timer1", 1000, true, [this] { Timer1Timer(); });
}

void TPPos::Button1Click()
{
    // Taken here because the work may run on the queue's thread, where widgets must not be
    // touched; later typing in E1 doesn't affect this lookup.
    const QString name = E1->text();
    if (!store::profile::isValidName(name))
        return;
    auto found = std::make_shared<std::optional<store::Lines>>();
    Client::Step step;
    step.once = Button1;
    step.busy = Button1;
    step.work = [found, name](const store::SharedFolder& folder) {
        if (folder.locateFile(name + QStringLiteral(".fil"), QStringLiteral("users")).isEmpty())
            return;
        *found = folder.load(store::profile::pathLower(name));
    };
    // Runs after a failed read too, so the optional decides, not the flag: when it is empty, the
    // fields keep the previous participant's data.
    step.then = [this, found](bool) {
        if (!*found)
            return;
        M1 = **found;

        // A state other than these three leaves E2 unchanged.
        const QByteArray state = store::lineAt(M1, store::profile::State);
        if (state == "0")
            E2->setText(tr("Blocked"));
        else if (state == "1")
            E2->setText(tr("Not present"));
        else if (state == "2")
            E2->setText(tr("Present"));

        const qint32 total = store::total(M1);
        E3->setText(QString::number(total));
        // Unclamped: a negative Total has no title and leaves the field as it was.
        if (const auto title = store::rankTitle(total))
            E4->setText(*title);

        // Relies on four consecutive profile lines starting at Extra, in this field order: i = 2
        // puts line Extra + 2 into E7.
        QLineEdit* const lines[] = {E5, E6, E7, E8};
        for (int i = 0; i < 4; ++i) {
            lines[i]->setText(store::decode(store::lineAt(M1, store::profile::Extra + i)));
            lines[i]->setCursorPosition(0);
        }

        // QProgressBar ignores values outside its range, here 0 to 2000, so an unclamped 2500
        // would leave the earlier bar standing.
        P1->setValue(store::clampToBar(total));
    };
    m_client.post(std::move(step));
}

void TPPos::Timer1Timer()
{
    followStyleColour();
}
