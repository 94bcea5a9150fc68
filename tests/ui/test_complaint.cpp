// The complaint window: its layout, the complaint's five steps and their failures.

#include "chat/CHAT.h"
#include "store/files/Complaint.h"
#include "store/formats/Lines.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "tools/BAN.h"
#include "ui/WindowChecks.h"
#include "widgets/Colour.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The log ends with a line break, so the loaded view shows these three lines and an empty fourth
// one. That is why the first text a client appends after a refresh lands in the file behind an
// extra "" line.
const QByteArray Log = crlf({"---Анна---", "привет", " "});
const QString Unknown = QStringLiteral("Пользователя с таким именем не существует");

// Bob's profile as TempShare::writeProfile lays it out, with points removed given.
QByteArray bobWith(const char* removed)
{
    // The strings are the profile's lines in file order. The complaint counter is the fifth, index
    // 4 when read with lineAt, and it is the only one the complaint tests expect to change.
    return crlf({"1", "0", "pw", "0", removed, "Ничего нет", "home", "a@b", "about", "1"});
}

// Works on a temporary shared folder and one client whose timers don't run by themselves. Time
// passes only where a test calls a Timer1Timer handler, so each test decides when a view is loaded
// from the files.
class Complaint : public ::testing::Test {
protected:
    // The log and Bob's profile must exist before the tick, which loads the log into the view. If
    // the tick fails its assertion, Google Test skips the test body, because a fatal failure in
    // SetUp ends the test there.
    void SetUp() override
    {
        share.write(QStringLiteral("text.fil"), Log);
        share.writeProfile(QStringLiteral("Bob"));
        tick(c);
    }

    // Runs one refresh of the main window and requires that it reported nothing. Called from a
    // test body, a failed ASSERT leaves only this helper and the test goes on.
    static void tick(TestClient& client)
    {
        client->CAT->Timer1Timer();
        ASSERT_TRUE(client.dialogs.texts().isEmpty()) << client.dialogs.texts().join(QLatin1Char('|')).toStdString();
    }
    // Calls the button's handler directly, without showing the window. The comment field is left
    // alone, so unless a test sets it the journal receives its prompt "Комментарий".
    static void complain(TestClient& client, const QString& target)
    {
        client->BANNER->E1->setText(target);
        client->BANNER->Button1Click();
    }
    QByteArray file(const char* relative) const { return share.read(QString::fromUtf8(relative)); }

    // The folder must be declared before the client: the client is constructed from its path, and
    // members are destroyed in reverse order, so the folder outlives the client.
    TempShare share;
    TestClient c{share.root()};
};

TEST_F(Complaint, Layout)
{
    TBANNER* w = c->BANNER;
    checks::expectWindow(w, "BANNER", "BANNER", 549, 383);
    EXPECT_EQ(w->pos(), QPoint(323, 162));
    checks::expectControls(w, {
                                  {"E1", "QLineEdit", {8, 8, 521, 21}, "Имя собеседника"},
                                  {"M3", "QPlainTextEdit", {8, 32, 521, 169}, "Комментарий"},
                                  {"Button1", "QPushButton", {24, 208, 153, 73}, "Пожаловаться"},
                                  {"Button2", "QPushButton", {192, 208, 153, 73}, "Передумать"},
                                  {"Button3", "QPushButton", {360, 208, 161, 73}, "Отказаться"},
                                  {"Label1", "QLabel", {64, 288, 414, 43}, "На кого пожаловаться ?"},
                              });
    checks::expectFonts(w, {
                               {"Button1", "Times New Roman", 18, false, false},
                               {"Button2", "Times New Roman", 18, false, false},
                               {"Button3", "Times New Roman", 18, false, false},
                               {"Label1", "Times New Roman", 28, true, true},
                           });
    checks::expectTabOrder(w, {"E1", "M3", "Button1", "Button2", "Button3"});

    // The second argument makes this client's timers run, unlike the fixture's. The window's timer
    // is expected to be active while the window is still hidden, so the window follows the style
    // before it is first shown.
    TestClient running(share.root(), true);
    EXPECT_EQ(running->BANNER->Timer1->interval(), 1000);
    EXPECT_TRUE(running->BANNER->Timer1->isActive());
    EXPECT_FALSE(running->BANNER->isVisible());
}

