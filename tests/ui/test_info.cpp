// The participant information window: layout, the lookup's steps, and that it writes nothing.

#include "chat/CHAT.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/pos.h"
#include "ui/WindowChecks.h"
#include "widgets/Colour.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Drives the participant information window over a temporary share: a test writes profile files,
// puts a name in E1, runs the lookup and compares the window's fields with what the profile should
// give. One window serves a whole test, so whatever a lookup leaves alone still shows the text of
// the lookup before it, and several tests rely on that carry-over. The shown total is received
// plus messages minus removed; it also chooses the rank text and moves the bar. Failures are read
// from the client's recorded dialogs, while a name that finds no profile leaves both dialogs and
// fields as they were.
class Info : public ::testing::Test {
protected:
    TPPos* w() { return c->PPos; }

    // Calls the click handler directly, so the window need not be shown or active.
    // ClickingTheButtonLooksUp covers the path through a real mouse event.
    void lookUp(const QString& name)
    {
        w()->E1->setText(name);
        w()->Button1Click();
    }

    // A profile with the given counters; state "1".
    void profile(const QString& name, qint32 received, qint32 messages = 0, qint32 removed = 0,
                 const QByteArray& state = "1")
    {
        share.writeProfile(name, state, QByteArray::number(received), "pw", QByteArray::number(messages),
                           QByteArray::number(removed));
    }

    // E2 to E8 in order, then the bar's value as text, eight entries in all. Index 0 is the state,
    // which CounterThatIsNoIntegerLeavesAllButTheState replaces by position.
    QStringList fields()
    {
        QStringList out;
        for (QLineEdit* e : {w()->E2, w()->E3, w()->E4, w()->E5, w()->E6, w()->E7, w()->E8})
            out << e->text();
        return out << QString::number(w()->P1->value());
    }

    // Must stay above the client: members are built in declaration order and destroyed in reverse,
    // so the share's folder exists before the client gets its root and outlives it.
    TempShare share;
    TestClient c{share.root()};
};

// What fields() returns before any lookup has succeeded, in the same order. The texts repeat those
// in Layout, including the trailing space of the second one, so a changed caption has to be
// changed in both places.
const QStringList Initial = {QStringLiteral("Положение в Чате"), QStringLiteral("Количество баллов "),
                             QStringLiteral("Статус ( ранг )"),  QStringLiteral("Дополнительно"),
                             QStringLiteral("Фамилия"),          QStringLiteral("E-Mail"),
                             QStringLiteral("О себе"),           QStringLiteral("0")};

TEST_F(Info, Layout)
{
    checks::expectWindow(w(), "PPos", "Положения участников Чата", 527, 229);
    checks::expectControls(w(), {
                                    {"E1", "QLineEdit", {8, 8, 273, 21}, "Введите имя участника Чата"},
                                    {"E2", "QLineEdit", {8, 40, 129, 21}, "Положение в Чате"},
                                    {"E3", "QLineEdit", {8, 72, 129, 21}, "Количество баллов "},
                                    {"E4", "QLineEdit", {8, 104, 129, 21}, "Статус ( ранг )"},
                                    {"E5", "QLineEdit", {8, 136, 273, 21}, "Дополнительно"},
                                    {"E6", "QLineEdit", {144, 40, 137, 21}, "Фамилия"},
                                    {"E7", "QLineEdit", {144, 72, 137, 21}, "E-Mail"},
                                    {"E8", "QLineEdit", {144, 104, 137, 21}, "О себе"},
                                    {"Button1", "QPushButton", {288, 8, 217, 153}, "Проверить"},
                                    {"P1", "QProgressBar", {8, 168, 497, 17}, ""},
                                });
    EXPECT_FALSE(w()->E1->isReadOnly());
    for (QLineEdit* e : {w()->E2, w()->E3, w()->E4, w()->E5, w()->E6, w()->E7, w()->E8})
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
    EXPECT_EQ(w()->P1->orientation(), Qt::Horizontal);
    EXPECT_EQ(w()->P1->minimum(), 0);
    // The bar ends at 2000 while totals may go on to the largest qint32, which is why the last
    // rows of the rank table expect 2000 there.
    EXPECT_EQ(w()->P1->maximum(), 2000);
    EXPECT_EQ(w()->P1->value(), 0);
    checks::expectTabOrder(w(), {"E1", "E2", "E3", "E4", "E5", "Button1", "E6", "E7", "E8"});

    // A second client on the same share, built with true as its second argument, to see the
    // window's timer running at its interval.
    TestClient running(share.root(), true);
    EXPECT_EQ(running->PPos->Timer1->interval(), 1000);
    EXPECT_TRUE(running->PPos->Timer1->isActive());
}

