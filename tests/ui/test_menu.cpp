// The main menu's commands, the colour styles and how the windows follow them, and the
// chat-time clock.

#include "accounts/Registration.h"
#include "accounts/int.h"
#include "admin/Administrator.h"
#include "admin/CPRO.h"
#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "store/files/Layout.h"
#include "store/formats/Lines.h"
#include "support/Fifo.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/BAN.h"
#include "tools/Smile.h"
#include "tools/pos.h"
#include "ui/WindowChecks.h"
#include "widgets/LogView.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSysInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Both paths are relative to the root of the share, the form in which TempShare reads, writes and
// looks up files.
const QString Text = QStringLiteral("text.fil");
const QString Default = QStringLiteral("Users/Default.fil");
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);

// Upcasts to QWidget*, so that a braced list of different widget classes has one element type. A
// range-for over such a list would not compile with mixed pointer types.
QWidget* w(QWidget* widget)
{
    return widget;
}

// Replaces the queue instead of adding to it, so answers left from an earlier step cannot shift
// the next ones. The order is the order of the dialogs: N30Click asks for StyleColour first and
// for the colour of the fields second. An empty optional stands for a cancelled dialog.
void answerColours(ScriptedDialogs& dialogs, std::initializer_list<std::optional<QColor>> answers)
{
    dialogs.colourAnswers.clear();
    for (const auto& a : answers)
        dialogs.colourAnswers.enqueue(a);
}

// M1 is the view of the log, M2 and M3 are the inputs for the name and the message. A style gives
// all three the same colour.
QList<QWidget*> fields(TCAT& cat)
{
    return {cat.M1, cat.M2, cat.M3};
}

struct MenuTest : ::testing::Test {
    // The order of the members matters: the client is built on share.root() and cat is bound to a
    // window of the client, so each needs the one before it. Destruction runs backwards, and the
    // client goes before its folder.
    TempShare share;
    TestClient client{share.root()};
    TCAT& cat = *client->CAT;

    // Calls the timer's handler directly, so a refresh happens exactly where a test asks for it
    // and no event loop or waiting is involved.
    void tick() { cat.Timer1Timer(); }
    // The clock as its three captions show it, "h:m:s".
    std::string clock() const
    {
        // The numbers are not padded: 75 seconds read "0:1:15". The result is a std::string so
        // that a failed comparison prints it readably.
        return QString(cat.P1->text() + QLatin1Char(':') + cat.P2->text() + QLatin1Char(':') + cat.P3->text())
            .toStdString();
    }
    int boxes(ScriptedDialogs::Shown::Kind kind) const
    {
        return int(std::count_if(client.dialogs.shown.begin(), client.dialogs.shown.end(),
                                 [kind](const ScriptedDialogs::Shown& s) { return s.kind == kind; }));
    }
    // The windows that copy StyleColour at each tick of their own timer.
    void tickFollowers()
    {
        client->BANNER->Timer1Timer();
        client->IntP->Timer1Timer();
        client->QM->Timer1Timer();
        client->SCB->Timer1Timer();
        client->Cadm->Timer1Timer();
        client->PPos->Timer1Timer();
    }
    // Must list the same windows as tickFollowers(). A window that is here but is not ticked there
    // would still have its old colour when it is checked.
    QList<QWidget*> followers()
    {
        return {client->BANNER, client->IntP, client->QM, client->SCB, client->Cadm, client->PPos};
    }
};

} // namespace

// ---- Styles --------------------------------------------------------------------------

struct StyleRow {
    const char* caption;
    // A pointer to member, so a row names the menu item without needing a window; the test
    // resolves it with cat.*row.item.
    QAction* TCAT::*item;
    Colour style;
    // The colour of M1, M2 and M3, while style is the one for StyleColour and the windows.
    Colour fields;
    QColor fieldText, labelText; // the text on the fields, on StyleColour
};

