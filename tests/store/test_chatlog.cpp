#include "store/ChatLog.h"
#include "store/LogText.h"
#include "store/Codec.h"
#include "store/Error.h"

#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreTesting.h"

using store::ChatLogFollower;
using store::Lines;
using store::SharedFolder;

namespace {

TEST(ChatLogLines, MessageBlockAndAnnouncementsAreExact)
{
    EXPECT_EQ(store::chatlog::messageBlock(QStringLiteral("Ник"), QStringLiteral(" текст ")),
              (Lines{cp("---Ник---"), cp(" текст "), " "}));
    EXPECT_EQ(store::chatlog::messageBlock(QString(), QString()), (Lines{"------", "", " "}));
    EXPECT_EQ(store::chatlog::nickAnnouncement(QStringLiteral("Имя"), QStringLiteral("Вася")), cp("Имя вошел как Вася"));
    EXPECT_EQ(store::chatlog::nickAnnouncement(QStringLiteral("Имя"), QString()), cp("Имя вошел как "));
    EXPECT_EQ(store::chatlog::helpRequest(QString()), cp(" запросил помощь в работе с программой"));
    EXPECT_EQ(store::chatlog::complaintNotice(QStringLiteral("T"), QStringLiteral("Default")),
              cp("T был забанен собеседником с ником Default"));
}

class ChatLog : public testing::Test {
protected:
    TempShare share{false};
    SharedFolder folder{share.root()};

    void SetUp() override { share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7"); }
};

TEST_F(ChatLog, SendingToAnEmptyLogWritesTheBlockAndCounts)
{
    share.write(QStringLiteral("text.fil"), QByteArray());
    Lines view{"stale"}, profile;
    store::sendMessage(folder, QStringLiteral("default"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"---N---", "M", " "}));
    EXPECT_EQ(view, (Lines{"---N---", "M", " "}));
    EXPECT_EQ(store::lineAt(profile, 3), "8");
    EXPECT_EQ(folder.load(QStringLiteral("Users/Default.fil")), profile);
}

TEST_F(ChatLog, SendingFollowsTheLogsLastLineDirectly)
{
    share.write(QStringLiteral("Text.fil"), crlf({"a", "b"}));
    Lines view{"a", "b", ""}, profile;
    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
    EXPECT_EQ(share.read(QStringLiteral("Text.fil")), crlf({"a", "b", "---N---", "M", " ", "---N---", "M", " "}));
    EXPECT_EQ(store::lineAt(profile, 3), "9");
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Text.fil"), QStringLiteral("Users")}));
}

TEST_F(ChatLog, SendingWithoutALogChangesNothing)
{
    const QByteArray before = share.read(QStringLiteral("Users/Default.fil"));
    Lines view{"v"}, profile{"p"};
    EXPECT_EQ(messageOf([&] {
                  store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
              }),
              QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(share.path(QStringLiteral("text.fil"))));
    EXPECT_EQ(view, Lines{"v"});
    EXPECT_EQ(profile, Lines{"p"});
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), before);
    EXPECT_FALSE(share.exists(QStringLiteral("text.fil")));
}

TEST_F(ChatLog, SendingWithABadCounterLeavesTheBlockInTheViewOnly)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    share.writeProfile(QStringLiteral("Bad"), "1", "0", "pw", "many");
    const QByteArray before = share.read(QStringLiteral("Users/Bad.fil"));
    Lines view, profile;
    EXPECT_EQ(messageOf([&] {
                  store::sendMessage(folder, QStringLiteral("Bad"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
              }),
              QStringLiteral("'many' is not a valid integer value"));
    EXPECT_EQ(view, (Lines{"a", "---N---", "M", " "}));
    EXPECT_EQ(profile, store::splitLines(before));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Bad.fil")), before);
}

TEST_F(ChatLog, SendingWithAMissingProfileFailsAfterTheBlock)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    Lines view, profile{"kept"};
    const auto error = storeErrorOf([&] {
        store::sendMessage(folder, QStringLiteral("Ghost"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Open);
    EXPECT_EQ(view.size(), 4);
    EXPECT_EQ(profile, Lines{"kept"});
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
}

TEST_F(ChatLog, SendingWhoseLogWriteFailsHasCountedButNotPosted)
{
    // The log is too large to be written under the limit; the profile is small enough.
    const Lines big(100, QByteArray(100, 'l'));
    share.write(QStringLiteral("text.fil"), store::joinLines(big));
    Lines view, profile;
    {
        FileSizeLimit limit(8192);
        const auto error = storeErrorOf([&] {
            store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), view, profile);
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(),
                  QStringLiteral("Cannot create file \"%1\". File too large").arg(share.path(QStringLiteral("text.fil"))));
    }
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), store::joinLines(big));
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "8");
    EXPECT_EQ(view.size(), 103);
}