TEST_F(Info, ShownCentredOnTheDesktop)
{
    checks::expectShownCentred(w());
}

// The rows pair the last total of one rank with the first of the next, such as 10 and 11 or 200
// and 201, so a threshold moved by one fails.
TEST_F(Info, RankTableAtItsThresholds)
{
    const struct {
        qint32 total;
        const char* title;
        int bar;
    } rows[] = {
        {0, "Гость", 0},
        {1, "Посетитель", 1},
        {10, "Посетитель", 10},
        {11, "Знакомый", 11},
        {20, "Знакомый", 20},
        {21, "Пользователь", 21},
        {50, "Пользователь", 50},
        {51, "Чатер", 51},
        {100, "Чатер", 100},
        {101, "Мастер", 101},
        {200, "Мастер", 200},
        {201, "Эрудит", 201},
        {300, "Эрудит", 300},
        {301, "Профи", 301},
        {500, "Профи", 500},
        {501, "Гуру", 501},
        {800, "Гуру", 800},
        {801, "Лидер", 801},
        {900, "Лидер", 900},
        {901, "Нереальный!", 901},
        {2000, "Нереальный!", 2000},
        {2001, "Идеал!!!", 2000},
        {2147483647, "Идеал!!!", 2000},
    };
    for (const auto& row : rows) {
        // All three counters take part, a negative removed count among them. A total of 1 is
        // written as 0, -1 and -2: 0 + (-1) - (-2) = 1. For 2147483647 the parts are 1073741823,
        // 1073741822 and -2; the first two sum to 2147483645, so adding them first and then taking
        // away -2 stays within qint32.
        SCOPED_TRACE(row.total);
        // Spread the total over the three counters: received + messages - removed.
        profile(QStringLiteral("P"), row.total / 2, row.total - row.total / 2 - 2, -2);
        lookUp(QStringLiteral("P"));
        EXPECT_EQ(w()->E3->text(), QString::number(row.total));
        EXPECT_EQ(w()->E4->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(w()->P1->value(), row.bar);
    }
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

// No rank covers a total below zero, so the text from the previous lookup stays: Rich's 150 gives
// "Мастер", and Poor's 0 + 0 - 1 = -1 leaves it there. The total itself is shown and the bar goes
// to 0.
TEST_F(Info, NegativeTotalKeepsTheRankAndEmptiesTheBar)
{
    profile(QStringLiteral("Rich"), 150);
    profile(QStringLiteral("Poor"), 0, 0, 1);
    profile(QStringLiteral("Poorer"), 0, 0, 5);
    lookUp(QStringLiteral("Rich"));
    ASSERT_EQ(w()->E4->text(), QStringLiteral("Мастер"));
    ASSERT_EQ(w()->P1->value(), 150);

    lookUp(QStringLiteral("Poor"));
    EXPECT_EQ(w()->E3->text(), QStringLiteral("-1"));
    EXPECT_EQ(w()->E4->text(), QStringLiteral("Мастер"));
    EXPECT_EQ(w()->P1->value(), 0);

    lookUp(QStringLiteral("Poorer"));
    EXPECT_EQ(w()->E3->text(), QStringLiteral("-5"));
    EXPECT_EQ(w()->E4->text(), QStringLiteral("Мастер"));
}

TEST_F(Info, NegativeTotalAtFirstKeepsTheInitialRankText)
{
    profile(QStringLiteral("Poor"), 0, 0, 3);
    lookUp(QStringLiteral("Poor"));
    EXPECT_EQ(w()->E3->text(), QStringLiteral("-3"));
    EXPECT_EQ(w()->E4->text(), QStringLiteral("Статус ( ранг )"));
}

// The rows depend on their order, because an unknown state keeps what the row before it showed:
// "3" shows the initial text at first, but "Заблокирован" once "0" has been looked up. "00" after
// "2" keeps "Присутствует", so the state is matched as text and not as the number 0.
TEST_F(Info, StatesAndUnknownStateText)
{
    const struct {
        const char* state;
        const char* shown;
    } rows[] = {
        {"3", "Положение в Чате"}, // before any known state: the initial text stays
        {"0", "Заблокирован"},     {"3", "Заблокирован"}, {"1", "Не присутствует"}, {" 1", "Не присутствует"},
        {"2", "Присутствует"},     {"", "Присутствует"},  {"00", "Присутствует"},   {"1", "Не присутствует"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        profile(QStringLiteral("S"), 4, 0, 0, row.state);
        lookUp(QStringLiteral("S"));
        EXPECT_EQ(w()->E2->text(), QString::fromUtf8(row.shown));
        // An unknown state does not stop the lookup; the counters are still read and shown.
        EXPECT_EQ(w()->E3->text(), QStringLiteral("4"));
    }
}

TEST_F(Info, BlockedParticipantWithAllTheLines)
{
    // The lines are state, received, password, messages, removed, then the texts for E5 to E8. The
    // total is 5 + 0 - 2 = 3. "и кофе" and the last line appear in no field.
    share.write(QStringLiteral("Users/Ева.fil"),
                crlf({"0", "5", "secret", "0", "2", "Особая", "Москва", "eva@mail.ru", "Люблю чай", "и кофе", "1"}));
    lookUp(QStringLiteral("ЕВА")); // another letter case reaches the same profile
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(fields(), (QStringList{QStringLiteral("Заблокирован"), QStringLiteral("3"), QStringLiteral("Посетитель"),
                                     QStringLiteral("Особая"), QStringLiteral("Москва"), QStringLiteral("eva@mail.ru"),
                                     QStringLiteral("Люблю чай"), QStringLiteral("3")}));
}

// Lines missing at the end of a profile count as empty and clear E6 to E8, rather than leaving the
// texts that stood there.
TEST_F(Info, ShortProfileShowsEmptyLines)
{
    share.write(QStringLiteral("Users/Short.fil"), crlf({"2", "1", "pw", "1", "0", "extra"}));
    lookUp(QStringLiteral("Short"));
    EXPECT_EQ(fields(), (QStringList{QStringLiteral("Присутствует"), QStringLiteral("2"), QStringLiteral("Посетитель"),
                                     QStringLiteral("extra"), QString(), QString(), QString(), QStringLiteral("2")}));
}

// Bob's profile exists so that a name treated as a path would show his data. The window is not
// reset between names, so a single one that changed a field would fail the following ones too.
TEST_F(Info, NamesThatFindNothingChangeNothingSilently)
{
    profile(QStringLiteral("Bob"), 1);
    // "../Users/Bob" and the like would reach Bob's profile through a path; no name holds them.
    for (const char* name : {"Nobody", "Введите имя участника Чата", "../Users/Bob", "..\\Users\\Bob", "Users/Bob",
                             "Users\\Bob", "C:Bob", "", "Users"}) {
        SCOPED_TRACE(name);
        lookUp(QString::fromUtf8(name));
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
        EXPECT_EQ(fields(), Initial);
    }
}

TEST_F(Info, UntouchedNameWorksWhenSuchAProfileExists)
{
    profile(QStringLiteral("Введите имя участника Чата"), 12);
    w()->Button1Click();
    EXPECT_EQ(w()->E4->text(), QStringLiteral("Знакомый"));
}

// Unlike an unknown name, these raise one dialog. Its message names a path under users, although
// text.fil is written to the share's root, and the fields keep Bob's values.
TEST_F(Info, SharedDataFileNameGivesTheOpenFailure)
{
    profile(QStringLiteral("Bob"), 30);
    lookUp(QStringLiteral("Bob"));
    const QStringList shown = fields();
    for (const char* name : {"text", "BANNER", "Comms", "History"}) {
        SCOPED_TRACE(name);
        // The recorded dialogs add up over the test; without clearing them, the count of one would
        // hold for the first name only.
        c.dialogs.clear();
        if (QString::fromUtf8(name) == QStringLiteral("text"))
            share.write(QStringLiteral("text.fil"), crlf({"hello"}));
        lookUp(QString::fromUtf8(name));
        ASSERT_EQ(c.dialogs.texts().size(), 1);
        const QString message = c.dialogs.texts().front();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Не удаётся открыть файл \""))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("/users/") + QString::fromUtf8(name) + QStringLiteral(".fil\"."),
                                     Qt::CaseInsensitive))
            << message.toStdString();
        EXPECT_EQ(fields(), shown);
    }
}

