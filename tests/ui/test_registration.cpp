// The registration window: its layout, the seven checks, the new profile's bytes, the
// rating line of each button, and what a failure leaves behind.

#include "accounts/Registration.h"
#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "store/formats/Lines.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "ui/WindowChecks.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>
#include <thread>

namespace {

// The refusal tests compare these as the whole list of box texts, so one changed letter in the
// window's wording, or a second box after the first, fails them.
const QString NameMsg = QStringLiteral("Некорректное имя");
const QString PasswordMsg = QStringLiteral("Некорректный пароль");
const QString EmailMsg = QStringLiteral("Некорректный электронный адрес");
const QString TakenMsg = QStringLiteral("Данное имя уде занято");
// ratingLine puts this stamp at the head of every expected line, so the rating checks hold only
// while the test client's clock reads exactly this moment.
const char* const Stamp = "22.12.2026 14:05:09";
// Two ratings already in the journal, the second without a time of day. Tests expect these bytes
// followed by the new line, so a rewrite that tidied, reordered or dropped older lines would fail.
const QByteArray EarlierRatings = crlf({"01.01.2026 10:00:00 Отлично", "02.01.2026 Плохо"});

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString joined(const QStringList& texts)
{
    return texts.join(QLatin1Char('|'));
}

// The profile registration writes, with the three free texts and the about lines given.
QByteArray profileBytes(const char* password, const char* home, const char* email,
                        std::initializer_list<const char*> about)
{
    QByteArray bytes = crlf({"1", "0"}) + cp(password) + "\r\n" + crlf({"0", "0", "Ничего нет"}) + cp(home) + "\r\n" +
                       cp(email) + "\r\n";
    for (const char* line : about)
        bytes += cp(line) + "\r\n";
    return bytes + "1\r\n";
}

// Shows the window as the active one. The offscreen platform keeps a hidden window as its
// focus window and so never activates it again when it is shown once more.
void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    // Set directly only when the request above has not made the window active, since the focus and
    // mouse checks that follow depend on it.
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    // A fatal assertion in a helper leaves only the helper. The calling test goes on with the
    // failure recorded, so its later focus checks may fail as well.
    ASSERT_EQ(QApplication::activeWindow(), window);
}

class Registration : public ::testing::Test {
protected:
    // The members below are built before SetUp runs, so the client already exists when these files
    // are written. They are in place before the window is first shown.
    void SetUp() override
    {
        share.write(QStringLiteral("text.fil"), crlf({"---Анна---", "привет", " "}));
        share.write(QStringLiteral("Comms.fil"), EarlierRatings);
        share.writeProfile(QStringLiteral("Анна"));
        w->showFront();
        // Key presses and focus changes count only in an active window, so no test body starts
        // before the window has become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Takes in every window of the client, so one opened by a test, such as the main window after
    // Button1, is hidden too before the members are destroyed.
    void TearDown() override
    {
        for (QWidget* window : c->windows())
            window->hide();
    }

    // Clicks into a line edit (the prompt stays), replaces its text by typing.
    void typeInto(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_TRUE(field->hasFocus());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        checks::type(field, text);
        EXPECT_EQ(field->text(), text);
    }
    // Sets just the three checked fields. The home address, the about text and the rating keep
    // whatever they held, so in a fresh window their prompts are what gets written.
    void fill(const QString& name, const QString& password, const QString& email)
    {
        w->E1->setText(name);
        w->E2->setText(password);
        w->E4->setText(email);
    }
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QByteArray file(const QString& relative) const { return share.read(relative); }
    QByteArray ratingLine(const char* rating) const { return cp(Stamp) + ' ' + cp(rating) + "\r\n"; }

    // The order of these three matters: the client is built from the folder's path and the window
    // pointer is taken from the client. Destruction runs backwards, so the client is gone before
    // its folder is removed.
    TempShare share;
    TestClient c{share.root()};
    TReg* w = c->Reg;
};

} // namespace

