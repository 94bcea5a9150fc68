// The real razeve-share binary: its exit codes and what it prints.

#include "support/Share.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreTesting.h"
#include "Wording.h"

namespace {

// The exitCode of -1 stands for a program that did not start, ran too long or crashed. It equals
// none of the tool's codes 0, 1 and 2, so a comparison with one of them fails, while a check for
// "not 0" also accepts it.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The path is put together at compile time by joining adjacent literals, so RAZEVE_BIN_DIR has to
// be a quoted string and not a variable. This is the binary in the build folder, which the test's
// own account runs.
QString tool()
{
    return QStringLiteral(RAZEVE_BIN_DIR "/razeve-share");
}

// The tool, and a helper of the build, as other accounts run them (see runnableByOthers).
QString othersTool()
{
    return runnableByOthers("razeve-share");
}

// The helpers, store_write and store_hold_lock, play the chat's clients in the tests that need
// root: they write files and hold the lock as one of the test's accounts.
QString helper(const char* name)
{
    return runnableByOthers(name);
}

// Runs a program to its end and collects both streams. The other runners here go through it, so
// its time limit and clean locale hold for setpriv, groupadd and cat as well as for the tool.
ToolRun runProgram(const QString& program, const QStringList& args, const QString& workingDirectory = QString(),
                   const QString& lang = QStringLiteral("C.UTF-8"))
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // One language for the run: LANG alone decides it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These three outrank LANG when messages are chosen. One left over from the tester's
    // environment would decide the language in place of the lang argument.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    process.setProcessEnvironment(env);
    // No shell is involved: the arguments arrive as they stand, spaces and empty strings included,
    // which the case of init with an empty folder name relies on. A bare name such as "setpriv" is
    // looked up in PATH.
    process.start(program, args);
    // Nothing on standard input: a password asked for reads its end.
    process.closeWriteChannel();
    ToolRun result;
    // A program that could not be started ends up here too, since waitForFinished is then false.
    // What was printed until then is dropped, and a process still running after 30 seconds is
    // killed when the QProcess is destroyed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs as the test's own account, so as root when the test is root; ownerRun is the one for an
// ordinary owner.
ToolRun run(const QStringList& args, const QString& workingDirectory = QString())
{
    return runProgram(tool(), args, workingDirectory);
}

// The folder given to user nobody when the test runs as root (recursively), so that
// ownerRun sees it as its owner would: a folder of root's is no chat folder at all.
void giveToOwner(const QString& path)
{
    // Without root there is nothing to do: the folders were made by the account that also runs the
    // tool, which therefore owns them already.
    if (::geteuid() == 0)
        runProgram(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path});
}

// razeve-share as the owner of giveToOwner's folders: as user nobody when the test runs as root.
ToolRun ownerRun(const QStringList& args, const QString& workingDirectory = QString())
{
    // Here the test's own account made the folder, so a plain run is already the owner's run.
    if (::geteuid() != 0)
        return run(args, workingDirectory);
    // setpriv changes the user and group and then becomes the tool. Clearing the groups matters
    // because root's supplementary groups would otherwise stay with the process and could open
    // files nobody may not read. The "--" keeps the tool's own options apart from setpriv's.
    QStringList command{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"), othersTool()};
    command += args;
    return runProgram(QStringLiteral("setpriv"), command, workingDirectory);
}

// Each test gets a new fixture object and with it a new scratch folder, so nothing one test
// creates or damages is seen by the next. A failed assertion or a skip in SetUp keeps the test's
// body from running.
class ShareTool : public testing::Test {
protected:
    // Building this test builds the tool too: a missing tool is a broken build, not a skip.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(tool()).isExecutable()) << "no razeve-share at " << tool().toStdString();
        // As root the tests run the tool and helpers as other accounts too.
        if (::geteuid() == 0 && othersTool().isEmpty())
            GTEST_SKIP() << "the temporary folder lies where other accounts cannot reach a copy of razeve-share";
    }
    // The argument false gives an empty folder. A TempShare made without it is already a valid
    // shared folder, which tests of damaged folders start from.
    TempShare scratch{false};
};

