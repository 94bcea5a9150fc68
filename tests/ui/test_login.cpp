// The login window: its layout, the login attempt's steps and refusals, the fields that
// empty on the focus, and the colour following of its timer.

#include "accounts/int.h"
#include "chat/CHAT.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Lines.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "ui/WindowChecks.h"
#include "widgets/Colour.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>

namespace {

const QString Blocked = QStringLiteral("Этот профиль заблокирован !");
const QByteArray Log = crlf({"---Анна---", "привет", " "});

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString profilePath(const char* name)
{
    return QStringLiteral("Users/") + u(name) + QStringLiteral(".fil");
}

// A profile as TempShare::writeProfile lays it out.
QByteArray profile(const char* state, const char* received, const char* password)
{
    return crlf({state, received, password, "0", "0", "Ничего нет", "home", "a@b", "about", "1"});
}

class Login : public ::testing::Test {
protected:
    void SetUp() override
    {
        share.write(QStringLiteral("text.fil"), Log);
        share.writeProfile(QStringLiteral("Анна"), "1", "150", cp("Секрет"));
        share.writeProfile(QStringLiteral("Bob"), "1", "20", "bob");
        cat->CurrentUser = QStringLiteral("Default");
        cat->M2->setText(QStringLiteral("Ник"));
        w->showFront();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    void TearDown() override
    {
        for (QWidget* window : c->windows())
            window->hide();
    }

    // Types into a field after clicking into it, as a person does.
    static void clickAndType(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_TRUE(field->hasFocus());
        ASSERT_TRUE(field->text().isEmpty()); // both fields empty on the focus
        checks::type(field, text);
    }
    void login(const QString& name, const QString& password)
    {
        w->name->setText(name);
        w->pas->setText(password);
        QTest::mouseClick(w->OK, Qt::LeftButton);
    }
    QByteArray file(const QString& relative) const { return share.read(relative); }

    TempShare share;
    TestClient c{share.root()};
    TIntP* w = c->IntP;
    TCAT* cat = c->CAT;
};

} // namespace

TEST_F(Login, Layout)
{
    // A window never shown: its fields hold their initial texts.
    TestClient fresh(share.root());
    TIntP* w = fresh->IntP;
    EXPECT_EQ(w->objectName(), QStringLiteral("IntP"));
    EXPECT_EQ(w->windowTitle(), u("Смена пользователя"));
    EXPECT_EQ(w->size(), QSize(367 - 2 * Window::FrameWidth, 280 - Window::CaptionHeight - 2 * Window::FrameWidth));
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
    EXPECT_EQ(w->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(w->font().pointSize(), 8);
    checks::expectControls(w, {
                                  {"Label1", "QLabel", {8, 16, 45, 22}, "ИМЯ"},
                                  {"name", "QLineEdit", {0, 40, 353, 21}, "Имя"},
                                  {"Label2", "QLabel", {8, 96, 79, 22}, "ПАРОЛЬ"},
                                  {"pas", "QLineEdit", {0, 120, 353, 21}, "Имя"},
                                  {"OK", "QPushButton", {8, 152, 137, 81}, "Подтвердить"},
                                  {"NO", "QPushButton", {176, 152, 137, 81}, "Отменить"},
                              });
    checks::expectFonts(w, {
                               {"Label1", "Times New Roman", 14, true, true},
                               {"Label2", "Times New Roman", 14, true, true},
                           });
    // The password's initial text shows as three asterisks.
    EXPECT_EQ(w->pas->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->pas->displayText(), QStringLiteral("***"));
    EXPECT_TRUE(w->profileLines().isEmpty());
    // The password field comes first.
    checks::expectTabOrder(w, {"pas", "name", "OK", "NO"});

    TestClient running(share.root(), true);
    EXPECT_EQ(running->IntP->Timer1->interval(), 1000);
    EXPECT_TRUE(running->IntP->Timer1->isActive());
    EXPECT_FALSE(running->IntP->isVisible());
}

TEST_F(Login, SuccessMarksPresentAndTakesTheNameAsTyped)
{
    const auto before = checks::snapshot(share.root());
    clickAndType(w->name, u("анна")); // another letter case
    clickAndType(w->pas, u("Секрет"));
    EXPECT_EQ(w->pas->displayText(), QStringLiteral("******"));
    QTest::mouseClick(w->OK, Qt::LeftButton);

    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    // Only line 0 of that one profile changed; no announcement reached the chat log.
    auto expected = before;
    expected[share.path(profilePath("Анна"))] = profile("2", "150", "Секрет");
    EXPECT_EQ(checks::snapshot(share.root()), expected);
    EXPECT_EQ(cat->CurrentUser, u("анна"));
    EXPECT_EQ(cat->M2->text(), u("анна"));
    EXPECT_EQ(cat->R1->value(), 150);
    EXPECT_EQ(w->profileLines(), store::splitLines(profile("2", "150", "Секрет")));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->name->text(), u("анна"));
    EXPECT_TRUE(w->pas->text().isEmpty());
}

TEST_F(Login, RefusalsAreSilentAndChangeNothing)
{
    share.writeProfile(QStringLiteral("Пустой"), "1", "0", "");
    share.write(QStringLiteral("Users/Nested/Анна.fil"), profile("1", "0", "Секрет"));
    ASSERT_TRUE(QDir(share.path(QStringLiteral("Users"))).mkdir(u("Папка.fil")));
    const struct {
        const char* name;
        const char* password;
    } rows[] = {
        {"Нет такого", "Секрет"},
        {"Имя", "Имя"},     // the untouched window
        {"Анна", "секрет"}, // letter case differs
        {"Анна", "СЕКРЕТ"},
        {"Анна", "Секрет "}, // a trailing blank
        {"Анна", ""},
        {"Пустой", " "},
        {"../Users/Анна", "Секрет"}, // would reach the profile through a path
        {"Nested/Анна", "Секрет"},
        {"..\\Users\\Анна", "Секрет"},
        {"C:Анна", "Секрет"},
        {"Папка", "Секрет"}, // a folder is no file
        {"text", ""},        // a data file of the shared folder, not a profile
    };
    const auto before = checks::snapshot(share.root());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + std::string(" / ") + row.password);
        login(u(row.name), u(row.password));
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
        EXPECT_EQ(checks::snapshot(share.root()), before);
        EXPECT_EQ(cat->CurrentUser, QStringLiteral("Default"));
        EXPECT_EQ(cat->M2->text(), u("Ник"));
        EXPECT_EQ(cat->R1->value(), 0);
        // The window stays with what was typed.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->name->text(), u(row.name));
        EXPECT_EQ(w->pas->text(), u(row.password));
    }
}

