#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/Complaint.h"
#include "store/files/FileIo.h"
#include "store/files/Journals.h"
#include "store/formats/Codec.h"
#include "store/formats/LogText.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "StoreTesting.h"

using store::ChatLogFollower;
using store::Lines;
using store::SharedFolder;

namespace {

TEST(ChatLogLines, MessageBlockAndAnnouncementsAreExact)
{
    // The text keeps its blanks at both ends, and the block closes with a line of one blank, not
    // an empty line.
    EXPECT_EQ(store::chatlog::messageBlock(QStringLiteral("Ник"), QStringLiteral(" текст ")),
              (Lines{cp("---Ник---"), cp(" текст "), " "}));
    // An empty name and an empty text still give three lines, so a block has the same shape
    // whatever was typed.
    EXPECT_EQ(store::chatlog::messageBlock(QString(), QString()), (Lines{"------", "", " "}));
    EXPECT_EQ(store::chatlog::nickAnnouncement(QStringLiteral("Имя"), QStringLiteral("Вася")),
              cp("Имя вошел как Вася"));
    EXPECT_EQ(store::chatlog::nickAnnouncement(QStringLiteral("Имя"), QString()), cp("Имя вошел как "));
    EXPECT_EQ(store::chatlog::helpRequest(QString()), cp(" запросил помощь в работе с программой"));
    EXPECT_EQ(store::chatlog::complaintNotice(QStringLiteral("T"), QStringLiteral("Default")),
              cp("T был забанен собеседником с ником Default"));
}

class ChatLog : public testing::Test {
protected:
    // share is declared before folder because members are built in that order and folder takes its
    // root.
    TempShare share{false};
    SharedFolder folder{share.root()};

    // The fourth value, index 3 when read back, is the message counter. It starts at 7, so one
    // counted send gives 8 and a send that was not counted leaves 7.
    void SetUp() override { share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7"); }
};

TEST_F(ChatLog, SendingToAnEmptyLogWritesTheBlockAndCounts)
{
    share.write(QStringLiteral("text.fil"), QByteArray());
    Lines profile;
    store::SendProgress progress = store::SendProgress::Nothing;
    // The user is given as "default" while the file is Default.fil, so the send must find the
    // profile whatever its letter case and write back to that same file.
    store::sendMessage(folder, QStringLiteral("default"), QStringLiteral("N"), QStringLiteral("M"), profile, &progress);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"---N---", "M", " "}));
    EXPECT_EQ(store::lineAt(profile, 3), "8");
    // The caller's buffer must equal the file after a send, since it stands for the profile
    // without another load.
    EXPECT_EQ(folder.load(QStringLiteral("Users/Default.fil")), profile);
    EXPECT_EQ(progress, store::SendProgress::Done);
}

// A share that stops answering in the middle of a send (its server down once the lock is
// taken and the log opened, at the profile's read): nothing lands, and the box says first that the message was not
// sent, not only which file the share failed on (the profile, read next). Once the share
// answers again the same send goes through, once.
std::atomic<bool> shareDown = false;
int downFromTheProfilesOpen(const char* call, const char* name)
{
    if (std::strcmp(call, "openAt") == 0 && name && QByteArray(name).endsWith("Default.fil"))
        shareDown = true;
    return shareDown ? EIO : 0;
}

TEST_F(ChatLog, ASendTheShareStopsAnsweringInSaysTheMessageWasNotSent)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    Lines profile;
    store::SendProgress progress = store::SendProgress::Done;
    shareDown = false;
    store::os::setCallHookForTesting(downFromTheProfilesOpen);
    const auto error = storeErrorOf([&] {
        store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile,
                           &progress);
    });
    store::os::setCallHookForTesting(nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->shareUnreachable());
    EXPECT_TRUE(
        error->message().startsWith(QStringLiteral("The message was not sent, the shared folder did not answer")))
        << error->message().toStdString();
    EXPECT_TRUE(error->message().contains(QStringLiteral("Default.fil"))) << error->message().toStdString();
    EXPECT_TRUE(progress == store::SendProgress::Nothing || progress == store::SendProgress::BlockReady);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));

    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile, &progress);
    EXPECT_EQ(progress, store::SendProgress::Done);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "---N---", "M", " "}));
    EXPECT_EQ(store::lineAt(profile, 3), "8");
}

TEST_F(ChatLog, SendingFollowsTheLogsLastLineDirectly)
{
    // The log is named Text.fil here. Sends must extend this file and not create a text.fil beside
    // it, which the list of entries at the end would show.
    share.write(QStringLiteral("Text.fil"), crlf({"a", "b"}));
    Lines profile;
    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile);
    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile);
    // No separator line is put between the old last line and a block, or between two blocks.
    EXPECT_EQ(share.read(QStringLiteral("Text.fil")), crlf({"a", "b", "---N---", "M", " ", "---N---", "M", " "}));
    EXPECT_EQ(store::lineAt(profile, 3), "9");
    // The exact list also shows that no lock folder and no temporary file is left once the sends
    // have returned.
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Text.fil"), QStringLiteral("Users")}));
}

