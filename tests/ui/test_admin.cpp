// The administrator gate and the profile editor: the password check, loading and saving
// profiles, the listings and their press sequences, blocking, and names that could leave
// the profile folder.

#include "admin/Administrator.h"
#include "admin/CPRO.h"
#include "chat/CHAT.h"
#include "store/formats/Codec.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "ui/WindowChecks.h"
#include "widgets/Colour.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using store::Lines;

// How the system words a missing file, and whether its file names tell letter case apart.
#ifdef Q_OS_WIN
const QString NoSuchFile = QStringLiteral("Файл не найден.");
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
const QString NoSuchFile = QStringLiteral("Файл или каталог не существует.");
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

// Decodes UTF-8 literals in order, so that Russian texts can be compared with what the widgets and
// dialogs hold.
QStringList texts(std::initializer_list<const char*> utf8)
{
    QStringList out;
    for (const char* s : utf8)
        out << QString::fromUtf8(s);
    return out;
}

// ---- The gate ------------------------------------------------------------------------

class Gate : public ::testing::Test {
protected:
    TCadm* gate() { return c->Cadm; }
    TAdmin* editor() { return c->Admin; }

    // Sets the field and calls the handler directly, without key or mouse events;
    // TypedAndClickedForReal goes through those.
    void type(const QString& text)
    {
        gate()->E1->setText(text);
        gate()->Button1Click();
    }

    // Declared before the client, which takes its path: the folder then exists when the client
    // starts and is removed only after the client is gone.
    TempShare share;
    TestClient c{share.root()};
};

TEST_F(Gate, Layout)
{
    // 184 by 174 is the outer size; expectWindow takes off the caption and the frame on both sides
    // before it compares.
    checks::expectWindow(gate(), "Cadm", "Пароль . . .", 184, 174);
    checks::expectControls(gate(), {
                                       {"E1", "QLineEdit", {24, 16, 121, 21}, ""},
                                       {"Button1", "QPushButton", {24, 48, 121, 65}, "Подтверждаю"},
                                   });
    EXPECT_EQ(gate()->E1->echoMode(), QLineEdit::Password);
    gate()->E1->setText(QStringLiteral("abc"));
    // displayText is what the field paints, one mask character for each typed one, while text()
    // would still give "abc".
    EXPECT_EQ(gate()->E1->displayText(), QStringLiteral("###"));
    gate()->E1->clear();
    checks::expectTabOrder(gate(), {"E1", "Button1"});

    // The fixture's client has its timers off, so the one-second timer can only be seen running on
    // a second client made with runTimers set.
    TestClient running(share.root(), true);
    EXPECT_EQ(running->Cadm->Timer1->interval(), 1000);
    EXPECT_TRUE(running->Cadm->Timer1->isActive());
}

