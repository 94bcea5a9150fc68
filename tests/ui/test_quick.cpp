// The quick messages window: layout, phrases and emoticons in the message line, the
// action buttons' lines in the chat log.

#include "chat/CHAT.h"
#include "store/formats/Lines.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/Smile.h"
#include "ui/WindowChecks.h"
#include "widgets/Colour.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Starting content of the shared log. Tests build the bytes they expect by appending to it, so a
// post that altered or dropped an earlier line would show up as a mismatch.
const QByteArray Log = crlf({"---Анна---", "привет", " "});

// Each test gets a fresh share and one client that has already loaded the log. Buttons are pressed
// in the quick messages window, then checked in three places: the chat window's message line, the
// chat window's view and the bytes of text.fil on the share. The client's timers are stepped by
// hand through tick(), so a view changes only where a test makes it change.
class Quick : public ::testing::Test {
protected:
    void SetUp() override
    {
        share.write(QStringLiteral("text.fil"), Log);
        tick(c);
    }
    // Runs one refresh and requires that it raised no dialog. The ASSERT leaves only this helper:
    // a failure during SetUp keeps the test body from running, but a failure in a tick called from
    // a test body is recorded and the test goes on.
    static void tick(TestClient& client)
    {
        client->CAT->Timer1Timer();
        ASSERT_TRUE(client.dialogs.texts().isEmpty()) << client.dialogs.texts().join(QLatin1Char('|')).toStdString();
    }
    TQM* w() { return c->QM; }
    QLineEdit* line() { return c->CAT->M3; }
    // Looks the button up by object name. A name that matches nothing gives a null pointer, which
    // the callers use without a check.
    QPushButton* button(const char* name) { return w()->findChild<QPushButton*>(QLatin1String(name)); }

    // Must stay declared before the client, which is built from its root path. Members are
    // destroyed in reverse order, so the client is also gone before the share.
    TempShare share;
    TestClient c{share.root()};
};

TEST_F(Quick, Layout)
{
    checks::expectWindow(w(), "QM", "Быстрые сообщения", 610, 483);
    EXPECT_EQ(w()->pos(), QPoint(257, 130));
    // Rows are 56 apart and buttons 57 high, so neighbours overlap by one pixel: Button10 covers 0
    // to 56 and Button12 starts at 56. Button23 is 113 high, which is 56 + 57, and so spans the
    // last two rows.
    checks::expectControls(w(), {
                                    {"Button10", "QPushButton", {0, 0, 209, 57}, "Привет !"},
                                    {"Button11", "QPushButton", {208, 0, 201, 57}, "Всё отлично !"},
                                    {"Button1", "QPushButton", {432, 0, 57, 57}, ":-)"},
                                    {"Button2", "QPushButton", {488, 0, 57, 57}, ":-I"},
                                    {"Button3", "QPushButton", {544, 0, 57, 57}, ":-("},
                                    {"Button12", "QPushButton", {0, 56, 209, 57}, "Как дела ?"},
                                    {"Button13", "QPushButton", {208, 56, 201, 57}, "Всё хорошо !"},
                                    {"Button4", "QPushButton", {432, 56, 57, 57}, ":-o"},
                                    {"Button9", "QPushButton", {488, 56, 57, 57}, ":-/"},
                                    {"Button6", "QPushButton", {544, 56, 57, 57}, ";-)"},
                                    {"Button14", "QPushButton", {0, 112, 209, 57}, "Давай дружить ?"},
                                    {"Button15", "QPushButton", {208, 112, 201, 57}, "Всё нормально !"},
                                    {"Button7", "QPushButton", {432, 112, 57, 57}, ":-$"},
                                    {"Button8", "QPushButton", {488, 112, 57, 57}, "$ $ $"},
                                    {"Button5", "QPushButton", {544, 112, 57, 57}, ":-#"},
                                    {"Button16", "QPushButton", {0, 168, 209, 57}, "Не флуди !"},
                                    {"Button17", "QPushButton", {208, 168, 201, 57}, "Всё плохо !"},
                                    {"Button24", "QPushButton", {408, 168, 193, 57}, "Я обиделся !"},
                                    {"Button18", "QPushButton", {0, 224, 209, 57}, "Полегче !"},
                                    {"Button19", "QPushButton", {208, 224, 201, 57}, "Всё ужасно !"},
                                    {"Button26", "QPushButton", {408, 224, 193, 57}, "Я обиделась !"},
                                    {"Button20", "QPushButton", {0, 280, 409, 57}, "Захотел повеситься"},
                                    {"Button25", "QPushButton", {408, 280, 193, 57}, "Я обиделось !"},
                                    {"Button21", "QPushButton", {0, 336, 409, 57}, "Начал прыгать от радости"},
                                    {"Button23", "QPushButton", {408, 336, 193, 113}, "Выход"},
                                    {"Button22", "QPushButton", {0, 392, 409, 57}, "Стал тихим и незаметным"},
                                });
    // The table above checks only the buttons it names; the count catches an extra one.
    EXPECT_EQ(w()->findChildren<QPushButton*>().size(), 26);

    std::vector<checks::FontRow> fonts;
    for (const char* name :
         {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "Button7", "Button8", "Button9"})
        fonts.push_back({name, "Times New Roman", 16, false, false});
    for (const char* name :
         {"Button10", "Button11", "Button12", "Button13", "Button14", "Button15", "Button16", "Button17", "Button18",
          "Button19", "Button20", "Button21", "Button22", "Button24", "Button25", "Button26"})
        fonts.push_back({name, "Times New Roman", 14, true, true});
    fonts.push_back({"Button23", "Times New Roman", 28, true, false});
    for (const checks::FontRow& row : fonts)
        checks::expectFonts(w(), {row});

    // The order follows the numbers in the names, not the position on screen: focus starts at
    // Button1 in the right-hand block and reaches Button10, at the top left, tenth.
    checks::expectTabOrder(w(), {"Button1",  "Button2",  "Button3",  "Button4",  "Button5",  "Button6",  "Button7",
                                 "Button8",  "Button9",  "Button10", "Button11", "Button12", "Button13", "Button14",
                                 "Button15", "Button16", "Button17", "Button18", "Button19", "Button20", "Button21",
                                 "Button22", "Button23", "Button24", "Button25", "Button26"});

    // The fixture's client is built without the second argument; the timer is checked on a client
    // that passes true for it.
    TestClient running(share.root(), true);
    EXPECT_EQ(running->QM->Timer1->interval(), 1000);
    EXPECT_TRUE(running->QM->Timer1->isActive());
}