// Checks each style in three stages: right after the command, after the main window's tick, and
// after the ticks of the secondary windows. The four colours are StyleColour and those of M1, M2
// and M3.
TEST_F(MenuTest, EachStyleSetsItsFourColoursAndTheRestFollowsAtTheNextTick)
{
    // The rows run one after another on the same window, so each style is applied over the one
    // before it.
    const StyleRow rows[] = {
        {"Синий", &TCAT::N7, Colour::rgb(150, 150, 200), Colour::rgb(100, 100, 255), Black, Black},
        {"Красный", &TCAT::N4, Colour::rgb(255, 50, 50), Colour::rgb(255, 100, 100), Black, Black},
        {"Серый", &TCAT::N9, Colour::buttonFace(), Colour::rgb(255, 251, 240), Black, Black},
        {"Зеленый", &TCAT::N10, Colour::rgb(50, 255, 50), Colour::rgb(100, 255, 100), Black, Black},
        {"Белый", &TCAT::N11, Colour::rgb(255, 255, 255), Colour::rgb(255, 255, 255), Black, Black},
        {"Черный", &TCAT::N12, Colour::rgb(0, 0, 0), Colour::rgb(0, 0, 0), White, White},
        {"Смешаный 1", &TCAT::N13, Colour::rgb(255, 255, 0), Colour::rgb(255, 150, 0), Black, Black},
        {"Смешаный 2", &TCAT::N21, Colour::rgb(255, 150, 0), Colour::rgb(255, 255, 0), Black, Black},
        // The brown of StyleColour is dark: white reads better on it.
        {"Смешаный 3", &TCAT::N31, Colour::rgb(150, 100, 50), Colour::rgb(255, 255, 0), Black, White},
    };
    tick();
    for (const StyleRow& row : rows) {
        SCOPED_TRACE(row.caption);
        QAction* item = cat.*row.item;
        // Menu captions may hold '&' to mark the shortcut letter, so it is removed before
        // comparing. A mismatch ends the test, because the colours below would then be checked
        // against the wrong command.
        ASSERT_EQ(QString(item->text()).remove(QLatin1Char('&')), QString::fromUtf8(row.caption));
        // From the second row on this is the colour of the previous style. When "Красный" is
        // triggered, for example, the window still has to show (150, 150, 200) until the tick.
        const Colour windowBefore = colours::background(&cat);
        item->trigger();

        // The command sets the four colours and nothing else.
        EXPECT_EQ(colours::ownBackground(cat.col), row.style);
        EXPECT_EQ(cat.styleColour(), row.style);
        for (QWidget* f : fields(cat))
            EXPECT_EQ(colours::ownBackground(f), row.fields) << f->objectName().toStdString();
        EXPECT_EQ(colours::background(&cat), windowBefore);

        // The main window's next refresh spreads them.
        tick();
        // background() gives the colour a widget shows, also when it comes from its window,
        // whereas ownBackground() gives the one set on the widget itself, or nothing. These
        // widgets may get the style either way.
        for (QWidget* c : {w(&cat), w(cat.CB1), w(cat.GroupBox1), w(cat.GroupBox2), w(cat.P1), w(cat.Hours)})
            EXPECT_EQ(colours::background(c), row.style) << c->objectName().toStdString();
        EXPECT_EQ(colours::background(cat.Panel2), row.fields);
        EXPECT_EQ(colours::background(cat.Panel3), row.fields);
        for (QWidget* f : fields(cat))
            EXPECT_EQ(f->palette().color(QPalette::Text), row.fieldText) << f->objectName().toStdString();

        // The secondary windows follow at their own timers' next tick.
        tickFollowers();
        for (QWidget* window : followers())
            EXPECT_EQ(colours::ownBackground(window), row.style) << window->objectName().toStdString();
        // The labels lie on StyleColour and not on a field, so their text is chosen apart from
        // that of the fields. "Смешаный 3" has both: black on the yellow fields, white on the
        // brown windows.
        for (QWidget* label : {w(client->BANNER->Label1), w(client->IntP->Label1), w(client->IntP->Label2)})
            EXPECT_EQ(colours::text(label), row.labelText) << label->objectName().toStdString();
        // The registration window, the profile editor and the about window keep the system colour.
        for (QWidget* window : {w(client->Reg), w(client->Admin), w(client->Dev)})
            EXPECT_EQ(colours::ownBackground(window), std::nullopt) << window->objectName().toStdString();
    }
}