// Exit code 2 is kept for a command line that cannot be understood, apart from 1 for a folder with
// problems or an init that failed.
TEST_F(ShareTool, WrongCommandLinesExitWithTwoAndDoNothing)
{
    const QString dir = scratch.path(QStringLiteral("share"));
    // In order: no command, an unknown one, init with no folder, with two, with an unknown option
    // and with an empty name, then check with no folder and with one argument too many.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("init")},
        {QStringLiteral("init"), dir, dir},
        {QStringLiteral("init"), QStringLiteral("--force"), dir},
        {QStringLiteral("init"), QString()},
        {QStringLiteral("check")},
        {QStringLiteral("check"), dir, QStringLiteral("extra")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("razeve-share: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--help")));
        // Complaints go to standard error alone, so a script that reads standard output gets
        // nothing from a mistyped call.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // The folder is never made in this test, so its absence after each case shows that the
        // arguments are judged before anything is created.
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
}

TEST_F(ShareTool, HelpListsTheCommandsAndExitCodes)
{
    // Help that was asked for is a success: it exits with 0 and goes to standard output, unlike
    // the hint to --help after a wrong command line.
    for (const char* flag : {"--help", "-h", "help"}) {
        SCOPED_TRACE(flag);
        const ToolRun r = run({QString::fromLatin1(flag)});
        EXPECT_EQ(r.exitCode, 0);
        for (const char* word :
             {"init [--group GROUP [--others-read]] DIR", "check DIR", "admin-password", "Exit codes", "setgid", "2770",
              "0660", "symbolic", "temporary files", "-V, --version"})
            EXPECT_TRUE(r.out.contains(QString::fromLatin1(word))) << word;
    }
}

TEST_F(ShareTool, InitLaysOutAFolderThatCheckPasses)
{
    // Neither "new" nor "share" exists yet, so init has to make the missing parent as well.
    const QString dir = scratch.path(QStringLiteral("new/share"));
    // The scratch folder itself must change hands first: as nobody, init could not create "new"
    // inside a folder of root's.
    giveToOwner(scratch.root());
    ToolRun r = ownerRun({QStringLiteral("init"), dir});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("created Users/Default.fil"))) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/History.fil")).isFile());

    r = ownerRun({QStringLiteral("check"), dir});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no problems found")));

    // "--" lets a folder name start with "-".
    r = ownerRun({QStringLiteral("init"), QStringLiteral("--"), QStringLiteral("-dash")}, scratch.root());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The relative name is resolved against the working directory passed to the run, which is why
    // the folder appears inside scratch.
    EXPECT_TRUE(QFileInfo(scratch.path(QStringLiteral("-dash/Comms.fil"))).isFile());
}

TEST_F(ShareTool, ProblemsGiveOneLineEachAndExitOne)
{
    TempShare share;
    share.writeProfile(QStringLiteral("Bob"), "1", "many");
    QFile::remove(share.path(QStringLiteral("Banner.fil")));
    giveToOwner(share.root());

    ToolRun r = ownerRun({QStringLiteral("check"), share.root()});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two problems and the closing count make three lines. This has to be an ASSERT, because the
    // lines below are reached by index and a shorter list would be read past its end.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Banner.fil: missing"))) << lines[0].toStdString();
    // The advice has to carry the real folder, so that it can be copied and run as printed.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("razeve-share init ") + share.root())) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Users/Bob.fil: line 2"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("2 problem(s) found")));

    // init repairs what is missing, keeps the damaged profile, and still fails because of it.
    const QByteArray bob = share.read(QStringLiteral("Users/Bob.fil"));
    // The folder still has Bob's bad profile after the repair, so init reports it and exits with 1
    // although it created Banner.fil. The comparison of bytes below shows that it reports a
    // damaged profile without rewriting it.
    r = ownerRun({QStringLiteral("init"), share.root()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("created Banner.fil\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Users/Bob.fil: line 2")));
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), bob);

    r = ownerRun({QStringLiteral("check"), share.path(QStringLiteral("missing"))});
    // A folder that does not exist is a finding of check and gives 1, not 2: the command line
    // itself was correct.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("does not exist"))) << r.out.toStdString();
}