TEST_F(Quick, EmoticonsAppendPhrasesReplace)
{
    w()->showFront();
    line()->setText(QStringLiteral("abc"));
    QTest::mouseClick(w()->Button1, Qt::LeftButton);
    EXPECT_EQ(line()->text(), QStringLiteral("abc:-)"));
    QTest::mouseClick(w()->Button8, Qt::LeftButton);
    // The inserted text ends with a space that the button's label lacks, so a second click gives
    // "$ $ $ $ $ $ " with the groups still apart.
    EXPECT_EQ(line()->text(), QStringLiteral("abc:-)$ $ $ "));
    QTest::mouseClick(w()->Button8, Qt::LeftButton);
    EXPECT_EQ(line()->text(), QStringLiteral("abc:-)$ $ $ $ $ $ "));
    QTest::mouseClick(w()->Button10, Qt::LeftButton);
    // A phrase discards whatever the line held, emoticons included; the emoticon clicked next is
    // appended to the phrase.
    EXPECT_EQ(line()->text(), QStringLiteral("Привет !"));
    QTest::mouseClick(w()->Button6, Qt::LeftButton);
    EXPECT_EQ(line()->text(), QStringLiteral("Привет !;-)"));
    EXPECT_TRUE(w()->isVisible());
    // These buttons only edit the message line. Nothing reaches the log until the line is sent.
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), Log);
    w()->hide();
}