TEST_F(MenuTest, TextIsWhiteOnDarkColoursAndBlackOnLightOnes)
{
    struct Row {
        const char* name;
        // A function, because the rows reach their colours in two ways: through the scripted
        // colour dialogs or through a style command.
        std::function<void()> choose;
        bool dark; // StyleColour and the fields: their texts are white
        // Keeps "dark" and "black" apart: (0, 0, 0) and (0, 0, 1) both get white text, but
        // isExactlyBlack() holds for the first alone.
        bool exactlyBlack;
    };
    const Row rows[] = {
        {"own (0, 0, 0)",
         [&] {
             answerColours(client.dialogs, {QColor(0, 0, 0), QColor(0, 0, 0)});
             cat.N30Click();
         },
         true, true},
        // Near black reads as black does, though it is not exactly black.
        {"own (0, 0, 1)",
         [&] {
             answerColours(client.dialogs, {QColor(0, 0, 1), QColor(0, 0, 1)});
             cat.N30Click();
         },
         true, false},
        {"own (200, 200, 200)",
         [&] {
             answerColours(client.dialogs, {QColor(200, 200, 200), QColor(200, 200, 200)});
             cat.N30Click();
         },
         false, false},
        {"Черный", [&] { cat.N12Click(); }, true, true},
        {"Серый", [&] { cat.N9Click(); }, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.choose();
        tick();
        tickFollowers();
        // One expected colour serves the fields and the labels, since in each row StyleColour and
        // the fields are both dark or both light.
        const QColor text = row.dark ? White : Black;
        for (QWidget* f : fields(cat))
            EXPECT_EQ(f->palette().color(QPalette::Text), text);
        // The view's scroll bar keeps the system's colours: its arrows stay visible on its buttons.
        const QPalette bar = cat.M1->verticalScrollBar()->palette();
        // The scroll bar is a child of M1, and Qt passes a parent's palette on to its children.
        // Comparing with the application's palette shows that the colours set on the view do not
        // reach it.
        for (QPalette::ColorRole role :
             {QPalette::ButtonText, QPalette::Button, QPalette::Window, QPalette::WindowText})
            EXPECT_EQ(bar.color(role), QApplication::palette().color(role)) << role;
        for (QWidget* label : {w(client->BANNER->Label1), w(client->IntP->Label1), w(client->IntP->Label2)})
            EXPECT_EQ(colours::text(label), text);
        EXPECT_EQ(cat.styleColour().isExactlyBlack(), row.exactlyBlack);
    }
    // "Серый" gives back a reference to the system colour, not its RGB value of the moment.
    EXPECT_TRUE(cat.styleColour().isSystem());
    // These last checks read what the final row left behind, so "Серый" has to stay last in the
    // table. QM got its colour from tickFollowers(), which shows that the copy keeps the reference
    // too.
    EXPECT_TRUE(colours::ownBackground(client->QM)->isSystem());
}

// Runs the four pairs of confirmed and cancelled answers twice, on a new client and after "Синий".
// A cancelled dialog leaves its part of the colours as it was, and the other dialog still counts.
TEST_F(MenuTest, OwnColourDialogCombinations)
{
    const QColor first(10, 20, 30);
    const QColor second(200, 100, 50);
    // What M2 and M3 show as long as no colour has been chosen for the fields.
    const Colour highlight = Colour::buttonHighlight();
    struct Row {
        const char* name;
        bool styleFirst; // "Синий" before "Свой цвет"
        std::optional<QColor> answer1, answer2;
        Colour style, view, lines; // StyleColour, M1 as shown after a tick, M2 and M3
        // The first colour if it was confirmed, otherwise white. After "Синий" with the first
        // dialog cancelled it is still white, not (150, 150, 200), since a style does not move the
        // dialog's start.
        QColor initial2;           // where the second dialog starts
    };
    // The two colours of "Синий", as in the table of styles above.
    const Colour blueStyle = Colour::rgb(150, 150, 200), blueFields = Colour::rgb(100, 100, 255);
    const Row rows[] = {
        {"fresh, both confirmed", false, first, second, Colour::fromQColor(first), Colour::fromQColor(second),
         Colour::fromQColor(second), first},
        // M1 has no colour of its own yet: it shows the window's, which takes StyleColour.
        {"fresh, first only", false, first, std::nullopt, Colour::fromQColor(first), Colour::fromQColor(first),
         highlight, first},
        {"fresh, second only", false, std::nullopt, second, Colour::buttonFace(), Colour::fromQColor(second),
         Colour::fromQColor(second), White},
        {"fresh, both cancelled", false, std::nullopt, std::nullopt, Colour::buttonFace(), Colour::buttonFace(),
         highlight, White},
        {"after a style, both confirmed", true, first, second, Colour::fromQColor(first), Colour::fromQColor(second),
         Colour::fromQColor(second), first},
        {"after a style, first only", true, first, std::nullopt, Colour::fromQColor(first), blueFields, blueFields,
         first},
        {"after a style, second only", true, std::nullopt, second, blueStyle, Colour::fromQColor(second),
         Colour::fromQColor(second), White},
        {"after a style, both cancelled", true, std::nullopt, std::nullopt, blueStyle, blueFields, blueFields, White},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own client: the chosen colours and the dialog's last confirmed colour
        // would otherwise carry over into the next row.
        TempShare fresh;
        TestClient c(fresh.root());
        // Hides the fixture's cat on purpose of scope: the calls and checks below all concern this
        // row's client.
        TCAT& cat = *c->CAT;
        cat.Timer1Timer();
        if (row.styleFirst)
            cat.N7Click();
        // Both answers are queued beforehand, because N30Click runs its two dialogs within the one
        // call.
        answerColours(c.dialogs, {row.answer1, row.answer2});
        cat.N30Click();
        // Needed for the view: without a colour of its own M1 shows the window's, and the window
        // takes StyleColour at the tick.
        cat.Timer1Timer();

        // The second dialog comes even when the first was cancelled. The assertion also guards the
        // two indexes below.
        ASSERT_EQ(c.dialogs.shown.size(), 2);
        EXPECT_EQ(c.dialogs.shown[0].initialColour, White);
        EXPECT_EQ(c.dialogs.shown[1].initialColour, row.initial2);
        EXPECT_EQ(cat.styleColour(), row.style);
        EXPECT_EQ(colours::background(cat.M1), row.view);
        EXPECT_EQ(colours::background(cat.M2), row.lines);
        EXPECT_EQ(colours::background(cat.M3), row.lines);
        EXPECT_EQ(colours::background(&cat), row.style);
        // shown holds the colour dialogs as well, texts() does not, so this says that no message
        // appeared.
        EXPECT_TRUE(c.dialogs.texts().isEmpty());
    }
}

// Each N30Click adds two starts. The first call begins on white, confirms (1, 2, 3), and its
// second dialog starts there. The second call starts twice on (1, 2, 3), since its first dialog is
// cancelled, and then confirms (4, 5, 6), where both dialogs of the third call start.
TEST_F(MenuTest, TheColourDialogStartsOnTheColourLastConfirmed)
{
    answerColours(client.dialogs, {QColor(1, 2, 3), std::nullopt});
    cat.N30Click();
    answerColours(client.dialogs, {std::nullopt, QColor(4, 5, 6)});
    cat.N30Click();
    cat.N30Click();
    QList<QColor> starts;
    for (const auto& s : client.dialogs.shown)
        starts << s.initialColour;
    EXPECT_EQ(starts, (QList<QColor>{White, QColor(1, 2, 3), QColor(1, 2, 3), QColor(1, 2, 3), QColor(4, 5, 6),
                                     QColor(4, 5, 6)}));
    // A style command is no confirmed colour of the dialog.
    cat.N12Click();
    cat.N30Click();
    EXPECT_EQ(client.dialogs.shown.constLast().initialColour, QColor(4, 5, 6));
}

// ---- The chat-time clock -------------------------------------------------------------

TEST_F(MenuTest, ClockShowsTheTimeSinceItsOriginOnTheMonotonicClock)
{
    EXPECT_EQ(clock(), "0:0:0");
    // The test owns the clock: client.monotonicMs is the time the client sees, so hours pass
    // without waiting. The value at this point is the origin, as nothing has moved it since the
    // client was built.
    const qint64 origin = client.monotonicMs;
    struct Row {
        qint64 ms;
        const char* shown;
    };
    // Parts of a second are dropped, not rounded: 999 ms still show "0:0:0". 21599000 ms are 21599
    // s, that is 5 * 3600 + 59 * 60 + 59. The last row is the last full second before sixty hours.
    const Row rows[] = {
        {999, "0:0:0"},       {1000, "0:0:1"},    {59999, "0:0:59"},     {60000, "0:1:0"},
        {3599999, "0:59:59"}, {3600000, "1:0:0"}, {21599000, "5:59:59"}, {215999000, "59:59:59"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ms);
        // Set from the origin and not added to the previous row, so ms is the whole time shown and
        // the rows do not build on each other.
        client.monotonicMs = origin + row.ms;
        cat.TimeTimer();
        EXPECT_EQ(clock(), std::string(row.shown));
    }
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

// The clock is computed from the elapsed time and not by counting ticks. 840500 ms are 840 whole
// seconds, so a single tick goes straight to "0:14:0".
TEST_F(MenuTest, ClockTicksThatCameLateOrTwiceNeitherLoseNorAddTime)
{
    // Fourteen minutes in which the timer's events did not come: one tick shows them all.
    client.monotonicMs += 14 * 60 * 1000 + 500;
    cat.TimeTimer();
    EXPECT_EQ(clock(), "0:14:0");
    // Ticks that come without time passing count nothing.
    for (int i = 0; i < 5; ++i)
        cat.TimeTimer();
    EXPECT_EQ(clock(), "0:14:0");
}

TEST_F(MenuTest, ResetBetweenTwoTicks)
{
    client.monotonicMs += 75 * 1000 + 600;
    cat.TimeTimer();
    // 75600 ms give 75 whole seconds; the 600 ms left over matter for the reset below.
    EXPECT_EQ(clock(), "0:1:15");
    cat.N27->trigger();
    // The captions go back to zero with the command itself, without waiting for a tick.
    EXPECT_EQ(clock(), "0:0:0");
    // Counted from the reset: the 600 ms before it are gone.
    client.monotonicMs += 999;
    // Had the 600 ms survived the reset, 1599 ms would have passed by now and the clock would show
    // "0:0:1".
    cat.TimeTimer();
    EXPECT_EQ(clock(), "0:0:0");
    client.monotonicMs += 1;
    cat.TimeTimer();
    EXPECT_EQ(clock(), "0:0:1");
}

TEST_F(MenuTest, AfterSixtyHoursTheClockStartsAgainAndSaysSoOnce)
{
    constexpr qint64 SixtyHours = 60LL * 60 * 60 * 1000;
    const qint64 origin = client.monotonicMs;
    // One millisecond short of the limit, which the clock must still show as "59:59:59" without a
    // message.
    client.monotonicMs = origin + SixtyHours - 1;
    cat.TimeTimer();
    EXPECT_EQ(clock(), "59:59:59");
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
    client.monotonicMs = origin + SixtyHours;
    cat.TimeTimer();
    EXPECT_EQ(clock(), "0:0:0");
    ASSERT_EQ(client.dialogs.texts(), QStringList{QStringLiteral("Таймер уже сдох!")});
    EXPECT_EQ(client.dialogs.shown.constFirst().kind, ScriptedDialogs::Shown::Information);
    // Sixty-one hours after the first origin the clock shows one hour, so it counts anew from the
    // sixty-hour point.
    client.monotonicMs = origin + SixtyHours + 3600 * 1000;
    cat.TimeTimer();
    EXPECT_EQ(clock(), "1:0:0");
    // Still the one message from the restart: the later tick did not repeat it.
    EXPECT_EQ(client.dialogs.shown.size(), 1);
}

// ---- "Окно чата" ---------------------------------------------------------------------

TEST_F(MenuTest, ClearEmptiesTheSharedLogAndEveryViewFollows)
{
    share.write(Text, crlf({"---A---", "hello", " "}));
    // A second client on the same root plays another participant, who sees the change through the
    // shared file alone.
    TestClient other(share.root());
    tick();
    other->CAT->Timer1Timer();
    // The three lines of the log and the empty line that a refresh adds.
    ASSERT_EQ(cat.viewLines().size(), 4);

    // Asked once; No leaves the log and the view as they are.
    cat.N2->trigger();
    // No answer was queued, and the scripted question then counts as answered with No.
    ASSERT_EQ(client.dialogs.shown.size(), 1);
    EXPECT_EQ(client.dialogs.shown[0].kind, ScriptedDialogs::Shown::Question);
    EXPECT_EQ(client.dialogs.shown[0].text, QStringLiteral("Очистить беседу для всех участников?"));
    EXPECT_EQ(cat.viewLines().size(), 4);
    EXPECT_EQ(share.read(Text), crlf({"---A---", "hello", " "}));

    // Empties the record of shown dialogs, so that the count after the second command starts from
    // zero.
    client.dialogs.clear();
    client.dialogs.yesNoAnswers.enqueue(true);
    cat.N2->trigger();
    ASSERT_EQ(client.dialogs.shown.size(), 1);
    client.dialogs.clear();
    // Checked before any refresh: the command empties the view itself, and the refresh's empty
    // line is not there yet.
    EXPECT_TRUE(cat.viewLines().isEmpty());
    EXPECT_TRUE(cat.M1->toPlainText().isEmpty());
    // The log is cut to zero length and not deleted, so the next refresh still finds a file to
    // read.
    EXPECT_TRUE(share.exists(Text));
    EXPECT_EQ(share.read(Text), QByteArray());

    // At the next refresh each view holds the empty log plus the refresh's empty line.
    tick();
    other->CAT->Timer1Timer();
    EXPECT_EQ(cat.viewLines(), store::Lines{""});
    EXPECT_EQ(other->CAT->viewLines(), store::Lines{""});
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(MenuTest, ClearThatCannotWriteLeavesTheViewEmptyUntilTheRefresh)
{
    share.write(QStringLiteral("text.fil/inside"), "x"); // "text.fil" is a folder: no file to write
    cat.setViewLines({"kept"});
    client.dialogs.yesNoAnswers.enqueue(true);
    cat.N2Click();
    // The question is not among texts(), so the one entry here is the message about the failure.
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся создать файл \"")));
    // The view is emptied although the log could not be written; it does not wait for the write to
    // succeed.
    EXPECT_TRUE(cat.viewLines().isEmpty());
    EXPECT_FALSE(client->hasEnded());
}

