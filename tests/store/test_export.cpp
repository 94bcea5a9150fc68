/*
 * Checks store::saveLinesTo on real files: what it writes, what it replaces, and what remains when
 * it fails. Each test gets a fresh fixture and so its own folder; the full path goes to the
 * function under test, while the folder's own read and write take the bare name. Listing the
 * folder afterwards shows whether anything besides the target was left behind.
 */
#include "store/Error.h"
#include "store/files/Export.h"

#include "support/Share.h"

#include <QDir>
#include <gtest/gtest.h>

#include "StoreTesting.h"

using store::Lines;

namespace {

class Export : public testing::Test {
protected:
    TempShare place{false}; // any folder of the participant's choice
    QString path(const char* name) const { return place.path(QString::fromUtf8(name)); }
};

TEST_F(Export, WritesTheLinesWithCrLfAndReplacesAnOldFile)
{
    const QString file = path("Переписка.txt");
    // An empty line and a line of one space must each come out as a line of their own, neither
    // dropped nor trimmed.
    store::saveLinesTo(file, Lines{cp("Привет"), "", " "});
    EXPECT_EQ(place.read(QStringLiteral("Переписка.txt")), crlf({"Привет", "", " "}));
    store::saveLinesTo(file, Lines{"new"});
    EXPECT_EQ(place.read(QStringLiteral("Переписка.txt")), QByteArray("new\r\n"));
    // No lines means a file of zero bytes that still exists, not a lone CR LF and not a removed
    // file.
    store::saveLinesTo(file, Lines{});
    EXPECT_EQ(place.read(QStringLiteral("Переписка.txt")), QByteArray());
    EXPECT_EQ(entriesOf(place.root()), QStringList{QStringLiteral("Переписка.txt")});
}

TEST_F(Export, PathIsTakenExactlyAsGiven)
{
#ifdef _WIN32
    GTEST_SKIP() << "names that differ only in letter case name one file on Windows";
#endif
    // Where case matters, saving to log.txt must create a second file and leave Log.txt untouched.
    place.write(QStringLiteral("Log.txt"), "other\r\n");
    store::saveLinesTo(path("log.txt"), Lines{"mine"});
    EXPECT_EQ(place.read(QStringLiteral("Log.txt")), QByteArray("other\r\n"));
    EXPECT_EQ(place.read(QStringLiteral("log.txt")), QByteArray("mine\r\n"));
}

// Small enough for one write buffer and large: a failure of the last write must not be
// taken for success and leave a cut-short file in place of the old one.
TEST_F(Export, FailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit of a process to make a write fail";
#else
    place.write(QStringLiteral("chat.txt"), "old\r\n");
    for (const qsizetype lineCount : {30, 200}) {
        // With CR LF each line takes 202 bytes, so 30 lines make 6060 and 200 make 40400: both
        // exceed the 4096 limit.
        const Lines lines(lineCount, QByteArray(200, 'z'));
        FileSizeLimit limit(4096);
        EXPECT_EQ(messageOf([&] { store::saveLinesTo(path("chat.txt"), lines); }),
                  QStringLiteral("Cannot create file \"%1\". The file is too large: the file size limit is exceeded")
                      .arg(path("chat.txt")))
            << lineCount << " lines";
        EXPECT_EQ(place.read(QStringLiteral("chat.txt")), QByteArray("old\r\n")) << lineCount << " lines";
        EXPECT_EQ(entriesOf(place.root()), QStringList{QStringLiteral("chat.txt")}) << lineCount << " lines";
    }
#endif
}

TEST_F(Export, FolderOrMissingFolderFailsWithTheCreateMessage)
{
    QDir(place.root()).mkdir(QStringLiteral("box.txt"));
    EXPECT_EQ(messageOf([&] { store::saveLinesTo(path("box.txt"), Lines{"a"}); }),
              QStringLiteral("Cannot create file \"%1\". Is a directory").arg(path("box.txt")));
    EXPECT_TRUE(QFileInfo(path("box.txt")).isDir());
    const auto error = storeErrorOf([&] { store::saveLinesTo(path("gone/x.txt"), Lines{"a"}); });
    // An assertion rather than an expectation, because the next line dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    // The listing also shows that the missing folder "gone" was not created on the way to the
    // failure.
    EXPECT_EQ(entriesOf(place.root()), QStringList{QStringLiteral("box.txt")});
}

} // namespace