// Where the share takes calls side by side the profile is read ahead, beside the log's open:
// a send then writes, counts and fails exactly as the read in turn does, whatever is at the
// profile's name.
TEST(SendingWithTheProfileReadAhead, WritesCountsAndFailsAsTheReadInTurn)
{
    const struct {
        const char* what;
        std::function<void(const TempShare&)> layOut;
    } cases[] = {
        {"a profile", [](const TempShare& s) { s.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7"); }},
        {"a profile in other letter case",
         [](const TempShare& s) {
             s.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
             // The profile then has a name that an exact lookup of Default.fil misses on a
             // case-sensitive file system, so reading ahead must cope with a first guess that
             // fails.
             ASSERT_EQ(::rename(QFile::encodeName(s.path(QStringLiteral("Users/Default.fil"))).constData(),
                                QFile::encodeName(s.path(QStringLiteral("Users/DEFAULT.fil"))).constData()),
                       0);
         }},
        {"no profile", [](const TempShare&) {}},
        {"a link to a profile",
         [](const TempShare& s) {
             // The link target is a valid profile in the same folder, so what differs from the
             // first case is the link alone.
             s.writeProfile(QStringLiteral("Other"), "1", "0", "pw", "7");
             ASSERT_EQ(
                 ::symlink("Other.fil", QFile::encodeName(s.path(QStringLiteral("Users/Default.fil"))).constData()), 0);
         }},
        {"a folder at the profile's name",
         [](const TempShare& s) { ASSERT_TRUE(QDir().mkpath(s.path(QStringLiteral("Users/Default.fil")))); }},
        {"a counter that is no integer",
         [](const TempShare& s) { s.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList outcomes;
        // The loop runs in turn first and ahead second, each on a fresh share, so the first
        // outcome serves as the expected value for the second.
        for (const bool ahead : {false, true}) {
            TempShare share{false};
            // The case without a profile lays nothing out, so Users is made here; otherwise the
            // failure would come from a missing folder and not from a missing profile.
            ASSERT_TRUE(QDir().mkpath(share.path(QStringLiteral("Users"))));
            c.layOut(share);
            share.write(QStringLiteral("text.fil"), crlf({"a"}));
            // Set before the SharedFolder is built and put back after it is gone, so one object
            // does not see both settings.
            SharedFolder::setSideBySideForTesting(ahead);
            QString failure;
            Lines profile;
            {
                const SharedFolder folder(share.root());
                // messageOf() marks the test as failed when nothing is raised. A send that
                // succeeds therefore raises a Busy error of its own, whose text becomes the
                // recorded outcome.
                failure = messageOf([&] {
                    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"),
                                       profile);
                    throw store::StoreError::busy(QStringLiteral("none"));
                });
            }
            SharedFolder::setSideBySideForTesting(std::nullopt);
            store::FolderLock::awaitReleases(); // finished beside, as on sshfs
            // The two shares have different roots, and these appear in the messages. With the root
            // replaced by a fixed word the texts can be compared.
            failure.replace(share.root(), QStringLiteral("ROOT"));
            // Joins the failure text, the log and the profile buffer into one string, so a single
            // comparison covers all three.
            outcomes << failure + QLatin1Char('|') + QString::fromLatin1(share.read(QStringLiteral("text.fil"))) +
                            QLatin1Char('|') + QString::fromLatin1(store::joinLines(profile));
        }
        EXPECT_EQ(outcomes.at(1), outcomes.at(0));
    }
}

// A send that fails before its block reaches the log writes no file at all; the progress
// tells the window whether to show the block (it was ready) or nothing.
TEST_F(ChatLog, SendingThatFailsBeforeTheLogWritesNothing)
{
    struct Case {
        const char* what;
        const char* user;
        bool log;
        store::SendProgress progress;
        QString message; // %1: the shared folder
    };
    // Its counter is text, so this profile loads well and fails at the conversion, after the block
    // was built.
    share.writeProfile(QStringLiteral("Bad"), "1", "0", "pw", "many");
    const Case cases[] = {
        {"no log", "Default", false, store::SendProgress::Nothing,
         QStringLiteral("Cannot open file \"%1/text.fil\". No such file or directory")},
        {"counter not an integer", "Bad", true, store::SendProgress::BlockReady,
         QStringLiteral("'many' is not a valid integer value")},
        {"no profile", "Ghost", true, store::SendProgress::BlockReady,
         QStringLiteral("Cannot open file \"%1/Users/Ghost.fil\". No such file or directory")},
    };
    for (const Case& c : cases) {
        if (c.log)
            share.write(QStringLiteral("text.fil"), crlf({"a"}));
        else
            QFile::remove(share.path(QStringLiteral("text.fil")));
        // For Ghost there is no file and the bytes are empty; the test uses that below to tell
        // that the load failed.
        const QByteArray before = share.read(QStringLiteral("Users/") + QLatin1String(c.user) + QStringLiteral(".fil"));
        // The buffer starts with a marker. Without a log the send stops before it loads the
        // profile, and for Ghost the load fails, so "kept" stays in both cases; for Bad the loaded
        // lines replace it.
        Lines profile{"kept"};
        // Starts at Done, a value no case expects, so a send that forgot to set the progress would
        // be noticed.
        store::SendProgress progress = store::SendProgress::Done;
        EXPECT_EQ(messageOf([&] {
                      store::sendMessage(folder, QLatin1String(c.user), QStringLiteral("N"), QStringLiteral("M"),
                                         profile, &progress);
                  }),
                  QString(c.message).replace(QStringLiteral("%1"), share.root()))
            << c.what;
        EXPECT_EQ(progress, c.progress) << c.what;
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), c.log ? crlf({"a"}) : QByteArray()) << c.what;
        EXPECT_EQ(share.read(QStringLiteral("Users/") + QLatin1String(c.user) + QStringLiteral(".fil")), before)
            << c.what;
        // The buffer holds the profile as loaded, or what it held when the load failed.
        EXPECT_EQ(profile, before.isEmpty() || !c.log ? Lines{"kept"} : store::splitLines(before)) << c.what;
    }
    // The failed send must not create the profile it could not load.
    EXPECT_FALSE(share.exists(QStringLiteral("Users/Ghost.fil")));
}

// Both where the profile's new file is written after the append and where it is written in
// the lock folder beside it (a share that takes calls side by side): a failed append counts
// nothing, a failed profile write leaves the message in the log, and no file of either stays.
class SendingFails : public ChatLog, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        ChatLog::SetUp();
        SharedFolder::setSideBySideForTesting(GetParam());
    }
    void TearDown() override { SharedFolder::setSideBySideForTesting(std::nullopt); }
    // What stays in the shared folder and in Users once the lock was given back.
    QStringList leftovers() const
    {
        store::FolderLock::awaitReleases(); // finished beside the next step where the share takes it
        return QDir(share.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
               entriesOf(share.path(QStringLiteral("Users")));
    }
};