TEST_F(Login, AnyNameWithoutSeparatorsReachesItsProfile)
{
    // Only a slash, a backslash or a colon keeps a name from being a profile name: "."
    // names the file "..fil", which the administrator's editor can create.
    for (const char* name : {".", "..", " . ", "Анна."}) {
        SCOPED_TRACE(name);
        share.writeProfile(u(name), "1", "7", "pw");
        w->showFront();
        login(u(name), u("pw"));
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
        EXPECT_EQ(cat->CurrentUser, u(name));
        EXPECT_EQ(file(profilePath(name)), profile("2", "7", "pw"));
        EXPECT_FALSE(w->isVisible());
    }
    // A name no file system holds finds no file: silently nothing.
    const auto before = checks::snapshot(share.root());
    w->showFront();
    login(QStringLiteral("Bob") + QChar(u'\0'), u("bob"));
    login(QString(300, QLatin1Char('x')), u("bob"));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(cat->CurrentUser, u("Анна."));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Login, EmptyPasswordMatchesAnEmptyOrMissingLine)
{
    share.write(profilePath("Короткий"), crlf({"1", "0"}));
    share.writeProfile(QStringLiteral("Пустой"), "1", "5", "");
    login(u("Короткий"), QString());
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(cat->CurrentUser, u("Короткий"));
    // Every line as read: the short profile stays short.
    EXPECT_EQ(file(profilePath("Короткий")), crlf({"2", "0"}));

    w->showFront();
    login(u("Пустой"), QString());
    EXPECT_EQ(cat->CurrentUser, u("Пустой"));
    EXPECT_EQ(file(profilePath("Пустой")), profile("2", "5", ""));
    EXPECT_EQ(cat->R1->value(), 5);
}

TEST_F(Login, BlockedProfile)
{
    share.writeProfile(QStringLiteral("Анна"), "0", "150", cp("Секрет"));
    const auto before = checks::snapshot(share.root());

    // The password is tested first: a wrong one shows nothing at all.
    login(u("Анна"), u("неверный"));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());

    login(u("Анна"), u("Секрет"));
    EXPECT_EQ(c.dialogs.texts(), QStringList{Blocked});
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(cat->CurrentUser, QStringLiteral("Default"));
    EXPECT_EQ(cat->M2->text(), u("Ник"));
    EXPECT_EQ(cat->R1->value(), 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pas->text(), u("Секрет"));
}

