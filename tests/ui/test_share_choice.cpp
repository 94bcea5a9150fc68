// Choosing the shared folder at start: the folder given on the command line, else the working
// folder when it is one, else the folder remembered in the user settings, else the folder
// dialog (answered by script here). Each is checked, the mount's probe included.

#include "app/ShareChoice.h"
#include "support/Share.h"
#include "widgets/Dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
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
    // As started in the working folder with no folder on the command line.
    std::optional<QString> choose(const QString& working)
    {
        const sharechoice::Choice choice = sharechoice::choose(QString(), working, settings, dialogs);
        EXPECT_FALSE(choice.refused);
        return choice.folder.isEmpty() ? std::nullopt : std::optional<QString>(choice.folder);
    }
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
    TempShare lowerCase;
    ASSERT_TRUE(
        QDir(lowerCase.root()).rename(QStringLiteral("Users/Default.fil"), QStringLiteral("Users/default.fil")));
    ASSERT_TRUE(QDir(lowerCase.root()).rename(QStringLiteral("Users"), QStringLiteral("users")));
    for (const QString& working : QStringList{share.root(), lowerCase.root(), share.root() + QStringLiteral("/")}) {
        SCOPED_TRACE(working.toStdString());
        EXPECT_EQ(choose(working), QDir::cleanPath(working));
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(remembered(), home.path());
    }
}

// A mount that loses writes, as the probe of an smbnetfs mount at its defaults finds it; the
// folders it was asked about.
QStringList probed;
QList<store::Finding> staleMount(const QString& folder)
{
    probed << folder;
    using Arg = store::Finding::Arg;
    return {{store::Finding::Kind::Mount,
             store::Finding::Message::MountStale,
             QStringLiteral("."),
             {Arg{Arg::Type::Plain, QStringLiteral("fuse.smbnetfs"), 0},
              Arg{Arg::Type::Phrase,
                  QStringLiteral("Mount the share with smbnetfs -o attr_timeout=0,entry_timeout=0 (no cached sizes), "
                                 "or with the kernel's cifs."),
                  0}}}};
}
QList<store::Finding> soundMount(const QString& folder)
{
    probed << folder;
    return {};
}

// Every entry below folder, the folder itself included: type, mode, owner, size, times and
// the bytes of files, so that any write shows.
QStringList snapshot(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString& path : paths) {
        struct stat st { };
        ::lstat(QFile::encodeName(path).constData(), &st);
        QFile file(path);
        const QByteArray bytes = S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        out << QStringLiteral("%1 %2 %3:%4 %5 %6.%7 %8")
                   .arg(path)
                   .arg(st.st_mode, 0, 8)
                   .arg(st.st_uid)
                   .arg(st.st_gid)
                   .arg(st.st_size)
                   .arg(st.st_mtim.tv_sec)
                   .arg(st.st_mtim.tv_nsec)
                   .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    }
    return out;
}