TEST_P(SendingFails, WhenTheLogAppendFailsNothingIsCounted)
{
    // The log is larger than the limit: no byte can be added to it; the profile could be written.
    const Lines big(100, QByteArray(100, 'l'));
    share.write(QStringLiteral("text.fil"), store::joinLines(big));
    Lines profile;
    store::SendProgress progress = store::SendProgress::Done;
    {
        FileSizeLimit limit(8192);
        EXPECT_EQ(messageOf([&] {
                      store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"),
                                         profile, &progress);
                  }),
                  QStringLiteral("Cannot create file \"%1\". The file is too large: the file size limit is exceeded")
                      .arg(share.path(QStringLiteral("text.fil"))));
    }
    EXPECT_EQ(progress, store::SendProgress::BlockReady);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), store::joinLines(big)) << "a failed append leaves no torn bytes";
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "7");
    EXPECT_EQ(store::lineAt(profile, 3), "7") << "the buffer shows no count that is not on disk";
    EXPECT_EQ(leftovers(),
              (QStringList{QStringLiteral("text.fil"), QStringLiteral("Users"), QStringLiteral("Default.fil")}))
        << "no lock and no new profile stay";
}

TEST_P(SendingFails, WhenTheProfileWriteFailsTheMessageIsPostedButNotCounted)
{
    // The profile is larger than the limit, the log small enough to grow.
    share.write(QStringLiteral("Users/Big.fil"), crlf({"1", "0", "pw", "3", "0"}) + QByteArray(9000, 'x') + "\r\n");
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    const QByteArray before = share.read(QStringLiteral("Users/Big.fil"));
    Lines profile;
    store::SendProgress progress = store::SendProgress::Done;
    {
        FileSizeLimit limit(4096);
        const auto error = storeErrorOf([&] {
            store::sendMessage(folder, QStringLiteral("Big"), QStringLiteral("N"), QStringLiteral("M"), profile,
                               &progress);
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("The message was written, but")))
            << error->message().toStdString();
    }
    EXPECT_EQ(progress, store::SendProgress::LogWritten);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "---N---", "M", " "}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Big.fil")), before);
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("text.fil"), QStringLiteral("Users"), QStringLiteral("Big.fil"),
                                        QStringLiteral("Default.fil")}))
        << "no lock and no temporary file stay";
}

INSTANTIATE_TEST_SUITE_P(OneAfterTheOtherAndSideBySide, SendingFails, testing::Bool());

TEST(SendingOnADisk, FullDiskCountsNothingAndLeavesTheLog)
{
    TempShare share(false);
    // Declared after share, so it is destroyed first: the tmpfs is unmounted before the temporary
    // folder under it is removed.
    TinyTmpfs disk(share.root(), "64k");
    if (!disk.ok())
        GTEST_SKIP() << "no tiny tmpfs for the full-disk case: " << disk.why();
    // Made after the mount, because a mount hides whatever the folder held before.
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    const SharedFolder folder(share.root());
    const QByteArray profileBefore = share.read(QStringLiteral("Users/Default.fil"));
    Lines profile;
    store::SendProgress progress = store::SendProgress::Done;
    // The lock is had before the disk fills (a full disk could refuse the lock itself, which
    // writes nothing either); sending takes it again within this folder object.
    const auto held = std::make_unique<SharedFolder::Lock>(folder.lock());
    fillUp(share.root());
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The text has 4,096 characters for a reason: tmpfs hands out whole pages, so the
        // three-byte log still has room in its first page even when the disk is full. A short
        // block could fit there and the send would succeed.
        EXPECT_EQ(messageOf([&] {
                      store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QString(4096, u'm'),
                                         profile, &progress);
                  }),
                  QStringLiteral("Cannot create file \"%1\". The disk of the shared folder is full, no space is left")
                      .arg(share.path(QStringLiteral("text.fil"))));
        EXPECT_EQ(progress, store::SendProgress::BlockReady);
    }
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), profileBefore) << "three failed sends counted nothing";

    // Room again: the next send counts once.
    ASSERT_TRUE(QFile::remove(share.path(QStringLiteral("filler"))));
    // The three failures left nothing behind that a later send would write or count, so the log
    // gains one block and the counter goes from 7 to 8.
    store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "---N---", "M", " "}));
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "8");
}

TEST(SendingOnADisk, ReadOnlyLogCountsNothing)
{
    TempShare share(false);
    share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    const QByteArray log = QFile::encodeName(share.path(QStringLiteral("text.fil")));
    // Root writes through any mode bits: the log is made read-only by a read-only bind mount
    // of the file itself; anyone else by its mode.
    bool mounted = false;
    if (::geteuid() == 0) {
        // Two calls are needed, because Linux ignores the read-only flag on the first bind mount
        // and applies it on the remount.
        mounted = ::mount(log.constData(), log.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                  ::mount(nullptr, log.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        if (!mounted)
            GTEST_SKIP() << "root cannot bind-mount the log read-only here: " << std::strerror(errno);
    } else {
        ASSERT_EQ(::chmod(log.constData(), 0444), 0);
    }
    const SharedFolder folder(share.root());
    Lines profile;
    store::SendProgress progress = store::SendProgress::Done;
    const auto error = storeErrorOf([&] {
        store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile,
                           &progress);
    });
    // Unmounted before the assertions, since a failed ASSERT leaves the function at once and the
    // mount would then stay over the log and hinder the removal of the share.
    if (mounted)
        ::umount2(log.constData(), MNT_DETACH);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    EXPECT_TRUE(error->message().startsWith(
        QStringLiteral("Cannot create file \"%1\". ").arg(share.path(QStringLiteral("text.fil")))))
        << error->message().toStdString();
    // BlockReady means that the block was built but is not in the log, so the window may show it
    // while the counter stays at 7.
    EXPECT_EQ(progress, store::SendProgress::BlockReady);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "7");
}