TEST_F(ShareTool, AFailedInitExitsWithOneAndSaysWhy)
{
    // An ordinary file stands where the folder should go, so init cannot make the folder. It must
    // explain this on standard error and leave the file's single byte as it was.
    scratch.write(QStringLiteral("file"), "x");
    const ToolRun r = run({QStringLiteral("init"), scratch.path(QStringLiteral("file"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create file \"") + scratch.path(QStringLiteral("file"))))
        << r.err.toStdString();
    EXPECT_EQ(scratch.read(QStringLiteral("file")), "x");
}

// A group made for the chat with two member accounts and one outsider, made with groupadd
// and useradd for the test and removed after it (names unique to this process).
class ChatAccounts {
public:
    // Process 4242 would get the group rzt4242g, the members rzt4242a and rzt4242b and the
    // outsider rzt4242c. After the first command that fails, ok stays false and the remaining ones
    // are not run, so a test has to look at ok before it uses the accounts.
    ChatAccounts()
    {
        const QString tag = QStringLiteral("rzt%1").arg(::getpid());
        group = tag + QStringLiteral("g");
        members = {tag + QStringLiteral("a"), tag + QStringLiteral("b")};
        outsider = tag + QStringLiteral("c");
        ok = sh({QStringLiteral("groupadd"), group});
        const QStringList users = QStringList(members) << outsider;
        // With -N useradd makes no group named after the user, so the destructor has one group to
        // delete, not four. With -M there is no home folder to clean up either.
        for (const QString& user : users)
            ok = ok && sh({QStringLiteral("useradd"), QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                           QStringLiteral("/usr/sbin/nologin"), user});
        // The outsider is left out on purpose: it is an account like the members in everything but
        // the group.
        for (const QString& user : members)
            ok = ok && sh({QStringLiteral("gpasswd"), QStringLiteral("-a"), user, group});
    }
    // Goes through all the names even when the constructor stopped halfway, and ignores commands
    // that fail, so that whatever was made is removed. It also runs when an assertion ends the
    // test early.
    ~ChatAccounts()
    {
        const QStringList users = QStringList(members) << outsider;
        for (const QString& user : users)
            sh({QStringLiteral("userdel"), user});
        sh({QStringLiteral("groupdel"), group});
    }
    // The object owns real system accounts. A copy's destructor would delete them while the other
    // object still uses them.
    ChatAccounts(const ChatAccounts&) = delete;
    ChatAccounts& operator=(const ChatAccounts&) = delete;

    // Despite the name there is no shell here: the first entry is the program and the rest are its
    // arguments. A command that did not start or did not end in time counts as failed, its code
    // being -1.
    static bool sh(const QStringList& command) { return runProgram(command.first(), command.mid(1)).exitCode == 0; }
    // The account's ids, as "uid:gid".
    static unsigned id(const QString& user, const char* which)
    {
        // The answer is a single number, chosen by the option of id passed as which: "-g" gives
        // the account's primary group. It is trimmed because id ends its output with a newline.
        const ToolRun r = runProgram(QStringLiteral("id"), {QString::fromLatin1(which), user});
        return r.out.trimmed().toUInt();
    }

    bool ok = false;
    QString group;
    QStringList members;
    QString outsider;
};

// setpriv's arguments that run command as user at the umask, in the groups the account has
// now (init-groups), or in none besides its primary one.
QStringList asAccount(const QString& user, const char* umask, bool withGroups, const QStringList& command)
{
    // For umask 077 the command becomes: setpriv ... -- sh -c 'umask 077 && exec "$@"' sh command
    // args. The second sh fills $0, so "$@" starts at the command itself. As setpriv and the shell
    // each replace themselves with what they run, the process id stays the same throughout, which
    // the lock test needs to stop the helper and not a shell around it.
    QStringList args{QStringLiteral("--reuid=") + user, QStringLiteral("--regid=%1").arg(ChatAccounts::id(user, "-g"))};
    args.append(withGroups ? QStringLiteral("--init-groups") : QStringLiteral("--clear-groups"));
    args << QStringLiteral("--") << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral("umask %1 && exec \"$@\"").arg(QLatin1String(umask)) << QStringLiteral("sh");
    args.append(command);
    return args;
}

ToolRun runAsAccount(const QString& user, const char* umask, bool withGroups, const QStringList& command)
{
    return runProgram(QStringLiteral("setpriv"), asAccount(user, umask, withGroups, command));
}

TEST_F(ShareTool, MembersAtAnyUmaskShareTheFolderAndOutsidersReadNoProfile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: groupadd, useradd and setpriv";
    ChatAccounts accounts;
    ASSERT_TRUE(accounts.ok) << "cannot make the test's group and accounts";
    // The accounts need search permission on the parent folder, or they could not reach the share
    // whatever its own mode is.
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.root()).constData(), 0755), 0);
    const QString dir = scratch.path(QStringLiteral("share"));
    const QString& anna = accounts.members[0];
    const QString& boris = accounts.members[1];

    // Twice: the second run changes nothing and opens nothing.
    for (int run = 0; run < 2; ++run) {
        // The loop counter hides the function of the same name, so the call has to be written with
        // the leading "::".
        const ToolRun r = ::run({QStringLiteral("init"), QStringLiteral("--group"), accounts.group, dir});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Checked as root for the folder's group %1 (its members: %2)")
                                       .arg(accounts.group, accounts.members.join(QStringLiteral(", ")))))
            << r.out.toStdString();
        // The folder is new in the first run alone, so only there must the output open with the
        // line that says it was created.
        if (run == 0) {
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("created ") + dir + QLatin1Char('\n'))) << r.out.toStdString();
        }
    }
    const struct group* entry = ::getgrnam(accounts.group.toLocal8Bit().constData());
    ASSERT_NE(entry, nullptr);
    // The entry lies in storage that a later lookup may overwrite, so the number is copied out at
    // once.
    const unsigned gid = entry->gr_gid;
    // 02770 is the setgid bit (02000) with full rights for owner and group and none for others.
    // Setgid makes new entries inherit the folder's group. The empty name stands for the share
    // itself.
    for (const char* folder : {"", "/Users"})
        EXPECT_EQ(modeOf(dir + QLatin1String(folder)), std::make_pair(02770u, gid)) << folder;
    for (const char* file : {"/Users/Default.fil", "/Comms.fil", "/Banner.fil", "/History.fil"})
        EXPECT_EQ(modeOf(dir + QLatin1String(file)), std::make_pair(0660u, gid)) << file;

    // Anna registers at umask 077, Boris writes the chat log at 022: both files are the group's.
    ToolRun r = runAsAccount(anna, "077", true,
                             {helper("store_write"), dir, QStringLiteral("save"), QStringLiteral("Users/anna.fil"),
                              QStringLiteral("1\r\n0\r\nsecret\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n1\r\n")});
    // The third line of this profile, "secret", is the text searched for at the end in what the
    // outsider manages to read.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = runAsAccount(
        boris, "022", true,
        {helper("store_write"), dir, QStringLiteral("append"), QStringLiteral("text.fil"), QStringLiteral("hi\r\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With the umask alone deciding, a file asked for as 0666 would come out as 0600 at 077 and as
    // 0644 at 022. Both being 0660 shows that the client sets the mode itself.
    EXPECT_EQ(modeOf(dir + QStringLiteral("/Users/anna.fil")), std::make_pair(0660u, gid));
    EXPECT_EQ(modeOf(dir + QStringLiteral("/text.fil")), std::make_pair(0660u, gid));

    // Neither member is refused because of the other's file.
    for (const QString& member : accounts.members) {
        // Two members at two umasks give four checks: the tool's verdict must not depend on the
        // umask of whoever runs it.
        for (const char* umask : {"077", "022"}) {
            r = runAsAccount(member, umask, true, {othersTool(), QStringLiteral("check"), dir});
            EXPECT_EQ(r.exitCode, 0) << member.toStdString() << " " << umask << ": " << r.out.toStdString();
        }
    }

    // After init --group once more, the outsider still reads no profile.
    ASSERT_EQ(::run({QStringLiteral("init"), QStringLiteral("--group"), accounts.group, dir}).exitCode, 0);
    r = runAsAccount(accounts.outsider, "022", true, {QStringLiteral("cat"), dir + QStringLiteral("/Users/anna.fil")});
    EXPECT_NE(r.exitCode, 0);
    // The output is checked besides the exit code, so that content printed before a failure would
    // be noticed too.
    EXPECT_FALSE(r.out.contains(QStringLiteral("secret")));
}

// A folder laid out by root for the group of the test's accounts, in a scratch folder they may enter.
class GroupFolder : public ShareTool {
protected:
    void SetUp() override
    {
        ShareTool::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: groupadd, useradd and setpriv";
        // Made here and not as a plain member, because the constructor already runs groupadd and
        // useradd, which must wait until the test is known to run as root.
        accounts = std::make_unique<ChatAccounts>();
        ASSERT_TRUE(accounts->ok) << "cannot make the test's group and accounts";
        ASSERT_EQ(::chmod(QFile::encodeName(scratch.root()).constData(), 0755), 0);
        ASSERT_EQ(::run({QStringLiteral("init"), QStringLiteral("--group"), accounts->group, dir}).exitCode, 0);
        gid = ::getgrnam(accounts->group.toLocal8Bit().constData())->gr_gid;
    }
    std::unique_ptr<ChatAccounts> accounts;
    // Built from scratch, which belongs to the base class and is therefore constructed before this
    // member.
    const QString dir = scratch.path(QStringLiteral("share"));
    unsigned gid = 0;
};

// A group folder that lost its setgid bit (a chmod by hand, a copy): check says so, and the
// clients give what they create there the folder's group all the same, whatever the umask
// and the member's own group.
TEST_F(GroupFolder, WithoutSetgidItIsReportedAndWhatMembersCreateStaysTheGroups)
{
    // 0770 is the 02770 that init gave, without the setgid bit. The group keeps its access, so the
    // missing bit is what check has to find.
    for (const char* folder : {"", "/Users"})
        ASSERT_EQ(::chmod(QFile::encodeName(dir + QLatin1String(folder)).constData(), 0770), 0);

    ToolRun r = ::run({QStringLiteral("check"), dir});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    // The explicit QString around the last entry gives the whole braced list one type, even where
    // joining two strings yields a builder object and not a QString.
    for (const QString& text : {QStringLiteral("No setgid bit on the shared folder itself (mode 0770)"),
                                QStringLiteral("Users: No setgid bit on the folder (mode 0770)"),
                                QString(QStringLiteral("chmod g+rwxs,-t ") + dir)})
        EXPECT_TRUE(r.out.contains(text)) << text.toStdString() << "\n" << r.out.toStdString();

    r = runAsAccount(accounts->members[0], "077", true,
                     {helper("store_write"), dir, QStringLiteral("save"), QStringLiteral("Users/anna.fil"),
                      QStringLiteral("1\r\n0\r\nsecret\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n1\r\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = runAsAccount(
        accounts->members[1], "022", true,
        {helper("store_write"), dir, QStringLiteral("append"), QStringLiteral("text.fil"), QStringLiteral("hi\r\n")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without setgid the system gives a new file its creator's primary group, which for these
    // accounts is not the chat's. The gid found here therefore comes from the client's own doing.
    EXPECT_EQ(modeOf(dir + QStringLiteral("/Users/anna.fil")), std::make_pair(0660u, gid));
    EXPECT_EQ(modeOf(dir + QStringLiteral("/text.fil")), std::make_pair(0660u, gid));
    // The mode and group are confirmed by a real read: Boris's side opens the file that the other
    // member wrote at umask 077.
    r = runAsAccount(accounts->members[1], "022", true,
                     {QStringLiteral("cat"), dir + QStringLiteral("/Users/anna.fil")});
    EXPECT_EQ(r.exitCode, 0) << "the other member cannot read the new profile";
}

// A member's client at umask 077 stopped right after taking the lock: its lock folder and
// record are the group's, so another member's client takes the lock over and removes them,
// and nothing of the lock stays behind.
TEST_F(GroupFolder, ALockOfAMemberAtUmask077IsTakenOverAndRemovedByAnother)
{
    const QString lock = dir + QStringLiteral("/.razeve-chat.lock");

    QProcess holder;
    // Started directly and not through runProgram, which would wait for the end: this helper has
    // to keep the lock while the test goes on.
    holder.start(QStringLiteral("setpriv"), asAccount(accounts->members[0], "077", true,
                                                      {helper("store_hold_lock"), dir, QStringLiteral("600000")}));
    ASSERT_TRUE(holder.waitForStarted(30000));
    QByteArray said;
    // The word may arrive in pieces, so the output is gathered until it is complete. The loop also
    // ends when nothing comes for 30 seconds or the helper exits, and the assertion below then
    // shows what it wrote to standard error.
    while (!said.contains("locked") && holder.waitForReadyRead(30000))
        said += holder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("locked")) << holder.readAllStandardError().constData();
    // A stopped process keeps its id but can neither renew nor release the lock, like a client
    // that hangs. The id is the helper's own, thanks to the exec in asAccount.
    ASSERT_EQ(::kill(pid_t(holder.processId()), SIGSTOP), 0);
    EXPECT_EQ(modeOf(lock), std::make_pair(02770u, gid));
    // The group may read the record but not write it. Another member can still remove it, because
    // deleting a file takes write permission on the folder around it, and the lock folder's 02770
    // gives that.
    EXPECT_EQ(modeOf(lock + QStringLiteral("/owner")).first, 0644u);

    const ToolRun other = runAsAccount(accounts->members[1], "022", true,
                                       {helper("store_hold_lock"), dir, QStringLiteral("0")});
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains(QStringLiteral("released")));
    // The pattern is wider than the lock's name, so that a lock renamed during the takeover and
    // left behind is found as well. The names start with a dot, hence the Hidden filter.
    const QStringList left = QDir(dir).entryList({QStringLiteral(".razeve-chat.*")},
                                                 QDir::AllEntries | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, QStringList()) << "the stopped member's lock stays behind";
    ::kill(pid_t(holder.processId()), SIGKILL);
    // SIGKILL ends even a stopped process. Waiting for it lets the QProcess be destroyed with no
    // child left running.
    holder.waitForFinished(30000);
}

// Advice names who may carry it out, and is one that account may run: the folder's owner is
// told that only the profile's owner or root may give another member's profile to the group,
// and init --group, refused it, says to run it as root; a lock folder left by a member at
// umask 077 is one only its owner or root may remove, one a client makes now any member.
TEST_F(GroupFolder, AdviceSaysWhoMayCarryItOut)
{
    const QString& anna = accounts->members[0];
    const QString& boris = accounts->members[1];
    // Naming a user without a group changes the owner and keeps the group, so this stays the
    // chat's group folder, now with an ordinary account as its owner.
    ASSERT_TRUE(ChatAccounts::sh({QStringLiteral("chown"), QStringLiteral("-R"), anna, dir}));
    const QString profile = dir + QStringLiteral("/Users/boris.fil");
    ASSERT_EQ(runAsAccount(boris, "077", true,
                           {helper("store_write"), dir, QStringLiteral("save"), QStringLiteral("Users/boris.fil"),
                            QStringLiteral("1\r\n0\r\npw\r\n0\r\n0\r\n\r\n\r\n\r\n\r\n1\r\n")})
                  .exitCode,
              0);
    // The client has just given the file to the group, so the mode is taken back by hand. The
    // profile is then Boris's alone, and Anna, who owns the folder, has no right to change it.
    ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), 0600), 0);
    const QString oldLeftover = dir + QStringLiteral("/.razeve-chat.lock.stale-0123456789ab");
    const QString newLeftover = dir + QStringLiteral("/.razeve-chat.lock.gone-0123456789ab");
    // At umask 077 mkdir leaves the group no rights (0777 becomes 0700), while at 002 the group
    // keeps write access (0775). This difference in mode is what the two pieces of advice below
    // turn on.
    ASSERT_EQ(runAsAccount(anna, "077", true, {QStringLiteral("mkdir"), oldLeftover}).exitCode, 0);
    ASSERT_EQ(runAsAccount(anna, "002", true, {QStringLiteral("mkdir"), newLeftover}).exitCode, 0);

    ToolRun r = runAsAccount(anna, "022", true, {othersTool(), QStringLiteral("check"), dir});
    EXPECT_EQ(r.exitCode, 1);
    // The values are passed to arg in one call, which fills all the places in a single pass. In a
    // chain of calls, a "%1" within a path already filled in would be replaced again.
    for (const QString& text :
         {QStringLiteral("Users/boris.fil: the folder's group %1 may not read or write it (mode 0600). Its owner (%2) "
                         "or root can give it to the group: chmod g+rw %3. Root can fix the whole folder at once: "
                         "razeve-share init --group %1 %4")
              .arg(accounts->group, boris, profile, dir),
          QStringLiteral("It can be removed by its owner or root alone (its owner: %1): rm -r %2")
              .arg(anna, oldLeftover),
          QStringLiteral("It can be removed by any member of the folder's group (its owner: %1): rm -r %2")
              .arg(anna, newLeftover)})
        EXPECT_TRUE(r.out.contains(text)) << text.toStdString() << "\n" << r.out.toStdString();

    // Anna may change the folder but not Boris's profile in it, so her init --group has to fail.
    // The message must hold the whole command with this group and folder, ready for root to run.
    r = runAsAccount(anna, "022", true,
                     {othersTool(), QStringLiteral("init"), QStringLiteral("--group"), accounts->group, dir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("run \"razeve-share init --group %1 %2\" as root.").arg(accounts->group, dir)))
        << r.err.toStdString();
    // As root it goes through, and the folder's owner then finds the profile fixed.
    ASSERT_EQ(::run({QStringLiteral("init"), QStringLiteral("--group"), accounts->group, dir}).exitCode, 1);
    r = runAsAccount(anna, "022", true, {othersTool(), QStringLiteral("check"), dir});
    // What counts here is that the profile's name no longer appears; the exit code of this check
    // is left open.
    EXPECT_FALSE(r.out.contains(QStringLiteral("boris.fil"))) << r.out.toStdString();
}