TEST_F(ShareChoice, AFolderGivenOrWorkedInIsCheckedAndOneThatLosesWritesIsNamedAndLeftUntouched)
{
    TempShare other;
    remember(other.root()); // a good remembered folder is not offered in place of the one named
    const struct {
        const char* name;
        QString given;   // on the command line
        QString working; // where the client was started
        sharechoice::MountProbe probe;
        bool works;
    } rows[] = {
        {"given, sound", share.root() + QStringLiteral("/"), home.path(), soundMount, true},
        {"worked in, sound", QString(), share.root(), soundMount, true},
        {"given, loses writes", share.root(), home.path(), staleMount, false},
        {"given inside another share, loses writes", share.root(), other.root(), staleMount, false},
        {"worked in, loses writes", QString(), share.root(), staleMount, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.clear();
        probed.clear();
        const QStringList before = snapshot(share.root());
        const sharechoice::Choice choice = sharechoice::choose(row.given, row.working, settings, dialogs, row.probe);
        EXPECT_EQ(probed, QStringList{share.root()});
        EXPECT_EQ(remembered(), other.root());
        EXPECT_EQ(snapshot(share.root()), before);
        if (row.works) {
            EXPECT_EQ(choice.folder, share.root());
            EXPECT_FALSE(choice.refused);
            EXPECT_TRUE(dialogs.shown.isEmpty());
            continue;
        }
        EXPECT_EQ(choice.folder, QString());
        EXPECT_TRUE(choice.refused);
        ASSERT_EQ(kinds(), QList<Shown::Kind>{Shown::Error}); // no folder dialog after it
        const QString& text = dialogs.shown[0].text;
        EXPECT_EQ(choice.problem, text);
        EXPECT_TRUE(text.contains(share.root())) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("(fuse.smbnetfs)"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("attr_timeout=0,entry_timeout=0"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("cached"))) << text.toStdString(); // in Russian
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

// A group for the chat and two of its members, made for the test and removed after it.
struct TwoMembers {
    TwoMembers()
    {
        const QString tag = QStringLiteral("rzn%1").arg(::getpid());
        group = tag + QStringLiteral("g");
        ok = run(QStringLiteral("groupadd"), {group});
        for (const char* letter : {"a", "b"}) {
            const QString name = tag + QLatin1String(letter);
            ok = ok && run(QStringLiteral("useradd"),
                           {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-G"), group,
                            QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"), name});
            const struct passwd* account = ::getpwnam(name.toLocal8Bit().constData());
            ok = ok && account;
            names << name;
            uids << (account ? account->pw_uid : 0);
            gids << (account ? account->pw_gid : 0);
        }
        const struct group* entry = ::getgrnam(group.toLocal8Bit().constData());
        ok = ok && entry;
        gid = entry ? entry->gr_gid : 0;
    }
    ~TwoMembers()
    {
        for (const QString& name : std::as_const(names))
            run(QStringLiteral("userdel"), {name});
        run(QStringLiteral("groupdel"), {group});
    }
    TwoMembers(const TwoMembers&) = delete;
    TwoMembers& operator=(const TwoMembers&) = delete;

    static bool run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.start(program, args);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    // Runs what as member i, in its groups, with root's saved ids to come back.
    template<typename What> void as(int i, What what) const
    {
        const gid_t groups[] = {gids[i], gid};
        ASSERT_EQ(::setgroups(2, groups), 0);
        ASSERT_EQ(::setresgid(gids[i], gids[i], 0), 0);
        ASSERT_EQ(::setresuid(uids[i], uids[i], 0), 0);
        what();
        ASSERT_EQ(::setresuid(0, 0, 0), 0);
        ASSERT_EQ(::setresgid(0, 0, 0), 0);
        ASSERT_EQ(::setgroups(0, nullptr), 0);
    }

    bool ok = false;
    QString group;
    gid_t gid = 0;
    QStringList names;
    QList<uid_t> uids;
    QList<gid_t> gids;
};

// A member at umask 077 made the folder: another member is told that he may not enter it,
// whose it is and its mode, as razeve-share check tells him, not that there is no chat there.
TEST_F(ShareChoice, AFolderAnotherMemberMadeAtUmask077IsNamedAsOneThisMemberMayNotEnter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make two member accounts and check as one of them";
    TwoMembers members;
    ASSERT_TRUE(members.ok) << "cannot make the test's group and accounts";
    const QString owner = members.names[0];
    const QByteArray root = QFile::encodeName(share.root());
    ASSERT_TRUE(TwoMembers::run(QStringLiteral("chown"),
                                {QStringLiteral("-R"), owner + QLatin1Char(':') + members.group, share.root()}));
    ASSERT_EQ(::chmod(root.constData(), 02700), 0);
    const QStringList before = snapshot(share.root());

    QString problem;
    sharechoice::Choice given, picked;
    members.as(1, [&] {
        problem = sharechoice::problemWith(share.root());
        given = sharechoice::choose(share.root(), home.path(), settings, dialogs);
        dialogs.folderAnswers.enqueue(share.root());
        picked = sharechoice::choose(QString(), home.path(), settings, dialogs);
    });
    EXPECT_TRUE(problem.contains(members.names[1])) << problem.toStdString(); // the account it was checked as
    EXPECT_TRUE(problem.contains(QStringLiteral("(владелец %1, группа %2, режим 2700)").arg(owner, members.group)))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(share.root())) << problem.toStdString();
    EXPECT_FALSE(problem.contains(QStringLiteral("нет общей папки чата"))) << problem.toStdString();
    EXPECT_FALSE(problem.contains(QStringLiteral("Default.fil"))) << problem.toStdString();
    EXPECT_TRUE(given.refused);
    EXPECT_EQ(picked.folder, QString());
    ASSERT_EQ(kinds(), (QList<Shown::Kind>{Shown::Error, Shown::Folder, Shown::Error, Shown::Folder}));
    EXPECT_EQ(dialogs.shown[0].text, problem);
    EXPECT_TRUE(dialogs.shown[2].text.startsWith(problem)) << dialogs.shown[2].text.toStdString();
    EXPECT_EQ(snapshot(share.root()), before);

    // Its owner works in it.
    members.as(0, [&] { problem = sharechoice::problemWith(share.root()); });
    EXPECT_EQ(problem, QString());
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