// Every appending step leaves the bytes that the whole-file write (load, add, save) gives:
// also after a last line without its line end or ending in a lone CR. Only earlier lone
// line ends differ: the rewrite made them CR LF, the append leaves them; the lines read
// back are the same.
TEST_F(ChatLog, AppendingStepsWriteWhatTheWholeFileWriteWould)
{
    // run performs one real step on the folder and returns the lines it should have added, so the
    // loops below can work out the expected file without knowing the step.
    struct Step {
        const char* what;
        QString file;
        std::function<Lines(const SharedFolder&, const Lines& before)> run; // returns the lines added
    };
    const QByteArray nick = store::chatlog::nickAnnouncement(QStringLiteral("Имя"), QStringLiteral("Вася"));
    const Step steps[] = {
        {"send", QStringLiteral("text.fil"),
         [](const SharedFolder& f, const Lines&) {
             Lines profile;
             store::sendMessage(f, QStringLiteral("Default"), QStringLiteral("Вася"), QStringLiteral("привет"),
                                profile);
             return store::chatlog::messageBlock(QStringLiteral("Вася"), QStringLiteral("привет"));
         }},
        {"nickname announcement after a refresh", QStringLiteral("text.fil"),
         [&](const SharedFolder& f, const Lines& before) {
             // The view is the log and one empty line that is not on disk yet. With the flag true,
             // the step writes an empty line and then the announcement.
             Lines view = before;
             view.append(QByteArray());
             store::appendAnnouncement(f, view, true, nick);
             return Lines{QByteArray(), nick};
         }},
        {"help request right after another", QStringLiteral("text.fil"),
         [](const SharedFolder& f, const Lines& before) {
             const QByteArray line = store::chatlog::helpRequest(QStringLiteral("Вася"));
             // With the flag false no empty line is put in front, so a second announcement follows
             // the first directly.
             store::appendAnnouncement(f, before, false, line);
             return Lines{line};
         }},
        {"action line", QStringLiteral("text.fil"),
         [](const SharedFolder& f, const Lines& before) {
             const QByteArray line = store::encode(QStringLiteral("Вася стал тихим и незаметным..."));
             Lines view = before;
             view.append(QByteArray());
             store::appendAnnouncement(f, view, true, line);
             return Lines{QByteArray(), line};
         }},
        {"complaint notice", QStringLiteral("text.fil"),
         [&](const SharedFolder& f, const Lines& before) {
             // A complaint is also recorded in this journal, so it is emptied before each start;
             // the file compared in this step is the chat log.
             share.write(QStringLiteral("Banner.fil"), QByteArray());
             Lines view = before;
             view.append(QByteArray());
             store::fileComplaint(f, view, true, QStringLiteral("Default"), QStringLiteral("Вася"),
                                  QStringLiteral("22.12.2026"), QStringLiteral("Комментарий"));
             return Lines{QByteArray(),
                          store::chatlog::complaintNotice(QStringLiteral("Default"), QStringLiteral("Вася"))};
         }},
        {"complaint journal record", QStringLiteral("Banner.fil"),
         [](const SharedFolder& f, const Lines&) {
             return store::appendComplaint(f, QStringLiteral("22.12.2026 14:05:09"), QStringLiteral("Петя"),
                                           QStringLiteral("Default"), QStringLiteral("раз\nдва"));
         }},
        {"rating journal line", QStringLiteral("Comms.fil"),
         [](const SharedFolder& f, const Lines&) {
             return store::appendRating(f, QStringLiteral("22.12.2026"), QStringLiteral("Хорошо"));
         }},
    };
    struct Start {
        const char* what;
        QByteArray bytes;
        bool sameBytes;
    };
    // For the start "a\r\nb" a rewrite would end the line b with CR LF, so the append has to add
    // CR LF before its own lines. For "a\r\nb\r" an LF alone is missing. In the last row the lone
    // LF ends remain, so its bytes differ from a rewrite.
    const Start starts[] = {
        {"empty file", QByteArray(), true},       {"CR LF lines", "a\r\nb\r\n", true},
        {"no final line end", "a\r\nb", true},    {"ending in a lone CR", "a\r\nb\r", true},
        {"a blank last line", "a\r\n\r\n", true}, {"lone LF line ends", "a\nb\n", false},
    };
    // Runs 7 steps on 6 starts, 42 pairs. The file is written anew for each pair, so no pair
    // depends on the one before it.
    for (const Step& step : steps) {
        for (const Start& start : starts) {
            share.write(step.file, start.bytes);
            const Lines before = store::splitLines(start.bytes);
            const Lines added = step.run(folder, before);
            // Computes what loading the lines, adding to them and saving the whole would produce;
            // the append has to end at the same bytes without rewriting the file.
            const QByteArray rewrite = store::joinLines(before + added);
            const QByteArray disk = share.read(step.file);
            if (start.sameBytes)
                EXPECT_EQ(disk, rewrite) << step.what << ", " << start.what;
            else
                EXPECT_EQ(disk, start.bytes + store::joinLines(added)) << step.what << ", " << start.what;
            // This holds for the lone LF row too: the bytes may differ, but a reader gets the same
            // lines.
            EXPECT_EQ(store::splitLines(disk), before + added) << step.what << ", " << start.what;
        }
    }
}

TEST_F(ChatLog, AnnouncementKeepsWhatOtherClientsWroteSince)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    // The view is older than the log, which has gained another client's block since. Saving the
    // view's lines would drop that block, so the step has to add to the file as it is now.
    const Lines view{"a", ""};
    share.write(QStringLiteral("text.fil"), crlf({"a", "---other---", "hi", " "}));
    store::appendAnnouncement(folder, view, true, cp("x вошел как y"));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "---other---", "hi", " ", "", "x вошел как y"}));
}

TEST_F(ChatLog, AnnouncementWithoutALogWritesTheViewsLines)
{
    // There is no log to extend, so the view's own lines are written first and the announcement
    // follows them. The empty line appears once, as it is already the view's last line.
    store::appendAnnouncement(folder, Lines{"old", ""}, true, "line");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"old", "", "line"}));
    // An empty log is different from a missing one: it exists and is extended, here by one line
    // with no empty line before it.
    share.write(QStringLiteral("text.fil"), QByteArray());
    store::appendAnnouncement(folder, Lines{}, false, "only");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"only"}));
}

