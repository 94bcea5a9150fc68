// The log export window, the version history and comments window, and the about window.

#include "chat/CHAT.h"
#include "extras/Developers.h"
#include "extras/His.h"
#include "extras/Save.h"
#include "store/files/ChatLog.h"
#include "store/files/Journals.h"
#include "store/formats/Codec.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "ui/WindowChecks.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Comments = QStringLiteral("Comments.fil");
const QString History = QStringLiteral("History.fil");
// The first line of the comments file and also the text the comments field starts with. A comment
// written when there is no file yet must put this line in front.
const char* const Header = "Комментарии пользователей данной программы.";

// The caller gives the outer size, frame and caption included, while size() is the inner area, so
// the frame is taken off on both sides and the caption once. Call it before the window is first
// shown, as it expects a hidden one.
void expectPlainWindow(QWidget* window, const char* name, const char* caption, int outerWidth, int outerHeight)
{
    EXPECT_EQ(window->objectName(), QLatin1String(name));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(caption));
    EXPECT_EQ(window->size(),
              QSize(outerWidth - 2 * Window::FrameWidth, outerHeight - Window::CaptionHeight - 2 * Window::FrameWidth));
    EXPECT_EQ(window->windowOpacity(), 1.0);
    EXPECT_EQ(window->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(window->font().pointSize(), 8);
    EXPECT_FALSE(window->isVisible());
}

// Simulated keys, clicks and focus changes depend on an active window, so tests that use them call
// this first. A failed wait ends only this helper, not the calling test.
void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

// ---- The log export window -----------------------------------------------------------

struct ExportTest : ::testing::Test {
    // The order of these members matters: the client is built on the folder's path, and scb refers
    // to a window the client owns.
    TempShare share;
    TestClient client{share.root()};
    TSCB& scb = *client->SCB;
    QTemporaryDir elsewhere; // the participant's own folder, outside the shared one