TEST_F(Registration, Layout)
{
    EXPECT_EQ(w->objectName(), QStringLiteral("Reg"));
    EXPECT_EQ(w->windowTitle(), u("Вход пользователя в Чат (Author: Zudazar)"));
    // 475 by 321 are the outer measures. QWidget::size() leaves out the frame, so both borders
    // come off each side and the caption off the height alone.
    EXPECT_EQ(w->size(), QSize(475 - 2 * Window::FrameWidth, 321 - Window::CaptionHeight - 2 * Window::FrameWidth));
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
    EXPECT_EQ(w->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(w->font().pointSize(), 8);

    // Geometry is relative to the parent named in the row: Button1 at 8,24 inside GroupBox2 at
    // 232,192 stands at 240,216 in the window. GroupBox2 is a child of the window itself, although
    // its rectangle lies within that of GroupBox1.
    const struct {
        const char* name;
        const char* kind;
        const char* parent;
        QRect geometry;
        const char* text;
    } rows[] = {
        {"GroupBox1", "QGroupBox", "Reg", {0, 0, 465, 281}, "Создание нового профиля"},
        {"E1", "QLineEdit", "GroupBox1", {8, 16, 209, 21}, "Имя"},
        {"E2", "QLineEdit", "GroupBox1", {8, 48, 209, 21}, "Ваш пароль"},
        {"E3", "QLineEdit", "GroupBox1", {8, 80, 209, 21}, "Домашний адрес (Необязательно)"},
        {"E4", "QLineEdit", "GroupBox1", {8, 112, 209, 21}, "Электронный адрес (Необязательно)"},
        {"M1", "QPlainTextEdit", "GroupBox1", {8, 144, 209, 129}, "Немного о себе (Необязательно)"},
        {"Button2", "QPushButton", "GroupBox1", {224, 16, 233, 57}, "Подтвердить и сохранить"},
        {"Button3", "QPushButton", "GroupBox1", {224, 80, 233, 57}, "Отменить и выйти"},
        {"CB", "QComboBox", "GroupBox1", {224, 152, 233, 21}, "Оценка этой программы ( можно своё )"},
        {"GroupBox2", "QGroupBox", "Reg", {232, 192, 233, 89}, "Загрузка созданного профиля"},
        {"Button1", "QPushButton", "GroupBox2", {8, 24, 217, 57}, "Смена пользователя"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* control = w->findChild<QWidget*>(QLatin1String(row.name));
        ASSERT_NE(control, nullptr);
        // inherits() also accepts a subclass, so a control may be a specialised line edit or text
        // field and still satisfy its row.
        EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(row.parent));
        EXPECT_EQ(control->geometry(), row.geometry);
        // Group boxes and the combo box get their text replaced below by the title and the current
        // text, the values their rows describe.
        QString text = checks::textOf(control);
        if (auto* box = qobject_cast<QGroupBox*>(control))
            text = box->title();
        if (auto* combo = qobject_cast<QComboBox*>(control))
            text = combo->currentText();
        EXPECT_EQ(text, u(row.text));
    }
    for (QPushButton* b : {w->Button1, w->Button2, w->Button3}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(b->font().pointSize(), 14);
        EXPECT_TRUE(b->font().bold());
        EXPECT_FALSE(b->font().italic());
    }

    QStringList items;
    for (int i = 0; i < w->CB->count(); ++i)
        items << w->CB->itemText(i);
    EXPECT_EQ(items, QStringList({u("Не знаю"), u("Идеально"), u("Отлично"), u("Хорошо"), u("Нормально"), u("Плохо"),
                                  u("Ужасно"), u("Даже хуже")}));
    // The prompt checked above as the current text is not among the eight items; the box can show
    // it, and take a rating of one's own, because it is editable.
    EXPECT_TRUE(w->CB->isEditable());

    // The password shows as "*" only, and cannot be copied out.
    EXPECT_EQ(w->E2->echoMode(), QLineEdit::Password);
    // The prompt "Ваш пароль" has ten characters and is masked like a typed password, hence ten
    // asterisks in an untouched window.
    EXPECT_EQ(w->E2->displayText(), QString(10, QLatin1Char('*')));
    EXPECT_TRUE(w->scratch().isEmpty());
    // The window keeps the system colour: it has no timer to follow the style.
    EXPECT_TRUE(w->findChildren<QTimer*>().isEmpty());

    // Tab order, by real Tab presses: the first group box's controls, then the second's.
    const char* order[] = {"E1", "E2", "E3", "E4", "M1", "Button2", "Button3", "CB", "Button1"};
    w->E1->setFocus(Qt::TabFocusReason);
    // Runs one step past the list: with nine names, i = 9 gives index 0, so the last round proves
    // that Tab wraps from Button1 back to E1.
    for (size_t i = 0; i <= std::size(order); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The rating box's line edit holds the focus for it.
        if (focused == w->CB->lineEdit())
            focused = w->CB;
        EXPECT_EQ(focused->objectName(), QLatin1String(order[i % std::size(order)])) << "step " << i;
        // The key goes to the widget that really has the focus, which for the rating box is its
        // line edit and not the box that was put in its place for the name check.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(Registration, ShownCentredOnTheDesktop)
{
    checks::expectShownCentred(w);
}

TEST_F(Registration, ChecksRunInOrderAndRefuseWithNothingWritten)
{
    share.writeProfile(QStringLiteral("Bob"));
    const QString tooLong(300, QLatin1Char('x'));
    // The rows also fix the order of the checks: name, password, e-mail, then whether the name is
    // taken. "Bob" with the e-mail "нет" must give the e-mail message although a profile Bob
    // exists, so the taken check comes last.
    const struct {
        QString name;
        QString password;
        QString email;
        QString message; // empty: accepted
    } rows[] = {
        {u("Имя"), u("Ваш пароль"), u("Электронный адрес (Необязательно)"), NameMsg}, // untouched window
        {QString(), u("pw"), u("a@b"), NameMsg},
        {u("a/b"), u("pw"), u("a@b"), NameMsg},
        {u("a\\b"), u("pw"), u("a@b"), NameMsg},
        {u("C:Вася"), u("pw"), u("a@b"), NameMsg},
        {u("../Users/Bob"), u("pw"), u("a@b"), NameMsg},
        {tooLong, u("pw"), u("a@b"), NameMsg}, // no file system holds it
        // Names a Windows-served share cannot hold.
        {u("CON"), u("pw"), u("a@b"), NameMsg},
        {u("nul"), u("pw"), u("a@b"), NameMsg},
        {u("con.txt"), u("pw"), u("a@b"), NameMsg},
        {u("Nul.fil"), u("pw"), u("a@b"), NameMsg},
        {u("Com7"), u("pw"), u("a@b"), NameMsg},
        {u("LPT0"), u("pw"), u("a@b"), NameMsg},
        {u("*"), u("pw"), u("a@b"), NameMsg},
        {u("?"), u("pw"), u("a@b"), NameMsg},
        {u("<Вася>"), u("pw"), u("a@b"), NameMsg},
        {u("\"Вася\""), u("pw"), u("a@b"), NameMsg},
        {u("Вася|Петя"), u("pw"), u("a@b"), NameMsg},
        {u("Вася\tПетя"), u("pw"), u("a@b"), NameMsg},
        {u("Вася."), u("pw"), u("a@b"), NameMsg},
        {u("Вася "), u("pw"), u("a@b"), NameMsg},
        {u("   "), u("pw"), u("a@b"), NameMsg}, // blanks only end in a blank
        {u("Вася"), u("Ваш пароль"), u("a@b"), PasswordMsg},
        {u("Вася"), QString(), u("a@b"), PasswordMsg},
        {u("Вася"), u("пароль\U0001F600"), u("a@b"), PasswordMsg}, // not storable as typed
        {u("Вася"), u("pw"), u("Электронный адрес (Необязательно)"), EmailMsg},
        {u("Вася"), u("pw"), u("нет"), EmailMsg},
        {u("Вася"), u("pw"), QString(), EmailMsg},
        {u("анна"), u("pw"), u("a@b"), TakenMsg}, // another letter case
        {u("bOB"), u("pw"), u("a@b"), TakenMsg},
        {u("default"), u("pw"), u("a@b"), TakenMsg},
        {u("text"), u("pw"), u("a@b"), TakenMsg}, // the chat log's name
        {u("TEXT"), u("pw"), u("a@b"), TakenMsg},
        {u("comms"), u("pw"), u("a@b"), TakenMsg},
        {u("Banner"), u("pw"), u("a@b"), TakenMsg},
        // The first failing check wins.
        {u("Имя"), QString(), u("нет"), NameMsg},
        {u("Вася"), QString(), u("нет"), PasswordMsg},
        {u("Bob"), u("pw"), u("нет"), EmailMsg},
        // Accepted: leading blanks, names that only look like device names, an e-mail that is
        // only the at sign.
        {u("  Имя"), u("pw"), u("a@b"), QString()},
        {u("Console"), u("pw"), u("a@b"), QString()},
        {u("com10.x"), u("pw"), u("a@b"), QString()},
        {u("Вася.Пупкин"), u("pw"), u("a@b"), QString()},
        {u("Вася"), u("pw"), u("@"), QString()},
        {u("Вася"), u("Имя"), u("@@"), QString()},
    };
    for (const auto& row : rows) {
        // The name is cut to 20 characters so that the one of 300 letters does not flood the
        // trace.
        SCOPED_TRACE(row.name.left(20).toStdString() + " / " + row.email.toStdString());
        // Each row needs a share of its own. "Вася" is accepted in two rows, and on a common share
        // the second would be refused as taken.
        TempShare fresh;
        fresh.write(QStringLiteral("text.fil"), QByteArray());
        fresh.writeProfile(QStringLiteral("Анна"));
        fresh.writeProfile(QStringLiteral("Bob"));
        fresh.write(QStringLiteral("Comms.fil"), EarlierRatings);
        TestClient client(fresh.root());
        TReg* reg = client->Reg;
        reg->showFront();
        reg->E1->setText(row.name);
        reg->E2->setText(row.password);
        reg->E4->setText(row.email);
        // Taken after the window is shown and filled, directly before the click, so that any
        // difference found later comes from the press alone.
        const auto before = checks::snapshot(fresh.root());

        QTest::mouseClick(reg->Button2, Qt::LeftButton);

        if (!row.message.isEmpty()) {
            EXPECT_EQ(client.dialogs.texts(), QStringList{row.message});
            // Compares the whole share and not just the profiles: a refusal must not leave a
            // rating line behind either.
            EXPECT_EQ(checks::snapshot(fresh.root()), before);
            EXPECT_TRUE(reg->isVisible());
            // The fields keep their texts for a correction.
            EXPECT_EQ(reg->E1->text(), row.name);
            EXPECT_EQ(reg->E2->text(), row.password);
        } else {
            EXPECT_TRUE(client.dialogs.texts().isEmpty()) << joined(client.dialogs.texts()).toStdString();
            EXPECT_EQ(
                store::lineAt(
                    store::splitLines(fresh.read(QStringLiteral("Users/") + row.name + QStringLiteral(".fil"))), 2),
                store::encode(row.password));
            // Анна, Bob, the new profile and the one that the share is laid out with make four. A
            // fifth would mean that the registration left an extra file in the folder.
            EXPECT_EQ(QDir(fresh.path(QStringLiteral("Users"))).entryList(QDir::Files).size(), 4);
            EXPECT_FALSE(reg->isVisible());
        }
        reg->hide();
    }
}

TEST_F(Registration, TakenNameLeavesTheExistingProfileAsItWas)
{
    // Values of its own, set over the profile from SetUp, so that a rewrite with a new profile's
    // fixed values would show in the bytes.
    share.writeProfile(QStringLiteral("Анна"), "2", "77", "old");
    const QByteArray before = file(QStringLiteral("Users/Анна.fil"));
    // Differs from the existing profile in letter case alone, so the name must be found taken
    // without regard to case.
    fill(u("АННА"), u("new"), u("a@b"));
    press(w->Button2);
    EXPECT_EQ(c.dialogs.texts(), QStringList{TakenMsg});
    EXPECT_EQ(file(QStringLiteral("Users/Анна.fil")), before);
    // The rating belongs to a successful registration, so a name refused as taken must add no
    // line.
    EXPECT_EQ(file(QStringLiteral("Comms.fil")), EarlierRatings);
}

TEST_F(Registration, NewProfileBytesByTypingAsAPersonWould)
{
    typeInto(w->E1, u("Вася"));
    QTest::keyClick(w->E1, Qt::Key_Tab);
    ASSERT_TRUE(w->E2->hasFocus());
    EXPECT_EQ(w->E2->text(), u("Ваш пароль")); // prompts stay when the focus arrives
    // The prompt stays on focus, so it has to be selected for the typing to replace it.
    w->E2->selectAll();
    checks::type(w->E2, u(" Се кРет "));
    // Nine asterisks for " Се кРет ": six letters and three blanks. The leading and trailing
    // blanks are part of the password and must reach the file untrimmed, as the profile's bytes
    // show below.
    EXPECT_EQ(w->E2->displayText(), QString(9, QLatin1Char('*')));
    QTest::keyClick(w->E2, Qt::Key_Tab);
    QTest::keyClick(w->E3, Qt::Key_Tab); // home address left untouched
    ASSERT_TRUE(w->E4->hasFocus());
    w->E4->selectAll();
    checks::type(w->E4, u("вася@почта"));
    QTest::keyClick(w->E4, Qt::Key_Tab);
    ASSERT_TRUE(w->M1->hasFocus());
    EXPECT_TRUE(w->M1->toPlainText().isEmpty()); // the about field empties on the focus
    checks::type(w->M1, u("первая"));
    QTest::keyClick(w->M1, Qt::Key_Return); // no line break from Enter
    // Only Ctrl+Enter breaks the line. The exact text asserted below fails if the plain Enter
    // before it had added a break as well.
    QTest::keyClick(w->M1, Qt::Key_Return, Qt::ControlModifier);
    checks::type(w->M1, u("вторая"));
    ASSERT_EQ(w->M1->toPlainText(), u("первая\nвторая"));
    press(w->Button2);

    EXPECT_TRUE(c.dialogs.texts().isEmpty()) << joined(c.dialogs.texts()).toStdString();
    // Eleven lines: the two about lines push the closing mark down by one.
    EXPECT_EQ(file(QStringLiteral("Users/Вася.fil")),
              profileBytes(" Се кРет ", "Домашний адрес (Необязательно)", "вася@почта", {"первая", "вторая"}));
    EXPECT_EQ(file(QStringLiteral("Comms.fil")), EarlierRatings + ratingLine("Оценка этой программы ( можно своё )"));
    // mid() drops the two earlier ratings, so the scratch list must hold just the new line and not
    // the whole journal.
    EXPECT_EQ(w->scratch(),
              store::splitLines(file(QStringLiteral("Comms.fil"))).mid(store::splitLines(EarlierRatings).size()))
        << "the scratch list holds the line appended";
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Registration, AboutTextByTheLineRule)
{
    enum class About { Untouched, Entered, EnteredAndTyped };
    // The lists of lines refer to arrays that live as long as rows, because the rows are
    // initialised in place. A row copied to something that outlives this array would be left with
    // a dangling list.
    const struct {
        const char* name;
        About how;
        QString typed;
        std::initializer_list<const char*> lines;
    } rows[] = {
        {"Untouched", About::Untouched, {}, {"Немного о себе (Необязательно)"}},
        {"EnteredLeftEmpty", About::Entered, {}, {""}},
        {"OneLine", About::EnteredAndTyped, u("Люблю чай"), {"Люблю чай"}},
        {"LineEndAtTheEnd", About::EnteredAndTyped, u("Люблю чай\n"), {"Люблю чай"}},
        {"TwoLines", About::EnteredAndTyped, u("раз\nдва"), {"раз", "два"}},
        {"EmptyMiddleLine", About::EnteredAndTyped, u("раз\n\nдва"), {"раз", "", "два"}},
    };
    // One client serves all rows, so every field is set anew in each round, and the row's own name
    // registers a name that is still free.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        fill(name, u("pw"), u("a@b"));
        w->E3->clear();
        w->M1->setPlainText(TReg::AboutPrompt);
        // The press in the round before hid the window, so it must be shown and made active again
        // before a click can move the focus.
        showActive(w);
        if (row.how != About::Untouched) {
            // A QPlainTextEdit takes its mouse events through the viewport, so the click has to be
            // sent there.
            QTest::mouseClick(w->M1->viewport(), Qt::LeftButton);
            ASSERT_TRUE(w->M1->toPlainText().isEmpty());
            // Inserts the text in one go, line ends included, without passing through the Enter
            // and Ctrl+Enter keys. For the row with nothing typed it adds nothing and the field
            // stays empty.
            w->M1->insertPlainText(row.typed);
        }
        press(w->Button2);
        EXPECT_TRUE(c.dialogs.texts().isEmpty()) << joined(c.dialogs.texts()).toStdString();
        EXPECT_EQ(file(QStringLiteral("Users/") + name + QStringLiteral(".fil")),
                  profileBytes("pw", "", "a@b", row.lines));
    }
}

TEST_F(Registration, AboutFieldEmptiesEveryTimeTheFocusArrives)
{
    QTest::mouseClick(w->M1->viewport(), Qt::LeftButton);
    EXPECT_TRUE(w->M1->toPlainText().isEmpty());
    checks::type(w->M1, u("текст"));
    // Tab must leave the field instead of entering a tab character: the next two checks find the
    // focus on Button2 and the text unchanged.
    QTest::keyClick(w->M1, Qt::Key_Tab);
    EXPECT_TRUE(w->Button2->hasFocus());
    EXPECT_EQ(w->M1->toPlainText(), u("текст"));
    QTest::keyClick(w->Button2, Qt::Key_Backtab); // back by the keyboard
    EXPECT_TRUE(w->M1->hasFocus());
    EXPECT_TRUE(w->M1->toPlainText().isEmpty());
    // Text set by the program and a switch to another window and back raise nothing.
    w->M1->setPlainText(u("снова"));
    // Another window takes the activation away and gives it back. Qt sends the field a focus-in
    // event on the return too, so emptying it on every such event would lose the text here.
    c->Dev->showFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c->Dev));
    c->Dev->hide();
    w->showFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // Without the focus still on this field, the text check below would pass for the wrong reason.
    ASSERT_TRUE(w->M1->hasFocus());
    EXPECT_EQ(w->M1->toPlainText(), u("снова"));
    // The line edits keep their prompts when the focus arrives.
    w->E4->setFocus(Qt::TabFocusReason);
    // The focus has now reached E4 by the Tab reason and E1 by the mouse, the two ways that empty
    // the about field, and neither may change a line edit.
    QTest::mouseClick(w->E1, Qt::LeftButton);
    EXPECT_EQ(w->E1->text(), u("Имя"));
    EXPECT_EQ(w->E4->text(), u("Электронный адрес (Необязательно)"));
}