TEST_F(ChatLog, AnnouncementWhoseWriteFailsLeavesTheLog)
{
    const Lines big(100, QByteArray(100, 'l'));
    share.write(QStringLiteral("text.fil"), store::joinLines(big));
    {
        // The log has 10,200 bytes, so nothing can be added under this limit, and the file must
        // come out of the attempt unchanged.
        FileSizeLimit limit(4096);
        const auto error = storeErrorOf([&] { store::appendAnnouncement(folder, big, true, "new"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    }
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), store::joinLines(big));
}

TEST_F(ChatLog, AnnouncementNeverWritesThroughALinkedLog)
{
    const QString outside = share.path(QStringLiteral("outside"));
    share.write(QStringLiteral("outside"), crlf({"elsewhere"}));
    const QString log = share.path(QStringLiteral("text.fil"));
    // The link points at a real file, so a plain append would go through it and change a file that
    // is not the log.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(log).constData()), 0);
    const auto error = storeErrorOf([&] { store::appendAnnouncement(folder, Lines{"seen", ""}, true, "line"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(log)))
        << error->message().toStdString();
    EXPECT_EQ(share.read(QStringLiteral("outside")), crlf({"elsewhere"}));
    // The link must still be there with its old target: the step may not swap it for a regular
    // file either.
    EXPECT_EQ(QFileInfo(log).symLinkTarget(), outside);
}

TEST_F(ChatLog, FifoNamedLikeTheLogIsNoLogAndNothingWaitsForIt)
{
    const QString fifo = share.path(QStringLiteral("text.fil"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Opening a FIFO for reading normally blocks until a writer comes. The checks run on a second
    // thread, so a blocked open becomes a test failure and not a hang.
    withoutWaitingOn(fifo, [&] {
        ChatLogFollower follower;
        // To the follower, a name that holds something other than a regular file is the same as no
        // log; a send or an announcement reports an error for it.
        EXPECT_EQ(follower.poll(folder).change, ChatLogFollower::Change::Missing);
        Lines profile;
        EXPECT_EQ(messageOf([&] {
                      store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"),
                                         profile);
                  }),
                  QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(fifo));
        const auto error = storeErrorOf([&] { store::appendAnnouncement(folder, Lines{"v", ""}, true, "line"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    });
    // lstat() looks at the entry itself. It must still be a FIFO, so the failed steps neither
    // replaced nor removed it.
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "7") << "nothing was counted";
}

// Each case twice: the follower's reads one after the other (a local disk, smbnetfs) and side
// by side (sshfs, NFS).
class Follower : public testing::TestWithParam<bool> {
protected:
    // The setting belongs to the class and not to this folder object, so TearDown has to put it
    // back or later tests would run with it.
    void SetUp() override { SharedFolder::setSideBySideForTesting(GetParam()); }
    void TearDown() override { SharedFolder::setSideBySideForTesting(std::nullopt); }
    TempShare share{false};
    SharedFolder folder{share.root()};
    ChatLogFollower follower;
    store::LogText view; // the chat view's log part, fed as the main window feeds it
    Lines shown;         // its lines

    // Plays one tick of a client: it polls, then applies the result to the view as a full
    // replacement or as an addition. For the other outcomes the follower must hand over no bytes,
    // and the view stays as it was.
    ChatLogFollower::Change poll()
    {
        // Side by side, the log's attributes are looked at ahead, as the refresh tick does.
        const auto ahead = folder.statAhead(QStringLiteral("text.fil"));
        // ahead is kept in a local variable so that the look it stands for outlives the poll that
        // uses its raw pointer.
        ChatLogFollower::Result result = follower.poll(folder, ahead.get());
        if (result.change == ChatLogFollower::Change::Replaced)
            view.assign(result.bytes);
        else if (result.change == ChatLogFollower::Change::Appended)
            view.append(result.bytes);
        else
            EXPECT_TRUE(result.bytes.isEmpty());
        shown = view.lines();
        // Only complete lines are handed out, as the file's own bytes: they end with a line
        // end (a lone CR among them when the byte after it had come).
        if (!result.bytes.isEmpty()) {
            // A line end as the last byte shows that no torn line was handed over; such a line
            // would be shown half now and its rest later as a line of its own.
            EXPECT_TRUE(result.bytes.endsWith('\n') || result.bytes.endsWith('\r'));
        }
        return result.change;
    }
};

TEST_P(Follower, MissingFirstReadUnchangedThenAppended)
{
    EXPECT_EQ(poll(), ChatLogFollower::Change::Missing);
    const Lines log{"a", "b"};
    folder.save(QStringLiteral("text.fil"), log);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(shown, log);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);

    Lines more = log;
    more.append({"---N---", "M", " "});
    folder.save(QStringLiteral("text.fil"), more); // a whole new file, as every writer makes
    // Polls the follower directly to see the bytes themselves. They do not go into the view, so
    // shown still has the two old lines after this.
    const ChatLogFollower::Result result = follower.poll(folder);
    EXPECT_EQ(result.change, ChatLogFollower::Change::Appended);
    // The file is a new one, yet just the three added lines are reported, because its beginning
    // matches what was already seen.
    EXPECT_EQ(result.bytes, store::joinLines({"---N---", "M", " "}));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
}

// A send takes the log's last byte from the follower while the log is as its last look saw
// it (the same file, size and time), else from the file: the block follows the last line
// directly either way, a torn one completed first.
TEST_P(Follower, TheLastByteItSawServesASendOnlyWhileTheLogIsAsItSawIt)
{
    share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
    const QByteArray block = store::joinLines(store::chatlog::messageBlock(QStringLiteral("N"), QStringLiteral("M")));
    const struct {
        const char* what;
        QByteArray seen;  // the log at the follower's look
        QByteArray added; // written after the look, unseen
        char last;        // the last byte the follower knows, 0: none for the log now
        QByteArray sent;  // the log after the send
    } cases[] = {
        {"complete lines", "a\r\n", "", '\n', "a\r\n" + block},
        {"a torn line", "a\r\nb", "", 'b', "a\r\nb\r\n" + block},
        {"a torn line that ends in CR", "a\r\nb\r", "", '\r', "a\r\nb\r\n" + block},
        {"a torn line added after the look", "a\r\n", "c", 0, "a\r\nc\r\n" + block},
        {"a line end added after the look", "a\r\nb", "\r\n", 0, "a\r\nb\r\n" + block},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        follower.reset();
        share.write(QStringLiteral("text.fil"), c.seen);
        poll();
        if (!c.added.isEmpty()) {
            QFile f(share.path(QStringLiteral("text.fil")));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(c.added);
        }
        store::os::Stat st;
        ASSERT_EQ(store::os::statAt(store::os::CurrentFolder,
                                    QFile::encodeName(share.path(QStringLiteral("text.fil"))).constData(), &st, 0),
                  0);
        const std::optional<char> known = follower.lastByte(store::fileio::identityOf(st));
        EXPECT_EQ(known.value_or(0), c.last);
        Lines profile;
        store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile,
                           nullptr, &follower);
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), c.sent);
    }
}

// A large log is read from its end first: the first look hands out the last whole lines of
// its last part (a line that began before the part, and a torn one at the end, left out), the
// next look the whole log, and a log of that size seen before is never read so again.
TEST_P(Follower, ALargeLogsEndComesFirstThenTheWholeLog)
{
    const qint64 part = ChatLogFollower::EndFirstBytes;
    QByteArray log;
    for (int i = 0; log.size() < 2 * ChatLogFollower::EndFirstMin; ++i)
        log += "line " + QByteArray::number(i) + (i % 7 == 3 ? "\n" : i % 11 == 5 ? "\r" : "\r\n");
    log += "torn";
    share.write(QStringLiteral("text.fil"), log);

    const ChatLogFollower::Result end = follower.poll(folder);
    ASSERT_EQ(end.change, ChatLogFollower::Change::Replaced);
    EXPECT_TRUE(end.endOnly);
    EXPECT_LE(follower.bytesRead(), part);
    const QByteArray complete = log.first(log.size() - 4);
    ASSERT_TRUE(complete.endsWith(end.bytes));
    const qsizetype start = complete.size() - end.bytes.size();
    EXPECT_GT(start, complete.size() - part);
    const QChar before = QLatin1Char(complete[start - 1]);
    EXPECT_TRUE(before == QLatin1Char('\n') || (before == QLatin1Char('\r') && complete[start] != '\n'))
        << "the end's lines start where a line starts";
    EXPECT_EQ(store::splitLines(end.bytes),
              store::splitLines(complete).mid(store::splitLines(complete.first(start)).size()));

    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(shown, store::splitLines(complete));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
    share.write(QStringLiteral("text.fil"), complete + "x\r\n"); // replaced, not grown
    const ChatLogFollower::Result again = follower.poll(folder);
    EXPECT_FALSE(again.endOnly);
    follower.reset();
    EXPECT_FALSE(follower.poll(folder).endOnly) << "only a follower's first look reads the end first";

    // A small log, or a last part that holds no line end, is read whole at once.
    for (const QByteArray& whole :
         {QByteArray("a\r\nb\r\n"), QByteArray(QByteArray(2 * ChatLogFollower::EndFirstMin, 'x') + "\r\n")}) {
        ChatLogFollower fresh;
        share.write(QStringLiteral("text.fil"), whole);
        const ChatLogFollower::Result r = fresh.poll(folder);
        EXPECT_FALSE(r.endOnly);
        EXPECT_EQ(r.bytes, whole);
    }
}

TEST_P(Follower, GrowthIsReadOnAnythingElseWholeAndOnlyCompleteLinesAreShown)
{
    struct Step {
        const char* what;
        QByteArray bytes;
        ChatLogFollower::Change change;
    };
    // 3,000 lines of 12 bytes give 36,000 bytes, so the last rows test growth and change on a log
    // far larger than the others.
    const QByteArray big = store::joinLines(Lines(3000, "0123456789"));
    // Each row is judged against the one before it, so the order matters. After "t\r" nothing is
    // handed over, since an LF may still follow; with "t\r\nu\r\n" both lines come together. In
    // "y\rz" a byte follows the CR, so y is complete and z is torn. Changing the torn rest from ab
    // to cd counts as a replacement though no complete line changed.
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
        {"a lone CR is the last byte handed over", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\ny\rz",
         ChatLogFollower::Change::Appended},
        {"the line after it", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\ny\rz\r\n", ChatLogFollower::Change::Appended},
        {"a torn rest", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\ny\rz\r\nab", ChatLogFollower::Change::Unchanged},
        {"torn rest replaced, same size", "q\r\nrs\r\nt\r\nu\r\nv\rw\nx\r\ny\rz\r\ncd",
         ChatLogFollower::Change::Replaced},
        {"large", big, ChatLogFollower::Change::Replaced},
        {"large grown", big + "end\r\n", ChatLogFollower::Change::Appended},
        {"large, middle of the tail changed", QByteArray(big).replace(big.size() - 100, 1, "X") + "end\r\nmore\r\n",
         ChatLogFollower::Change::Replaced},
    };
    for (const Step& step : steps) {
        // Written beside the log and renamed over it, so the follower finds a different file at
        // each step and must judge by content whether it grew.
        share.write(QStringLiteral("text.fil.new"), step.bytes);
        ASSERT_EQ(::rename(QFile::encodeName(share.path(QStringLiteral("text.fil.new"))).constData(),
                           QFile::encodeName(share.path(QStringLiteral("text.fil"))).constData()),
                  0);
        EXPECT_EQ(poll(), step.change) << step.what;
        // The view has been built from all the results so far. Comparing it with the complete
        // lines of the current file shows that no piece was lost, doubled or left from an older
        // log.
        EXPECT_EQ(shown, store::splitLines(step.bytes.first(store::completeLinesLength(step.bytes)))) << step.what;
    }
    // The torn rest is shown once it is complete.
    share.write(QStringLiteral("text.fil"),
                QByteArray(big).replace(big.size() - 100, 1, "X") + "end\r\nmore\r\nyz\r\n");
    EXPECT_EQ(poll(), ChatLogFollower::Change::Appended);
    // The rest "yz" was torn in the write and is completed here in the same one; the follower
    // reports it as one added line after the lines it already knew.
    EXPECT_EQ(shown.constLast(), "yz");
}

// A replace that keeps the inode, the size and (with whole-second time stamps) the time
// stamp is still seen: by the end sample at once, by the spread samples while the time
// stamp is recent.
TEST_P(Follower, AReplaceWithTheSameInodeSizeAndTimeStampIsSeen)
{
    const QString log = share.path(QStringLiteral("text.fil"));
    const QByteArray path = QFile::encodeName(log);
    // A whole second, as a file system with coarse time stamps would store it, so two writes
    // within that second cannot be told apart by time.
    const timespec stamp{1'700'000'000, 0};
    qint64 nowNs = qint64(stamp.tv_sec) * 1'000'000'000 + 400'000'000; // 0.4 s after the stamp
    // The lambda refers to nowNs itself, so raising that variable later moves the follower's clock
    // without any waiting.
    follower.setClock([&] { return nowNs; });
    // Opening for both reading and writing does not truncate, so the inode stays, and equal
    // lengths keep the size. The time stamp is put back after close(), because the flush on
    // closing would set a new one.
    auto rewriteInPlace = [&](const QByteArray& bytes) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)); // same inode, same size
        f.write(bytes);
        f.close();
        const timespec times[2] = {stamp, stamp};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    // 5,000 lines of 12 bytes make 60,000 bytes, which the offsets below refer to.
    QByteArray bytes = store::joinLines(Lines(5000, "0123456789"));
    rewriteInPlace(bytes);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);

    // The middle offset is 60,000 * 4 / 9 + 10 = 26,676 in integer arithmetic, the first digit of
    // a line. The offset -50 is byte 59,950, the CR of a line, so that line then ends in a lone
    // LF, which the view has to split in the same way.
    const struct {
        const char* what;
        qsizetype at; // where one byte changes, from the end when negative
        ChatLogFollower::Change change;
    } rows[] = {
        {"near the end", -50, ChatLogFollower::Change::Replaced},
        {"in the middle (one of the spots sampled), stamp recent", 5000 * 12 * 4 / 9 + 10,
         ChatLogFollower::Change::Replaced},
        {"in the first line, stamp recent", 3, ChatLogFollower::Change::Replaced},
    };
    for (const auto& row : rows) {
        const qsizetype at = row.at < 0 ? bytes.size() + row.at : row.at;
        // Switches between two letters, so the byte changes even when an earlier round already put
        // a Z there.
        bytes[at] = bytes[at] == 'Z' ? 'Y' : 'Z';
        rewriteInPlace(bytes);
        EXPECT_EQ(poll(), row.change) << row.what;
        EXPECT_EQ(shown, store::splitLines(bytes)) << row.what;
        // A second look finds nothing new, so the follower has taken the changed content as its
        // new reference and does not report it again.
        EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged) << row.what;
    }
    // Long after the change an unchanged file costs one fstatat: the first such look compares
    // the samples once more, the later ones read nothing.
    nowNs += 60'000'000'000;
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
    // The counter is taken after the one look that still compares samples; the next poll must
    // leave it as it is.
    const qint64 readBefore = follower.bytesRead();
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
    EXPECT_EQ(follower.bytesRead(), readBefore) << "a settled, unchanged log is not read";

    // A server whose clock is two minutes behind: its stamps look old at once. The seconds
    // after the follower saw a change still count, so a replace with the same stamp right
    // after it is seen wherever it changed a sampled spot.
    const timespec behind{stamp.tv_sec + 60 - 120, 0};
    // Works like the rewrite above but with a stamp 60 seconds before the first one. The
    // follower's clock stands 60.4 seconds after that first stamp, so the file looks 120.4 seconds
    // old as soon as it is written.
    const auto rewriteStamped = [&](const QByteArray& b) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(b);
        f.close();
        const timespec times[2] = {behind, behind};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    bytes[bytes.size() - 50] = bytes[bytes.size() - 50] == 'Z' ? 'Y' : 'Z';
    rewriteStamped(bytes);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    // The same offset as before, 26,676, far from the end of the file, so the end sample cannot be
    // what notices it.
    const qsizetype spot = 5000 * 12 * 4 / 9 + 10;
    // Follows the previous poll with no clock step in between, so the change falls within the time
    // in which the follower still distrusts an equal stamp.
    bytes[spot] = bytes[spot] == 'Z' ? 'Y' : 'Z';
    rewriteStamped(bytes);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced) << "same inode, size and stamp, a spot changed";
    EXPECT_EQ(shown, store::splitLines(bytes));
}

