// The real razeve-share binary: its exit codes and what it prints.

#include "support/Share.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "StoreTesting.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

QString tool()
{
    return QStringLiteral(RAZEVE_BIN_DIR "/razeve-share");
}

ToolRun runProgram(const QString& program, const QStringList& args, const QString& workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    ToolRun result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ToolRun run(const QStringList& args, const QString& workingDirectory = QString())
{
    return runProgram(tool(), args, workingDirectory);
}

class ShareTool : public testing::Test {
protected:
    // Building this test builds the tool too: a missing tool is a broken build, not a skip.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(tool()).isExecutable()) << "no razeve-share at " << tool().toStdString();
    }
    TempShare scratch{false};
};

TEST_F(ShareTool, WrongCommandLinesExitWithTwoAndDoNothing)
{
    const QString dir = scratch.path(QStringLiteral("share"));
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
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
}

TEST_F(ShareTool, HelpListsTheCommandsAndExitCodes)
{
    for (const char* flag : {"--help", "-h", "help"}) {
        SCOPED_TRACE(flag);
        const ToolRun r = run({QString::fromLatin1(flag)});
        EXPECT_EQ(r.exitCode, 0);
        for (const char* word : {"init [--group GROUP] DIR", "check DIR", "admin-password", "Exit codes", "setgid",
                                 "2775", "0664", "symbolic", "temporary files"})
            EXPECT_TRUE(r.out.contains(QString::fromLatin1(word))) << word;
    }
}

TEST_F(ShareTool, InitLaysOutAFolderThatCheckPasses)
{
    const QString dir = scratch.path(QStringLiteral("new/share"));
    ToolRun r = run({QStringLiteral("init"), dir});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("created Users/Default.fil"))) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/History.fil")).isFile());

    r = run({QStringLiteral("check"), dir});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no problems found")));

    // "--" lets a folder name start with "-".
    r = run({QStringLiteral("init"), QStringLiteral("--"), QStringLiteral("-dash")}, scratch.root());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(scratch.path(QStringLiteral("-dash/Comms.fil"))).isFile());
}

TEST_F(ShareTool, ProblemsGiveOneLineEachAndExitOne)
{
    TempShare share;
    share.writeProfile(QStringLiteral("Bob"), "1", "many");
    QFile::remove(share.path(QStringLiteral("Banner.fil")));

    ToolRun r = run({QStringLiteral("check"), share.root()});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Banner.fil: missing"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("razeve-share init ") + share.root())) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Users/Bob.fil: line 2"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("2 problem(s) found")));

    // init repairs what is missing, keeps the damaged profile, and still fails because of it.
    const QByteArray bob = share.read(QStringLiteral("Users/Bob.fil"));
    r = run({QStringLiteral("init"), share.root()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("created Banner.fil\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Users/Bob.fil: line 2")));
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), bob);

    r = run({QStringLiteral("check"), share.path(QStringLiteral("missing"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("does not exist"))) << r.out.toStdString();
}

TEST_F(ShareTool, AFailedInitExitsWithOneAndSaysWhy)
{
    scratch.write(QStringLiteral("file"), "x");
    const ToolRun r = run({QStringLiteral("init"), scratch.path(QStringLiteral("file"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create file \"") + scratch.path(QStringLiteral("file"))))
        << r.err.toStdString();
    EXPECT_EQ(scratch.read(QStringLiteral("file")), "x");
}

// razeve-share run under another user and group id, with setpriv: no account is needed.
// supplementary: the groups besides its own, none when empty.
ToolRun runAs(unsigned uid, const QStringList& supplementary, const QStringList& command)
{
    QStringList args{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid)};
    args.append(supplementary.isEmpty() ? QStringLiteral("--clear-groups")
                                        : QStringLiteral("--groups=") + supplementary.join(QLatin1Char(',')));
    args.append(QStringLiteral("--"));
    args.append(command);
    return runProgram(QStringLiteral("setpriv"), args);
}

// Two members of one group (user ids 4001 and 4002, group 4242) and one outsider (4003) share
// a folder that root laid out for the group; none of them has an account.
TEST_F(ShareTool, InitForAGroupLetsEveryMemberWriteAndCheckSaysWhatAMemberCannot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: setpriv runs the tool as members of a group";
    const QStringList group{QStringLiteral("4242")};
    ASSERT_TRUE(QFile::setPermissions(scratch.root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                          | QFileDevice::ExeOther));
    const QString dir = scratch.path(QStringLiteral("share"));
    ToolRun r = run({QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("4242"), dir});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("gave Users/Default.fil to group 4242"))) << r.out.toStdString();
    for (const char* folder : {"", "/Users"})
        EXPECT_EQ(modeOf(dir + QLatin1String(folder)), std::make_pair(02775u, 4242u)) << folder;
    for (const char* file : {"/Users/Default.fil", "/Comms.fil", "/Banner.fil", "/History.fil"})
        EXPECT_EQ(modeOf(dir + QLatin1String(file)), std::make_pair(0664u, 4242u)) << file;

    const QString tool = ::tool();
    for (unsigned member : {4001u, 4002u}) {
        r = runAs(member, group, {tool, QStringLiteral("check"), dir});
        EXPECT_EQ(r.exitCode, 0) << member << ": " << r.out.toStdString() << r.err.toStdString();
    }

    // A member whose umask keeps the group from writing creates the chat log; the setgid
    // folder gives it the group all the same.
    r = runAs(4001, group, {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("umask 022 && printf 'a\\r\\n' > \"$1\"/text.fil"),
                            QStringLiteral("sh"), dir});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(modeOf(dir + QStringLiteral("/text.fil")), std::make_pair(0644u, 4242u));
    const QString groupLine = QStringLiteral("text.fil: the folder's group 4242 may not write it (mode 0644)");
    for (unsigned member : {0u, 4001u, 4002u}) {
        SCOPED_TRACE(member);
        r = member ? runAs(member, group, {tool, QStringLiteral("check"), dir}) : run({QStringLiteral("check"), dir});
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << r.out.toStdString();   // once, not again as what the member cannot write
        EXPECT_TRUE(lines[0].startsWith(groupLine)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("chmod g+rw ") + dir + QStringLiteral("/text.fil"))) << lines[0].toStdString();
    }

    // Someone outside the group may not write the folder at all, and is told so.
    r = runAs(4003, {}, {tool, QStringLiteral("check"), dir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("you (4003) may not write the shared folder (owner root, group 4242, mode 2775)")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("add your account to the folder's group 4242"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Users/Default.fil: you (4003) may not write it"))) << r.out.toStdString();

    // Once the group may write the chat log, every member's check passes again.
    ASSERT_TRUE(QFile::setPermissions(dir + QStringLiteral("/text.fil"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                               | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                                               | QFileDevice::ReadOther));
    r = runAs(4002, group, {tool, QStringLiteral("check"), dir});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
}

TEST_F(ShareTool, InitRefusesAGroupItCannotName)
{
    const QString dir = scratch.path(QStringLiteral("share"));
    const QList<QStringList> cases = {
        {QStringLiteral("init"), QStringLiteral("--group"), dir},   // the folder taken as the group
        {QStringLiteral("init"), dir, QStringLiteral("--group")},
        {QStringLiteral("init"), QStringLiteral("--group="), dir},
        {QStringLiteral("init"), QStringLiteral("--group"), QStringLiteral("no-such-group-here"), dir},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("group"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
}

} // namespace