TEST_F(Registration, EachButtonAddsOneRatingLineAtTheEnd)
{
    // Untouched leaves the prompt in the box, and that prompt is then written as the rating;
    // nothing filters it out.
    enum class Rating { Untouched, Picked, Typed };
    const struct {
        const char* button;
        Rating rating;
        const char* expected;
    } rows[] = {
        {"Button1", Rating::Untouched, "Оценка этой программы ( можно своё )"},
        {"Button1", Rating::Picked, "Хорошо"},
        {"Button2", Rating::Typed, "сойдёт, но шрифт мелкий"},
        {"Button2", Rating::Untouched, "Оценка этой программы ( можно своё )"},
        {"Button3", Rating::Picked, "Хорошо"},
        {"Button3", Rating::Typed, "сойдёт, но шрифт мелкий"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.button) + " " + row.expected);
        TempShare fresh;
        fresh.write(QStringLiteral("Comms.fil"), EarlierRatings);
        TestClient client(fresh.root());
        TReg* reg = client->Reg;
        reg->showFront();
        ASSERT_TRUE(QTest::qWaitForWindowActive(reg));
        if (row.rating == Rating::Picked) {
            reg->CB->setFocus(Qt::TabFocusReason);
            // Four presses: the first selects "Не знаю" and the next three move over "Идеально"
            // and "Отлично" to "Хорошо", the rating expected in these rows.
            for (int i = 0; i < 4; ++i) // the first Down picks the first item
                QTest::keyClick(reg->CB, Qt::Key_Down);
        } else if (row.rating == Rating::Typed) {
            reg->CB->setFocus(Qt::TabFocusReason);
            reg->CB->lineEdit()->selectAll();
            checks::type(reg->CB->lineEdit(), u(row.expected));
        }
        // Filled in for all three buttons, so that a profile appearing after Button1 or Button3
        // would show that they register too.
        reg->E1->setText(u("Вася"));
        reg->E2->setText(u("pw"));
        reg->E4->setText(u("a@b"));
        QTest::mouseClick(reg->findChild<QPushButton*>(QLatin1String(row.button)), Qt::LeftButton);

        EXPECT_TRUE(client.dialogs.texts().isEmpty()) << joined(client.dialogs.texts()).toStdString();
        // Exactly one line per press, and Button3 writes it as well although it cancels.
        EXPECT_EQ(fresh.read(QStringLiteral("Comms.fil")), EarlierRatings + ratingLine(row.expected));
        EXPECT_FALSE(reg->isVisible());
        const bool registered = std::string(row.button) == "Button2";
        EXPECT_EQ(fresh.exists(QStringLiteral("Users/Вася.fil")), registered);
        // Button1 shows the main window; Button3 ends the program.
        EXPECT_EQ(client->CAT->isVisible(), std::string(row.button) == "Button1");
        EXPECT_EQ(client->hasEnded(), std::string(row.button) == "Button3");
        // The main window may be open after Button1, so every window of this round's client is
        // hidden before the next round builds another.
        for (QWidget* window : client->windows())
            window->hide();
    }
}