// "Обновить" reads the log itself and hands the follower what it read.
TEST_P(Follower, AWholeReadMadeElsewhereIsTakenAsSeen)
{
    share.write(QStringLiteral("text.fil"), "a\r\nb\r\ntorn");
    store::FileIdentity identity;
    // The identity comes from the same read as the bytes. Taken separately, it could describe a
    // newer file than the one whose content is handed over.
    QByteArray bytes = folder.loadBytes(QStringLiteral("text.fil"), &identity);
    QByteArray torn;
    // Splits the read in two: the complete lines come back as the result, and the unfinished rest
    // goes to torn, so the caller can show it without the follower counting it as handed over.
    const ChatLogFollower::Result taken = follower.take(bytes, identity, &torn);
    EXPECT_EQ(taken.change, ChatLogFollower::Change::Replaced);
    EXPECT_EQ(taken.bytes, "a\r\nb\r\n");
    EXPECT_EQ(torn, "torn");
    // "a\r\nb\r\n" has 6 bytes; the four bytes of the torn rest are not counted as consumed.
    EXPECT_EQ(follower.consumed(), 6);
    // take() goes round this fixture's poll(), so the view has to be fed by hand or the addition
    // below would land in an empty one.
    view.assign(taken.bytes);
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
    share.write(QStringLiteral("text.fil"), "a\r\nb\r\ntorn line\r\n");
    // The line comes whole as "torn line", including the part that was already in the file at the
    // first read.
    EXPECT_EQ(poll(), ChatLogFollower::Change::Appended);
    EXPECT_EQ(shown, (Lines{"a", "b", "torn line"}));
}

