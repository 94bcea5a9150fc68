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

ToolRun run(const QStringList& args, const QString& workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(tool(), args);
    ToolRun result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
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

} // namespace
