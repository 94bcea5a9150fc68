// Choosing the shared folder at start: the working folder when it is one, else the folder
// remembered in the user settings, else the folder dialog (answered by script here).

#include "app/ShareChoice.h"
#include "support/Share.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Shown = ScriptedDialogs::Shown;

struct ShareChoice : ::testing::Test {
    // The settings file as a fresh QSettings sees it, as the next start of the client would.
    QString remembered() const
    {
        QSettings reread(settingsPath(), QSettings::IniFormat);
        return reread.value(sharechoice::FolderKey).toString();
    }
    QString settingsPath() const { return home.path() + QStringLiteral("/razeve-chat.ini"); }
    void remember(const QString& folder)
    {
        settings.setValue(sharechoice::FolderKey, folder);
        settings.sync();
    }
    void answer(std::initializer_list<std::optional<QString>> picks)
    {
        for (const auto& pick : picks)
            dialogs.folderAnswers.enqueue(pick);
    }
    std::optional<QString> choose(const QString& working) { return sharechoice::choose(working, settings, dialogs); }
    QList<Shown::Kind> kinds() const
    {
        QList<Shown::Kind> out;
        for (const Shown& s : dialogs.shown)
            out << s.kind;
        return out;
    }

    QTemporaryDir home; // not a shared folder: the working folder of most cases
    QSettings settings{settingsPath(), QSettings::IniFormat};
    ScriptedDialogs dialogs;
    TempShare share;
};

} // namespace

TEST_F(ShareChoice, StartedInASharedFolderNothingIsAskedOrRemembered)
{
    remember(home.path()); // even a remembered folder does not count then
    TempShare lowerCase(false);
    lowerCase.write(QStringLiteral("users/default.fil"), "1\r\n");
    for (const QString& working : QStringList{share.root(), lowerCase.root(), share.root() + QStringLiteral("/")}) {
        SCOPED_TRACE(working.toStdString());
        EXPECT_EQ(choose(working), QDir::cleanPath(working));
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_EQ(remembered(), home.path());
    }
}

TEST_F(ShareChoice, FirstStartAsksOnceAndTheNextStartUsesTheRememberedFolder)
{
    dialogs.folderAnswers.enqueue(share.root() + QStringLiteral("/Users/.."));
    EXPECT_EQ(choose(home.path()), share.root());
    ASSERT_EQ(kinds(), QList<Shown::Kind>{Shown::Folder});
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Выберите общую папку чата"));
    EXPECT_EQ(dialogs.shown[0].text, QDir::homePath()); // nothing remembered: it opens at home
    EXPECT_EQ(remembered(), share.root());

    dialogs.clear();
    EXPECT_EQ(choose(home.path()), share.root());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ShareChoice, CancellingTheDialogChoosesNothingAndRemembersNothing)
{
    EXPECT_EQ(choose(home.path()), std::nullopt);
    EXPECT_EQ(kinds(), QList<Shown::Kind>{Shown::Folder});
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(ShareChoice, APickThatFailsTheCheckIsNamedAndTheDialogComesAgain)
{
    TempShare broken;
    ASSERT_TRUE(QFile::remove(broken.path(QStringLiteral("Comms.fil")))); // every rating fails
    TempShare noShare(false);
    answer({noShare.root(), broken.root(), std::nullopt});
    EXPECT_EQ(choose(home.path()), std::nullopt);
    ASSERT_EQ(kinds(), (QList<Shown::Kind>{Shown::Folder, Shown::Error, Shown::Folder, Shown::Error, Shown::Folder}));
    EXPECT_TRUE(dialogs.shown[1].text.contains(noShare.root())) << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("нет общей папки чата")));
    // The check's own finding, with the file it is about.
    EXPECT_TRUE(dialogs.shown[3].text.contains(QStringLiteral("Comms.fil"))) << dialogs.shown[3].text.toStdString();
    // In Russian whatever the locale, and without calling the folder broken.
    EXPECT_TRUE(dialogs.shown[3].text.contains(QStringLiteral("Comms.fil: нет файла: журнал оценок")))
        << dialogs.shown[3].text.toStdString();
    EXPECT_TRUE(dialogs.shown[3].text.contains(QStringLiteral("этот клиент не сможет работать")));
    EXPECT_FALSE(dialogs.shown[3].text.contains(QStringLiteral("повреждена")));
    EXPECT_FALSE(dialogs.shown[3].text.contains(QStringLiteral("missing")));
    // Each dialog after a failed pick opens at that pick.
    EXPECT_EQ(dialogs.shown[2].text, noShare.root());
    EXPECT_EQ(dialogs.shown[4].text, broken.root());
    EXPECT_FALSE(QFile::exists(settingsPath()));

    dialogs.clear();
    answer({noShare.root(), share.root()});
    EXPECT_EQ(choose(home.path()), share.root());
    EXPECT_EQ(kinds(), (QList<Shown::Kind>{Shown::Folder, Shown::Error, Shown::Folder}));
    EXPECT_EQ(remembered(), share.root());
}