TEST_F(Login, OtherStatesLogIn)
{
    for (const char* state : {"1", "2", "3", "", "00"}) {
        SCOPED_TRACE(state);
        share.writeProfile(QStringLiteral("Анна"), state, "150", cp("Секрет"));
        w->showFront();
        login(u("Анна"), u("Секрет"));
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
        EXPECT_EQ(file(profilePath("Анна")), profile("2", "150", "Секрет"));
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(Login, SwitchingMarksTheProfileLeftAbsentAndTwiceInARowWorks)
{
    // The first login leaves the start-up default as it is: no login of this client made it present.
    const QByteArray guest = file(QStringLiteral("Users/Default.fil"));
    login(u("Анна"), u("Секрет"));
    EXPECT_EQ(file(QStringLiteral("Users/Default.fil")), guest);
    EXPECT_EQ(file(profilePath("Анна")), profile("2", "150", "Секрет"));
    cat->Timer1Timer(); // the refresh loads Анна's profile into the buffer

    // "Сменить": Анна is left, Bob taken.
    QTest::mouseClick(cat->B4, Qt::LeftButton);
    ASSERT_TRUE(w->isVisible());
    login(u("Bob"), u("bob"));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(file(profilePath("Анна")), profile("1", "150", "Секрет"));
    EXPECT_EQ(file(profilePath("Bob")), profile("2", "20", "bob"));
    EXPECT_EQ(cat->CurrentUser, u("Bob"));
    EXPECT_EQ(cat->R1->value(), 20);

    // The same profile again (in another letter case) is not left.
    w->showFront();
    login(u("BOB"), u("bob"));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(file(profilePath("Bob")), profile("2", "20", "bob"));
    EXPECT_FALSE(w->isVisible());

    // The end of the session (SIGTERM) then marks the current one absent; Анна stays absent.
    c.client->endSession();
    EXPECT_EQ(file(profilePath("Bob")), profile("1", "20", "bob"));
    EXPECT_EQ(file(profilePath("Анна")), profile("1", "150", "Секрет"));
}

TEST_F(Login, AProfileLeftThatWasBlockedMeanwhileStaysBlocked)
{
    login(u("Анна"), u("Секрет"));
    cat->Timer1Timer();
    share.writeProfile(QStringLiteral("Анна"), "0", "150", cp("Секрет")); // the administrator blocks it
    w->showFront();
    login(u("Bob"), u("bob"));
    EXPECT_EQ(file(profilePath("Анна")), profile("0", "150", "Секрет"));
    EXPECT_EQ(file(profilePath("Bob")), profile("2", "20", "bob"));
}

TEST_F(Login, AProfileLeftThatCannotBeWrittenStopsTheSwitchBeforeAnyChange)
{
    login(u("Анна"), u("Секрет"));
    cat->Timer1Timer();
    // Another client holds the shared folder's lock past the wait: Анна cannot be marked
    // absent, and the switch stops there (unlike a failed write of Bob, after which this
    // client works as Bob).
    w->showFront();
    const auto before = checks::snapshot(share.root());
    {
        store::SharedFolder other(share.root());
        const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
        const auto held = other.lock();
        login(u("Bob"), u("bob"));
    }
    EXPECT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(cat->CurrentUser, u("Анна"));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Login, RatingBarFromPointsReceived)
{
    const struct {
        const char* received;
        int bar;
    } rows[] = {{"0", 0}, {"150", 150}, {"2000", 2000}, {"2001", 2000}, {"-5", 0}, {"$10", 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.received);
        share.writeProfile(QStringLiteral("Bob"), "1", row.received, "bob");
        cat->R1->setValue(1000);
        w->showFront();
        login(u("Bob"), u("bob"));
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
        EXPECT_EQ(cat->R1->value(), row.bar);
    }
}

TEST_F(Login, PointsThatAreNoIntegerStopBeforeAnyChange)
{
    share.writeProfile(QStringLiteral("Bob"), "1", cp("много"), "bob");
    const auto before = checks::snapshot(share.root());
    login(u("Bob"), u("bob"));
    EXPECT_EQ(c.dialogs.texts(), QStringList{u("'много' не является допустимым целым числом.")});
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(cat->CurrentUser, QStringLiteral("Default"));
    EXPECT_EQ(cat->M2->text(), u("Ник"));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Login, ProfileThatCannotBeWrittenKeepsItsStateAndTheWindow)
{
    // Another client holds the shared folder's lock past the wait: the write fails.
    store::SharedFolder other(share.root());
    const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
    const auto held = other.lock();
    login(u("Анна"), u("Секрет"));

    EXPECT_EQ(
        c.dialogs.texts(),
        QStringList{QStringLiteral(
                        "Общая папка занята другим участником (компьютер %1). Ничего не записано, попробуйте ещё раз.")
                        .arg(QSysInfo::machineHostName())});
    EXPECT_EQ(file(profilePath("Анна")), profile("1", "150", "Секрет"));
    // The steps before the write have taken effect in this client.
    EXPECT_EQ(cat->CurrentUser, u("Анна"));
    EXPECT_EQ(cat->M2->text(), u("Анна"));
    EXPECT_EQ(cat->R1->value(), 150);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pas->text(), u("Секрет"));
}

TEST_F(Login, FieldsEmptyEveryTimeTheFocusArrives)
{
    // The first activation put the focus into the password field, which emptied itself:
    // a password typed straight away is the password alone.
    ASSERT_TRUE(w->pas->hasFocus());
    EXPECT_TRUE(w->pas->text().isEmpty());
    checks::type(w->pas, u("x"));
    w->NO->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w->pas->text(), u("x"));
    QTest::keyClick(w->NO, Qt::Key_Tab); // round to the password field, which empties
    ASSERT_TRUE(w->pas->hasFocus());
    EXPECT_TRUE(w->pas->text().isEmpty());
    checks::type(w->pas, u("пароль"));
    QTest::keyClick(w->pas, Qt::Key_Tab); // on to the name field, which empties
    ASSERT_TRUE(w->name->hasFocus());
    EXPECT_TRUE(w->name->text().isEmpty());
    EXPECT_EQ(w->pas->text(), u("пароль"));
    checks::type(w->name, u("Bob"));
    QTest::keyClick(w->name, Qt::Key_Tab);
    QTest::keyClick(w->OK, Qt::Key_Tab);
    QTest::keyClick(w->NO, Qt::Key_Tab); // round to the password field, which empties
    ASSERT_TRUE(w->pas->hasFocus());
    EXPECT_TRUE(w->pas->text().isEmpty());
    EXPECT_EQ(w->name->text(), u("Bob"));
    QTest::mouseClick(w->name, Qt::LeftButton); // and the name field again, by a click
    EXPECT_TRUE(w->name->text().isEmpty());

    // Texts set by the program and a switch to another window and back raise nothing.
    w->name->setText(u("Bob"));
    w->pas->setText(u("bob"));
    cat->show();
    QApplication::setActiveWindow(cat);
    ASSERT_TRUE(QTest::qWaitForWindowActive(cat));
    w->showFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_TRUE(w->name->hasFocus());
    EXPECT_EQ(w->name->text(), u("Bob"));
    EXPECT_EQ(w->pas->text(), u("bob"));
}