// A share may show the log missing for an instant: what was seen is kept, and the log back
// as it was is not read again.
TEST_P(Follower, ALogMissingForAMomentIsNotReadAgain)
{
    share.write(QStringLiteral("text.fil"), "a\r\nb\r\n");
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    // A rename keeps the inode, size and modification time, so the log that returns is
    // recognisably the same file.
    ASSERT_TRUE(QFile::rename(share.path(QStringLiteral("text.fil")), share.path(QStringLiteral("away"))));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Missing);
    ASSERT_TRUE(QFile::rename(share.path(QStringLiteral("away")), share.path(QStringLiteral("text.fil"))));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
    // Still 6: the Missing result did not reset the follower, or the return would have been
    // reported as a replacement of the view.
    EXPECT_EQ(follower.consumed(), 6);
    EXPECT_EQ(shown, (Lines{"a", "b"}));
}

TEST_P(Follower, AFolderNamedLikeTheLogIsMissing)
{
    QDir(share.root()).mkdir(QStringLiteral("text.fil"));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Missing);
}

TEST_P(Follower, ResetReadsWholeAgain)
{
    folder.save(QStringLiteral("text.fil"), Lines{"a"});
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    // The file is the same, and without the reset this poll would give Unchanged. A caller that
    // has emptied its view gets the whole log again this way.
    follower.reset();
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    EXPECT_EQ(shown, Lines{"a"});
}

} // namespace

