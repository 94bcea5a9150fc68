/*
 * Checks the files that the store extends line by line: complaints in Banner.fil, ratings in
 * Comms.fil and comments in Comments.fil. The tests lay files in a temporary share, call the store
 * through the fixture's SharedFolder and compare what is on disk afterwards. fileComplaint joins
 * three writes in a fixed order: a notice in text.fil, a raised counter in the profile, then a
 * record in the journal. The failure test stops it at each of them and checks which files had
 * changed by then.
 */
#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/Complaint.h"
#include "store/files/FileIo.h"
#include "store/files/Journals.h"
#include "store/files/Profile.h"
#include "store/formats/Codec.h"

#include "support/Share.h"

#include <QFile>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "StoreTesting.h"

using store::Lines;
using store::SharedFolder;

namespace {

const QString Stamp = QStringLiteral("22.12.2026 14:05:09");

class Journals : public testing::Test {
protected:
    // With false the folder starts empty, so a test has just the files it writes itself. The share
    // must be declared before the folder, which is built from its root.
    TempShare share{false};
    SharedFolder folder{share.root()};
};

TEST_F(Journals, ComplaintWithUntouchedCommentAddsThreeLines)
{
    share.write(QStringLiteral("Banner.fil"), crlf({"old record"}));
    const Lines written = store::appendComplaint(folder, Stamp, QStringLiteral("Вася"), QStringLiteral("Default"),
                                                 QStringLiteral("Комментарий"));
    const QByteArray expected = crlf(
        {"old record", "22.12.2026 14:05:09", "Вася был забанен ником Default", "Комментарий"});
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), expected);
    // mid(1) drops the old record: the call returns only the lines it added.
    EXPECT_EQ(written, store::splitLines(expected).mid(1)) << "the record appended";
}

TEST_F(Journals, ComplaintCommentFollowsTheLineRule)
{
    share.write(QStringLiteral("Banner.fil"), QByteArray());
    // The newline inside the comment parts two lines, while the one at its end adds no blank line,
    // so this record has four lines.
    store::appendComplaint(folder, QStringLiteral("22.12.2026"), QStringLiteral("T"), QStringLiteral("C"),
                           QStringLiteral("раз\nдва\n"));
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), crlf({"22.12.2026", "T был забанен ником C", "раз", "два"}));
    store::appendComplaint(folder, Stamp, QStringLiteral("T"), QStringLiteral("C"), QString());
    // An empty comment still takes a line: the 4 from before plus stamp, notice and a blank make
    // 7.
    EXPECT_EQ(folder.load(QStringLiteral("Banner.fil")).size(), 7);
    EXPECT_EQ(folder.load(QStringLiteral("Banner.fil")).last(), QByteArray());
}

TEST_F(Journals, ComplaintLoadsAndWritesTheOneFileWhateverItsSpelling)
{
    // Only the lower-case spelling exists. Writing to Banner.fil as such would leave two files on
    // a case-sensitive file system, and the entry list would show both.
    share.write(QStringLiteral("banner.fil"), QByteArray());
    store::appendComplaint(folder, Stamp, QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("x"));
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("banner.fil")});
    EXPECT_EQ(share.read(QStringLiteral("banner.fil")).count('\n'), 3);
}

TEST_F(Journals, ComplaintWithoutTheJournalFailsAndWritesNothing)
{
    const QString message = messageOf(
        [&] { store::appendComplaint(folder, Stamp, QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("x")); });
    const QString opening = QStringLiteral("Cannot open file \"%1\". ").arg(share.path(QStringLiteral("banner.fil")));
#ifdef _WIN32
    // Windows words the reason itself (FormatMessageW).
    EXPECT_TRUE(message.startsWith(opening) && message.size() > opening.size()) << message.toStdString();
#else
    EXPECT_EQ(message, opening + QStringLiteral("No such file or directory"));
#endif
    EXPECT_TRUE(entriesOf(share.root()).isEmpty());
}

TEST_F(Journals, RatingIsStampBlankRating)
{
    share.write(QStringLiteral("Comms.fil"), crlf({"a"}));
    store::appendRating(folder, Stamp, QStringLiteral("Оценка этой программы ( можно своё )"));
    EXPECT_EQ(share.read(QStringLiteral("Comms.fil")),
              crlf({"a", "22.12.2026 14:05:09 Оценка этой программы ( можно своё )"}));
    EXPECT_EQ(storeErrorOf([&] {
                  // This share has no Comms.fil: a rating, like a complaint, needs its file to be
                  // there already.
                  TempShare empty(false);
                  store::appendRating(SharedFolder(empty.root()), Stamp, QStringLiteral("Хорошо"));
              })->kind(),
              store::StoreError::Kind::Open);
}