TEST_F(MenuTest, RefreshCommandLoadsTheLogAtOnceWithoutTheEmptyLine)
{
    share.write(Text, crlf({"one"}));
    tick();
    TestClient other(share.root());
    other->CAT->Timer1Timer();
    other->CAT->M2->setText(QStringLiteral("B"));
    other->CAT->M3->setText(QStringLiteral("new"));
    // Sending appends the name line, the message and a line with one space. This client's view was
    // last filled before that, so the new lines can reach it through N3 alone.
    other->CAT->B1Click();

    cat.N3->trigger();
    // A tick would have added an empty line at the end; the command shows the log's lines as they
    // are.
    EXPECT_EQ(cat.viewLines(), (store::Lines{"one", "---B---", "new", " "}));
    EXPECT_EQ(cat.M1->toPlainText(), QStringLiteral("one\n---B---\nnew\n "));
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

// The new share has no log, so opening it fails. The old lines must survive, which means the view
// may not be emptied before the file has been read.
TEST_F(MenuTest, RefreshCommandWithoutALogReportsAndKeepsTheView)
{
    cat.setViewLines({"mine"});
    cat.N3Click();
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся открыть файл \"")));
    EXPECT_EQ(cat.viewLines(), store::Lines{"mine"});
}

// ---- "ВЫХОД" -------------------------------------------------------------------------