// One complaint goes through all its writes here: the announcement in the chat log, the counter in
// Bob's profile, and three journal lines with the stamp, the sentence and the comment. The
// nickname field says "Вася", yet both sentences name Default.
TEST_F(Complaint, BeforeLoginNamesDefaultWhateverTheNickname)
{
    c->CAT->M2->setText(QStringLiteral("Вася"));
    complain(c, QStringLiteral("Bob"));

    EXPECT_TRUE(c.dialogs.texts().isEmpty()) << c.dialogs.texts().join(QLatin1Char('|')).toStdString();
    // The chat view as the refresh left it (with its empty line), then the announcement.
    EXPECT_EQ(file("text.fil"), Log + crlf({"", "Bob был забанен собеседником с ником Default"}));
    // After the write the view and the file hold the same lines, so the next append starts from a
    // view that matches the log.
    EXPECT_EQ(c->CAT->viewLines(), store::splitLines(file("text.fil")));
    EXPECT_EQ(file("Users/Bob.fil"), bobWith("1"));
    EXPECT_EQ(file("Banner.fil"), crlf({"22.12.2026 14:05:09", "Bob был забанен ником Default", "Комментарий"}));
}

// A first profile line of "0" blocks the complainer. The unknown target "Nobody" gets no refusal
// message either, which shows that the block is checked before the target's name is looked up.
TEST_F(Complaint, BlockedComplainerChangesNothingAndSaysNothing)
{
    share.writeProfile(QStringLiteral("Default"), "0");
    tick(c);
    // Confirms that the refresh has loaded the blocked state into the client. Without this the
    // loop could pass or fail for a different reason.
    ASSERT_EQ(store::lineAt(c->CAT->PP, 0), "0");
    const auto before = checks::snapshot(share.root());

    for (const char* target : {"Bob", "Nobody"}) {
        complain(c, QString::fromUtf8(target));
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
        EXPECT_EQ(checks::snapshot(share.root()), before) << target;
    }
}

TEST_F(Complaint, NamesThatNameNoProfileAreRefused)
{
    // The snapshot of the whole folder is compared after each name, so a stray write to any file
    // is caught, not only one to Bob's profile.
    const auto before = checks::snapshot(share.root());
    // Paths built from such names could reach Bob's profile; they must name no profile.
    for (const char* target :
         {"Имя собеседника", "Nobody", "../Users/Bob", "..\\Users\\Bob", "x/../Bob", "Bob:", "", "text"}) {
        SCOPED_TRACE(target);
        // The recorded dialogs pile up, so they are cleared per name to let the comparison expect
        // exactly one message.
        c.dialogs.clear();
        complain(c, QString::fromUtf8(target));
        EXPECT_EQ(c.dialogs.texts(), QStringList{Unknown});
        EXPECT_EQ(checks::snapshot(share.root()), before);
    }
    // The view still holds only the log's three lines and the empty one after them: a refused name
    // must not leave an announcement on the screen.
    EXPECT_EQ(c->CAT->viewLines(), store::splitLines(QByteArray(Log + "\r\n")));
}

// The prompt text has no special treatment. It is refused in the test above only because no
// profile bears that name; here one does, and the complaint goes through.
TEST_F(Complaint, UntouchedNameWorksWhenSuchAProfileExists)
{
    share.writeProfile(QStringLiteral("Имя собеседника"));
    c->BANNER->Button1Click();
    EXPECT_TRUE(c.dialogs.texts().isEmpty());
    EXPECT_EQ(file("text.fil"), Log + crlf({"", "Имя собеседника был забанен собеседником с ником Default"}));
    EXPECT_EQ(store::lineAt(store::splitLines(file("Users/Имя собеседника.fil")), 4), "1");
}

