#include "store/files/ShareRoot.h"

#include "support/Share.h"

#include <QDir>
#include <gtest/gtest.h>

// A folder is a shared folder exactly when Users/Default.fil is a file there, whatever the
// letter case of the folder and the file.
TEST(ShareRoot, IsSharedFolderWhenUsersDefaultIsAFileInAnyLetterCase)
{
    enum class Fixture { File, Folder, None };
    const struct {
        const char* path;
        Fixture fixture;
        bool share;
    } rows[] = {
        {"Users/Default.fil", Fixture::File, true},
        {"users/default.fil", Fixture::File, true},
        {"USERS/DEFAULT.FIL", Fixture::File, true},
        {"Default.fil", Fixture::File, false},         // beside Users, not in it
        {"Users/Default.fil", Fixture::Folder, false}, // a folder never counts as the profile
        {"Users/Anna.fil", Fixture::File, false},      // another profile is not enough
        {"Users/Default.fil.bak", Fixture::File, false},
        {"", Fixture::None, false}, // an empty folder
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        TempShare folder(false);
        const QString relative = QString::fromUtf8(row.path);
        if (row.fixture == Fixture::File) {
            folder.write(relative, "1\r\n");
        } else if (row.fixture == Fixture::Folder) {
            ASSERT_TRUE(QDir().mkpath(folder.path(relative)));
        }
        EXPECT_EQ(store::isSharedFolder(folder.root()), row.share);
    }
}

TEST(ShareRoot, MissingFolderFileAndEmptyPathAreNoSharedFolder)
{
    TempShare share;
    EXPECT_TRUE(store::isSharedFolder(share.root()));
    EXPECT_FALSE(store::isSharedFolder(share.path(QStringLiteral("nowhere"))));
    EXPECT_FALSE(store::isSharedFolder(share.path(QStringLiteral("Comms.fil"))));
    EXPECT_FALSE(store::isSharedFolder(QString()));
}