TEST_F(ChatLog, AnnouncementUnchangedLogIsViewPlusLine)
{
    share.write(QStringLiteral("text.fil"), crlf({"a", "b"}));
    Lines view{"a", "b", ""};
    const QByteArray line = store::chatlog::helpRequest(QStringLiteral("N"));
    store::appendAnnouncement(folder, view, true, line);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "b", "", "N запросил помощь в работе с программой"}));
    EXPECT_EQ(view, store::splitLines(share.read(QStringLiteral("text.fil"))));
    // A second one before the next refresh follows the first directly.
    store::appendAnnouncement(folder, view, false, line);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")),
              crlf({"a", "b", "", "N запросил помощь в работе с программой", "N запросил помощь в работе с программой"}));
}

TEST_F(ChatLog, AnnouncementKeepsWhatOtherClientsWroteSince)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    Lines view{"a", ""};
    share.write(QStringLiteral("text.fil"), crlf({"a", "---other---", "hi", " "}));
    store::appendAnnouncement(folder, view, true, cp("x вошел как y"));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "---other---", "hi", " ", "", "x вошел как y"}));
    EXPECT_EQ(view, store::splitLines(share.read(QStringLiteral("text.fil"))));
}

TEST_F(ChatLog, AnnouncementWithoutALogWritesTheViewsLines)
{
    Lines view{"old", ""};
    store::appendAnnouncement(folder, view, true, "line");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"old", "", "line"}));
    Lines cleared;
    share.write(QStringLiteral("text.fil"), QByteArray());
    store::appendAnnouncement(folder, cleared, false, "only");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"only"}));
}