TEST_F(Complaint, CounterGoesUpByOneInAnyLetterCase)
{
    // The counter is read as a signed integer, with "$" introducing hexadecimal, and written back
    // in decimal: "$A" is 10 and becomes "11", while "-51" becomes "-50".
    const struct {
        const char* before;
        const char* after;
    } rows[] = {{"0", "1"}, {"-3", "-2"}, {"$A", "11"}, {"-51", "-50"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before);
        share.writeProfile(QStringLiteral("Bob"), "1", "0", "pw", "0", row.before);
        complain(c, QStringLiteral("bOB"));
        EXPECT_TRUE(c.dialogs.texts().isEmpty());
        EXPECT_EQ(file("Users/Bob.fil"), bobWith(row.after));
        // The number of profile files stays at two, so the complaint about "bOB" updated Bob.fil
        // and created no second file under the typed spelling.
        EXPECT_EQ(QDir(share.path(QStringLiteral("Users"))).entryList(QDir::Files).size(), 2);
    }
    // The name goes into the texts as typed.
    EXPECT_TRUE(file("Banner.fil").contains(cp("bOB был забанен ником Default")));
}

TEST_F(Complaint, TwoInARowByTypingAndClicking)
{
    TBANNER* w = c->BANNER;
    w->showFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->E1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w->E1->text(), QStringLiteral("Имя собеседника")); // the prompt stays on focus
    // The prompt isn't removed on focus, so it has to be selected first for the typed name to
    // replace it.
    w->E1->selectAll();
    QTest::keyClicks(w->E1, QStringLiteral("Bob"));
    ASSERT_EQ(w->E1->text(), QStringLiteral("Bob"));
    QTest::keyClick(w->E1, Qt::Key_Tab);
    ASSERT_TRUE(w->M3->hasFocus());
    EXPECT_EQ(w->M3->toPlainText(), QStringLiteral("Комментарий"));
    w->M3->selectAll();
    checks::type(w->M3, QStringLiteral("первая"));
    QTest::keyClick(w->M3, Qt::Key_Return); // no line break
    QTest::keyClick(w->M3, Qt::Key_Return, Qt::ControlModifier);
    checks::type(w->M3, QStringLiteral("вторая"));
    // Exactly one break stands between the words: Ctrl+Enter made it and plain Enter added none,
    // otherwise an empty line would show here.
    ASSERT_EQ(w->M3->toPlainText(), QStringLiteral("первая\nвторая"));

    QTest::mouseClick(w->Button1, Qt::LeftButton);
    // A second click without any new input repeats the whole complaint, because the window stays
    // open and keeps both texts.
    QTest::mouseClick(w->Button1, Qt::LeftButton);

    EXPECT_TRUE(c.dialogs.texts().isEmpty()) << c.dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w->isVisible());
    const char* notice = "Bob был забанен собеседником с ником Default";
    // Only one empty line appears. The first notice follows the empty line from the refresh, and
    // the second goes straight after the first, since no refresh came between the clicks.
    EXPECT_EQ(file("text.fil"), Log + crlf({"", notice, notice}));
    EXPECT_EQ(file("Users/Bob.fil"), bobWith("2"));
    const QByteArray record = crlf({"22.12.2026 14:05:09", "Bob был забанен ником Default", "первая", "вторая"});
    EXPECT_EQ(file("Banner.fil"), record + record);
    w->hide();
}

TEST_F(Complaint, CommentFollowsTheLineRule)
{
    // Each row pairs a comment with the journal lines it must produce. No text still gives one
    // empty line, a final line break adds none, and an empty line in the middle is kept. The last
    // byte string is split because "b" would otherwise be read as part of the hexadecimal escape.
    const struct {
        QString comment;
        QByteArray lines;
    } rows[] = {
        {QString(), crlf({""})},
        {QStringLiteral("одна\n"), crlf({"одна"})},
        {QStringLiteral("a\n\nb"), crlf({"a", "", "b"})},
        {QStringLiteral("a\u00A0b"), QByteArray("a\xA0"
                                                "b\r\n")}, // a non-breaking space stays one
    };
    // Grows with each row, since the journal is appended to and earlier records must stay
    // unchanged.
    QByteArray expected;
    for (const auto& row : rows) {
        c->BANNER->M3->setPlainText(row.comment);
        complain(c, QStringLiteral("Bob"));
        expected += crlf({"22.12.2026 14:05:09", "Bob был забанен ником Default"}) + row.lines;
        EXPECT_EQ(file("Banner.fil"), expected) << row.comment.toStdString();
    }
}