TEST_F(MenuTest, ExitBeforeAnyLoginMarksDefaultAbsentAndChangesNothingElse)
{
    share.writeProfile(QStringLiteral("Default"), "2", "3", "", "7", "1");
    const QByteArray before = share.read(Default);
    tick();
    // Without a login the client runs under the profile "Default", and that is the one its exit
    // marks.
    ASSERT_EQ(cat.CurrentUser, QStringLiteral("Default"));
    const auto files = checks::snapshot(share.root());

    cat.N5->trigger();
    EXPECT_TRUE(client->hasEnded());
    // The first line of a profile is its state: "1" is absent and "0" blocked. The exit replaces
    // what stands before the first CRLF and must leave the remaining bytes alone.
    EXPECT_EQ(share.read(Default), "1" + before.mid(before.indexOf("\r\n")));
    // The earlier snapshot with just this profile's new content put in. Equality then shows that
    // the exit changed, added and removed no other file.
    auto expected = files;
    expected[share.path(Default)] = share.read(Default);
    EXPECT_EQ(checks::snapshot(share.root()), expected);
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(MenuTest, ExitOfABlockedProfileWritesNothing)
{
    share.writeProfile(QStringLiteral("Default"), "0");
    tick();
    const auto files = checks::snapshot(share.root());
    cat.N5Click();
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(checks::snapshot(share.root()), files);
}

TEST_F(MenuTest, ExitWritesOnAFreshReadOfTheProfile)
{
    // Since this client's last refresh another client counted a message: it is kept.
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "4");
    // The client now knows the profile with a count of 4, while the file is about to say 5. An
    // exit that wrote back what the tick had read would undo the other client's message.
    tick();
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "5");
    QByteArray expected = share.read(Default);
    // Replacing one byte is enough, because the state "2" is a single character.
    expected[0] = '1';
    cat.N5Click();
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(share.read(Default), expected);

    // Since the last refresh the profile was blocked: the block is kept.
    TestClient other(share.root());
    share.writeProfile(QStringLiteral("Default"), "2");
    other->CAT->Timer1Timer();
    share.writeProfile(QStringLiteral("Default"), "0");
    const QByteArray blocked = share.read(Default);
    // The exit has to look at the state in the file again: the "2" from the last refresh would
    // have let it write "1" over the block.
    other->CAT->N5Click();
    EXPECT_TRUE(other->hasEnded());
    EXPECT_EQ(share.read(Default), blocked);
}