TEST_F(Registration, CloseBoxOnlyHidesAndWritesNothing)
{
    fill(u("Вася"), u("pw"), u("a@b"));
    const auto before = checks::snapshot(share.root());
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_FALSE(c->hasEnded());
    // The same window comes back with its texts, the password included, because closing neither
    // clears nor destroys it.
    w->showFront();
    EXPECT_EQ(w->E1->text(), u("Вася"));
    EXPECT_EQ(w->E2->text(), u("pw"));
}

TEST_F(Registration, MissingRatingJournal)
{
    // Asserted, because the rest means something only if the journal was there and is really gone.
    ASSERT_TRUE(QFile::remove(share.path(QStringLiteral("Comms.fil"))));

    // Button1: the failure, the main window stays hidden and this window stays.
    press(w->Button1);
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    // Only the start is compared, since the file's path follows the opening quote and differs with
    // each temporary folder.
    EXPECT_TRUE(c.dialogs.texts().front().startsWith(u("Не удаётся открыть файл \"")));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(c->CAT->isVisible());

    // Button3: the program does not end.
    c.dialogs.clear();
    // Box texts pile up in the test client, so the list is cleared before each press; a size of 1
    // then counts the boxes of that press alone.
    press(w->Button3);
    EXPECT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_FALSE(c->hasEnded());
    EXPECT_TRUE(w->isVisible());

    // Button2: the profile is written already, and the box says so, since pressing again
    // finds the name taken.
    c.dialogs.clear();
    fill(u("Вася"), u("pw"), u("a@b"));
    press(w->Button2);
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_TRUE(c.dialogs.texts().front().startsWith(
        u("Профиль зарегистрирован, но оценка не записана в журнал оценок; не регистрируйтесь снова, войдите под "
          "этим именем. Не удаётся открыть файл \"")))
        << c.dialogs.texts().front().toStdString();
    // The profile is complete in spite of the failure, closing mark included: it is written before
    // the rating, so a missing journal cannot spoil it.
    EXPECT_EQ(file(QStringLiteral("Users/Вася.fil")),
              profileBytes("pw", "Домашний адрес (Необязательно)", "a@b", {"Немного о себе (Необязательно)"}));
    EXPECT_TRUE(w->isVisible());
    c.dialogs.clear();
    press(w->Button2);
    EXPECT_EQ(c.dialogs.texts(), QStringList{TakenMsg});
    // A missing journal is reported and not created, by none of the three buttons nor by the
    // second press of Button2.
    EXPECT_FALSE(share.exists(QStringLiteral("Comms.fil")));
}