TEST_F(ShareChoice, FindingsThatTouchOneFileDoNotKeepTheMemberOut)
{
    TempShare worn;
    worn.write(QStringLiteral("Users/Anna.fil"), "1\r\n");                 // a profile of one line
    worn.write(QStringLiteral(".text.fil.tmp-ab12CD"), "left behind\r\n"); // a leftover temporary file
    answer({worn.root()});
    EXPECT_EQ(choose(home.path()), worn.root());
    EXPECT_EQ(kinds(), QList<Shown::Kind>{Shown::Folder});
    EXPECT_EQ(remembered(), worn.root());
}

// Run as user nobody (with root's saved id to come back), what that member may not read
// keeps the client out only when the client itself needs it.
TEST_F(ShareChoice, AnotherMembersUnreadableProfileKeepsNobodyOutButTheGuestProfileDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to check as another account";
    TempShare open;
    const QString boris = open.path(QStringLiteral("Users/Boris.fil"));
    open.writeProfile(QStringLiteral("Boris"));
    for (const QString& path : {open.root(), open.path(QStringLiteral("Users"))})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    for (const char* file : {"Users/Default.fil", "Comms.fil", "Banner.fil", "History.fil"})
        ASSERT_EQ(::chmod(QFile::encodeName(open.path(QString::fromLatin1(file))).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(boris).constData(), 0620), 0); // created at umask 077 before

    QString withBoris, withGuest;
    bool reachable = false;
    ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
    reachable = QFileInfo(open.root()).isDir();
    withBoris = sharechoice::problemWith(open.root());
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open.path(QStringLiteral("Users/Default.fil"))).constData(), 0600), 0);
    ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
    withGuest = sharechoice::problemWith(open.root());
    ASSERT_EQ(::setresuid(0, 0, 0), 0);
    if (!reachable)
        GTEST_SKIP() << "the temporary folder lies where user nobody cannot reach it";
    EXPECT_EQ(withBoris, QString());
    EXPECT_TRUE(withGuest.contains(QStringLiteral("Users/Default.fil"))) << withGuest.toStdString();
    EXPECT_FALSE(withGuest.contains(QStringLiteral("Boris"))) << withGuest.toStdString();
}

TEST_F(ShareChoice, ARememberedFolderThatIsGoneOrBrokenIsNamedThenAskedForAgain)
{
    const QString gone = share.root() + QStringLiteral("/moved/away");
    TempShare broken;
    ASSERT_TRUE(QFile::remove(broken.path(QStringLiteral("Comms.fil"))));
    const struct {
        const char* name;
        QString folder;
        QString says;     // in the error box
        QString dialogAt; // where the dialog opens
    } rows[] = {
        {"gone", gone, QStringLiteral("не найдена"), share.root()},
        {"not a shared folder", home.path(), QStringLiteral("нет общей папки чата"), home.path()},
        {"broken", broken.root(), QStringLiteral("Comms.fil"), broken.root()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        remember(row.folder);
        dialogs.clear();
        TempShare replacement;
        dialogs.folderAnswers.enqueue(replacement.root());
        EXPECT_EQ(choose(home.path()), replacement.root());
        ASSERT_EQ(kinds(), (QList<Shown::Kind>{Shown::Error, Shown::Folder}));
        const QString& text = dialogs.shown[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Запомненная общая папка чата не годится."))) << text.toStdString();
        EXPECT_TRUE(text.contains(row.folder)) << text.toStdString();
        EXPECT_TRUE(text.contains(row.says)) << text.toStdString();
        EXPECT_EQ(dialogs.shown[1].text, row.dialogAt);
        EXPECT_EQ(remembered(), replacement.root());
    }
}

TEST_F(ShareChoice, ProblemWithIsEmptyOnlyForAGoodSharedFolder)
{
    EXPECT_EQ(sharechoice::problemWith(share.root()), QString());
    EXPECT_NE(sharechoice::problemWith(share.path(QStringLiteral("Comms.fil"))), QString());
    EXPECT_NE(sharechoice::problemWith(home.path()), QString());
    EXPECT_NE(sharechoice::problemWith(home.path() + QStringLiteral("/none")), QString());
}

TEST_F(ShareChoice, TheNewMessageNoticesAreOnUnlessTheSettingsFileTurnsThemOff)
{
    const struct {
        const char* line; // in the group [notify] of the settings file; nothing: not there
        bool on;
        bool (*read)(const QSettings&);
    } rows[] = {{nullptr, true, sharechoice::notifyAttention},
                {"attention=false", false, sharechoice::notifyAttention},
                {"attention=true", true, sharechoice::notifyAttention},
                {"attention=0", false, sharechoice::notifyAttention},
                {"attention=1", true, sharechoice::notifyAttention},
                {nullptr, true, sharechoice::desktopNotices},
                {"desktop=false", false, sharechoice::desktopNotices},
                {"attention=false", true, sharechoice::desktopNotices}, // each its own
                {"desktop=true", true, sharechoice::desktopNotices}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line ? row.line : "not set");
        // A file of its own for each row: QSettings keeps what it read of a path in the process.
        const QString path = home.path() + QStringLiteral("/notice%1.ini").arg(++n);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[share]\nfolder=/x\n");
        if (row.line)
            file.write(QByteArray("[notify]\n") + row.line + "\n");
        file.close();
        const QSettings read(path, QSettings::IniFormat);
        EXPECT_EQ(row.read(read), row.on);
    }
}
