// What others can put into a shared folder: symbolic links below it (also swapped in while a
// client works), hard links to another owner's file; and the modes and groups that let every
// member of a group write what another member wrote.

#include "store/Error.h"
#include "store/files/SharedFolder.h"

#include "support/Share.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "StoreTesting.h"

using store::Lines;
using store::SharedFolder;

namespace {

// Every entry below folder with what it holds: a file's bytes, a link's target, "<dir>".
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            out.insert(path, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            out.insert(path, "<dir>");
        } else {
            QFile f(path);
            out.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void makeLink(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
        << at.toStdString();
}

class Links : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(outside.isValid());
        writeFile(outside.path() + QStringLiteral("/secret.fil"), "1\r\n0\r\nsecret\r\n");
        QDir(outside.path()).mkdir(QStringLiteral("Users"));
        writeFile(outside.path() + QStringLiteral("/Users/Bob.fil"), "outside\r\n");
        QDir(share.root()).mkdir(QStringLiteral("Users"));
        before = snapshot(outside.path());
    }

    QString full(const QString& relative) const { return share.root() + QLatin1Char('/') + relative; }

    TempShare share{false};
    SharedFolder folder{share.root()};
    QTemporaryDir outside;
    QMap<QString, QByteArray> before;
};

struct LinkCase {
    const char* label;
    const char* link;   // where the link lies in the share
    const char* target; // what it points to, below the outside folder
    const char* path;   // the path the store is asked for
    const char* named;  // the entry the message names
};

class EachLink : public Links, public testing::WithParamInterface<LinkCase> { };

TEST_P(EachLink, IsRefusedAndNothingOutsideIsTouched)
{
    const LinkCase& c = GetParam();
    const QString link = full(QString::fromUtf8(c.link));
    if (QFileInfo(link).isDir()) {
        ASSERT_TRUE(QDir(link).removeRecursively());
    }
    makeLink(outside.path() + QLatin1Char('/') + QString::fromUtf8(c.target), link);
    const QString path = QString::fromUtf8(c.path);
    const QString named = full(QString::fromUtf8(c.named));

    EXPECT_EQ(messageOf([&] { folder.load(path); }),
              QStringLiteral("Cannot open file \"%1\". Is a symbolic link").arg(named));
    EXPECT_EQ(messageOf([&] { folder.loadBytes(path); }),
              QStringLiteral("Cannot open file \"%1\". Is a symbolic link").arg(named));
    EXPECT_FALSE(folder.identity(path));
    // A link to a file counts as one, so that the step that follows refuses it aloud.
    EXPECT_EQ(folder.fileExists(path), std::strcmp(c.target, "nothing.fil") != 0);
    for (const auto& write : {std::function<void()>([&] { folder.save(path, Lines{"mine"}); }),
                              std::function<void()>([&] { folder.appendBytes(path, "mine\r\n"); })}) {
        EXPECT_EQ(messageOf(write), QStringLiteral("Cannot create file \"%1\". Is a symbolic link").arg(named));
    }
    EXPECT_EQ(snapshot(outside.path()), before);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
}

const LinkCase LinkCases[] = {
    {"profile", "Users/Bob.fil", "secret.fil", "Users/Bob.fil", "Users/Bob.fil"},
    {"profile in other letter case", "Users/Bob.fil", "secret.fil", "users/BOB.fil", "Users/Bob.fil"},
    {"chat log", "text.fil", "secret.fil", "text.fil", "text.fil"},
    {"dangling chat log", "text.fil", "nothing.fil", "Text.fil", "text.fil"},
    {"the profile folder", "Users", "Users", "Users/Bob.fil", "Users"},
    {"the profile folder in other letter case", "Users", "Users", "users/bob.fil", "Users"},
};

INSTANTIATE_TEST_SUITE_P(Table, EachLink, testing::ValuesIn(LinkCases));

// The share's own folder may be a link (an administrator's mount point): it is followed.
TEST_F(Links, TheSharedFolderItselfMayBeALink)
{
    writeFile(full(QStringLiteral("Users/Bob.fil")), "bob\r\n");
    const QString alias = outside.path() + QStringLiteral("/share");
    makeLink(share.root(), alias);
    const SharedFolder viaLink(alias);
    EXPECT_EQ(viaLink.load(QStringLiteral("users/bob.fil")), Lines{"bob"});
    viaLink.save(QStringLiteral("Users/Bob.fil"), Lines{"new"});
    viaLink.appendBytes(QStringLiteral("Users/Bob.fil"), "more\r\n");
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), QByteArray("new\r\nmore\r\n"));
    EXPECT_TRUE(viaLink.identity(QStringLiteral("Users/Bob.fil")));
}