TEST_F(ChatLog, AnnouncementWhoseWriteFailsKeepsTheLineInTheView)
{
    const Lines big(100, QByteArray(100, 'l'));
    share.write(QStringLiteral("text.fil"), store::joinLines(big));
    Lines view = big;
    view.append(QByteArray());
    {
        FileSizeLimit limit(4096);
        const auto error = storeErrorOf([&] { store::appendAnnouncement(folder, view, true, "new"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    }
    EXPECT_EQ(view.size(), 102);
    EXPECT_EQ(view.last(), "new");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), store::joinLines(big));
}

TEST_F(ChatLog, AnnouncementOnALogThatCannotBeReadFailsAndWritesNothing)
{
    // A log the kernel refuses to read, even to root: a link to this process's memory file,
    // whose first page is never mapped.
    const QString log = share.path(QStringLiteral("text.fil"));
    ASSERT_EQ(::symlink("/proc/self/mem", QFile::encodeName(log).constData()), 0);
    {
        QFile probe(log);
        if (!probe.open(QIODevice::ReadOnly) || probe.read(1).size() == 1)
            GTEST_SKIP() << "/proc/self/mem is not there or can be read here";
    }
    Lines view{"seen", ""};
    EXPECT_EQ(messageOf([&] { store::appendAnnouncement(folder, view, true, "line"); }),
              QStringLiteral("Cannot open file \"%1\". Input/output error").arg(log));
    EXPECT_EQ(view, (Lines{"seen", "", "line"}));
    EXPECT_EQ(QFileInfo(log).symLinkTarget(), QStringLiteral("/proc/self/mem")) << "the log was replaced";
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Users"), QStringLiteral("text.fil")}));
}

TEST_F(ChatLog, FifoNamedLikeTheLogIsNoLogAndNothingWaitsForIt)
{
    const QString fifo = share.path(QStringLiteral("text.fil"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    withoutWaitingOn(fifo, [&] {
        ChatLogFollower follower;
        EXPECT_EQ(follower.poll(folder).change, ChatLogFollower::Change::Missing);
        Lines view{"v"}, profile;
        EXPECT_EQ(messageOf([&] {
                      store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"),
                                         view, profile);
                  }),
                  QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(fifo));
        Lines shown{"v", ""};
        EXPECT_EQ(messageOf([&] { store::appendAnnouncement(folder, shown, true, "line"); }),
                  QStringLiteral("Cannot create file \"%1\". Not a regular file").arg(fifo));
        EXPECT_EQ(shown, (Lines{"v", "", "line"}));
    });
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "7") << "nothing was counted";
}

class Follower : public testing::Test {
protected:
    TempShare share{false};
    SharedFolder folder{share.root()};
    ChatLogFollower follower;
    Lines shown;   // what a view following the log holds

    ChatLogFollower::Change poll()
    {
        ChatLogFollower::Result result = follower.poll(folder);
        if (result.change == ChatLogFollower::Change::Replaced)
            shown = store::splitLines(result.bytes);
        else if (result.change == ChatLogFollower::Change::Appended)
            shown.append(store::splitLines(result.bytes));
        else
            EXPECT_TRUE(result.bytes.isEmpty());
        // Only complete lines are handed out, as the file's own bytes.
        if (!result.bytes.isEmpty()) {
            EXPECT_EQ(store::completeLinesLength(result.bytes), result.bytes.size());
        }
        return result.change;
    }
};

TEST_F(Follower, MissingFirstReadUnchangedThenAppended)
{
    EXPECT_EQ(poll(), ChatLogFollower::Change::Missing);
    const Lines log{"a", "b"};
    folder.save(QStringLiteral("text.fil"), log);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(shown, log);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);

    Lines more = log;
    more.append({"---N---", "M", " "});
    folder.save(QStringLiteral("text.fil"), more);   // a whole new file, as every writer makes
    const ChatLogFollower::Result result = follower.poll(folder);
    EXPECT_EQ(result.change, ChatLogFollower::Change::Appended);
    EXPECT_EQ(result.bytes, store::joinLines({"---N---", "M", " "}));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
}