TEST_F(Registration, ProfileThatCannotBeWrittenLeavesEverythingAsItWas)
{
    // No folder Users: the profile write fails, and the password shows in no message.
    ASSERT_TRUE(QDir(share.path(QStringLiteral("Users"))).removeRecursively());
    // Taken after the folder is removed, so the comparison at the end also fails if the
    // registration creates Users again.
    const auto before = checks::snapshot(share.root());
    fill(u("Вася"), u("тайное-слово"), u("a@b"));
    press(w->Button2);
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    const QString message = c.dialogs.texts().front();
    EXPECT_TRUE(message.startsWith(u("Не удаётся создать файл \""))) << message.toStdString();
    EXPECT_FALSE(message.contains(u("тайное-слово")));
    // The journal is still in place here, so this also shows that no rating is added when the
    // profile could not be written.
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_TRUE(w->isVisible());
}

TEST(RegistrationTwoClients, OneNameAtOnceGivesOneProfile)
{
    TempShare share;
    TestClient a(share.root());
    TestClient b(share.root());
    for (TestClient* client : {&a, &b}) {
        (*client)->Reg->E1->setText(u("Вася"));
        (*client)->Reg->E4->setText(u("a@b"));
    }
    a->Reg->E2->setText(u("первый"));
    b->Reg->E2->setText(u("второй"));
    // The slots are called directly on windows never shown, one after the other. The second client
    // existed before the name was taken, so its refusal shows that it looks at the folder when the
    // button is pressed.
    a->Reg->Button2Click();
    b->Reg->Button2Click();

    EXPECT_TRUE(a.dialogs.texts().isEmpty()) << joined(a.dialogs.texts()).toStdString();
    EXPECT_EQ(b.dialogs.texts(), QStringList{TakenMsg});
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(QStringLiteral("Users/Вася.fil"))), 2), cp("первый"));
    // Only the registration that took the name rated the program.
    EXPECT_EQ(store::splitLines(share.read(QStringLiteral("Comms.fil"))).size(), 1);
}