// A link swapped in and out as fast as the kernel can (an atomic exchange of the real entry
// with a link) while a client loads, replaces and appends: every step either works on the
// real file or refuses the link, and nothing outside is ever read or written.
void raceSwaps(const QString& real, const QString& link, const std::function<void(int)>& step)
{
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(real), b = QFile::encodeName(link);
        while (!stop) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    for (int i = 0; i < 3000; ++i)
        step(i);
    stop = true;
    swapper.join();
    ASSERT_GT(swaps.load(), 0) << "the file system cannot exchange entries; nothing was raced";
    // Back to the real entry at its name.
    struct stat st;
    if (::lstat(QFile::encodeName(real).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(real).constData(), AT_FDCWD,
                              QFile::encodeName(link).constData(), RENAME_EXCHANGE),
                  0);
    }
}

TEST_F(Links, LinkSwappedInWhileAClientWorksIsCaught)
{
    writeFile(full(QStringLiteral("text.fil")), "inside\r\n");
    writeFile(full(QStringLiteral("Users/Bob.fil")), "inside\r\n");
    makeLink(outside.path() + QStringLiteral("/secret.fil"), full(QStringLiteral("text.swap")));
    makeLink(outside.path() + QStringLiteral("/Users"), full(QStringLiteral("Users.swap")));
    const QString linkMessage = QStringLiteral("Cannot %1 file \"%2\". Is a symbolic link");
    int refused = 0;
    int worked = 0;
    // Each step either works on the real file or fails with the link refusal for the entry
    // being swapped; any other outcome (the outside content, another failure) is a fault.
    const auto check = [&](const std::function<void()>& f, const QString& expectedFailure, const char* what) {
        try {
            f();
            ++worked;
        } catch (const store::StoreError& error) {
            ++refused;
            EXPECT_EQ(error.message(), expectedFailure) << what;
        }
    };
    raceSwaps(full(QStringLiteral("text.fil")), full(QStringLiteral("text.swap")), [&](int i) {
        const QString named = full(QStringLiteral("text.fil"));
        check([&] { EXPECT_EQ(folder.load(QStringLiteral("text.fil")).value(0), "inside"); },
              linkMessage.arg(QStringLiteral("open"), named), "load");
        if (i % 3 == 0)
            check([&] { folder.save(QStringLiteral("text.fil"), Lines{"inside"}); },
                  linkMessage.arg(QStringLiteral("create"), named), "save");
        if (i % 3 == 1)
            check([&] { folder.appendBytes(QStringLiteral("text.fil"), "x\r\n"); },
                  linkMessage.arg(QStringLiteral("create"), named), "append");
    });
    raceSwaps(full(QStringLiteral("Users")), full(QStringLiteral("Users.swap")), [&](int i) {
        const QString named = full(QStringLiteral("Users"));
        check([&] { EXPECT_EQ(folder.load(QStringLiteral("users/bob.fil")).value(0), "inside"); },
              linkMessage.arg(QStringLiteral("open"), named), "load");
        if (i % 2 == 0)
            check([&] { folder.save(QStringLiteral("Users/Bob.fil"), Lines{"inside"}); },
                  linkMessage.arg(QStringLiteral("create"), named), "save");
    });
    EXPECT_GT(worked, 0);
    EXPECT_GT(refused, 0) << "no step met the link: the race was not run";
    EXPECT_EQ(snapshot(outside.path()), before);
    // Only whole lines landed in the real log, and no temporary file stayed.
    for (const QByteArray& line : folder.load(QStringLiteral("text.fil")))
        EXPECT_TRUE(line == "inside" || line == "x") << line.constData();
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Users"), QStringLiteral("Users.swap"),
                                                    QStringLiteral("text.fil"), QStringLiteral("text.swap")}));
    EXPECT_EQ(entriesOf(full(QStringLiteral("Users"))), QStringList{QStringLiteral("Bob.fil")});
}