    QString at(const QString& name) const { return elsewhere.path() + QLatin1Char('/') + name; }
    // Queues the path that the next save dialog returns. With nothing queued the dialog counts as
    // cancelled, which the cancel test relies on.
    void answer(const QString& path) { client.dialogs.saveAnswers.enqueue(Dialogs::SaveChoice{path, 0}); }
    // A missing or unreadable file yields a marker text, so it can't be mistaken for an export
    // that exists but is empty.
    QByteArray bytesOf(const QString& name) const
    {
        QFile f(at(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList filesThere() const { return QDir(elsewhere.path()).entryList(QDir::Files); }
};

// The control positions are relative to the inner area. The first button covers x from 8 to 136
// and the second starts at 136, so the two share one column of pixels.
TEST_F(ExportTest, Layout)
{
    expectPlainWindow(&scb, "SCB", "Сохранение", 291, 141);
    checks::expectControls(&scb, {
                                     {"Button1", "QPushButton", {8, 8, 129, 89}, ".txt"},
                                     {"Button2", "QPushButton", {136, 8, 137, 89}, ".fil"},
                                 });
    checks::expectFonts(&scb, {
                                  {"Button1", "Times New Roman", 24, true, true},
                                  {"Button2", "Times New Roman", 24, true, true},
                              });
    checks::expectTabOrder(&scb, {"Button1", "Button2"});
}

TEST_F(ExportTest, EachButtonWritesTheViewWithItsExtensionAndHides)
{
    // The lines with only a space and with nothing at the end must both reach the file, each with
    // its own line break.
    client->CAT->setViewLines({cp("---Вася---"), cp("привет"), " ", ""});
    const QByteArray expected = crlf({"---Вася---", "привет", " ", ""});
    // The rows pair each handler with the extension it appends and the one filter its dialog
    // offers. The same answer "log" gives log.txt and log.fil, so the extension depends on the
    // button alone.
    const struct {
        void (TSCB::*click)();
        const char* extension;
        QString filter;
        const char* filterText;
    } rows[] = {
        {&TSCB::Button1Click, ".txt", TSCB::TextFilter, "Textfile (*.fil)"},
        {&TSCB::Button2Click, ".fil", TSCB::FilFilter, "Fixed Information Lines (*.fil)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extension);
        // Clearing the record per row lets the check below require exactly one dialog, the save
        // dialog.
        client.dialogs.clear();
        scb.showFront();
        answer(at(QStringLiteral("log")));
        // Through std::invoke: GCC 12's undefined-behaviour sanitizer reports a misaligned
        // fixture for the call written as (scb.*row.click)().
        std::invoke(row.click, scb);
        EXPECT_EQ(row.filter, QString::fromUtf8(row.filterText));
        ASSERT_EQ(client.dialogs.shown.size(), 1);
        EXPECT_EQ(client.dialogs.shown[0].kind, ScriptedDialogs::Shown::Save);
        EXPECT_EQ(client.dialogs.shown[0].filters, QStringList{row.filter});
        EXPECT_EQ(bytesOf(QStringLiteral("log") + QLatin1String(row.extension)), expected);
        EXPECT_FALSE(scb.isVisible());
    }
    // Both exports exist side by side, and no file named plain "log" was left behind.
    EXPECT_EQ(filesThere(), (QStringList{QStringLiteral("log.fil"), QStringLiteral("log.txt")}));
}

TEST_F(ExportTest, TheExtensionIsAlwaysAppendedAndAnExistingFileIsReplaced)
{
    QFile old(at(QStringLiteral("chat.txt.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new one, so a write that didn't cut the file first would
    // leave its tail visible after "x".
    old.write("an older and much longer export\r\n");
    old.close();

    client->CAT->setViewLines({"x"});
    // The typed name already ends in .txt, and the button still adds its own: "chat.txt" becomes
    // "chat.txt.txt".
    answer(at(QStringLiteral("chat.txt")));
    scb.Button1Click();
    EXPECT_EQ(bytesOf(QStringLiteral("chat.txt.txt")), QByteArray("x\r\n"));
    EXPECT_EQ(client.dialogs.shown.size(), 1); // no question before replacing
    // The name is taken as written: an export "Chat" is no "chat".
    answer(at(QStringLiteral("Chat")));
    scb.Button2Click();
    EXPECT_EQ(filesThere(), (QStringList{QStringLiteral("Chat.fil"), QStringLiteral("chat.txt.txt")}));
}

TEST_F(ExportTest, TheExportIsTheViewAsItIsNotTheSharedLog)
{
    share.write(QStringLiteral("text.fil"), crlf({"logged"}));
    client->CAT->Timer1Timer();
    // This client appended a line since its refresh; another client wrote one the view lacks.
    client->CAT->M2->setText(QStringLiteral("Я"));
    // Appends the help request to this client's view and to the log. The view now holds a line
    // that came after its last refresh.
    client->CAT->N25Click();
    // Stands for another client's later write. There is no refresh after it, so "later" must be
    // absent from the export.
    share.write(QStringLiteral("text.fil"), crlf({"logged", "", "Я запросил помощь в работе с программой", "later"}));

    answer(at(QStringLiteral("copy")));
    client->SCB->Button2Click();
    EXPECT_EQ(bytesOf(QStringLiteral("copy.fil")), crlf({"logged", "", "Я запросил помощь в работе с программой"}));
}

// The view holds the log's own bytes; the export writes its lines as a line file, whatever
// line ends the log had, with the lines only this view shows after them.
TEST_F(ExportTest, TheExportIsALineFileOfTheViewsLines)
{
    // The view splits at CR LF, at a lone CR and at a lone LF, and text ending in a break gives
    // one more, empty line. So "a\rb\nc\r\n" counts a, b, c and an empty line, 4 in all, while
    // "a\r\nhalf" counts 2. The last row has 3 lines from the log and 1 unwritten line.
    const struct {
        const char* name;
        QByteArray log;
        bool unwrittenLine; // the view also holds a line this client could not write
        int viewLines;
    } rows[] = {
        {"CR LF line ends", "---A---\r\nhi\r\n \r\n", false, 4},
        {"lone CR and LF line ends", "a\rb\nc\r\n", false, 4},
        {"a torn last line", "a\r\nhalf", false, 2},
        {"a line only this view holds", "a\rb\r\n", true, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        share.write(QStringLiteral("text.fil"), row.log);
        client->CAT->Timer1Timer();
        if (row.unwrittenLine) {
            // A line this client could not write stays in its view, and in the export.
            TestClient other(share.root());
            // Shortens the wait for the lock, because the click below has to run into the time
            // limit while the lock is held.
            const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
            // The other client holds the folder's lock until the end of this block, so the help
            // request can't be written to the log and stays in this view only.
            const auto held = other->folder().lock();
            // The nickname as the click finds it (the window goes on handling its events
            // while the step waits for the lock).
            const QString nick = client->CAT->M2->text();
            client->CAT->N25Click();
            EXPECT_EQ(client->CAT->viewLines().constLast(), store::chatlog::helpRequest(nick));
        }
        answer(at(QStringLiteral("copy")));
        client->SCB->Button1Click();
        // The expected bytes are built from the view itself, which turns each kind of line break
        // into the one that joinLines writes. The fixed line count below guards against both sides
        // being wrong in the same way.
        EXPECT_EQ(bytesOf(QStringLiteral("copy.txt")), store::joinLines(client->CAT->viewLines()));
        EXPECT_EQ(client->CAT->viewLines().size(), row.viewLines);
        client.dialogs.clear();
    }
}

// No answer is queued, so the dialog is cancelled. Cancelling hides the window just as a finished
// export does, and shows no message.
TEST_F(ExportTest, CancelledWritesNothingAndHides)
{
    client->CAT->setViewLines({"x"});
    scb.showFront();
    scb.Button1Click();
    EXPECT_TRUE(filesThere().isEmpty());
    EXPECT_FALSE(scb.isVisible());
    EXPECT_TRUE(client.dialogs.texts().isEmpty());
}

TEST_F(ExportTest, AFailedWriteReportsAndKeepsTheWindowShown)
{
    client->CAT->setViewLines({"x"});
    scb.showFront();
    // The folder in the path doesn't exist and must not be created. The extension is still
    // appended, so the message names "log.fil".
    answer(at(QStringLiteral("no such folder/log")));
    scb.Button2Click();
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся создать файл \"")));
    EXPECT_TRUE(client.dialogs.texts()[0].contains(QStringLiteral("no such folder/log.fil")));
    // After a failed write the window stays open, unlike after success or cancelling, so another
    // place can be chosen at once.
    EXPECT_TRUE(scb.isVisible());
    EXPECT_TRUE(filesThere().isEmpty());

    // A folder in the place of the file fails the same way and leaves the folder alone.
    ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("log.txt")));
    answer(at(QStringLiteral("log")));
    scb.Button1Click();
    // The messages weren't cleared in between, so two means one for each failed attempt.
    EXPECT_EQ(client.dialogs.texts().size(), 2);
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("log.txt"))).isDir());
    EXPECT_TRUE(scb.isVisible());
}