TEST_F(Gate, OnlyTheExactPasswordOpensTheEditor)
{
    c->adminPassword().set(QStringLiteral("Ключ Админа"));
    gate()->showFront();
    // The variants differ from the password in letter case, in a space before, after or doubled
    // inside, in a missing word, or are empty. A comparison that folded case, trimmed or accepted
    // a prefix would let one of them through.
    for (const QString& wrong :
         texts({"ключ админа", "КЛЮЧ АДМИНА", "Ключ Админа ", " Ключ Админа", "Ключ  Админа", "Ключ", ""})) {
        SCOPED_TRACE(wrong.toStdString());
        type(wrong);
        EXPECT_TRUE(gate()->isVisible());
        EXPECT_FALSE(editor()->isVisible());
        EXPECT_EQ(gate()->E1->text(), wrong);
    }
    // A wrong password is refused without a box; only a password that was not set is reported
    // (NoPasswordSetOpensNothingAndSaysSo).
    EXPECT_TRUE(c.dialogs.shown.isEmpty());

    type(QStringLiteral("Ключ Админа"));
    EXPECT_FALSE(gate()->isVisible());
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_EQ(gate()->E1->text(), QStringLiteral("Ключ Админа")); // not emptied on success
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

TEST_F(Gate, TypedAndClickedForReal)
{
    c->adminPassword().set(QStringLiteral("pw"));
    gate()->showFront();
    // The trailing space makes this attempt wrong. The Backspace below removes just that
    // character, so the same field then holds "pw" and the second click opens the editor.
    QTest::keyClicks(gate()->E1, QStringLiteral("pw "));
    QTest::mouseClick(gate()->Button1, Qt::LeftButton);
    EXPECT_TRUE(gate()->isVisible());
    EXPECT_FALSE(editor()->isVisible());

    QTest::keyClick(gate()->E1, Qt::Key_Backspace);
    QTest::mouseClick(gate()->Button1, Qt::LeftButton);
    EXPECT_FALSE(gate()->isVisible());
    EXPECT_TRUE(editor()->isVisible());
}

TEST_F(Gate, NoPasswordSetOpensNothingAndSaysSo)
{
    const QString notSet = QStringLiteral(
        "Пароль администратора не задан. Задайте его командой razeve-share admin-password.");
    // Precondition: this client's settings folder is new, so no password has been stored in it.
    ASSERT_FALSE(c->adminPassword().isSet());
    gate()->showFront();
    // The empty attempt matters most: if an unset password were taken for an empty one, it would
    // match and open the editor.
    for (const QString& attempt : {QString(), QStringLiteral("admin")}) {
        // Emptied for each attempt, so that the checks below count the boxes of this attempt
        // alone.
        c.dialogs.clear();
        type(attempt);
        EXPECT_EQ(c.dialogs.texts(), QStringList{notSet});
        ASSERT_EQ(c.dialogs.shown.size(), 1);
        EXPECT_EQ(c.dialogs.shown[0].kind, ScriptedDialogs::Shown::Information);
        EXPECT_TRUE(gate()->isVisible());
        EXPECT_FALSE(editor()->isVisible());
    }
}

TEST_F(Gate, FollowsTheStyleColourAndTheEditorDoesNot)
{
    c->CAT->setStyle(Colour::rgb(10, 20, 30), Colour::rgb(1, 2, 3));
    // Timers are off in this client, so the tick that takes over the chat window's style is run by
    // hand.
    gate()->Timer1Timer();
    EXPECT_EQ(colours::background(gate()), Colour::rgb(10, 20, 30));

    // The editor has no timer and keeps the system colour.
    EXPECT_TRUE(editor()->findChildren<QTimer*>().isEmpty());
    // No value means that the editor has no background of its own, even though the style was
    // changed above.
    EXPECT_FALSE(colours::ownBackground(editor()).has_value());
}

// ---- The editor ----------------------------------------------------------------------

class Editor : public ::testing::Test {
protected:
    TAdmin* w() { return c->Admin; }

    // A ten-line profile whose extra line names it, so that a test sees what was loaded.
    void profile(const QString& fileName, const QByteArray& state = "1")
    {
        QByteArray bytes;
        for (const QByteArray& line :
             {state, QByteArray("0"), QByteArray("pw"), QByteArray("0"), QByteArray("0"), store::encode(fileName),
              QByteArray("home"), QByteArray("a@b"), cp("О себе"), QByteArray("1")})
            bytes += line + "\r\n";
        // fileName carries its extension here ("Bob.fil"), while E1 takes the name without it
        // ("Bob").
        share.write(QStringLiteral("Users/") + fileName, bytes);
    }
    // Which profile the editor holds, by its extra line.
    QString held() { return store::decode(store::lineAt(w()->editorLines(), 5)); }

    // Only fills the field; nothing is read or written until a button is pressed.
    void name(const QString& n) { w()->E1->setText(n); }

    TempShare share;
    TestClient c{share.root()};
};

TEST_F(Editor, Layout)
{
    // Checked line by line because expectWindow demands an opacity of 200/255, and this window is
    // fully opaque.
    EXPECT_EQ(w()->objectName(), QStringLiteral("Admin"));
    EXPECT_EQ(w()->windowTitle(), QStringLiteral("Администрирование (Только для администраторов)"));
    EXPECT_EQ(w()->size(), QSize(660 - 2 * Window::FrameWidth, 349 - Window::CaptionHeight - 2 * Window::FrameWidth));
    EXPECT_DOUBLE_EQ(w()->windowOpacity(), 1.0);
    EXPECT_EQ(w()->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(w()->font().pointSize(), 8);
    EXPECT_FALSE(w()->isVisible());
    checks::expectControls(w(), {
                                    {"M1", "QPlainTextEdit", {0, 0, 649, 185}, ""},
                                    {"Button1", "QPushButton", {16, 193, 145, 56}, "Загрузить"},
                                    {"Button2", "QPushButton", {16, 256, 145, 57}, "Сохранить"},
                                    {"Button3", "QPushButton", {336, 192, 145, 57}, "Найти первый"},
                                    {"Button4", "QPushButton", {488, 192, 145, 57}, "Найти следующий"},
                                    {"E1", "QLineEdit", {184, 200, 129, 21}, "Default"},
                                    {"E2", "QLineEdit", {184, 240, 129, 21}, "*.fil"},
                                    {"E3", "QLineEdit", {184, 280, 129, 21}, "Users"},
                                    {"Button5", "QPushButton", {336, 256, 145, 57}, "Найти всех и записать"},
                                    {"Button6", "QPushButton", {488, 256, 145, 57}, "ЗАБЛОКИРОВАТЬ"},
                                });
    EXPECT_FALSE(w()->M1->isReadOnly());
    EXPECT_EQ(w()->M1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w()->M1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // No listing has run yet, so there is no entry for "Найти следующий" to fall back on.
    EXPECT_TRUE(w()->rememberedEntry().isEmpty());
    checks::expectTabOrder(w(),
                           {"M1", "Button1", "Button2", "Button3", "Button4", "E1", "E2", "E3", "Button5", "Button6"});
}

TEST_F(Editor, LoadAndSaveTheProfileNamedInE1)
{
    profile(QStringLiteral("Bob.fil"));
    const QByteArray original = share.read(QStringLiteral("Users/Bob.fil"));
    name(QStringLiteral("bob")); // letter case does not matter
    QTest::mouseClick(w()->Button1, Qt::LeftButton);
    EXPECT_EQ(store::joinLines(w()->editorLines()), original);
    EXPECT_EQ(w()->M1->toPlainText().split(QLatin1Char('\n')).value(8), QStringLiteral("О себе"));

    // Edited by hand, written back whole and unchecked, under the name it has on disk.
    QString text = w()->M1->toPlainText();
    // The typed break makes two lines of the about text, so the file grows from ten lines to
    // eleven. The save must not bring it back to ten.
    text.replace(QStringLiteral("О себе"), QStringLiteral("Новое\nи длинное"));
    text.replace(QStringLiteral("a@b"), QStringLiteral("не число"));
    w()->M1->setPlainText(text);
    QTest::mouseClick(w()->Button2, Qt::LeftButton);
    // E1 says "bob", but the file that changes is "Bob.fil": the save goes to the name found on
    // disk.
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")),
              crlf({"1", "0", "pw", "0", "0", "Bob.fil", "home", "не число", "Новое", "и длинное", "1"}));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
#ifdef Q_OS_WIN
    // Skipping leaves the test at once, so it stands after the checks that hold on each platform.
    GTEST_SKIP() << "no second file by another letter case: the Windows file system does not tell names by case";
#endif
    // Where names differ by case, a save that used the spelling in E1 would have made this second
    // file.
    EXPECT_FALSE(share.exists(QStringLiteral("Users/bob.fil")));
}

TEST_F(Editor, UnchangedLinesAreWrittenBackByteForByte)
{
    // Bytes a text field might alter: a non-breaking space, a tab, 0x98, a last empty line.
    const QByteArray bytes = QByteArray("1\r\n0\r\na\xa0 b\tc\x98\r\n0\r\n0\r\n") + cp("Ничего нет") +
                             "\r\n\r\n@\r\n\r\n1\r\n\r\n";
    share.write(QStringLiteral("Users/Odd.fil"), bytes);
    name(QStringLiteral("Odd"));
    w()->Button1Click();
    w()->Button2Click();
    // QPlainTextEdit::toPlainText gives a plain space for a non-breaking one, and 0x98 has no
    // character in Windows-1251. Writing back the widget's text alone would therefore not be
    // enough to keep the third line as it was.
    EXPECT_EQ(share.read(QStringLiteral("Users/Odd.fil")), bytes);
}

TEST_F(Editor, LoadAndSaveOfANameThatIsNotFoundDoNothing)
{
    // Recognisable contents: a load that emptied the editor would lose them, and a save that went
    // ahead would leave them in a file.
    w()->setEditorLines({"keep", "these"});
    const auto before = checks::snapshot(share.root());
    name(QStringLiteral("Nobody"));
    w()->Button1Click();
    EXPECT_EQ(w()->editorLines(), (Lines{"keep", "these"}));
    w()->Button2Click();
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

TEST_F(Editor, TheChatLogNameIsFoundButHasNoProfile)
{
    // A file of that name in the shared folder itself is enough for the name to count as found.
    // Loading then opens Users/text.fil, which does not exist, and so shows a box where an unknown
    // name such as "Nobody" stays silent.
    share.write(QStringLiteral("text.fil"), crlf({"---Ann---", "hello", " "}));
    const QByteArray log = share.read(QStringLiteral("text.fil"));
    w()->setEditorLines({"2", "5", "x"});
    name(QStringLiteral("text"));
    w()->Button1Click();
    EXPECT_EQ(c.dialogs.texts(), QStringList{QStringLiteral("Не удаётся открыть файл \"%1\". %2")
                                                 .arg(share.path(QStringLiteral("Users/text.fil")), NoSuchFile)});
    EXPECT_EQ(w()->editorLines(), (Lines{"2", "5", "x"}));

    c.dialogs.clear();
    w()->Button2Click();
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    // Saving needs no existing profile once the name is found: it creates Users/text.fil from the
    // editor's lines.
    EXPECT_EQ(share.read(QStringLiteral("Users/text.fil")), QByteArray("2\r\n5\r\nx\r\n"));
    // The log and the new profile share a file name but not a folder, so the log must keep its
    // bytes.
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), log);
}

// The editor cannot hold a profile that does not exist, so blocking "text" creates no file
// of three stray lines: it fails on the missing profile instead.
TEST_F(Editor, BlockOfTheChatLogNameCreatesNoProfile)
{
    share.write(QStringLiteral("text.fil"), "");
    w()->setEditorLines({"2", "5", "x"});
    name(QStringLiteral("text"));
    w()->Button6Click();
    EXPECT_EQ(c.dialogs.texts(), QStringList{QStringLiteral("Не удаётся открыть файл \"%1\". %2")
                                                 .arg(share.path(QStringLiteral("Users/text.fil")), NoSuchFile)});
    EXPECT_FALSE(share.exists(QStringLiteral("Users/text.fil")));
    // The editor's state line turns to "0" even though the block failed, so the editor alone does
    // not tell whether a profile was blocked.
    EXPECT_EQ(w()->editorLines(), (Lines{"0", "5", "x"}));
}

TEST_F(Editor, ASaveThatCannotWriteShowsTheCreateFailureAndKeepsTheEditor)
{
    // "Bob.fil" in the shared folder passes the test; a folder stands where the profile would be.
    share.write(QStringLiteral("Bob.fil"), "");
    // A folder at the profile's path makes creating the file fail on each platform, without
    // depending on access rights.
    ASSERT_TRUE(QDir(share.root()).mkpath(QStringLiteral("Users/Bob.fil")));
    w()->setEditorLines({"1", "x"});
    name(QStringLiteral("Bob"));
    w()->Button2Click();
    EXPECT_EQ(c.dialogs.texts(), QStringList{QStringLiteral("Не удаётся создать файл \"%1\". Это каталог.")
                                                 .arg(share.path(QStringLiteral("Users/Bob.fil")))});
    EXPECT_EQ(w()->editorLines(), (Lines{"1", "x"}));
    EXPECT_TRUE(QFileInfo(share.path(QStringLiteral("Users/Bob.fil"))).isDir());
}

TEST_F(Editor, SaveWritesOnlyUnderTheLockBetweenClients)
{
    profile(QStringLiteral("Bob.fil"));
    const QByteArray before = share.read(QStringLiteral("Users/Bob.fil"));
    name(QStringLiteral("Bob"));
    // A single line unlike the profile on disk, so a write would show in the file at once.
    w()->setEditorLines({"0"});
    {
        // A second SharedFolder on the same root stands for another client. Its lock lasts as long
        // as held, that is to the end of this block, so the save after the block finds the folder
        // free.
        const store::SharedFolder otherClient(share.root());
        const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(500)));
        const auto held = otherClient.lock();
        w()->Button2Click(); // waits for the lock, then gives up
    }
    EXPECT_EQ(
        c.dialogs.texts(),
        QStringList{QStringLiteral(
                        "Общая папка занята другим участником (компьютер %1). Ничего не записано, попробуйте ещё раз.")
                        .arg(QSysInfo::machineHostName())});
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), before);

    // The same press with nothing else changed: the first failed because of the lock alone, and
    // the editor kept its line for another try.
    w()->Button2Click();
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), QByteArray("0\r\n"));
}