TEST_F(Quick, EachButtonOnAnEmptyLine)
{
    // Button20 to Button22 are left out because they post to the log, and Button23 because it
    // hides the window.
    const struct {
        const char* button;
        const char* text;
    } rows[] = {
        {"Button1", ":-)"},
        {"Button2", ":-I"},
        {"Button3", ":-("},
        {"Button4", ":-o"},
        {"Button5", ":-#"},
        {"Button6", ";-)"},
        {"Button7", ":-$"},
        {"Button8", "$ $ $ "},
        {"Button9", ":-/"},
        {"Button10", "Привет !"},
        {"Button11", "Всё отлично !"},
        {"Button12", "Как дела ?"},
        {"Button13", "Всё хорошо !"},
        {"Button14", "Давай дружить ?"},
        {"Button15", "Всё нормально !"},
        {"Button16", "Не флуди !"},
        {"Button17", "Всё плохо !"},
        {"Button18", "Полегче !"},
        {"Button19", "Всё ужасно !"},
        {"Button24", "Я обиделся !"},
        {"Button25", "Я обиделось !"},
        {"Button26", "Я обиделась !"},
    };
    w()->showFront();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        // Emoticons append, so without clearing, the second row would read ":-):-I" instead of
        // ":-I".
        line()->clear();
        button(row.button)->click();
        EXPECT_EQ(line()->text(), QString::fromUtf8(row.text));
        EXPECT_TRUE(w()->isVisible());
    }
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), Log);
    w()->hide();
}

TEST_F(Quick, ButtonsNeverMoveTheFocusIntoTheMessageLine)
{
    TCAT* cat = c->CAT;
    cat->show();
    cat->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cat));
    // Gives the focus a known place outside the message line, to be compared at the end.
    cat->M2->setFocus(Qt::OtherFocusReason);
    line()->setText(QStringLiteral("abc"));

    w()->showFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w()));
    QTest::mouseClick(w()->Button2, Qt::LeftButton);
    QTest::mouseClick(w()->Button11, Qt::LeftButton);
    QTest::mouseClick(w()->Button7, Qt::LeftButton);
    // An action button posts and hides the window; the message line is left alone too.
    QTest::mouseClick(w()->Button21, Qt::LeftButton);
    ASSERT_FALSE(w()->isVisible());
    // Only the ending is compared, as this test sets no nickname.
    EXPECT_TRUE(share.read(QStringLiteral("text.fil")).endsWith(cp(" начал прыгать от радости !\r\n")));

    // Qt delivers focus to a window's remembered widget when the window becomes active. If a
    // button had pointed the focus at the message line while the chat window was inactive, the
    // line would gain it here and lose its text.
    cat->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cat));
    // The message line empties itself when it gains the focus: the text shows it never did.
    EXPECT_EQ(line()->text(), QStringLiteral("Всё отлично !:-$"));
    EXPECT_FALSE(line()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), cat->M2);
}

TEST_F(Quick, ActionButtonsPostNicknameAndEndingAndHide)
{
    // The nickname is used exactly as typed. An empty one leaves the ending's own leading space,
    // and " Пётр " keeps both of its spaces, giving two before the verb.
    const struct {
        const char* button;
        const char* nick;
        const char* line;
    } rows[] = {
        {"Button22", "Вася", "Вася стал тихим и незаметным..."},
        {"Button20", "", " захотел повеситься !"},
        {"Button21", " Пётр ", " Пётр  начал прыгать от радости !"},
    };
    // Grows with each row, so every pass also proves that the earlier posts are still in the file.
    QByteArray expected = Log;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        tick(c); // the view as a refresh leaves it: the log and one empty line
        // The empty string is the blank line that a refreshed view ends with; it is written to the
        // file together with the new line.
        expected += crlf({"", row.line});
        c->CAT->M2->setText(QString::fromUtf8(row.nick));
        w()->showFront();
        QTest::mouseClick(button(row.button), Qt::LeftButton);
        EXPECT_TRUE(c.dialogs.texts().isEmpty());
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), expected);
        EXPECT_EQ(c->CAT->viewLines(), store::splitLines(expected));
        EXPECT_FALSE(w()->isVisible());
    }
    // Posted under the nickname only: no profile counts a message.
    EXPECT_EQ(store::lineAt(store::splitLines(share.read(QStringLiteral("Users/Default.fil"))), 3), "0");
}

TEST_F(Quick, BeforeAnyRefreshTheViewIsWhatIsWritten)
{
    TestClient fresh(share.root()); // no tick: an empty view and no profile buffer
    fresh->CAT->M2->setText(QStringLiteral("Гость"));
    fresh->QM->Button22Click();
    EXPECT_TRUE(fresh.dialogs.texts().isEmpty());
    // No blank line comes before the post, because the view was empty. The log already in the file
    // survives even though this client never loaded it.
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), Log + crlf({"Гость стал тихим и незаметным..."}));
}