TEST(RegistrationTwoClients, NameTakenWhileWaitingForTheLock)
{
    TempShare share;
    TestClient a(share.root());
    a->Reg->E1->setText(u("Вася"));
    a->Reg->E2->setText(u("первый"));
    a->Reg->E4->setText(u("a@b"));
    const QByteArray other = crlf({"1", "0", "второй", "0", "0", "Ничего нет", "", "b@c", "", "1"});

    // Another client holds the lock and has not yet written its profile of the same name:
    // this client's first look finds the name free, its locked second look finds it taken.
    std::promise<void> locked;
    // The lock is released when held goes out of scope at the end of this function, after the
    // rival's profile is saved; held is declared after folder and so is destroyed before it.
    std::thread rival([&] {
        store::SharedFolder folder(share.root());
        const auto held = folder.lock();
        locked.set_value();
        // Gives the press in the main thread time to make its first look and start waiting. The
        // profile must not be saved before that look, or the name would be found taken already
        // there.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        folder.saveBytes(QStringLiteral("users/вася.fil"), other);
    });
    // The press may start only once the rival really holds the lock; otherwise this client could
    // take it first and register the name.
    locked.get_future().wait();
    a->Reg->Button2Click();
    // Joined before the checks, so the rival's file is complete when read and the thread is over
    // before the share goes.
    rival.join();

    EXPECT_EQ(a.dialogs.texts(), QStringList{TakenMsg});
    // The rival's profile and the one that the share is laid out with. A third file would be this
    // client's "Вася.fil" standing beside "вася.fil".
    EXPECT_EQ(QDir(share.path(QStringLiteral("Users"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(share.read(QStringLiteral("Users/вася.fil")), other);
    EXPECT_TRUE(share.read(QStringLiteral("Comms.fil")).isEmpty());
}