TEST_F(MenuTest, ExitUnderAProfileThatDoesNotExistWritesNothingAndEnds)
{
    tick();
    // Set directly, since this puts the client under a name for which the share has no profile
    // file.
    cat.CurrentUser = QStringLiteral("Nobody");
    const auto files = checks::snapshot(share.root());
    cat.N5Click();
    EXPECT_TRUE(client->hasEnded());
    EXPECT_EQ(checks::snapshot(share.root()), files);
    EXPECT_FALSE(share.exists(QStringLiteral("Users/Nobody.fil")));
}

TEST_F(MenuTest, ExitThatCannotWriteShowsTheFailureAndStillEnds)
{
    share.writeProfile(QStringLiteral("Default"), "2");
    tick();
    TestClient other(share.root());
    {
        // Another client holds the shared folder's lock longer than a step may wait.
        const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
        // The lock is held as long as this variable lives, so it has to be named and outlive
        // N5Click. It is released at the end of the block, before the profile is read below.
        const auto held = other->folder().lock();
        cat.N5Click();
    }
    // The message names this computer, because both clients of the test run on it.
    EXPECT_EQ(
        client.dialogs.texts(),
        QStringList{QStringLiteral(
                        "Общая папка занята другим участником (компьютер %1). Ничего не записано, попробуйте ещё раз.")
                        .arg(QSysInfo::machineHostName())});
    EXPECT_TRUE(client->hasEnded()) << "a participant who cannot write can still leave";
    EXPECT_EQ(share.read(Default).left(3), QByteArray("2\r\n"));
}