TEST_F(Complaint, MidnightStampHasNoTime)
{
    // At midnight the stamp consists of the date alone. The 500 milliseconds show that a fraction
    // of a second doesn't bring the time back.
    c.now = QDateTime(QDate(2027, 1, 2), QTime(0, 0, 0, 500));
    complain(c, QStringLiteral("Bob"));
    EXPECT_EQ(file("Banner.fil"), crlf({"02.01.2027", "Bob был забанен ником Default", "Комментарий"}));
}

TEST_F(Complaint, TwoClientsLoseNothing)
{
    share.writeProfile(QStringLiteral("Carol"), "2");
    TestClient other(share.root());
    // The user has to be set before the tick, so that the refresh runs as Carol and her profile
    // counts for the block check.
    other->CAT->CurrentUser = QStringLiteral("Carol");
    tick(other);

    // Both views were loaded before either complaint.
    complain(c, QStringLiteral("Bob"));
    // This client's view lacks the first notice, yet the file must keep it. Carol's own empty line
    // and notice go after what is there, and the counter reaches 2 because the 1 just written is
    // read from the profile.
    complain(other, QStringLiteral("Bob"));

    EXPECT_TRUE(c.dialogs.texts().isEmpty());
    EXPECT_TRUE(other.dialogs.texts().isEmpty());
    EXPECT_EQ(file("text.fil"), Log + crlf({"", "Bob был забанен собеседником с ником Default", "",
                                            "Bob был забанен собеседником с ником Carol"}));
    EXPECT_EQ(file("Users/Bob.fil"), bobWith("2"));
    EXPECT_EQ(file("Banner.fil"), crlf({"22.12.2026 14:05:09", "Bob был забанен ником Default", "Комментарий",
                                        "22.12.2026 14:05:09", "Bob был забанен ником Carol", "Комментарий"}));
}

// The steps run in the order chat log, profile, journal. The counter "abc" stops the second one:
// the announcement stays, the profile keeps its bytes, the journal stays empty, and the message
// says which parts were done.
TEST_F(Complaint, CounterThatIsNoIntegerStopsAfterTheAnnouncement)
{
    share.writeProfile(QStringLiteral("Bob"), "1", "0", "pw", "0", "abc");
    complain(c, QStringLiteral("Bob"));
    EXPECT_EQ(c.dialogs.texts(),
              QStringList{QStringLiteral("Жалоба записана в чат, но не в профиль собеседника и не в журнал жалоб. "
                                         "'abc' не является допустимым целым числом.")});
    EXPECT_EQ(file("text.fil"), Log + crlf({"", "Bob был забанен собеседником с ником Default"}));
    EXPECT_EQ(file("Users/Bob.fil"), bobWith("abc"));
    EXPECT_EQ(file("Banner.fil"), QByteArray());
}

TEST_F(Complaint, MissingJournalKeepsAnnouncementAndCounter)
{
    // A missing journal isn't created by a complaint. The first two steps are kept and not undone
    // when the third fails.
    ASSERT_TRUE(QFile::remove(share.path(QStringLiteral("Banner.fil"))));
    complain(c, QStringLiteral("Bob"));

    ASSERT_EQ(c.dialogs.texts().size(), 1);
    const QString message = c.dialogs.texts().front();
    EXPECT_TRUE(message.startsWith(
        QStringLiteral(
            "Жалоба записана в чат и в профиль собеседника, но не в журнал жалоб. Не удаётся открыть файл \"") +
        QDir(share.root()).absolutePath()))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("banner.fil\". "), Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_EQ(file("text.fil"), Log + crlf({"", "Bob был забанен собеседником с ником Default"}));
    EXPECT_EQ(file("Users/Bob.fil"), bobWith("1"));
    // Both spellings are checked, because on a case-sensitive file system they would be two
    // different files.
    EXPECT_FALSE(share.exists(QStringLiteral("Banner.fil")));
    EXPECT_FALSE(share.exists(QStringLiteral("banner.fil")));
}

