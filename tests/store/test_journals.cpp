#include "store/Codec.h"
#include "store/Error.h"
#include "store/Journals.h"

#include "support/Share.h"

#include <gtest/gtest.h>

#include "StoreTesting.h"

using store::Lines;
using store::SharedFolder;

namespace {

const QString Stamp = QStringLiteral("22.12.2026 14:05:09");

class Journals : public testing::Test {
protected:
    TempShare share{false};
    SharedFolder folder{share.root()};
};

TEST_F(Journals, ComplaintWithUntouchedCommentAddsThreeLines)
{
    share.write(QStringLiteral("Banner.fil"), crlf({"old record"}));
    const Lines written = store::appendComplaint(folder, Stamp, QStringLiteral("Вася"), QStringLiteral("Default"),
                                                 QStringLiteral("Комментарий"));
    const QByteArray expected =
        crlf({"old record", "22.12.2026 14:05:09", "Вася был забанен ником Default", "Комментарий"});
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), expected);
    EXPECT_EQ(written, store::splitLines(expected));
}

TEST_F(Journals, ComplaintCommentFollowsTheLineRule)
{
    share.write(QStringLiteral("Banner.fil"), QByteArray());
    store::appendComplaint(folder, QStringLiteral("22.12.2026"), QStringLiteral("T"), QStringLiteral("C"),
                           QStringLiteral("раз\nдва\n"));
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), crlf({"22.12.2026", "T был забанен ником C", "раз", "два"}));
    store::appendComplaint(folder, Stamp, QStringLiteral("T"), QStringLiteral("C"), QString());
    EXPECT_EQ(folder.load(QStringLiteral("Banner.fil")).size(), 7);
    EXPECT_EQ(folder.load(QStringLiteral("Banner.fil")).last(), QByteArray());
}

TEST_F(Journals, ComplaintLoadsAndWritesTheOneFileWhateverItsSpelling)
{
    share.write(QStringLiteral("banner.fil"), QByteArray());
    store::appendComplaint(folder, Stamp, QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("x"));
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("banner.fil")});
    EXPECT_EQ(share.read(QStringLiteral("banner.fil")).count('\n'), 3);
}

TEST_F(Journals, ComplaintWithoutTheJournalFailsAndWritesNothing)
{
    EXPECT_EQ(messageOf([&] {
                  store::appendComplaint(folder, Stamp, QStringLiteral("T"), QStringLiteral("C"), QStringLiteral("x"));
              }),
              QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(share.path(QStringLiteral("banner.fil"))));
    EXPECT_TRUE(entriesOf(share.root()).isEmpty());
}

TEST_F(Journals, RatingIsStampBlankRating)
{
    share.write(QStringLiteral("Comms.fil"), crlf({"a"}));
    store::appendRating(folder, Stamp, QStringLiteral("Оценка этой программы ( можно своё )"));
    EXPECT_EQ(share.read(QStringLiteral("Comms.fil")),
              crlf({"a", "22.12.2026 14:05:09 Оценка этой программы ( можно своё )"}));
    EXPECT_EQ(storeErrorOf([&] {
                  TempShare empty(false);
                  store::appendRating(SharedFolder(empty.root()), Stamp, QStringLiteral("Хорошо"));
              })->kind(),
              store::StoreError::Kind::Open);
}

TEST_F(Journals, FirstCommentCreatesTheFileWithTheHeader)
{
    const Lines loaded{store::encode(store::journal::CommentsHeader)};
    const Lines written = store::addComment(folder, loaded, std::nullopt, QStringLiteral("K"));
    EXPECT_EQ(share.read(QStringLiteral("Comments.fil")), crlf({"Комментарии пользователей данной программы.", "K"}));
    EXPECT_EQ(written.size(), 2);
}

TEST_F(Journals, CommentOnAnUnchangedFileWritesTheWindowsList)
{
    share.write(QStringLiteral("Comments.fil"), crlf({"h", "one"}));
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

} // namespace