TEST_F(Login, KeyboardOnlyLogin)
{
    // Password, Tab, name, Tab, Enter: the keys a person uses without the mouse.
    ASSERT_TRUE(w->pas->hasFocus());
    checks::type(w->pas, u("Секрет"));
    QTest::keyClick(w->pas, Qt::Key_Tab);
    checks::type(QApplication::focusWidget(), u("Анна"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(w->OK->hasFocus());
    QTest::keyClick(w->OK, Qt::Key_Return);
    EXPECT_EQ(cat->CurrentUser, u("Анна"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(c.dialogs.texts().isEmpty());
}

TEST_F(Login, CancelAndCloseBoxOnlyHide)
{
    w->name->setText(u("Анна"));
    w->pas->setText(u("Секрет"));
    const auto before = checks::snapshot(share.root());
    QTest::mouseClick(w->NO, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    w->showFront();
    w->close();
    EXPECT_FALSE(w->isVisible());

    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(cat->CurrentUser, QStringLiteral("Default"));
    w->showFront();
    EXPECT_EQ(w->name->text(), u("Анна"));
    EXPECT_EQ(w->pas->text(), u("Секрет"));
}

TEST_F(Login, ShownCentredOnTheDesktop)
{
    checks::expectShownCentred(w);
}

TEST_F(Login, TimerFollowsStyleAndLabelContrast)
{
    const struct {
        Colour style;
        QColor label;
    } rows[] = {
        // White on every dark colour, black on every light one, by luminance.
        {Colour::rgb(0, 0, 0), QColor(255, 255, 255)},
        {Colour::rgb(0, 0, 1), QColor(255, 255, 255)},
        {Colour::rgb(20, 20, 20), QColor(255, 255, 255)},
        {Colour::rgb(0, 0, 128), QColor(255, 255, 255)},
        {Colour::rgb(150, 100, 50), QColor(255, 255, 255)},
        {Colour::rgb(150, 150, 200), QColor(0, 0, 0)},
        {Colour::buttonFace(), QColor(0, 0, 0)},
        {Colour::rgb(0, 0, 0), QColor(255, 255, 255)},
    };
    w->hide(); // shown or hidden alike
    for (const auto& row : rows) {
        colours::setBackground(cat->col, row.style);
        ASSERT_EQ(cat->styleColour(), row.style);
        w->Timer1Timer();
        EXPECT_EQ(colours::background(w), row.style);
        EXPECT_EQ(colours::text(w->Label1), row.label);
        EXPECT_EQ(colours::text(w->Label2), row.label);
    }
}