TEST_F(Links, HardLinkToAFileOfAnotherOwnerIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    const QString foreign = outside.path() + QStringLiteral("/secret.fil");
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 4321, 4321), 0);
    ASSERT_EQ(::link(QFile::encodeName(foreign).constData(),
                     QFile::encodeName(full(QStringLiteral("Users/Eve.fil"))).constData()),
              0);
    const QString reason = QStringLiteral("Hard link to a file of another owner");
    EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("users/eve.fil")); }),
              QStringLiteral("Cannot open file \"%1\". %2").arg(full(QStringLiteral("Users/Eve.fil")), reason));
    EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("Users/Eve.fil"), "x\r\n"); }),
              QStringLiteral("Cannot create file \"%1\". %2").arg(full(QStringLiteral("Users/Eve.fil")), reason));
    EXPECT_FALSE(folder.identity(QStringLiteral("Users/Eve.fil")));
    // A replace gives the share's name a file of its own and leaves the other name alone.
    folder.save(QStringLiteral("Users/Eve.fil"), Lines{"new"});
    EXPECT_EQ(share.read(QStringLiteral("Users/Eve.fil")), QByteArray("new\r\n"));
    EXPECT_EQ(snapshot(outside.path()), before);

    // A second name of one's own file (a backup's, say) is used as it is.
    writeFile(outside.path() + QStringLiteral("/own.fil"), "own\r\n");
    ASSERT_EQ(::link(QFile::encodeName(outside.path() + QStringLiteral("/own.fil")).constData(),
                     QFile::encodeName(full(QStringLiteral("own.fil"))).constData()),
              0);
    EXPECT_EQ(folder.load(QStringLiteral("own.fil")), Lines{"own"});
}

// ---- Modes and groups between members -----------------------------------------------

constexpr gid_t Group = 4242;
constexpr uid_t Anna = 4301;
constexpr uid_t Boris = 4302;

// Runs the store_write helper as user (primary group of the same number, member of Group).
QString writeAs(uid_t user, const QString& root, const char* how, const QString& path, const char* text)
{
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(user), QStringLiteral("--regid=%1").arg(user),
                   QStringLiteral("--groups=%1").arg(Group), runnableByOthers("store_write"), root,
                   QString::fromLatin1(how), path, QString::fromLatin1(text)});
    if (!process.waitForFinished(60000))
        return QStringLiteral("did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return {};
}

struct ModeStep {
    const char* label;
    bool setgidFolder;
    uid_t user;
    const char* how; // "save" or "append"
    const char* path;
    mode_t mode; // what the file has afterwards
    gid_t group; // the group the file has afterwards
};

TEST(Modes, MembersOfOneGroupCanWriteWhatAnotherMemberWrote)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as two users needs root";
    if (runnableByOthers("store_write").isEmpty())
        GTEST_SKIP() << "the temporary folder lies where other accounts cannot reach a copy of store_write";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString grouped = dir.path() + QStringLiteral("/grouped"); // setgid, as for a group share
    const QString plain = dir.path() + QStringLiteral("/plain");     // group-writable only
    for (const QString& f : {grouped, plain}) {
        ASSERT_TRUE(QDir().mkdir(f));
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 0, Group), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(grouped).constData(), 02775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(plain).constData(), 0775), 0);
    const mode_t mask = ::umask(022); // a member's usual umask, which takes group write away

    const ModeStep steps[] = {
        {"created by a replace in the group folder", true, Anna, "save", "text.fil", 0664, Group},
        {"replaced by another member", true, Boris, "save", "text.fil", 0664, Group},
        {"appended to by the first again", true, Anna, "append", "text.fil", 0664, Group},
        {"created by an append", true, Boris, "append", "Comms.fil", 0664, Group},
        {"replaced by the other member", true, Anna, "save", "Comms.fil", 0664, Group},
        // The folder's group all the same: the member has it, and a file of the member's own
        // group would be one the others may not read.
        {"created by a replace in a folder without the set-group bit", false, Anna, "save", "text.fil", 0664, Group},
        {"created by an append there", false, Boris, "append", "Comms.fil", 0664, Group},
    };
    for (const ModeStep& s : steps) {
        SCOPED_TRACE(s.label);
        const QString root = s.setgidFolder ? grouped : plain;
        EXPECT_EQ(writeAs(s.user, root, s.how, QString::fromLatin1(s.path), "line\r\n"), QString());
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(root + QLatin1Char('/') + QString::fromLatin1(s.path)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, s.mode);
        EXPECT_EQ(st.st_gid, s.group);
    }

    // A file of its maker's own group (made by another program) given to the shared group by
    // hand: another member's replace keeps it there (and keeps its mode).
    const QString file = plain + QStringLiteral("/text.fil");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), Anna, Anna), 0);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), Anna, Group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);
    EXPECT_EQ(writeAs(Boris, plain, "save", QStringLiteral("text.fil"), "boris\r\n"), QString());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, Group);
    EXPECT_EQ(st.st_uid, Boris);

    // A folder that is not group-writable gives new files no group write.
    ASSERT_EQ(::chmod(QFile::encodeName(plain).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(plain).constData(), Anna, Group), 0);
    EXPECT_EQ(writeAs(Anna, plain, "append", QStringLiteral("own.fil"), "x\r\n"), QString());
    ASSERT_EQ(::stat(QFile::encodeName(plain + QStringLiteral("/own.fil")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(mask);
}

} // namespace