TEST_F(Quick, BlockedProfileDoesNothingAtAllButPhrasesStillWork)
{
    // Has to be written before the tick, which loads the profile into PP; a first line of "0" is
    // what blocks the action buttons.
    share.writeProfile(QStringLiteral("Default"), "0");
    tick(c);
    ASSERT_EQ(store::lineAt(c->CAT->PP, 0), "0");
    c->CAT->M2->setText(QStringLiteral("Вася"));
    // Taken after the tick, so that anything the refresh itself writes is not counted against the
    // buttons.
    const auto before = checks::snapshot(share.root());
    const store::Lines view = c->CAT->viewLines();

    w()->showFront();
    for (QPushButton* b : {w()->Button20, w()->Button21, w()->Button22}) {
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(w()->isVisible()) << b->objectName().toStdString();
    }
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(c->CAT->viewLines(), view);

    QTest::mouseClick(w()->Button12, Qt::LeftButton);
    QTest::mouseClick(w()->Button3, Qt::LeftButton);
    EXPECT_EQ(line()->text(), QStringLiteral("Как дела ?:-("));
    w()->hide();
}

TEST_F(Quick, TwoClientsPostingAtOnceLoseNothing)
{
    TestClient other(share.root());
    tick(other);
    c->CAT->M2->setText(QStringLiteral("Аня"));
    other->CAT->M2->setText(QStringLiteral("Боря"));

    // Neither view has the other's line: both were loaded before either post.
    c->QM->Button21Click();
    other->QM->Button22Click();

    // Each client contributes its own blank line and its own message, and the second post lands
    // after the first instead of overwriting it.
    const QByteArray expected = Log +
                                crlf({"", "Аня начал прыгать от радости !", "", "Боря стал тихим и незаметным..."});
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), expected);
    // The second client's view now holds the first client's line as well, so posting brings the
    // view level with the file without waiting for a tick.
    EXPECT_EQ(other->CAT->viewLines(), store::splitLines(expected));
    EXPECT_TRUE(c.dialogs.texts().isEmpty());
    EXPECT_TRUE(other.dialogs.texts().isEmpty());
}

TEST_F(Quick, UnwritableLogKeepsTheWindowOpen)
{
    // A directory under the log's name makes opening the file fail, even for a user whom file
    // permissions would not stop. The file has to go first, since mkdir fails while the name is
    // taken.
    ASSERT_TRUE(QFile::remove(share.path(QStringLiteral("text.fil"))));
    ASSERT_TRUE(QDir(share.root()).mkdir(QStringLiteral("text.fil")));
    c->CAT->M2->setText(QStringLiteral("Вася"));
    w()->showFront();
    w()->Button22Click();

    ASSERT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_TRUE(c.dialogs.texts().front().startsWith(QStringLiteral("Не удаётся создать файл \"")))
        << c.dialogs.texts().front().toStdString();
    EXPECT_TRUE(w()->isVisible());
    // The line stays in the view although it could not be written to the file.
    EXPECT_EQ(c->CAT->viewLines().last(), cp("Вася стал тихим и незаметным..."));
    w()->hide();
}

TEST_F(Quick, ExitButtonAndCloseBoxHide)
{
    w()->showFront();
    QTest::mouseClick(w()->Button23, Qt::LeftButton);
    EXPECT_FALSE(w()->isVisible());
    w()->showFront();
    // Closing must only hide the window: the same object is queried right afterwards.
    w()->close();
    EXPECT_FALSE(w()->isVisible());
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), Log);
}

TEST_F(Quick, TimerFollowsStyle)
{
    // Recolouring the window must leave the buttons' own fonts alone, so the font is compared
    // after each style.
    const QFont before = w()->Button10->font();
    for (const Colour& style : {Colour::rgb(0, 0, 0), Colour::rgb(200, 100, 0), Colour::buttonFace()}) {
        // The window takes its background from the chat window's col, and only when its timer
        // handler runs, hence the direct call that follows.
        colours::setBackground(c->CAT->col, style);
        w()->Timer1Timer();
        EXPECT_EQ(colours::background(w()), style);
        EXPECT_EQ(w()->Button10->font(), before);
    }
}

} // namespace