TEST_F(Follower, GrowthIsReadOnAnythingElseWholeAndOnlyCompleteLinesAreShown)
{
    struct Step {
        const char* what;
        QByteArray bytes;
        ChatLogFollower::Change change;
    };
    const QByteArray big = store::joinLines(Lines(3000, "0123456789"));
    const Step steps[] = {
        {"first read", "a\r\nb\r\n", ChatLogFollower::Change::Replaced},
        {"same content, new file", "a\r\nb\r\n", ChatLogFollower::Change::Unchanged},
        {"shorter", "a\r\n", ChatLogFollower::Change::Replaced},
        {"grown", "a\r\nc\r\n", ChatLogFollower::Change::Appended},
        {"head changed", "X\r\nc\r\nd\r\n", ChatLogFollower::Change::Replaced},
        {"cleared", "", ChatLogFollower::Change::Replaced},
        {"from empty", "q\r\n", ChatLogFollower::Change::Appended},
        {"torn last line", "q\r\nr", ChatLogFollower::Change::Unchanged},
        {"torn line grows", "q\r\nrs", ChatLogFollower::Change::Unchanged},
        {"torn line completed", "q\r\nrs\r\n", ChatLogFollower::Change::Appended},
        {"lone CR at the end", "q\r\nrs\r\nt\r", ChatLogFollower::Change::Unchanged},
        {"its LF arrives", "q\r\nrs\r\nt\r\nu\r\n", ChatLogFollower::Change::Appended},
        {"lone CR and LF line ends", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\n", ChatLogFollower::Change::Appended},
        {"a torn rest", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\nab", ChatLogFollower::Change::Unchanged},
        {"torn rest replaced, same size", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\ncd",
         ChatLogFollower::Change::Replaced},
        {"large", big, ChatLogFollower::Change::Replaced},
        {"large grown", big + "end\r\n", ChatLogFollower::Change::Appended},
        {"large, middle of the tail changed", QByteArray(big).replace(big.size() - 100, 1, "X") + "end\r\nmore\r\n",
         ChatLogFollower::Change::Replaced},
    };
    for (const Step& step : steps) {
        share.write(QStringLiteral("text.fil.new"), step.bytes);
        ASSERT_EQ(::rename(QFile::encodeName(share.path(QStringLiteral("text.fil.new"))).constData(),
                           QFile::encodeName(share.path(QStringLiteral("text.fil"))).constData()),
                  0);
        EXPECT_EQ(poll(), step.change) << step.what;
        EXPECT_EQ(shown, store::splitLines(step.bytes.first(store::completeLinesLength(step.bytes)))) << step.what;
    }
    // The torn rest is shown once it is complete.
    share.write(QStringLiteral("text.fil"), QByteArray(big).replace(big.size() - 100, 1, "X") + "end\r\nmore\r\nyz\r\n");
    EXPECT_EQ(poll(), ChatLogFollower::Change::Appended);
    EXPECT_EQ(shown.constLast(), "yz");
}

// A replace that keeps the inode, the size and (with whole-second time stamps) the time
// stamp is still seen: by the end sample at once, by the spread samples while the time
// stamp is recent.
TEST_F(Follower, AReplaceWithTheSameInodeSizeAndTimeStampIsSeen)
{
    const QString log = share.path(QStringLiteral("text.fil"));
    const QByteArray path = QFile::encodeName(log);
    const timespec stamp{1'700'000'000, 0};
    qint64 nowNs = qint64(stamp.tv_sec) * 1'000'000'000 + 400'000'000;   // 0.4 s after the stamp
    follower.setClock([&] { return nowNs; });
    auto rewriteInPlace = [&](const QByteArray& bytes) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));   // same inode, same size
        f.write(bytes);
        f.close();
        const timespec times[2] = {stamp, stamp};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    QByteArray bytes = store::joinLines(Lines(5000, "0123456789"));
    rewriteInPlace(bytes);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);

    const struct {
        const char* what;
        qsizetype at;   // where one byte changes, from the end when negative
        ChatLogFollower::Change change;
    } rows[] = {
        {"near the end", -50, ChatLogFollower::Change::Replaced},
        {"in the middle (one of the spots sampled), stamp recent", 5000 * 12 * 4 / 9 + 10,
         ChatLogFollower::Change::Replaced},
        {"in the first line, stamp recent", 3, ChatLogFollower::Change::Replaced},
    };
    for (const auto& row : rows) {
        const qsizetype at = row.at < 0 ? bytes.size() + row.at : row.at;
        bytes[at] = bytes[at] == 'Z' ? 'Y' : 'Z';
        rewriteInPlace(bytes);
        EXPECT_EQ(poll(), row.change) << row.what;
        EXPECT_EQ(shown, store::splitLines(bytes)) << row.what;
        EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged) << row.what;
    }
    // Long after the stamp an unchanged file costs no more than the end sample.
    nowNs += 60'000'000'000;
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
}

// "Обновить" reads the log itself and hands the follower what it read.
TEST_F(Follower, AWholeReadMadeElsewhereIsTakenAsSeen)
{
    share.write(QStringLiteral("text.fil"), "a\r\nb\r\ntorn");
    store::FileIdentity identity;
    QByteArray bytes = folder.loadBytes(QStringLiteral("text.fil"), &identity);
    QByteArray torn;
    const ChatLogFollower::Result taken = follower.take(bytes, identity, &torn);
    EXPECT_EQ(taken.change, ChatLogFollower::Change::Replaced);
    EXPECT_EQ(taken.bytes, "a\r\nb\r\n");
    EXPECT_EQ(torn, "torn");
    EXPECT_EQ(follower.consumed(), 6);
    shown = store::splitLines(taken.bytes);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
    share.write(QStringLiteral("text.fil"), "a\r\nb\r\ntorn line\r\n");
    EXPECT_EQ(poll(), ChatLogFollower::Change::Appended);
    EXPECT_EQ(shown, (Lines{"a", "b", "torn line"}));
}

TEST_F(Follower, AFolderNamedLikeTheLogIsMissing)
{
    QDir(share.root()).mkdir(QStringLiteral("text.fil"));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Missing);
}

TEST_F(Follower, ResetReadsWholeAgain)
{
    folder.save(QStringLiteral("text.fil"), Lines{"a"});
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    follower.reset();
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(shown, Lines{"a"});
}

} // namespace