TEST_F(Journals, FirstCommentCreatesTheFileWithTheHeader)
{
    // A nullopt identity says that no file was there at loading. The list then holds just the
    // header, which is written out together with the first comment.
    const Lines loaded{store::encode(store::journal::CommentsHeader)};
    const Lines written = store::addComment(folder, loaded, std::nullopt, QStringLiteral("K"));
    EXPECT_EQ(share.read(QStringLiteral("Comments.fil")), crlf({"Комментарии пользователей данной программы.", "K"}));
    EXPECT_EQ(written.size(), 2);
}

TEST_F(Journals, CommentOnAnUnchangedFileWritesTheWindowsList)
{
    share.write(QStringLiteral("Comments.fil"), crlf({"h", "one"}));
    // The identity tells whether the file is still the one that was loaded. Here it is, so the
    // list passed in replaces the contents.
    const auto identity = folder.identity(QStringLiteral("Comments.fil"));
    // The participant edited the list since it was loaded; the edit is kept.
    store::addComment(folder, Lines{"h", "one (edited)"}, identity, QStringLiteral("two"));
    EXPECT_EQ(share.read(QStringLiteral("Comments.fil")), crlf({"h", "one (edited)", "two"}));
}

TEST_F(Journals, CommentAfterAnotherClientsKeepsTheirs)
{
    share.write(QStringLiteral("Comments.fil"), crlf({"h", "one"}));
    const Lines loaded = folder.load(QStringLiteral("Comments.fil"));
    const auto identity = folder.identity(QStringLiteral("Comments.fil"));
    // This save changes the file's identity, so the loaded list is out of date: the comment has to
    // go after what the file holds now, or "theirs" would be lost.
    folder.save(QStringLiteral("Comments.fil"), Lines{"h", "one", "theirs"});
    store::addComment(folder, loaded, identity, QStringLiteral("mine"));
    EXPECT_EQ(share.read(QStringLiteral("Comments.fil")), crlf({"h", "one", "theirs", "mine"}));

    // Created by another client after this window found none.
    TempShare other(false);
    SharedFolder otherFolder(other.root());
    other.write(QStringLiteral("comments.fil"), crlf({"h", "first"}));
    store::addComment(otherFolder, Lines{"h"}, std::nullopt, QStringLiteral("second"));
    EXPECT_EQ(other.read(QStringLiteral("comments.fil")), crlf({"h", "first", "second"}));
}