namespace {

// Bytes this process has read through system calls so far (/proc/self/io, "rchar").
qint64 bytesReadByProcess()
{
    // The counter covers the whole process, other threads and the reading of this file included,
    // so callers compare differences and leave some room on top.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The text "rchar: " is 7 characters long, and the number follows it. If the file cannot
        // be opened or lacks this line, the result is -1, which the test checks for first.
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

} // namespace

// A last line that keeps growing (a writer that streams into it): each look reads about what
// was added, not the whole torn line again; once it is complete it is handed out whole.
TEST_P(Follower, AGrowingTornLineCostsOnlyWhatWasAddedAtEachLook)
{
    const QString log = share.path(QStringLiteral("text.fil"));
    share.write(QStringLiteral("text.fil"), store::joinLines(Lines(1000, "0123456789")));
    EXPECT_EQ(poll(), ChatLogFollower::Change::Replaced);
    ASSERT_GE(bytesReadByProcess(), 0) << "no /proc/self/io";
    // Samples of a few kilobytes may be compared at each look on top of the new bytes.
    constexpr qint64 Overhead = 16 * 1024;
    const QByteArray chunk(64 * 1024, 'z');
    QFile f(log);
    // Unbuffered, so the bytes of a write are in the file before the poll that follows it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(f.write(chunk), chunk.size());
        const qint64 before = bytesReadByProcess();
        EXPECT_EQ(poll(), ChatLogFollower::Change::Unchanged);
        const qint64 read = bytesReadByProcess() - before;
        // At the last look the torn line has 2,621,440 bytes, while the allowance is 65,536 +
        // 16,384 = 81,920. Reading the whole line again would go past it from the second look on.
        EXPECT_LE(read, chunk.size() + Overhead) << "look " << i << " with a torn line of " << (i + 1) * chunk.size();
    }
    // The CR LF completes the long line, and "next" starts a new torn one, so one line is added to
    // the view and not two.
    ASSERT_EQ(f.write("\r\nnext"), 6);
    const qint64 before = bytesReadByProcess();
    EXPECT_EQ(poll(), ChatLogFollower::Change::Appended);
    EXPECT_LE(bytesReadByProcess() - before, 40 * chunk.size() + Overhead) << "the completed line is read once";
    // The 1,000 lines of the start and the completed one.
    EXPECT_EQ(shown.size(), 1001);
    EXPECT_EQ(shown.constLast(), QByteArray(40 * chunk.size(), 'z'));
}

// A send whose log append cannot be confirmed nor undone says so: the block may be in the
// log, nothing is counted, and the progress tells the window not to offer it again. So does
// one whose write the share answers with EIO while its bytes land only after the step.
namespace lateWrite {
QByteArray bytes; // what the write answered EIO carried, landed by the test afterwards
std::int64_t answeredEio(int /*fd*/, const void* data, std::int64_t size)
{
    bytes = QByteArray(static_cast<const char*>(data), qsizetype(size));
    errno = EIO;
    return -1;
}
} // namespace lateWrite

TEST_F(ChatLog, SendingWhoseAppendMayHaveLandedCountsNothingAndSaysSo)
{
    for (const bool writeAnsweredEio : {false, true}) {
        SCOPED_TRACE(writeAnsweredEio ? "the write answered EIO, landing later" : "every sync fails");
        share.write(QStringLiteral("text.fil"), crlf({"a"}));
        if (writeAnsweredEio)
            store::fileio::setAppendWriteForTesting(lateWrite::answeredEio);
        else
            store::fileio::setSyncForTesting([](int) {
                errno = EIO;
                return -1;
            });
        Lines profile;
        store::SendProgress progress = store::SendProgress::Done;
        const auto error = storeErrorOf([&] {
            store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile,
                               &progress);
        });
        store::fileio::setSyncForTesting(nullptr);
        store::fileio::setAppendWriteForTesting(nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(progress, store::SendProgress::MayBeInLog);
        EXPECT_TRUE(error->message().contains(QStringLiteral("do not repeat it"))) << error->message().toStdString();
        EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Default.fil")), 3), "7");
        if (writeAnsweredEio) {
            const QByteArray block = std::exchange(lateWrite::bytes, QByteArray());
            ASSERT_FALSE(block.isEmpty());
            QFile log(share.path(QStringLiteral("text.fil")));
            ASSERT_TRUE(log.open(QIODevice::Append));
            ASSERT_EQ(log.write(block), block.size());
            log.close();
            EXPECT_EQ(share.read(QStringLiteral("text.fil")).count(block), 1) << "written once, by the late write";
        }
    }
}

// Bool() gives false and true, so each Follower test exists twice, and the name shows which way of
// reading failed.
INSTANTIATE_TEST_SUITE_P(Reads, Follower, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "SideBySide" : "InTurn"; });

TEST(FirstSaid, TheFirstMessageBlockOrTheFirstLineThatIsNotBlank)
{
    const struct {
        const char* name;
        std::vector<const char*> lines; // UTF-8, written Windows-1251
        const char* nick;               // nullptr: nothing said
        const char* text;
    } rows[] = {
        {"a block", {"---Анна---", "привет", " "}, "Анна", "привет"},
        {"blank lines first", {"", " ", "---Анна---", "привет", " "}, "Анна", "привет"},
        {"an empty nick", {"------", "текст", " "}, "", "текст"},
        {"an announcement", {"Анна вошел как Аня"}, "", "Анна вошел как Аня"},
        {"an announcement before a block", {"Анна вошел как Аня", "---Аня---", "да"}, "", "Анна вошел как Аня"},
        {"a nick line without its text yet", {"---Анна---"}, "", "---Анна---"},
        {"dashes only, too short for a nick", {"-----", "x"}, "", "-----"},
        {"blank only", {"", " ", "\t"}, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray bytes;
        for (const char* line : row.lines)
            bytes += store::encode(QString::fromUtf8(line)) + "\r\n";
        const auto said = store::chatlog::firstSaid(bytes);
        ASSERT_EQ(said.has_value(), row.nick != nullptr);
        if (!said)
            continue;
        EXPECT_EQ(said->nick, QString::fromUtf8(row.nick));
        EXPECT_EQ(said->text, QString::fromUtf8(row.text));
    }
}