TEST_F(ShareTool, CheckAndInitTellEachAccountWhatToDo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: groupadd, useradd and setpriv";
    ChatAccounts accounts;
    ASSERT_TRUE(accounts.ok) << "cannot make the test's group and accounts";
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.root()).constData(), 0755), 0);
    // This folder does not exist yet: the first row's init makes it and the second row checks what
    // that left behind.
    const QString rootOwned = scratch.path(QStringLiteral("root-owned"));
    const QString shared = scratch.path(QStringLiteral("shared"));
    ASSERT_EQ(::run({QStringLiteral("init"), QStringLiteral("--group"), accounts.group, shared}).exitCode, 0);
    const QString outsider = accounts.outsider;
    const QString joinLine = QStringLiteral("usermod -aG %1 %2; you must then log out and log in again")
                                 .arg(accounts.group, outsider);

    // The rows build on one another and must keep their order. The outsider has to be checked as a
    // stranger first, since joining the group in a later row is never undone. Adding an account
    // that is already a member does no harm, so the last of the outsider's rows may ask for it
    // again.
    const struct Row {
        const char* name;
        QString user;    // empty: root
        bool withGroups; // the account's groups as a fresh login has them
        bool addToGroup; // the outsider is added to the group before the run
        QStringList args;
        int exitCode;
        QStringList says;
        QStringList saysNot;
    } rows[] = {
        {"root-owned folder without --group",
         {},
         true,
         false,
         {QStringLiteral("init"), rootOwned},
         1,
         {QStringLiteral("belongs to root and is shared with no group"), QStringLiteral("groupadd razeve-chat"),
          QStringLiteral("razeve-share init --group razeve-chat ") + rootOwned},
         {QStringLiteral("no problems found"), QStringLiteral("-aG root")}},
        {"check as root of that folder",
         {},
         true,
         false,
         {QStringLiteral("check"), rootOwned},
         1,
         {QStringLiteral("belongs to root and is shared with no group")},
         {}},
        {"a group folder, checked by a member",
         accounts.members[0],
         true,
         false,
         {QStringLiteral("check"), shared},
         0,
         {QStringLiteral("no problems found")},
         {}},
        {"a member not yet in the group",
         outsider,
         true,
         false,
         {QStringLiteral("check"), shared},
         1,
         {QStringLiteral("You (%1) may not read, write or enter the shared folder").arg(outsider), joinLine},
         {QStringLiteral("-aG root")}},
        {"a member whose new group is not active yet",
         outsider,
         false,
         true,
         {QStringLiteral("check"), shared},
         1,
         {QStringLiteral("log out and log in again"), QStringLiteral("newgrp ") + accounts.group},
         {QStringLiteral("usermod")}},
        {"the same member after logging in again",
         outsider,
         true,
         true,
         {QStringLiteral("check"), shared},
         0,
         {QStringLiteral("no problems found")},
         {}},
        {"a group of root is refused",
         {},
         true,
         false,
         {QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("root"), shared},
         1,
         {QStringLiteral("is no group to share a chat in"), QStringLiteral("groupadd razeve-chat")},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.addToGroup) {
            ASSERT_TRUE(ChatAccounts::sh({QStringLiteral("gpasswd"), QStringLiteral("-a"), outsider, accounts.group}));
        }
        QStringList command{othersTool()};
        command += row.args;
        // Rows without a user run as the test itself, that is as root, and their withGroups has no
        // effect. With withGroups false the account is in the group on record while its process is
        // not, just like a session opened before the account was added.
        const ToolRun r = row.user.isEmpty() ? run(row.args) : runAsAccount(row.user, "022", row.withGroups, command);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.out.toStdString() << r.err.toStdString();
        // Findings are printed to standard output and refusals to standard error. Joining them
        // lets a row name its texts without saying which stream they belong to.
        const QString all = r.out + r.err;
        for (const QString& text : row.says)
            EXPECT_TRUE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
        for (const QString& text : row.saysNot)
            EXPECT_FALSE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
    }
}