// The chat's own files in the shared folder are never written over, whatever the spelling
// or the way there; other names in the shared folder are the participant's to use.
TEST_F(ExportTest, RefusesToWriteOverTheChatsOwnFiles)
{
    const QString root = share.root();
    // Every file gets the same marker content, so one comparison later shows whether any of them
    // was touched.
    for (const QString& name : {QStringLiteral("text.fil"), QStringLiteral("History.fil"), QStringLiteral("Comms.fil"),
                                QStringLiteral("Banner.fil"), QStringLiteral("Users/Default.fil")})
        share.write(name, "own\r\n");
    client->CAT->setViewLines({"export"});
    // Runs one export through the .fil button and checks the outcome. A refusal shows one message
    // and leaves the window open; otherwise the window hides without a message and the chosen name
    // plus .fil holds the view.
    const auto exportTo = [&](const QString& chosen, bool refused) {
        SCOPED_TRACE(chosen.toStdString());
        client.dialogs.clear();
        scb.showFront();
        answer(chosen);
        scb.Button2Click();
        EXPECT_EQ(scb.isVisible(), refused);
        if (refused) {
            ASSERT_EQ(client.dialogs.texts().size(), 1);
            EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Этот файл — часть чата")));
        } else {
            EXPECT_TRUE(client.dialogs.texts().isEmpty());
            QFile written(chosen + QStringLiteral(".fil"));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), "export\r\n");
        }
    };
    // Letter case and a detour through ".." must not get round the refusal. Under the Users folder
    // even NewName, which has no profile yet, is refused, because a file there would look like a
    // profile. A free name in the shared folder, or the name History in another folder, is
    // allowed.
    const struct {
        QString chosen; // the extension of the button is added
        bool refused;
    } rows[] = {
        {root + QStringLiteral("/History"), true},       {root + QStringLiteral("/HISTORY"), true},
        {root + QStringLiteral("/TEXT"), true},          {root + QStringLiteral("/Users/../Comms"), true},
        {root + QStringLiteral("/users/Default"), true}, {root + QStringLiteral("/users/NewName"), true},
        {root + QStringLiteral("/Banner"), true},        {root + QStringLiteral("/my export"), false},
        {at(QStringLiteral("History")), false},
    };
    for (const auto& row : rows)
        exportTo(row.chosen, row.refused);
    // Checks that the marker content is still in place and that the refused new name left no file.
    // It is called after the table and once more after the way through the link.
    const auto ownFilesKept = [&] {
        for (const QString& name :
             {QStringLiteral("text.fil"), QStringLiteral("History.fil"), QStringLiteral("Comms.fil"),
              QStringLiteral("Banner.fil"), QStringLiteral("Users/Default.fil")})
            EXPECT_EQ(share.read(name), "own\r\n") << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Users/NewName.fil")));
    };
    ownFilesKept();
#ifdef Q_OS_WIN
    GTEST_SKIP() << "no way into the folder through a symbolic link: QFile::link makes a .lnk shortcut on Windows";
#endif
    // The shared folder reached through a symbolic link.
    ASSERT_TRUE(QFile::link(root, at(QStringLiteral("link"))));
    // The chosen path lies in the participant's own folder by its text alone. It is refused only
    // if the link is resolved before the path is compared with the shared folder.
    exportTo(at(QStringLiteral("link/History")), true);
    ownFilesKept();
}

TEST_F(ExportTest, ButtonsAnswerRealClicksAndTheTimerFollowsTheStyle)
{
    client->CAT->setViewLines({"x"});
    showActive(&scb);
    answer(at(QStringLiteral("clicked")));
    // A real click checks the connection between the button and its handler, while most export
    // tests call the handlers directly.
    QTest::mouseClick(scb.Button2, Qt::LeftButton);
    EXPECT_EQ(bytesOf(QStringLiteral("clicked.fil")), QByteArray("x\r\n"));
    EXPECT_FALSE(scb.isVisible());

    client->CAT->N12Click();
    // Choosing a style in the main window doesn't reach this window at once. It has no background
    // of its own until its timer handler copies the style colour.
    EXPECT_EQ(colours::ownBackground(&scb), std::nullopt);
    scb.Timer1Timer();
    EXPECT_EQ(colours::ownBackground(&scb), Colour::rgb(0, 0, 0));
}

// ---- The version history and comments window ----------------------------------------

struct HistTest : ::testing::Test {
    TempShare share;
    TestClient client{share.root()};
    Thist& hist = *client->hist;

