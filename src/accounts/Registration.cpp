#include "accounts/Registration.h"

#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/Focus.h"
#include "chat/CHAT.h"
#include "store/Codec.h"
#include "store/Journals.h"
#include "store/Profile.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

const QString TReg::NamePrompt = QStringLiteral("Имя");
const QString TReg::PasswordPrompt = QStringLiteral("Ваш пароль");
const QString TReg::AboutPrompt = QStringLiteral("Немного о себе (Необязательно)");
const QString TReg::RatingPrompt = QStringLiteral("Оценка этой программы ( можно своё )");

namespace {

QGroupBox* groupBox(QWidget* parent, const char* name, const QRect& geometry, const QString& title)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(geometry);
    return g;
}

} // namespace

TReg::TReg(Client& client) : Window(client)
{
    setCentredWhenShown(true);
    controls::setUpWindow(this, "Reg", tr("User login to the Chat (Author: Zudazar)"), 475, 321,
                          controls::Opacity::Opaque);

    GroupBox1 = groupBox(this, "GroupBox1", QRect(0, 0, 465, 281), tr("Creating a new profile"));
    E1 = controls::lineEdit(GroupBox1, "E1", QRect(8, 16, 209, 21), NamePrompt);
    E2 = controls::lineEdit(GroupBox1, "E2", QRect(8, 48, 209, 21), PasswordPrompt);
    controls::maskInput(E2, '*');
    E3 = controls::lineEdit(GroupBox1, "E3", QRect(8, 80, 209, 21), QStringLiteral("Домашний адрес (Необязательно)"));
    E4 = controls::lineEdit(GroupBox1, "E4", QRect(8, 112, 209, 21),
                         QStringLiteral("Электронный адрес (Необязательно)"));

    M1 = new QPlainTextEdit(AboutPrompt, GroupBox1);
    M1->setObjectName(QStringLiteral("M1"));
    M1->setGeometry(8, 144, 209, 129);
    M1->setTabChangesFocus(true);
    controls::enterBreaksNoLine(M1);
    focus::onGained(M1, [this] { M1Change(); });

    const QFont buttonFont = controls::font("Times New Roman", 14, true);
    Button2 = controls::button(GroupBox1, "Button2", QRect(224, 16, 233, 57), tr("Confirm and save"),
                            buttonFont);
    Button3 = controls::button(GroupBox1, "Button3", QRect(224, 80, 233, 57), tr("Cancel and exit"),
                            buttonFont);

    CB = new QComboBox(GroupBox1);
    CB->setObjectName(QStringLiteral("CB"));
    CB->setGeometry(224, 152, 233, 21);
    CB->setEditable(true);
    // A typed rating is the rating: it neither joins the list nor gets completed from it.
    CB->setInsertPolicy(QComboBox::NoInsert);
    CB->setCompleter(nullptr);
    CB->addItems({QStringLiteral("Не знаю"), QStringLiteral("Идеально"), QStringLiteral("Отлично"),
                  QStringLiteral("Хорошо"), QStringLiteral("Нормально"), QStringLiteral("Плохо"),
                  QStringLiteral("Ужасно"), QStringLiteral("Даже хуже")});
    CB->setCurrentIndex(-1);
    CB->setEditText(RatingPrompt);
    // Show the prompt from its start, not scrolled to its end.
    CB->lineEdit()->setCursorPosition(0);

    GroupBox2 = groupBox(this, "GroupBox2", QRect(232, 192, 233, 89), tr("Loading a created profile"));
    Button1 = controls::button(GroupBox2, "Button1", QRect(8, 24, 217, 57), tr("Change of user"),
                            buttonFont);

    controls::tabOrder({E1, E2, E3, E4, M1, Button2, Button3, CB, Button1});

    connect(Button2, &QPushButton::clicked, this, &TReg::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TReg::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TReg::Button3Click);
}

void TReg::appendRating()
{
    M2 = store::appendRating(m_client.folder(), m_client.timeStamp(), CB->currentText());
}

void TReg::Button2Click()
{
    m_client.run([this] {
        const QString name = E1->text();
        const QString password = E2->text();
        // A name the file system cannot hold is refused like one with a separator.
        if (name == NamePrompt || name.isEmpty() || !store::profile::isStorableName(name)) {
            m_client.dialogs().error(tr("Incorrect name"));
            return;
        }
        // A password the profile's code page cannot hold would be stored as something else.
        if (password == PasswordPrompt || password.isEmpty() || store::decode(store::encode(password)) != password) {
            m_client.dialogs().error(tr("Incorrect password"));
            return;
        }
        if (!E4->text().contains(QLatin1Char('@'))) {
            m_client.dialogs().error(tr("Incorrect e-mail address"));
            return;
        }
        const store::SharedFolder& folder = m_client.folder();
        if (!folder.locateFile(name + QStringLiteral(".fil"), QStringLiteral("users")).isEmpty()) {
            m_client.dialogs().error(tr("This name is already taken"));
            return;
        }
        M2 = store::profile::newProfile(password, E3->text(), E4->text(), controls::plainText(M1));
        // The test and the write again under the lock: another client may have taken the name since.
        if (!store::createProfile(folder, name, M2)) {
            m_client.dialogs().error(tr("This name is already taken"));
            return;
        }
        appendRating();
        hide();
    });
}

void TReg::Button1Click()
{
    m_client.run([this] {
        appendRating();
        TCAT* cat = m_client.CAT;
        cat->show();
        cat->raise();
        cat->activateWindow();
        hide();
    });
}

void TReg::Button3Click()
{
    m_client.run([this] {
        appendRating();
        m_client.end();
    });
}

void TReg::M1Change()
{
    M1->clear();
}