TEST_F(Complaint, UnwritableLogChangesNothingInTheFolder)
{
    // A folder where the chat log should be: the log cannot be written.
    ASSERT_TRUE(QFile::remove(share.path(QStringLiteral("text.fil"))));
    ASSERT_TRUE(QDir(share.root()).mkdir(QStringLiteral("text.fil")));
    const auto before = checks::snapshot(share.root());
    complain(c, QStringLiteral("Bob"));

    ASSERT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_TRUE(c.dialogs.texts().front().startsWith(
        QStringLiteral("Жалоба не записана: ни в чат, ни в профиль, ни в журнал жалоб. Не удаётся создать файл \"")))
        << c.dialogs.texts().front().toStdString();
    // Writing the log comes first, so its failure also prevents the counter and the journal from
    // changing, although both could be written.
    EXPECT_EQ(checks::snapshot(share.root()), before);
    // The announcement stays in this client's view until the next refresh.
    EXPECT_EQ(c->CAT->viewLines().last(), cp("Bob был забанен собеседником с ником Default"));
}

TEST_F(Complaint, HidingKeepsTheTexts)
{
    TBANNER* w = c->BANNER;
    // The handlers are called through member pointers, so both buttons go through the same steps.
    // The texts are set before hiding and read again only after the window has been closed and
    // reopened.
    for (auto hideBy : {&TBANNER::Button2Click, &TBANNER::Button3Click}) {
        w->showFront();
        w->E1->setText(QStringLiteral("Bob"));
        w->M3->setPlainText(QStringLiteral("за дело"));
        ASSERT_TRUE(w->isVisible());
        (w->*hideBy)();
        EXPECT_FALSE(w->isVisible());
    }
    w->showFront();
    w->close(); // the close box only hides
    EXPECT_FALSE(w->isVisible());
    w->showFront();
    EXPECT_EQ(w->E1->text(), QStringLiteral("Bob"));
    EXPECT_EQ(w->M3->toPlainText(), QStringLiteral("за дело"));
    w->hide();
}

TEST_F(Complaint, ClickingTheButtonsHides)
{
    TBANNER* w = c->BANNER;
    // Real mouse clicks check that the buttons are connected to their handlers, which the direct
    // calls in the test above can't show.
    for (QPushButton* b : {w->Button2, w->Button3}) {
        w->showFront();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible()) << b->objectName().toStdString();
    }
}

TEST_F(Complaint, TimerFollowsStyleAndLabelContrast)
{
    // The label must be white on dark styles and black on light ones. Black comes again at the
    // end, after light colours, so the label has to change back and not only once.
    const struct {
        Colour style;
        QColor label;
    } rows[] = {
        {Colour::rgb(0, 0, 0), QColor(255, 255, 255)},
        {Colour::rgb(0, 0, 1), QColor(255, 255, 255)}, // dark reads white too
        {Colour::rgb(255, 50, 50), QColor(0, 0, 0)},
        {Colour::rgb(255, 255, 255), QColor(0, 0, 0)},
        {Colour::buttonFace(), QColor(0, 0, 0)},
        {Colour::rgb(0, 0, 0), QColor(255, 255, 255)},
    };
    for (const auto& row : rows) {
        colours::setBackground(c->CAT->col, row.style);
        ASSERT_EQ(c->CAT->styleColour(), row.style);
        // The window takes the style only in its own timer handler, which is called by hand
        // because this client's timers don't run.
        c->BANNER->Timer1Timer();
        EXPECT_EQ(colours::background(c->BANNER), row.style);
        EXPECT_EQ(colours::text(c->BANNER->Label1), row.label);
    }
}

} // namespace