    QString shownVersion() const { return hist.M1->toPlainText(); }
    // Opens the window from the main menu and lets its one second pass.
    void openAndWait()
    {
        client->CAT->N23Click();
        hist.Timer1Timer();
    }
    // Sets the text from code, which is no focus change, so the line isn't emptied before the
    // button takes it.
    void add(const char* comment)
    {
        hist.Edit1->setText(QString::fromUtf8(comment));
        hist.Button7Click();
    }
};

// Also fixes the state before the first opening: the fields show their initial texts and the
// one-second timer is stopped. It starts only when the window is opened.
TEST_F(HistTest, Layout)
{
    expectPlainWindow(&hist, "hist", "История версий программы", 693, 422);
    checks::expectControls(&hist, {
                                      {"Button1", "QPushButton", {0, 0, 193, 65}, "v.1.0"},
                                      {"Button2", "QPushButton", {0, 64, 193, 65}, "v.1.5"},
                                      {"Button3", "QPushButton", {0, 128, 193, 65}, "v.2.0"},
                                      {"Button4", "QPushButton", {0, 192, 193, 65}, "v.2.5"},
                                      {"Button5", "QPushButton", {0, 256, 193, 65}, "v.3.0"},
                                      {"Button6", "QPushButton", {0, 320, 193, 65}, "v.4.0"},
                                      {"M1", "QPlainTextEdit", {192, 0, 489, 193}, "История версий программы (v.1.3)"},
                                      {"M2", "QPlainTextEdit", {192, 192, 489, 169}, Header},
                                      {"Edit1", "QLineEdit", {192, 364, 385, 17}, "Добавить комментарий"},
                                      {"Button7", "QPushButton", {576, 362, 105, 25}, "<- Добавить ->"},
                                  });
    checks::expectFonts(&hist, {
                                   {"M1", "Times New Roman", 16, false, false},
                                   {"M2", "MS Sans Serif", 8, false, false},
                                   {"Button7", "MS Sans Serif", 8, false, false},
                               });
    // Only the version text is read-only. The comments field can be edited, and what is typed
    // there is saved along with the next comment.
    EXPECT_TRUE(hist.M1->isReadOnly());
    EXPECT_EQ(hist.M1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(hist.M2->isReadOnly());
    EXPECT_FALSE(hist.Timer1->isActive());
    EXPECT_EQ(hist.Timer1->interval(), 1000);
    checks::expectTabOrder(
        &hist, {"Button1", "Button2", "Button3", "Button4", "Button5", "Button6", "M1", "M2", "Edit1", "Button7"});
}

TEST_F(HistTest, VersionButtonsOnAShortAndALongHistory)
{
    struct Row {
        const char* name;
        QByteArray history;
        std::array<const char*, 6> shown;
    };
    // Button k shows line k of the history. With three lines, buttons 4 to 6 show nothing and
    // report nothing; with seven, no button reaches the last line.
    const Row rows[] = {
        {"three lines", crlf({"первая", "вторая", "третья"}), {"первая", "вторая", "третья", "", "", ""}},
        {"seven lines", crlf({"a", "b", "c", "d", "e", "f", "never"}), {"a", "b", "c", "d", "e", "f"}},
    };
    const std::array<QPushButton*, 6> buttons = {hist.Button1, hist.Button2, hist.Button3,
                                                 hist.Button4, hist.Button5, hist.Button6};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        share.write(History, row.history);
        // Opening again while the window is already open must reload the history, otherwise the
        // second row would still show the three lines of the first.
        client->CAT->N23Click();
        for (int k = 0; k < 6; ++k) {
            buttons[k]->click();
            EXPECT_EQ(shownVersion(), QString::fromUtf8(row.shown[k])) << "button " << k + 1;
            // Each click replaces the shown line and doesn't append to it. An empty text document
            // still counts one block, so this holds for the empty versions too.
            EXPECT_EQ(hist.M1->document()->blockCount(), 1);
        }
    }
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(HistTest, ALongVersionLineWrapsWithinTheField)
{
    // Words, and one word longer than the field is wide.
    const QString words = QStringLiteral("слово ").repeated(60);
    // Without any space in it this word can't be wrapped between words, so it has to be broken
    // inside.
    const QString oneWord = QStringLiteral("ш").repeated(200);
    share.write(History, crlf({words.toUtf8().constData(), oneWord.toUtf8().constData()}));
    client->CAT->N23Click();
    showActive(&hist);
    for (QPushButton* button : {hist.Button1, hist.Button2}) {
        button->click();
        // Lets the pending layout and scroll bar updates run before they are measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(hist.M1->document()->blockCount(), 1);
        // One block with several layout lines means the text was wrapped for display without line
        // breaks being put into it. A horizontal scroll range of 0 shows that nothing sticks out.
        EXPECT_GT(hist.M1->document()->firstBlock().layout()->lineCount(), 1);
        EXPECT_EQ(hist.M1->horizontalScrollBar()->maximum(), 0);
    }
    hist.hide();
}

TEST_F(HistTest, OpeningLoadsTheHistoryAtOnceAndTheCommentsASecondLater)
{
    TestClient timed(share.root(), true); // its timers run, so Timer1's state is observable
    Thist& h = *timed->hist;
    share.write(History, crlf({"v1"}));
    share.write(Comments, crlf({Header, "раз"}));
    timed->CAT->N12Click();

    timed->CAT->N23Click();
    EXPECT_TRUE(h.isVisible());
    EXPECT_EQ(h.historyLines(), store::Lines{"v1"});
    EXPECT_TRUE(h.Timer1->isActive());
    // The comments haven't been read yet. The field shows its initial header, although the file
    // already holds "раз".
    EXPECT_EQ(h.M2->toPlainText(), QString::fromUtf8(Header));
    EXPECT_EQ(colours::ownBackground(&h), std::nullopt);

    // The handler is called directly to avoid waiting a second. It stops the timer, loads the
    // comments and takes the style colour, so these three things happen once per opening.
    h.Timer1Timer();
    EXPECT_FALSE(h.Timer1->isActive());
    EXPECT_EQ(h.commentLines(), (store::Lines{cp(Header), cp("раз")}));
    EXPECT_EQ(colours::ownBackground(&h), Colour::rgb(0, 0, 0));

    // It keeps that colour until it is opened again; the comments follow a second later.
    timed->CAT->N7Click();
    share.write(History, crlf({"v2"}));
    share.write(Comments, crlf({Header, "раз", "два"}));
    timed->CAT->N23Click();
    EXPECT_EQ(h.historyLines(), store::Lines{"v2"});
    // After reopening, the history is new at once while the comments and the background are still
    // those of the last opening, until the handler runs again.
    EXPECT_EQ(h.commentLines(), (store::Lines{cp(Header), cp("раз")}));
    EXPECT_EQ(colours::ownBackground(&h), Colour::rgb(0, 0, 0));
    h.Timer1Timer();
    EXPECT_EQ(h.commentLines(), (store::Lines{cp(Header), cp("раз"), cp("два")}));
    EXPECT_EQ(colours::ownBackground(&h), Colour::rgb(150, 150, 200));
    EXPECT_TRUE(timed.dialogs.shown.isEmpty());
    timed->end();
}

TEST_F(HistTest, AMissingHistoryReportsShowsEmptyVersionsAndStartsNoTimer)
{
    TestClient timed(share.root(), true);
    Thist& h = *timed->hist;
    share.write(History, crlf({"v1"}));
    // The first opening succeeds, so the window holds "v1" and the later check can show that a
    // failed load clears it and doesn't leave old versions on display.
    timed->CAT->N23Click();
    // Running the handler stops the timer from the first opening. A timer found active later could
    // then come only from the failed opening.
    h.Timer1Timer();
    ASSERT_TRUE(QFile::remove(share.path(History)));

    timed->CAT->N23Click();
    ASSERT_EQ(timed.dialogs.texts().size(), 1);
    EXPECT_TRUE(timed.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся открыть файл \"")));
    EXPECT_TRUE(h.isVisible());
    EXPECT_TRUE(h.historyLines().isEmpty());
    // Without the timer the comments aren't loaded and the style isn't taken. The window itself
    // still opens, and its version buttons show empty text.
    EXPECT_FALSE(h.Timer1->isActive());
    h.Button1Click();
    EXPECT_EQ(h.M1->toPlainText(), QString());
    timed->end();
}