TEST_F(MenuTest, ExitEndsTheProgramWhateverStandsAtTheLocksName)
{
    // The lock is a folder, and each case puts something else under its name. A FIFO is the
    // hardest: opening one for reading normally blocks until a writer comes. The link leads to a
    // folder but must be refused all the same.
    const struct {
        const char* what;
        std::function<bool(const QString& lock)> put;
        const char* unavailable = nullptr; // why this system has no such thing
    } cases[] = {
        {"a FIFO", makeFifo, fifoUnavailable()},
        {"a file",
         [](const QString& lock) {
             QFile f(lock);
             return f.open(QIODevice::WriteOnly) && f.write("4242\n") == 5;
         }},
        {"a link", [](const QString& lock) { return QFile::link(QStringLiteral("/tmp"), lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unavailable) {
            // Says in the output why a case was left out, so that a pass on such a system is not
            // taken for a full run.
            std::printf("not tried: %s: %s\n", c.what, c.unavailable);
            continue;
        }
        // A share for each case, so that the name of the lock is still free when the next obstacle
        // is put there.
        TempShare broken;
        broken.writeProfile(QStringLiteral("Default"), "2");
        TestClient leaving(broken.root());
        // The refresh runs before the obstacle is in place, so the client knows its profile and
        // the exit is the step that meets the obstacle.
        leaving->CAT->Timer1Timer();
        ASSERT_TRUE(c.put(broken.path(store::SharedFolder::lockFileName())));
        QElapsedTimer took;
        took.start();
        leaving->CAT->N5Click();
        // A wait for a lock makes sense when another participant will release it; an obstacle does
        // not go away, so the exit may not wait for it.
        EXPECT_LT(took.elapsed(), 3000) << "answered at once, not after a wait";
        ASSERT_EQ(leaving.dialogs.texts().size(), 1);
        EXPECT_TRUE(leaving.dialogs.texts()[0].startsWith(
            QStringLiteral("Общую папку нельзя заблокировать: на месте папки блокировки \"%1\"")
                .arg(broken.path(store::SharedFolder::lockFileName()))))
            << leaving.dialogs.texts()[0].toStdString();
        EXPECT_TRUE(leaving->hasEnded());
        EXPECT_EQ(broken.read(QStringLiteral("Users/Default.fil")).left(3), QByteArray("2\r\n"));
    }
}

// ---- "Дополнительно" and "Помощь" ----------------------------------------------------

TEST_F(MenuTest, BeepAndErrorChangeNothing)
{
    share.write(Text, crlf({"line"}));
    tick();
    const auto files = checks::snapshot(share.root());
    const store::Lines view = cat.viewLines();

    cat.N19->trigger();
    client.dialogs.noCancelAnswers.enqueue(Dialogs::Button::No);
    cat.N20->trigger();
    cat.N20->trigger(); // closed by Cancel (or its close box)

    // The beep is recorded among the dialogs too: one beep and two error boxes.
    ASSERT_EQ(client.dialogs.shown.size(), 3);
    EXPECT_EQ(client.dialogs.shown[0].kind, ScriptedDialogs::Shown::Beep);
    for (int i : {1, 2}) {
        EXPECT_EQ(client.dialogs.shown[i].kind, ScriptedDialogs::Shown::ErrorNoCancel);
        EXPECT_EQ(client.dialogs.shown[i].text, QStringLiteral("Ошибка !"));
        EXPECT_EQ(client.dialogs.shown[i].title, QStringLiteral("Ошибка"));
    }
    EXPECT_EQ(checks::snapshot(share.root()), files);
    EXPECT_EQ(cat.viewLines(), view);
    EXPECT_FALSE(client->hasEnded());
}

TEST_F(MenuTest, CommandsThatShowAWindow)
{
    const struct {
        QAction* item;
        QWidget* window;
    } rows[] = {
        {cat.N16, client->SCB},  {cat.N18, client->Cadm}, {cat.N24, client->Dev},
        {cat.N22, client->PPos}, {cat.N23, client->hist},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item->text().toStdString());
        // Stops the test if the window is already open, since the check after the trigger would
        // then prove nothing.
        ASSERT_FALSE(row.window->isVisible());
        row.item->trigger();
        EXPECT_TRUE(row.window->isVisible());
    }
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
    // The version history was loaded by the opening.
    EXPECT_EQ(client->hist->historyLines(), store::layout::historyTexts());
}
