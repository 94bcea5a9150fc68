/*
 * Pins how a path with a wildcard in its last part becomes a sorted list of file names from the
 * shared folder. The matcher is tested alone first, then files() on real folders, and last
 * Listing, which hands out the same kind of result one name at a time. The rules under test are
 * that letter case never matters for finding, that folders, links and the lock are no entries, and
 * that a path leading out of the share gives an empty list instead of an error.
 */
#include "store/files/ProfileList.h"
#include "store/files/SharedFolder.h"
#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using store::listing::files;
using store::listing::matchesWildcard;

namespace {

TEST(Wildcard, StarQuestionMarkAndLetterCase)
{
    // The names are UTF-8 text, since letter case must be ignored for Cyrillic too.
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A question mark stands for exactly one character and a star for any number, none included:
    // "aab" fits "a*ab" with an empty star. For "abab" against "*ab" the matcher must not settle
    // for the first "ab" but let the star take it and match the second.
    const Case cases[] = {
        {"Alice.fil", "*.fil", true},
        {"Alice.FIL", "*.fil", true},
        {".fil", "*.fil", true},
        {"Alice.fil.tmp", "*.fil", false},
        {"Alice.fi", "*.fil", false},
        {"Alice.fil", "*", true},
        {"Alice.fil", "A?ice.fil", true},
        {"Alice.fil", "A??ice.fil", false},
        {"Alice.fil", "alice.fil", true},
        {"Борис.fil", "БОРИС.FIL", true},
        {"ёжик.fil", "Ё*.fil", true},
        {"a.b.fil", "*.*.fil", true},
        {"ab", "*a*b*", true},
        {"aab", "a*ab", true},
        {"abab", "*ab", true},
        {"abac", "*ab", false},
        {"[x].fil", "[x].fil", true}, // brackets stand for themselves
        {"x.fil", "[x].fil", false},
        {"", "*", true},
        {"", "?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches)
            << c.name << " ~ " << c.pattern;
}

// Starts from an empty share. The folder takes its root from share, which therefore has to be
// declared first.
class ListingTest : public ::testing::Test {
protected:
    TempShare share{false};
    store::SharedFolder folder{share.root()};
};

TEST_F(ListingTest, MatchingFilesSortedByNameIgnoringLetterCase)
{
    // Written in mixed order and letter case. A sort by character code would put PB and Pd before
    // pa, so the expected list holds only if letter case is ignored.
    for (const char* name : {"pe.fil", "PB.fil", "pa.fil", "Pd.fil", "pC.fil", "notes.txt", "Q.fil"})
        share.write(QStringLiteral("Users/") + QString::fromUtf8(name), "1\r\n");
    ASSERT_TRUE(QDir(share.root()).mkpath(QStringLiteral("Users/folder.fil"))); // a folder is no file

    EXPECT_EQ(files(folder, QStringLiteral("Users/p*.fil")),
              (QStringList{QStringLiteral("pa.fil"), QStringLiteral("PB.fil"), QStringLiteral("pC.fil"),
                           QStringLiteral("Pd.fil"), QStringLiteral("pe.fil")}));
    // The folder found without regard to letter case, either separator.
    EXPECT_EQ(files(folder, QStringLiteral("USERS\\?.FIL")), QStringList{QStringLiteral("Q.fil")});
    EXPECT_EQ(files(folder, QStringLiteral("users/*.txt")), QStringList{QStringLiteral("notes.txt")});
}

// Without regard to letter case b.fil and B.fil are equal, so a second rule has to decide between
// them: the capital comes first. That keeps the order independent of how the file system returns
// its entries.
TEST_F(ListingTest, SameNameInTwoLetterCasesHasAFixedOrder)
{
    share.write(QStringLiteral("Users/b.fil"), "");
    share.write(QStringLiteral("Users/B.fil"), "");
    share.write(QStringLiteral("Users/a.fil"), "");
    EXPECT_EQ(files(folder, QStringLiteral("Users/*.fil")),
              (QStringList{QStringLiteral("a.fil"), QStringLiteral("B.fil"), QStringLiteral("b.fil")}));
}

TEST_F(ListingTest, TheSharedFolderItselfButNothingOutsideIt)
{
    share.write(QStringLiteral("text.fil"), "");
    share.write(QStringLiteral("Users/Default.fil"), "");
    share.write(QStringLiteral("inner/x.fil"), "");
    // The lock file between clients is no entry.
    share.write(store::SharedFolder::lockFileName(), "");

    EXPECT_EQ(files(folder, QStringLiteral("./*.fil")), QStringList{QStringLiteral("text.fil")});
    // The folders Users and inner also fit the star, yet only the file is listed.
    EXPECT_EQ(files(folder, QStringLiteral("*")), QStringList{QStringLiteral("text.fil")});
    for (const char* outside :
         {"/*", "/tmp/*", "\\*", "Users/../*.fil", "..\\*", "inner/../../*", "C:*.fil", "C:/*.fil", "Users/"})
        EXPECT_TRUE(files(folder, QString::fromUtf8(outside)).isEmpty()) << outside;
    EXPECT_TRUE(files(folder, QStringLiteral("Missing/*.fil")).isEmpty());
}

TEST_F(ListingTest, LinksAreNeverListedNorWhatLiesBehindThem)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QDir(outside.path()).mkdir(QStringLiteral("Users"));
    share.write(QStringLiteral("Users/Bob.fil"), "");
    const auto link = [](const QString& target, const QString& at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData());
    };
    // The target lies in the share and is listed under its own name, but the link to it is still
    // left out.
    ASSERT_EQ(link(share.path(QStringLiteral("Users/Bob.fil")), share.path(QStringLiteral("Users/Eve.fil"))), 0);
    EXPECT_EQ(files(folder, QStringLiteral("Users/*.fil")), QStringList{QStringLiteral("Bob.fil")});

    // Users itself a link to a folder elsewhere: nothing of it is listed.
    QFile(outside.path() + QStringLiteral("/Users/Secret.fil")).open(QIODevice::WriteOnly);
    // The real folder has to go first, because a link cannot be made where a name exists.
    ASSERT_TRUE(QDir(share.path(QStringLiteral("Users"))).removeRecursively());
    ASSERT_EQ(link(outside.path() + QStringLiteral("/Users"), share.path(QStringLiteral("Users"))), 0);
    EXPECT_TRUE(files(folder, QStringLiteral("Users/*.fil")).isEmpty());
    EXPECT_TRUE(files(folder, QStringLiteral("users/*")).isEmpty());
}

TEST_F(ListingTest, AListingYieldsEachEntryOnceThenFails)
{
    share.write(QStringLiteral("Users/A.fil"), "");
    share.write(QStringLiteral("Users/B.fil"), "");
    store::Listing listing;
    EXPECT_FALSE(listing.advance()); // never started

    listing.start(folder, QStringLiteral("Users/*.fil"));
    EXPECT_EQ(listing.advance(), QStringLiteral("A.fil"));
    EXPECT_EQ(listing.advance(), QStringLiteral("B.fil"));
    EXPECT_FALSE(listing.advance());
    // Asking again after the end keeps failing and does not begin a second round.
    EXPECT_FALSE(listing.advance());

    // A new start replaces the listing; files that came since are in it.
    share.write(QStringLiteral("Users/C.fil"), "");
    listing.start(folder, QStringLiteral("Users/?.fil"));
    EXPECT_EQ(listing.advance(), QStringLiteral("A.fil"));
    // Started while C.fil was still to come from the listing before. What was left of that one is
    // dropped, so the single match is followed by the end.
    listing.start(folder, QStringLiteral("Users/c.fil"));
    EXPECT_EQ(listing.advance(), QStringLiteral("C.fil"));
    EXPECT_FALSE(listing.advance());
}

} // namespace