TEST_F(HistTest, TheFirstCommentCreatesATwoLineFile)
{
    openAndWait();
    ASSERT_FALSE(share.exists(Comments));
    // A missing comments file is no error: the field keeps its header, and the file appears only
    // with the first comment.
    EXPECT_EQ(hist.commentLines(), store::Lines{cp(Header)});
    add("Отличная программа");
    // The header is written along with the first comment, so a file created this way has the same
    // form as one that already existed.
    EXPECT_EQ(share.read(Comments), crlf({Header, "Отличная программа"}));
    EXPECT_EQ(hist.M2->toPlainText(), QString::fromUtf8(Header) + QStringLiteral("\nОтличная программа"));
    EXPECT_EQ(hist.Edit1->text(), QStringLiteral("Отличная программа")); // kept until it gains the focus

    // A second one follows; an empty line is a comment too.
    add("");
    EXPECT_EQ(share.read(Comments), crlf({Header, "Отличная программа", ""}));
    add("ещё");
    EXPECT_EQ(share.read(Comments), crlf({Header, "Отличная программа", "", "ещё"}));
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

// A comment line can hold line breaks (pasted text): the file gets one CR LF line per line.
TEST_F(HistTest, ACommentWithLineBreaksAddsOneLinePerLine)
{
    openAndWait();
    // CR LF, lone CR and lone LF each end one line, and a break at the very end starts no further
    // line. So "e\n\r" is "e" and an empty line, "конец\n" is one line, and "\n" alone is one
    // empty line.
    const struct {
        const char* typed;
        std::initializer_list<const char*> lines;
    } rows[] = {
        {"раз\nдва", {"раз", "два"}}, {"a\r\nb", {"a", "b"}}, {"c\rd", {"c", "d"}},
        {"e\n\r", {"e", ""}},         {"конец\n", {"конец"}}, {"\n", {""}},
    };
    store::Lines expected{cp(Header)};
    for (const auto& row : rows) {
        // The trace shows the typed bytes in hexadecimal, because the rows differ mainly in line
        // breaks that can't be seen in plain output.
        SCOPED_TRACE(QByteArray(row.typed).toHex().toStdString());
        for (const char* line : row.lines)
            expected.append(cp(line));
        add(row.typed);
        EXPECT_EQ(share.read(Comments), store::joinLines(expected));
        EXPECT_EQ(hist.commentLines(), expected);
    }

    // Pasted for real, with another client's comment in the file meanwhile.
    TestClient other(share.root());
    // This client adds its comment without ever opening its window, so its field holds only the
    // header. The comments already in the file must survive that.
    other->hist->Edit1->setText(QStringLiteral("чужой"));
    other->hist->Button7Click();
    QApplication::clipboard()->setText(QStringLiteral("x\ny"));
    hist.Edit1->clear();
    // Pasting is the way line breaks get into a one-line field, and the text must reach the
    // handler with its breaks intact.
    hist.Edit1->paste();
    hist.Button7Click();
    expected << cp("чужой") << "x"
             << "y";
    EXPECT_EQ(share.read(Comments), store::joinLines(expected));
    // The window also shows the other client's comment now, since adding a comment merges with the
    // file as it is at that moment.
    EXPECT_EQ(hist.commentLines(), expected);
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
}

TEST_F(HistTest, TheCommentLineEmptiesWhenItGainsTheFocus)
{
    openAndWait();
    showActive(&hist);
    // Pressed before the line ever had the focus: its prompt is the comment.
    QTest::mouseClick(hist.Button7, Qt::LeftButton);
    EXPECT_EQ(share.read(Comments), crlf({Header, "Добавить комментарий"}));

    // Gaining the focus empties the line whatever it holds, here the prompt that was just saved as
    // a comment.
    QTest::mouseClick(hist.Edit1, Qt::LeftButton);
    EXPECT_EQ(hist.Edit1->text(), QString());
    QTest::keyClicks(hist.Edit1, QStringLiteral("mine"));
    QTest::mouseClick(hist.Button7, Qt::LeftButton);
    // Pressing the button doesn't clear the line. The text remains until the field gains the focus
    // again.
    EXPECT_EQ(hist.Edit1->text(), QStringLiteral("mine"));
    EXPECT_EQ(share.read(Comments), crlf({Header, "Добавить комментарий", "mine"}));

    // Back by Tab from the button: emptied again.
    QTest::keyClick(hist.Button7, Qt::Key_Backtab);
    // The button follows the line in the tab order, so Shift+Tab goes back to it. The focus is
    // checked first, as the emptied text is its consequence.
    EXPECT_EQ(QApplication::focusWidget(), hist.Edit1);
    EXPECT_EQ(hist.Edit1->text(), QString());
    // Setting its text from code is no focus change.
    hist.Edit1->setText(QStringLiteral("set"));
    EXPECT_EQ(hist.Edit1->text(), QStringLiteral("set"));
    hist.hide();
}

TEST_F(HistTest, WhatTheParticipantTypedIntoTheCommentsIsWrittenWithTheNextComment)
{
    share.write(Comments, crlf({Header, "old"}));
    openAndWait();
    showActive(&hist);
    hist.M2->setFocus();
    // The loaded text ends right after "old", without an empty line, so the typed character is
    // added to that comment.
    hist.M2->moveCursor(QTextCursor::End);
    QTest::keyClicks(hist.M2, QStringLiteral("!"));
    QTest::keyClick(hist.M2, Qt::Key_Return); // Enter starts no new line
    EXPECT_EQ(hist.M2->document()->blockCount(), 2);
    add("new");
    // The edited line takes the place of "old" in the file. Matching the window with the file must
    // not treat it as one more comment and keep both.
    EXPECT_EQ(share.read(Comments), crlf({Header, "old!", "new"}));
    hist.hide();
}

TEST_F(HistTest, TwoClientsAddCommentsWithoutLosingEitherOne)
{
    // Each row runs in its own new folder. An empty start means that no file is written at all,
    // which differs from a file without content.
    struct Row {
        const char* name;
        QByteArray start; // empty: no comments file
        QByteArray after;
    };
    const Row rows[] = {
        {"existing file", crlf({Header, "old"}), crlf({Header, "old", "от A", "от B", "снова A"})},
        {"no file yet", QByteArray(), crlf({Header, "от A", "от B", "снова A"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempShare s;
        if (!row.start.isEmpty())
            s.write(Comments, row.start);
        TestClient a(s.root()), b(s.root());
        // Both windows load the comments before either one adds any, so each later write meets a
        // file that may have changed since it was read.
        for (TestClient* c : {&a, &b}) {
            (*c)->CAT->N23Click();
            (*c)->hist->Timer1Timer();
        }
        auto addAs = [](TestClient& c, const char* text) {
            c->hist->Edit1->setText(QString::fromUtf8(text));
            c->hist->Button7Click();
        };
        addAs(a, "от A");
        addAs(b, "от B"); // B loaded the file before A wrote it
        // A's field lacks B's comment at this point. It has to be picked up from the file and
        // stand before A's new one, and with no file at the start the header must still appear
        // only once.
        addAs(a, "снова A");
        EXPECT_EQ(s.read(Comments), row.after);
        // Each window shows the file as it wrote it.
        EXPECT_EQ(store::joinLines(a->hist->commentLines()), row.after);
        EXPECT_TRUE(a.dialogs.shown.isEmpty());
        EXPECT_TRUE(b.dialogs.shown.isEmpty());
    }
}

TEST_F(HistTest, ACommentThatCouldNotBeWrittenIsWrittenWithTheNextOne)
{
    openAndWait();
    // Writing a file below this path makes Comments.fil a folder, so creating the comments file
    // fails.
    share.write(QStringLiteral("Comments.fil/in the way"), "x"); // a folder where the file goes
    add("первый");
    ASSERT_EQ(client.dialogs.texts().size(), 1);
    EXPECT_TRUE(client.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся создать файл \"")));
    // The comment stays in the window although it isn't in any file. That is what lets the next
    // attempt write it.
    EXPECT_EQ(hist.commentLines(), (store::Lines{cp(Header), cp("первый")}));
    ASSERT_TRUE(QDir(share.path(Comments)).removeRecursively());

    // Meanwhile another client wrote the first comments file.
    TestClient other(share.root());
    other->CAT->N23Click();
    other->hist->Timer1Timer();
    other->hist->Edit1->setText(QStringLiteral("чужой"));
    other->hist->Button7Click();

    add("второй");
    // The other client's comment is already in the file and keeps its place. The held-back comment
    // and the new one follow in the order they were entered, and the header isn't repeated.
    EXPECT_EQ(share.read(Comments), crlf({Header, "чужой", "первый", "второй"}));
    EXPECT_EQ(store::joinLines(hist.commentLines()), share.read(Comments));
    // The count is still the one from the first failure, so the second attempt reported nothing.
    EXPECT_EQ(client.dialogs.texts().size(), 1);
}

TEST_F(HistTest, AnUnwrittenCommentSurvivesReopening)
{
    openAndWait();
    share.write(QStringLiteral("Comments.fil/in the way"), "x");
    add("первый");
    ASSERT_TRUE(QDir(share.path(Comments)).removeRecursively());
    share.write(Comments, crlf({Header, "чужой"}));
    // Reopening reads the comments from the file again. The comment that was never written must be
    // put after them and not be lost to the reload.
    openAndWait();
    EXPECT_EQ(hist.commentLines(), (store::Lines{cp(Header), cp("чужой"), cp("первый")}));
    add("второй");
    // Each comment is in the file once, so carrying the unwritten one through the reload didn't
    // double it.
    EXPECT_EQ(share.read(Comments), crlf({Header, "чужой", "первый", "второй"}));
}

// ---- The about window ----------------------------------------------------------------

struct DevTest : ::testing::Test {
    TempShare share;
    TestClient client{share.root()};
    TDev& dev = *client->Dev;

    // Which address labels are shown (as far as the window itself goes).
    std::vector<int> shownLabels() const
    {
        std::vector<int> shown;
        const QLabel* labels[] = {dev.Label1, dev.Label2, dev.Label3};
        for (int i = 0; i < 3; ++i)
            if (!labels[i]->isHidden())
                shown.push_back(i + 1);
        return shown;
    }
    // Clicks the middle of the tab in the tab bar, so the window must be shown first, as the tests
    // do with showActive.
    void clickTab(int index)
    {
        QTabBar* bar = dev.T1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

TEST_F(DevTest, Layout)
{
    EXPECT_EQ(dev.objectName(), QStringLiteral("Dev"));
    EXPECT_EQ(dev.windowTitle(), QStringLiteral("О разработчиках программы . . ."));
    EXPECT_EQ(dev.size(), QSize(426 - 2 * Window::FrameWidth, 324 - Window::CaptionHeight - 2 * Window::FrameWidth));
    EXPECT_EQ(dev.pos(), QPoint(329, 214));
    // 200 of 255 is about 0.784. The tolerance allows for a platform that stores the opacity in
    // coarser steps.
    EXPECT_NEAR(dev.windowOpacity(), 200.0 / 255.0, 0.005);
    EXPECT_FALSE(dev.isVisible());
    EXPECT_EQ(dev.T1->geometry(), QRect(0, 0, 417, 289));
    ASSERT_EQ(dev.T1->count(), 3);
    EXPECT_EQ(dev.T1->tabText(0), QStringLiteral("Zidodi-Studio"));
    EXPECT_EQ(dev.T1->tabText(1), QStringLiteral("Zedadiz"));
    EXPECT_EQ(dev.T1->tabText(2), QStringLiteral("Zudazar"));
    EXPECT_EQ(dev.T1->currentIndex(), 0);
    EXPECT_EQ(dev.GroupBox1->geometry(), QRect(8, 32, 401, 81));
    EXPECT_EQ(dev.GroupBox1->title(), QStringLiteral("E-Mail:"));
    // The three labels overlap in the same group box, so only one may be shown at a time. On the
    // first tab that is Label1.
    EXPECT_EQ(dev.Label1->geometry(), QRect(56, 16, 282, 41));
    EXPECT_EQ(dev.Label2->geometry(), QRect(40, 16, 330, 41));
    EXPECT_EQ(dev.Label3->geometry(), QRect(48, 16, 301, 41));
    EXPECT_EQ(shownLabels(), std::vector<int>{1});
    EXPECT_EQ(dev.RadioGroup1->geometry(), QRect(8, 120, 209, 161));
    EXPECT_EQ(dev.RadioGroup2->geometry(), QRect(224, 120, 177, 161));
    EXPECT_EQ(dev.RadioGroup1->title(), QStringLiteral("Вы можете прислать на этот ящик"));
    EXPECT_EQ(dev.RadioGroup2->title(), QStringLiteral("Нельзя присылать"));
    auto itemTexts = [](const RadioGroup* g) {
        QStringList texts;
        for (const QRadioButton* item : g->items())
            texts << item->text();
        return texts;
    };
    EXPECT_EQ(
        itemTexts(dev.RadioGroup1),
        (QStringList{QStringLiteral("Свои работы"), QStringLiteral("Отзывы о программе"), QStringLiteral("Пожелания"),
                     QStringLiteral("Предложения"), QStringLiteral("Ссылки на литературу и проги")}));
    EXPECT_EQ(
        itemTexts(dev.RadioGroup2),
        (QStringList{QStringLiteral("Спам и рассылки"), QStringLiteral("Интернет-Мусор"), QStringLiteral("Знакомства"),
                     QStringLiteral("Объявления"), QStringLiteral("Прочие глупости")}));
    // An index of -1 means no item is selected at the start, in either group.
    EXPECT_EQ(dev.RadioGroup1->itemIndex(), -1);
    EXPECT_EQ(dev.RadioGroup2->itemIndex(), -1);
}

TEST_F(DevTest, AddressesAreExampleAddressesThatFitTheirLabels)
{
    // Without fonts the text widths mean nothing, so the test is skipped there and doesn't fail.
    if (platformHasNoFonts())
        GTEST_SKIP() << NoFontsReason;
    const QLabel* labels[] = {dev.Label1, dev.Label2, dev.Label3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i]->text(), TDev::Addresses[i]);
        EXPECT_TRUE(labels[i]->text().endsWith(QStringLiteral("@example.org")));
        EXPECT_EQ(labels[i]->font().family(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(labels[i]->font().pointSize(), 26);
        EXPECT_TRUE(labels[i]->font().bold() && labels[i]->font().italic());
        // Compares the width of the text in the label's own font with the label's fixed width, so
        // a longer address or a larger font would be noticed as cut off.
        EXPECT_LE(QFontMetrics(labels[i]->font()).horizontalAdvance(labels[i]->text()), labels[i]->width());
    }
}

TEST_F(DevTest, EachTabShowsExactlyItsOwnAddress)
{
    showActive(&dev);
    // The order goes forwards and backwards and clicks tab 2 twice in a row, which must leave its
    // label shown. It ends on tab 1, so the check after reopening can tell a kept tab from the
    // initial tab 0.
    const int order[] = {1, 2, 0, 2, 2, 1};
    for (int tab : order) {
        SCOPED_TRACE(tab);
        clickTab(tab);
        EXPECT_EQ(dev.T1->currentIndex(), tab);
        EXPECT_EQ(shownLabels(), std::vector<int>{tab + 1});
        // The group boxes stay visible on every tab; only the address label inside the first one
        // changes.
        EXPECT_TRUE(dev.GroupBox1->isVisible());
        EXPECT_TRUE(dev.RadioGroup1->isVisible());
    }
    // Hiding keeps the tab and the address shown.
    dev.close();
    EXPECT_FALSE(dev.isVisible());
    dev.showFront();
    EXPECT_EQ(dev.T1->currentIndex(), 1);
    EXPECT_EQ(shownLabels(), std::vector<int>{2});
    dev.hide();
}

TEST_F(DevTest, RadioItemsChangeOnlyTheirSelection)
{
    showActive(&dev);
    clickTab(2);
    QTest::mouseClick(dev.RadioGroup1->items()[3], Qt::LeftButton);
    EXPECT_EQ(dev.RadioGroup1->itemIndex(), 3);
    EXPECT_EQ(dev.RadioGroup2->itemIndex(), -1);
    // The two groups are independent: choosing in the second must leave the first at 3. The next
    // click then moves the first from 3 to 1 and leaves the second at 0.
    QTest::mouseClick(dev.RadioGroup2->items()[0], Qt::LeftButton);
    QTest::mouseClick(dev.RadioGroup1->items()[1], Qt::LeftButton);
    EXPECT_EQ(dev.RadioGroup1->itemIndex(), 1);
    EXPECT_EQ(dev.RadioGroup2->itemIndex(), 0);
    // The items have no further effect: tab 2 and its address remain, and no dialog appears.
    EXPECT_EQ(dev.T1->currentIndex(), 2);
    EXPECT_EQ(shownLabels(), std::vector<int>{3});
    EXPECT_TRUE(client.dialogs.shown.isEmpty());
    dev.hide();
}