// The state is shown before the counters are converted. "1x" stands in the messages line, so the
// lookup stops there with a dialog: Bad's state replaces Good's, while total, rank, texts and bar
// stay Good's.
TEST_F(Info, CounterThatIsNoIntegerLeavesAllButTheState)
{
    profile(QStringLiteral("Good"), 30, 0, 0, "2");
    lookUp(QStringLiteral("Good"));
    QStringList expected = fields();
    share.write(QStringLiteral("Users/Bad.fil"),
                crlf({"0", "1", "pw", "1x", "0", "extra", "home", "mail", "about", "1"}));
    lookUp(QStringLiteral("Bad"));
    EXPECT_EQ(c.dialogs.texts(), QStringList{QStringLiteral("'1x' не является допустимым целым числом.")});
    expected[0] = QStringLiteral("Заблокирован");
    EXPECT_EQ(fields(), expected);
}

TEST_F(Info, WritesNothing)
{
    share.write(QStringLiteral("text.fil"), crlf({"hello"}));
    profile(QStringLiteral("Bob"), 3, 4, 5, "2");
    // Taken after the test's own writes, so that any difference comes from a lookup. The names
    // cover a found profile, a failed open and a name without a profile.
    const auto before = checks::snapshot(share.root());
    for (const char* name : {"Bob", "text", "Nobody", "Default"}) {
        lookUp(QString::fromUtf8(name));
        EXPECT_EQ(checks::snapshot(share.root()), before) << name;
    }
}

TEST_F(Info, ClickingTheButtonLooksUp)
{
    profile(QStringLiteral("Bob"), 60);
    w()->showFront();
    w()->E1->setText(QStringLiteral("Bob"));
    QTest::mouseClick(w()->Button1, Qt::LeftButton);
    EXPECT_EQ(w()->E4->text(), QStringLiteral("Чатер"));
    // Closing only hides the window; the result stays in its fields.
    w()->close();
    EXPECT_FALSE(w()->isVisible());
    EXPECT_EQ(w()->E4->text(), QStringLiteral("Чатер"));
}

TEST_F(Info, TimerFollowsStyleOnly)
{
    // The fields keep their own colours: their text on their white.
    const QPalette before = w()->E2->palette();
    for (const Colour& style : {Colour::rgb(0, 0, 0), Colour::rgb(10, 20, 30), Colour::buttonFace()}) {
        // The style colour is set on the main window's col and reaches this window when its timer
        // handler runs, called here by hand instead of waiting for the interval.
        colours::setBackground(c->CAT->col, style);
        w()->Timer1Timer();
        EXPECT_EQ(colours::background(w()), style);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
            EXPECT_EQ(w()->E2->palette().color(role), before.color(role)) << role;
    }
}

} // namespace