TEST_F(Editor, FindFirstWithTheInitialTextsLoadsTheFirstProfile)
{
    profile(QStringLiteral("alice.fil"));
    profile(QStringLiteral("Bob.fil"));
    // The initial texts are "*.fil" in E2 and "Users" in E3. The listing goes by name without
    // regard to case, so alice.fil comes before Bob.fil and Default.fil.
    w()->Button3Click();
    EXPECT_EQ(w()->E2->text(), QStringLiteral("alice.fil"));
    EXPECT_EQ(held(), QStringLiteral("alice.fil"));
    EXPECT_EQ(w()->rememberedEntry(), QStringLiteral("alice.fil"));
    EXPECT_EQ(w()->E1->text(), QStringLiteral("Default")); // E1 still names the profile to load

    // E2 now holds a name, not the pattern: a further press lists that name alone.
    w()->Button3Click();
    EXPECT_EQ(w()->E2->text(), QStringLiteral("alice.fil"));
    w()->Button4Click(); // that listing has no second entry
    EXPECT_EQ(w()->E2->text(), QStringLiteral("alice.fil"));
    // The press found no further entry and showed the remembered alice.fil again; its second
    // advance, also at the end, then put "Default.fil" in its place for the next press.
    EXPECT_EQ(w()->rememberedEntry(), QStringLiteral("Default.fil"));
    w()->Button4Click();
    EXPECT_EQ(w()->E2->text(), QStringLiteral("Default.fil"));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

// "Найти следующий" advances twice per press and falls back to "Default.fil" at the end.
TEST_F(Editor, FindNextPressSequences)
{
    struct Sequence {
        std::initializer_list<const char*> files; // created in this order; listed by name
        std::initializer_list<const char*> shown; // E2 after "Найти первый", then each "Найти следующий"
    };
    // In the first row the listing is PA, Pb, pc, pd, pE. "Найти первый" shows PA. The next press
    // advances to Pb, shows and loads it, then advances to pc, which is only remembered. The press
    // after that moves on to pd, so pc is never shown, and then remembers pE. At the end the first
    // advance finds nothing, so pE is shown, and the second sets "Default.fil", which later
    // presses repeat. With three files (qa, QB, qC) none is skipped.
    const Sequence sequences[] = {
        {{"pE.fil", "pc.fil", "PA.fil", "pd.fil", "Pb.fil"},
         {"PA.fil", "Pb.fil", "pd.fil", "pE.fil", "Default.fil", "Default.fil", "Default.fil"}},
        {{"qC.fil", "qa.fil", "QB.fil"}, {"qa.fil", "QB.fil", "qC.fil", "Default.fil", "Default.fil"}},
    };
    for (const Sequence& s : sequences) {
        // A new folder and client for each row, so that neither files nor the remembered entry
        // carry over from the row before.
        TempShare other;
        TestClient client(other.root());
        TAdmin* editor = client->Admin;
        for (const char* f : s.files) {
            const QString file = QString::fromUtf8(f);
            other.write(QStringLiteral("Users/") + file,
                        QByteArray("1\r\n0\r\npw\r\n0\r\n0\r\n") + store::encode(file) + "\r\n");
        }
        // Gives "p?.fil" or "q?.fil". The pattern also has to match the names in capitals, and it
        // leaves out Default.fil, which can then come only from the fallback at the end.
        editor->E2->setText(QString::fromUtf8(*s.files.begin()).left(1) + QStringLiteral("?.fil"));
        QStringList shown, loaded;
        editor->Button3Click();
        shown << editor->E2->text();
        loaded << store::decode(store::lineAt(editor->editorLines(), 5));
        // Starts at 1 because entry 0 was the result of "Найти первый".
        for (size_t i = 1; i < s.shown.size(); ++i) {
            editor->Button4Click();
            shown << editor->E2->text();
            loaded << store::decode(store::lineAt(editor->editorLines(), 5));
        }
        const QStringList expected = texts(s.shown);
        EXPECT_EQ(shown, expected);
        // The file loaded is always the one shown; "Default.fil" is the installation's profile.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (expected[i] != QStringLiteral("Default.fil")) {
                EXPECT_EQ(loaded[i], expected[i]);
            }
        }
        // Each row ends on "Default.fil", so its lines are what the editor must hold last.
        EXPECT_EQ(editor->editorLines(), client->folder().load(QStringLiteral("Users/Default.fil")));
        EXPECT_TRUE(client.dialogs.shown.isEmpty()) << client.dialogs.texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(Editor, FindNextBeforeAnyListingFailsToLoadTheEmptyName)
{
    w()->setEditorLines({"kept"});
    w()->Button4Click();
    // With no listing there is nothing to advance to, so the press shows the remembered entry,
    // which is still empty, and tries to load it.
    EXPECT_EQ(w()->E2->text(), QString());
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    // Windows names the folder in the case it has on disk, which it does not tell apart.
    EXPECT_TRUE(c.dialogs.texts()[0].startsWith(
        QStringLiteral("Не удаётся открыть файл \"%1").arg(share.path(QStringLiteral("Users"))), PathCase))
        << c.dialogs.texts()[0].toStdString();
    EXPECT_EQ(w()->editorLines(), Lines{"kept"});
    // The failed load skipped the second advance: the remembered entry is still empty.
    EXPECT_EQ(w()->rememberedEntry(), QString());
}

TEST_F(Editor, AFoundNameWithoutAProfileFailsAndSkipsTheSecondAdvance)
{
    // E3 names the shared folder itself: "text.fil" is listed, but loaded from the profile folder.
    share.write(QStringLiteral("text.fil"), "");
    share.write(QStringLiteral("textz.fil"), "");
    w()->E3->setText(QStringLiteral("."));
    w()->E2->setText(QStringLiteral("text*.fil"));
    w()->setEditorLines({"kept"});
    w()->Button3Click();
    // The name found is put into E2 before the load is tried, so it stays there although the load
    // fails.
    EXPECT_EQ(w()->E2->text(), QStringLiteral("text.fil"));
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_TRUE(c.dialogs.texts()[0].startsWith(QStringLiteral("Не удаётся открыть файл \"")));
    EXPECT_EQ(w()->editorLines(), Lines{"kept"});

    c.dialogs.clear();
    w()->Button4Click(); // shows textz.fil, fails to load it, makes no second advance
    EXPECT_EQ(w()->E2->text(), QStringLiteral("textz.fil"));
    EXPECT_EQ(c.dialogs.texts().size(), 1);
    // Had the second advance run, it would have met the end of the listing and left "Default.fil"
    // here.
    EXPECT_EQ(w()->rememberedEntry(), QStringLiteral("textz.fil"));
}

TEST_F(Editor, FindAllWritesOneLineOfNames)
{
    profile(QStringLiteral("B.fil"));
    profile(QStringLiteral("A.fil"));
    profile(QStringLiteral("Other.fil"));
    // One character before the dot: A.fil and B.fil match, Other.fil and the installation's
    // Default.fil do not.
    w()->E2->setText(QStringLiteral("?.fil"));
    w()->setEditorLines({"1", "2", "3"});
    QTest::mouseClick(w()->Button5, Qt::LeftButton);
    // A space stands before each name, the first included, and this one line replaces the three
    // that were there.
    EXPECT_EQ(w()->editorLines(), Lines{" A.fil B.fil"});
    EXPECT_EQ(w()->M1->toPlainText(), QStringLiteral(" A.fil B.fil"));
    // Unlike "Найти первый", this button leaves the pattern in E2, so it can be pressed again with
    // the same result.
    EXPECT_EQ(w()->E2->text(), QStringLiteral("?.fil"));
    EXPECT_TRUE(w()->rememberedEntry().isEmpty());
    EXPECT_TRUE(c.dialogs.shown.isEmpty());

    // The listing "Найти следующий" continues is this one, at its end, and nothing was
    // remembered before: the empty name fails to load.
    w()->Button4Click();
    EXPECT_EQ(w()->E2->text(), QString());
    EXPECT_EQ(c.dialogs.texts().size(), 1);
}

TEST_F(Editor, FindAllKeepsTheRememberedEntry)
{
    profile(QStringLiteral("A.fil"));
    profile(QStringLiteral("B.fil"));
    profile(QStringLiteral("C.fil"));
    w()->Button3Click(); // A.fil (Default.fil comes after C.fil)
    // "Найти первый" left "A.fil" in E2; without the pattern put back, the next listing would hold
    // that one name.
    w()->E2->setText(QStringLiteral("*.fil"));
    w()->Button5Click();
    EXPECT_EQ(w()->editorLines(), Lines{" A.fil B.fil C.fil Default.fil"});
    // Listing everything does not touch the remembered entry, which still comes from the earlier
    // listing.
    EXPECT_EQ(w()->rememberedEntry(), QStringLiteral("A.fil"));
    w()->Button4Click(); // the listing is at its end: the remembered entry is shown again
    EXPECT_EQ(w()->E2->text(), QStringLiteral("A.fil"));
    EXPECT_EQ(held(), QStringLiteral("A.fil"));
    // The load succeeded, so the second advance ran, and at the end of the listing it set the
    // fallback name.
    EXPECT_EQ(w()->rememberedEntry(), QStringLiteral("Default.fil"));
}

TEST_F(Editor, NothingMatchesThePattern)
{
    w()->setEditorLines({"kept"});
    w()->E2->setText(QStringLiteral("nobody*.fil"));
    w()->Button3Click(); // nothing changes
    EXPECT_EQ(w()->editorLines(), Lines{"kept"});
    EXPECT_EQ(w()->E2->text(), QStringLiteral("nobody*.fil"));
    EXPECT_TRUE(w()->rememberedEntry().isEmpty());

    w()->Button5Click(); // the editor is left empty
    // "Найти всех" replaces the editor's text even with an empty result, while "Найти первый"
    // leaves it alone when nothing matches.
    EXPECT_TRUE(w()->editorLines().isEmpty());
    EXPECT_TRUE(w()->M1->toPlainText().isEmpty());
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

TEST_F(Editor, BlockRightAfterLoadChangesOnlyTheStateLine)
{
    // State "2" rather than the helper's usual "1", so the test starts from yet another value that
    // blocking has to replace.
    profile(QStringLiteral("Bob.fil"), "2");
    const QByteArray before = share.read(QStringLiteral("Users/Bob.fil"));
    name(QStringLiteral("Bob"));
    w()->Button1Click();
    QTest::mouseClick(w()->Button6, Qt::LeftButton);
    const QByteArray after = share.read(QStringLiteral("Users/Bob.fil"));
    // The state is one byte long, so the expected file is "0" followed by the old bytes from the
    // second on, line ends included.
    EXPECT_EQ(after, "0" + before.mid(1));
    EXPECT_EQ(store::splitLines(after).size(), 10);
    EXPECT_EQ(store::lineAt(w()->editorLines(), 0), "0");
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

TEST_F(Editor, ABlockedClientRefusesToSendAtItsNextTick)
{
    profile(QStringLiteral("Bob.fil"), "2");
    share.write(QStringLiteral("text.fil"), "");
    // A second client on the same folder; the two share nothing but its files, so the block can
    // reach Bob only through his profile.
    TestClient bob(share.root());
    // Sets the current user and the name field by hand instead of signing in through the window.
    bob->CAT->CurrentUser = QStringLiteral("Bob");
    bob->CAT->M2->setText(QStringLiteral("Bob"));
    bob->CAT->Timer1Timer();
    bob->CAT->M3->setText(QStringLiteral("before"));
    bob->CAT->B1Click();
    // Sending has to work first; otherwise the refusal below could have a cause other than the
    // block.
    ASSERT_TRUE(bob.dialogs.shown.isEmpty()) << bob.dialogs.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(share.read(QStringLiteral("text.fil")).contains("before"));

    name(QStringLiteral("Bob"));
    w()->Button1Click();
    w()->Button6Click();

    // Timers are off, so the tick after which the block must hold is run by hand.
    bob->CAT->Timer1Timer();
    bob->CAT->M3->setText(QStringLiteral("after"));
    bob->CAT->B1Click();
    EXPECT_EQ(bob.dialogs.texts(), QStringList{QStringLiteral("С этого профиля нельзя отправлять сообщения")});
    // The refusal must also keep the text out of the chat log, not merely show a box.
    EXPECT_FALSE(share.read(QStringLiteral("text.fil")).contains("after"));
}

// When the editor does not hold the profile named in E1, the profile's own lines are
// blocked, so that it keeps its layout.
TEST_F(Editor, BlockWhenTheEditorHoldsSomethingElse)
{
    struct Case {
        const char* what;
        std::function<void(TAdmin*)> prepare;
    };
    // Three ways for the editor not to hold Bob's profile: no lines, one line of file names, and
    // the lines of Ann's profile. Writing the editor's lines in any of these cases would destroy
    // Bob's file.
    const Case cases[] = {
        {"an empty editor", [](TAdmin*) {}},
        {"the name list", [](TAdmin* w) { w->Button5Click(); }},
        {"another profile",
         [](TAdmin* w) {
             w->E1->setText(QStringLiteral("Ann"));
             w->Button1Click();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempShare other;
        TestClient client(other.root());
        TAdmin* editor = client->Admin;
        for (const char* who : {"Ann", "Bob"})
            other.writeProfile(QString::fromUtf8(who), "2");
        const QByteArray ann = other.read(QStringLiteral("Users/Ann.fil"));
        const QByteArray bob = other.read(QStringLiteral("Users/Bob.fil"));
        // Runs before E1 is set to Bob, because the last case uses E1 itself to load Ann.
        k.prepare(editor);
        const Lines held = editor->editorLines();

        editor->E1->setText(QStringLiteral("Bob"));
        editor->Button6Click();
        EXPECT_EQ(other.read(QStringLiteral("Users/Bob.fil")), "0" + bob.mid(1));
        // In the last case the editor holds Ann's lines, but the name in E1 decides who is
        // blocked, so her file keeps its bytes.
        EXPECT_EQ(other.read(QStringLiteral("Users/Ann.fil")), ann);
        // The editor's first line is set all the same.
        Lines expected = held.isEmpty() ? Lines{"0"} : held;
        // An empty editor gains a line "0"; the name list, being a single line, is replaced by it
        // whole; Ann's lines lose only their state "2". None of this goes into a file.
        expected[0] = "0";
        EXPECT_EQ(editor->editorLines(), expected);
        EXPECT_TRUE(client.dialogs.shown.isEmpty());
    }
}

TEST_F(Editor, BlockKeepsTheEditsOfTheProfileItHolds)
{
    profile(QStringLiteral("Bob.fil"), "2");
    name(QStringLiteral("Bob"));
    w()->Button1Click();
    // Changes the text without pressing "Сохранить", so the edit can reach the file only through
    // the block.
    w()->M1->setPlainText(w()->M1->toPlainText().replace(QStringLiteral("home"), QStringLiteral("дом")));
    w()->Button6Click();
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")),
              crlf({"0", "0", "pw", "0", "0", "Bob.fil", "дом", "a@b", "О себе", "1"}));
}

// Holding the profile, the editor writes its lines as they stand, however many: a profile
// that was short when loaded, or one cut short by hand, keeps the administrator's edits.
TEST_F(Editor, BlockOfAShortProfileKeepsTheEdits)
{
    // In the second row the editor holds "2" and "5", and the file becomes "0" and "5": the eight
    // lines cut away are not taken back from disk. A check on the number of lines would wrongly
    // send either row to the path that blocks the profile's own lines.
    const struct {
        const char* what;
        QByteArray file;
        const char* edited; // the editor's text before the block
        QByteArray written;
    } rows[] = {
        {"a profile of seven lines, one line edited", crlf({"2", "0", "pw", "0", "0", "x", "home"}),
         "2\n0\npw\n0\n0\nx\nдом", crlf({"0", "0", "pw", "0", "0", "x", "дом"})},
        {"a ten-line profile cut to two lines by hand", crlf({"2", "0", "pw", "0", "0", "x", "home", "a@b", "о", "1"}),
         "2\n5", crlf({"0", "5"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Writes the file anew for each row; the load that follows is what makes the editor hold
        // this profile, which the block depends on.
        share.write(QStringLiteral("Users/Bob.fil"), row.file);
        name(QStringLiteral("Bob"));
        QTest::mouseClick(w()->Button1, Qt::LeftButton);
        w()->M1->setPlainText(QString::fromUtf8(row.edited));
        QTest::mouseClick(w()->Button6, Qt::LeftButton);
        EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), row.written);
        EXPECT_TRUE(c.dialogs.shown.isEmpty());
    }
}

// The editor's text is cut into lines by the line rule: a line break typed at the very end
// closes the last line and adds no empty one; a loaded last line that is empty stays when
// the text is edited elsewhere.
TEST_F(Editor, ALineBreakAtTheEndAddsNoLine)
{
    // In the first row Enter leaves the text ending in "1" and a break, which still cuts into ten
    // lines. In the second, the key 2 typed before the state gives "21", and the empty third line
    // must survive although the text was edited.
    const struct {
        const char* what;
        QByteArray file;
        bool atEnd; // the key goes to the end of the text, else to its start
        Qt::Key key;
        QByteArray saved;
    } rows[] = {
        {"Enter after the closing mark", crlf({"1", "0", "pw", "0", "0", "x", "h", "a@b", "о", "1"}), true,
         Qt::Key_Return, crlf({"1", "0", "pw", "0", "0", "x", "h", "a@b", "о", "1"})},
        {"a profile whose last line is empty, edited at its start", crlf({"1", "0", ""}), false, Qt::Key_2,
         crlf({"21", "0", ""})},
    };
    // The keys below are meant for a focused control, so the window has to be shown and active
    // first.
    w()->showFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        share.write(QStringLiteral("Users/Bob.fil"), row.file);
        name(QStringLiteral("Bob"));
        w()->Button1Click();
        // The click gives the text focus but leaves the cursor wherever it fell; Ctrl+End or
        // Ctrl+Home then puts it exactly at the end or the start.
        QTest::mouseClick(w()->M1->viewport(), Qt::LeftButton);
        QTest::keyClick(w()->M1, row.atEnd ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(w()->M1, row.key);
        QTest::mouseClick(w()->Button2, Qt::LeftButton);
        EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), row.saved);
    }
    w()->hide();
}

TEST_F(Editor, BlockOfANameThatIsNotFoundOnlyChangesTheEditor)
{
    w()->setEditorLines({"2", "x"});
    const auto before = checks::snapshot(share.root());
    name(QStringLiteral("Nobody"));
    w()->Button6Click();
    // An unknown name ends the block before a file is opened, so there is no box, yet the editor's
    // state line has been set to "0" all the same.
    EXPECT_EQ(w()->editorLines(), (Lines{"0", "x"}));
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
}

// A name with a separator or a drive colon is no profile name: nothing is read or written,
// nothing is shown, even where the path would reach a file.
TEST_F(Editor, NamesThatWouldLeaveTheProfileFolder)
{
    QTemporaryDir outside;
    // Both temporary folders lie side by side, so from the profile folder "../../", this name and
    // "/secret" lead to the file outside: one step up to the shared folder, one more to their
    // common parent.
    const QString base = QFileInfo(outside.path()).fileName();
    {
        QFile secret(outside.path() + QStringLiteral("/secret.fil"));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("1\r\n0\r\nsecret\r\n");
    }
    // Gives "./text" a real file to reach, so that a refusal is not merely the result of a missing
    // file.
    share.write(QStringLiteral("text.fil"), "");
    const QString names[] = {
        QStringLiteral("Users/Default"),
        QStringLiteral("Users\\Default"),
        QStringLiteral("./text"),
        QStringLiteral("../../") + base + QStringLiteral("/secret"),
        QStringLiteral("..\\..\\") + base + QStringLiteral("\\secret"),
        QStringLiteral("C:Default"),
    };
    // State "2" and a second line, so that a load, or a save to one of these paths, would leave a
    // visible difference.
    w()->setEditorLines({"2", "kept"});
    const auto before = checks::snapshot(share.root());
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        name(n);
        w()->Button1Click();
        EXPECT_EQ(w()->editorLines(), (Lines{"2", "kept"}));
        w()->Button2Click();
        w()->Button6Click();
        // A block may set the editor's first line even when it writes no file, so the contents are
        // put back before the next name is tried.
        w()->setEditorLines({"2", "kept"});
    }
    // One comparison after the loop covers the saves and blocks of each name, including files that
    // might have been created.
    EXPECT_EQ(checks::snapshot(share.root()), before);
    EXPECT_EQ(checks::snapshot(outside.path()).value(outside.path() + QStringLiteral("/secret.fil")),
              QByteArray("1\r\n0\r\nsecret\r\n"));
    EXPECT_TRUE(c.dialogs.shown.isEmpty()) << c.dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(Editor, ContentsSurviveHiding)
{
    profile(QStringLiteral("Bob.fil"));
    name(QStringLiteral("Bob"));
    w()->Button1Click();
    // Shown first, so that close() acts on a visible window.
    w()->showFront();
    w()->close();
    EXPECT_FALSE(w()->isVisible());
    // Closing only hides the window: the loaded lines and the name in E1 are still there when it
    // is next shown.
    EXPECT_EQ(held(), QStringLiteral("Bob.fil"));
    EXPECT_EQ(w()->E1->text(), QStringLiteral("Bob"));
}

} // namespace