// The complaint's three writes under one lock: each failing step stops it there, keeps what
// came before, and its box names the step before the failure's own message.
TEST_F(Journals, ComplaintFailureSaysWhichStepStopped)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit of a process to make a write fail";
#else
    // In each row spoil breaks one step, cause is the failure's own text, and the flags tell
    // whether text.fil and the profile had changed before the stop. As the steps run in order, a
    // counter failure has the first flag set and the journal failure both.
    struct Case {
        const char* what;
        store::ComplaintError::Step step;
        std::function<void()> spoil;
        QString cause; // %1: the shared folder
        bool noticeWritten, counted;
    };
    // 100 lines of 100 letters, each with CR LF, make 10200 bytes. That is above the 8192-byte
    // limit set around the call, so the log cannot take another line.
    const Lines big(100, QByteArray(100, 'l'));
    // Declared outside the table because a row's spoil fills it and the loop has to clear it after
    // the call.
    std::optional<TakeOverAfterAppend> takeOver;
    const Case cases[] = {
        {"notice: the log cannot grow", store::ComplaintError::Step::Notice,
         [&] { share.write(QStringLiteral("text.fil"), store::joinLines(big)); },
         QStringLiteral("Cannot create file \"%1/text.fil\". The file is too large: the file size limit is exceeded"),
         false, false},
        {"counter: not an integer", store::ComplaintError::Step::Counter,
         [&] { share.writeProfile(QStringLiteral("T"), "1", "0", "pw", "0", "many"); },
         QStringLiteral("'many' is not a valid integer value"), true, false},
        {"notice: neither confirmed nor undone (the disk took the undoing, not its sync)",
         store::ComplaintError::Step::NoticeUnconfirmed,
         [] {
             // errno is set by hand because the expected message quotes its text.
             store::fileio::setSyncForTesting([](int) {
                 errno = EIO;
                 return -1;
             });
         },
         QStringLiteral("The write to the file \"%1/text.fil\" was not confirmed (Input/output error): what was "
                        "added may be in the file already, do not repeat it"),
         false, false},
        // The notice is in the log: the lost lock's own "nothing was written" is left out.
        {"counter: the lock taken over after the notice", store::ComplaintError::Step::Counter,
         [&] { takeOver.emplace(share.root()); },
         QStringLiteral("The lock of the shared folder was lost (this computer or the network stopped for long, and "
                        "another participant took the folder)"),
         true, false},
        {"journal: missing", store::ComplaintError::Step::Journal,
         [&] { QFile::remove(share.path(QStringLiteral("Banner.fil"))); },
         QStringLiteral("Cannot open file \"%1/banner.fil\". No such file or directory"), true, true},
    };
    for (const Case& c : cases) {
        share.write(QStringLiteral("text.fil"), crlf({"a"}));
        share.writeProfile(QStringLiteral("T"), "1", "0", "pw", "0", "4");
        share.write(QStringLiteral("Banner.fil"), crlf({"old"}));
        c.spoil();
        // Read after spoil, so these hold the spoilt state and a later difference is the work of
        // the call.
        const QByteArray log = share.read(QStringLiteral("text.fil"));
        const QByteArray profile = share.read(QStringLiteral("Users/T.fil"));
        const QByteArray journal = share.read(QStringLiteral("Banner.fil"));
        std::optional<store::ComplaintError> error;
        {
            // The limit lives just in this block: the oversized log is written before it, and the
            // checks run after it.
            FileSizeLimit limit(8192);
            try {
                store::fileComplaint(folder, store::splitLines(log), false, QStringLiteral("T"), QStringLiteral("C"),
                                     Stamp, QStringLiteral("x"));
            } catch (const store::ComplaintError& e) {
                error = e;
            }
            // Taken out in each round; left in place, the hook would go on reporting EIO to the
            // rows that follow.
            store::fileio::setSyncForTesting(nullptr);
            takeOver.reset();
        }
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->step(), c.step) << c.what;
        // replace() leaves a cause without %1 as it is.
        EXPECT_EQ(error->message(), store::ComplaintError::prefix(c.step) + QStringLiteral(". ") +
                                        QString(c.cause).replace(QStringLiteral("%1"), share.root()))
            << c.what;
        const QByteArray notice = store::chatlog::complaintNotice(QStringLiteral("T"), QStringLiteral("C")) + "\r\n";
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), c.noticeWritten ? log + notice : log) << c.what;
        Lines raised = store::splitLines(profile);
        raised[4] = "5";
        EXPECT_EQ(share.read(QStringLiteral("Users/T.fil")), c.counted ? store::joinLines(raised) : profile) << c.what;
        EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), journal) << c.what;
    }
#endif
}

TEST_F(Journals, ComplaintWritesItsThreeParts)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    share.writeProfile(QStringLiteral("T"), "1", "0", "pw", "0", "-3");
    share.write(QStringLiteral("banner.fil"), QByteArray());
    // The nick is given as "t" while the profile is T.fil: the profile is found in any letter
    // case, and the texts keep the given spelling. With true the list passed in, blank line
    // included, becomes the log; with false, as above, only the notice is added to the file.
    const store::ComplaintWritten written = store::fileComplaint(folder, Lines{"a", ""}, true, QStringLiteral("t"),
                                                                 QStringLiteral("Default"), Stamp,
                                                                 QStringLiteral("Комментарий"));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "", "t был забанен собеседником с ником Default"}));
    // The counter is signed: raising -3 by one gives -2.
    EXPECT_EQ(store::lineAt(written.profile, store::profile::PointsRemoved), "-2");
    EXPECT_EQ(folder.load(QStringLiteral("Users/T.fil")), written.profile);
    EXPECT_EQ(share.read(QStringLiteral("banner.fil")),
              crlf({"22.12.2026 14:05:09", "t был забанен ником Default", "Комментарий"}));
    EXPECT_EQ(written.record.size(), 3);
}

} // namespace