bool hasCyrillic(const QString& text)
{
    // Looks for the Unicode block U+0400 to U+04FF: "И" (U+0418) is inside, Latin "A" (U+0041) is
    // not. The block lies below the surrogates, so looking at single UTF-16 units is enough.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

TEST_F(ShareTool, EachRunSpeaksTheLanguageOfItsLocale)
{
    TempShare share;
    share.writeProfile(QStringLiteral("Bob"), "1", "many");
    QFile::remove(share.path(QStringLiteral("Banner.fil")));
    share.write(QStringLiteral(".text.fil.tmp-ab12CD"), "left\r\n");
    QFile temp(share.path(QStringLiteral(".text.fil.tmp-ab12CD")));
    ASSERT_TRUE(temp.open(QIODevice::ReadWrite));
    // Qt sets a file's time through an open file, which is why it was opened above; ReadWrite
    // leaves its content in place. The time is moved back by 600 seconds, so the leftover is ten
    // minutes old and not one being written now.
    ASSERT_TRUE(temp.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime));
    temp.close();
    giveToOwner(share.root());
    // Each entry runs twice on the same folder, in English and then in Russian, and both exit
    // codes must agree. An entry added here must not repair or change the folder, or the second
    // run would meet a different state.
    const QList<QStringList> runs = {
        {QStringLiteral("--help")},
        {QStringLiteral("init"), QStringLiteral("--help")},
        {QStringLiteral("check"), QStringLiteral("--help")},
        {QStringLiteral("admin-password"), QStringLiteral("--help")},
        {QStringLiteral("check"), share.root()},
        {QStringLiteral("check")},
        {QStringLiteral("check"), share.root(), share.root()},
        {QStringLiteral("check"), QStringLiteral("--deep"), share.root()},
        {QStringLiteral("init"), QStringLiteral("--group")},
        {QStringLiteral("init"), QStringLiteral("--others-read"), share.root()},
        {QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("no-such-group-here"), share.root()},
        {QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("root"), share.root()},
        {QStringLiteral("admin-password"), QStringLiteral("--config")},
        {QStringLiteral("admin-password"), QStringLiteral("--bogus")},
        {QStringLiteral("admin-password"), QStringLiteral("--config"), share.path(QStringLiteral("admin.conf"))},
        {QStringLiteral("admin-password"), QStringLiteral("--remove"), QStringLiteral("--config"),
         share.path(QStringLiteral("admin.conf"))},
        {},
        {QStringLiteral("frobnicate")}};
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        // The same change of account as in ownerRun, written out because that function has no way
        // to pass a language.
        QStringList command{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral("--"), othersTool()};
        command += args;
        const auto inLanguage = [&](const char* lang) {
            return ::geteuid() == 0
                       ? runProgram(QStringLiteral("setpriv"), command, QString(), QString::fromLatin1(lang))
                       : runProgram(tool(), args, QString(), QString::fromLatin1(lang));
        };
        const ToolRun english = inLanguage("en_US.UTF-8");
        const ToolRun russian = inLanguage("ru_RU.UTF-8");
        EXPECT_EQ(english.exitCode, russian.exitCode);
        EXPECT_FALSE(hasCyrillic(english.out + english.err)) << english.out.toStdString() << english.err.toStdString();
        // Every line in Russian: Latin letters only in commands, options, names and paths.
        const QStringList lines = QString(russian.out + russian.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A run that printed nothing would pass the loop below without a single comparison, so
        // silence has to fail here.
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) {
            // The listed words may stay in Latin letters: they are the test's own arguments, the
            // names of the account and group it may run as, and the bad value in Bob's profile.
            // Anything else that foreignWords returns is shown in the failure.
            EXPECT_EQ(foreignWords(line, {QStringLiteral("frobnicate"), QStringLiteral("no-such-group-here"),
                                          QStringLiteral("nobody"), QStringLiteral("nogroup"), QStringLiteral("many")}),
                      QStringList())
                << line.toStdString();
        }
        // A second net for phrases known from the English output, which must not turn up on either
        // stream of the Russian run.
        for (const char* english_only : {"problem(s) found", "missing:", "temporary file", "Usage:", "unknown command"})
            EXPECT_FALSE(russian.out.contains(QLatin1String(english_only)) ||
                         russian.err.contains(QLatin1String(english_only)))
                << english_only;
    }
}

TEST_F(ShareTool, InitRefusesAGroupItCannotName)
{
    const QString dir = scratch.path(QStringLiteral("share"));
    // In the first case --group swallows the folder's name, which leaves init with a group that
    // does not exist and no folder at all.
    const QList<QStringList> cases = {
        {QStringLiteral("init"), QStringLiteral("--group"), dir}, // the folder taken as the group
        {QStringLiteral("init"), dir, QStringLiteral("--group")},
        {QStringLiteral("init"), QStringLiteral("--group="), dir},
        {QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("no-such-group-here"), dir},
        {QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("54321"), dir}, // a number of no group
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = run(args);
        // A group that cannot be found is a mistake in the command line and gives 2. The group
        // root, which exists but is refused for a chat, gives 1 in the test of accounts above.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("group"))) << r.err.toStdString();
        // The group must be settled before the first folder is made, so a mistyped name leaves
        // nothing half laid out.
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
}

} // namespace
