#include "accounts/Registration.h"

#include "chat/CHAT.h"
#include "store/files/Journals.h"
#include "store/files/Profile.h"
#include "store/formats/Codec.h"
#include "widgets/Client.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/Focus.h"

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
    Button2 = controls::button(GroupBox1, "Button2", QRect(224, 16, 233, 57), tr("Confirm and save"), buttonFont);
    Button3 = controls::button(GroupBox1, "Button3", QRect(224, 80, 233, 57), tr("Cancel and exit"), buttonFont);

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
    Button1 = controls::button(GroupBox2, "Button1", QRect(8, 24, 217, 57), tr("Change of user"), buttonFont);

    controls::tabOrder({E1, E2, E3, E4, M1, Button2, Button3, CB, Button1});

    connect(Button2, &QPushButton::clicked, this, &TReg::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TReg::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TReg::Button3Click);
}

void TReg::appendRating(std::function<bool(const store::SharedFolder&)> before, std::function<void(bool)> then,
                        QPushButton* button)
{
    // The rating with the time stamp of the click, appended on the work queue after before
    // (when it is given and does not refuse).
    auto written = std::make_shared<std::optional<store::Lines>>();
    Client::Step step;
    step.once = this;
    step.busy = button;
    step.work = [written, before = std::move(before), stamp = m_client.timeStamp(),
                 rating = CB->currentText()](const store::SharedFolder& folder) {
        if (before && !before(folder))
            return;
        try {
            *written = store::appendRating(folder, stamp, rating);
        } catch (const store::StoreError& error) {
            if (!before)
                throw;
            // The profile is made: registering again would find the name taken.
            throw store::StoreError::afterWrites(
                store::Text::of(QStringLiteral(QT_TRANSLATE_NOOP(
                    "store", "The profile was registered, but the rating was not written into the ratings journal; "
                             "do not register again, log in under this name"))),
                error);
        }
    };
    step.then = [this, written, then = std::move(then)](bool done) {
        then(done);
        // The scratch list ends as the rating journal was written, when it was.
        if (*written)
            M2 = std::move(**written);
    };
    m_client.post(std::move(step));
}

void TReg::Button2Click()
{
    // A step of this window still pending: nothing more until it is done.
    if (m_client.pending(this))
        return;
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
    // The name is tested and the profile made on the work queue; the rating follows only
    // once the profile is written.
    struct Made {
        std::optional<store::Lines> profile;
        bool taken = false;
    };
    auto made = std::make_shared<Made>();
    store::Lines profile = store::profile::newProfile(password, E3->text(), E4->text(), controls::plainText(M1));
    appendRating(
        [made, name, profile](const store::SharedFolder& folder) {
            if (!folder.locateFile(name + QStringLiteral(".fil"), QStringLiteral("users")).isEmpty()) {
                made->taken = true;
                return false;
            }
            made->profile = profile;
            // The test and the write again under the lock: another client may have taken the name since.
            if (!store::createProfile(folder, name, profile)) {
                made->taken = true;
                return false;
            }
            return true;
        },
        [this, made](bool done) {
            if (made->profile)
                M2 = *made->profile;
            if (made->taken)
                m_client.dialogs().error(tr("This name is already taken"));
            else if (done)
                hide();
        },
        Button2);
}

void TReg::Button1Click()
{
    appendRating(
        {},
        [this](bool done) {
            if (!done)
                return;
            TCAT* cat = m_client.CAT;
            cat->show();
            cat->raise();
            cat->activateWindow();
            hide();
        },
        Button1);
}

void TReg::Button3Click()
{
    appendRating(
        {},
        [this](bool done) {
            if (done)
                m_client.end();
        },
        Button3);
}

void TReg::M1Change()
{
    M1->clear();
}
