// The store's door to the system, the same cases on POSIX and under Windows (Wine): what the
// lock and the formats above it rely on.

#include "store/platform/Platform.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace store::platform;

namespace {

// Exercises the platform layer's file and folder calls on a real directory and checks both the
// result and the Error code of each failure. Every test gets its own temporary directory, opened
// as root in SetUp, and names files relative to a Folder instead of by full path. put() and
// content() prepare and inspect files through the same layer, so a fault in creating, writing or
// reading shows up in nearly all the tests. One Error object is reused within a test, so a code
// has to be checked before the next call can change it.
class Platform : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        Error error;
        root = openRoot(m_temp.path(), error);
        ASSERT_TRUE(root.valid()) << error.text().toStdString();
    }

    // Works only for a name not yet taken, because createNew refuses an existing one. A failed
    // ASSERT here leaves put() but not the calling test, which then runs on without the file.
    void put(const QString& name, const QByteArray& bytes)
    {
        Error error;
        Handle file = createNew(root, name, error);
        ASSERT_TRUE(file.valid()) << error.text().toStdString();
        ASSERT_TRUE(writeAt(file, 0, bytes, error));
    }

    // Reads at most 1 MiB from the start, so a longer file would come back cut short. It uses
    // EXPECT because gtest's fatal assertions need a function returning void.
    QByteArray content(const QString& name)
    {
        Error error;
        Handle file = openRead(root, name, error);
        EXPECT_TRUE(file.valid()) << name.toStdString() << ": " << error.text().toStdString();
        QByteArray out;
        EXPECT_TRUE(readAt(file, 0, 1 << 20, out, error));
        return out;
    }

    // Declared before root on purpose: members are destroyed in reverse order, so the Folder is
    // gone before the directory is deleted.
    QTemporaryDir m_temp;
    Folder root;
};

TEST_F(Platform, CreateIsExclusiveAndOpensTellWhatIsThere)
{
    put(QStringLiteral("text.fil"), "a\r\n");
    Error error;
    EXPECT_FALSE(createNew(root, QStringLiteral("text.fil"), error).valid());
    EXPECT_EQ(error.code, Code::Exists);
    EXPECT_FALSE(openRead(root, QStringLiteral("missing.fil"), error).valid());
    EXPECT_EQ(error.code, Code::NotFound);
    EXPECT_FALSE(error.text().isEmpty());
    ASSERT_TRUE(makeFolder(root, QStringLiteral("Users"), error));
    EXPECT_FALSE(makeFolder(root, QStringLiteral("Users"), error));
    EXPECT_EQ(error.code, Code::Exists);
    EXPECT_FALSE(openRead(root, QStringLiteral("Users"), error).valid());
    EXPECT_NE(error.code, Code::None);
    EXPECT_FALSE(openFolder(root, QStringLiteral("text.fil"), error).valid());
    EXPECT_EQ(error.code, Code::NotFolder);
    // One name, never a path: nothing outside the folder is reached through it.
    for (const char* name : {"Users/x.fil", "..", "", "."}) {
        // Cleared on each round; otherwise the code left by an earlier failure, such as NotFolder
        // above, would satisfy the check for a code other than None.
        error = {};
        EXPECT_FALSE(createNew(root, QString::fromLatin1(name), error).valid()) << name;
        EXPECT_NE(error.code, Code::None) << name;
    }
}

TEST_F(Platform, ReadsAndWritesAtOffsetsAndAppendsAtTheTrueEnd)
{
    put(QStringLiteral("text.fil"), "0123456789");
    Error error;
    Handle reader = openRead(root, QStringLiteral("text.fil"), error);
    ASSERT_TRUE(reader.valid());
    QByteArray out;
    ASSERT_TRUE(readAt(reader, 4, 3, out, error));
    EXPECT_EQ(out, "456");
    // The file has 10 bytes, so 100 bytes asked for at offset 8 give the last two. A short read
    // counts as success.
    ASSERT_TRUE(readAt(reader, 8, 100, out, error));
    EXPECT_EQ(out, "89");
    // Starting past the end is no error either. The buffer must come back empty, so readAt
    // replaces what it held ("89") and does not add to it.
    ASSERT_TRUE(readAt(reader, 50, 10, out, error));
    EXPECT_TRUE(out.isEmpty());

    // Two appenders, each opened before the other wrote: every write lands at the end the file
    // has at that moment, never where the handle's own end was.
    Handle a = openAppend(root, QStringLiteral("text.fil"), false, error);
    Handle b = openAppend(root, QStringLiteral("text.fil"), false, error);
    ASSERT_TRUE(a.valid() && b.valid()) << error.text().toStdString();
    ASSERT_TRUE(append(a, "A1", error));
    // b was opened when the file had 10 bytes, and A1 has since made it 12. Writing at offset 10
    // would overwrite A1; B1 has to land at 12, and A2 then at 14.
    ASSERT_TRUE(append(b, "B1", error));
    ASSERT_TRUE(append(a, "A2", error));
    ASSERT_TRUE(flush(a, error)) << error.text().toStdString();
    EXPECT_EQ(content(QStringLiteral("text.fil")), "0123456789A1B1A2");
    // The reader opened first sees what the others wrote.
    ASSERT_TRUE(readAt(reader, 10, 100, out, error));
    EXPECT_EQ(out, "A1B1A2");

    // The third argument decides about a missing file: false reports NotFound, true creates it, as
    // the next open shows.
    EXPECT_FALSE(openAppend(root, QStringLiteral("Comms.fil"), false, error).valid());
    EXPECT_EQ(error.code, Code::NotFound);
    Handle made = openAppend(root, QStringLiteral("Comms.fil"), true, error);
    ASSERT_TRUE(made.valid());
    ASSERT_TRUE(append(made, "x\r\n", error));
    EXPECT_EQ(content(QStringLiteral("Comms.fil")), "x\r\n");
}

TEST_F(Platform, AFileKeepsItsIdentityThroughARename)
{
    put(QStringLiteral("a.fil"), "a");
    put(QStringLiteral("b.fil"), "b");
    Error error;
    Info byName, byHandle, other;
    Handle file = openRead(root, QStringLiteral("a.fil"), error);
    ASSERT_TRUE(infoAt(root, QStringLiteral("a.fil"), byName, error));
    ASSERT_TRUE(infoOf(file, byHandle, error));
    ASSERT_TRUE(infoAt(root, QStringLiteral("b.fil"), other, error));
    EXPECT_EQ(byName.kind, Kind::File);
    EXPECT_EQ(byName.size, 1);
    EXPECT_EQ(byName.links, 1u);
    EXPECT_EQ(byName.id, byHandle.id);
    EXPECT_FALSE(byName.id == other.id);
    // Pins the unit as well as the presence of a time: seconds since 1970 would be about a
    // thousand times too small to pass.
    EXPECT_GT(byName.modifiedMs, 1600000000000LL);
    // Lets go of the file first, since Windows may refuse to rename one that is open.
    file = Handle();
    ASSERT_TRUE(rename(root, QStringLiteral("a.fil"), root, QStringLiteral("c.fil"), false, error));
    Info renamed;
    ASSERT_TRUE(infoAt(root, QStringLiteral("c.fil"), renamed, error));
    // The id belongs to the file and not to its name, so it can tell a renamed file from a
    // different one put at the same name.
    EXPECT_EQ(renamed.id, byName.id);
    Info folder;
    ASSERT_TRUE(makeFolder(root, QStringLiteral("Users"), error));
    ASSERT_TRUE(infoAt(root, QStringLiteral("Users"), folder, error));
    EXPECT_EQ(folder.kind, Kind::Folder);
}

TEST_F(Platform, ARenameReplacesOrRefusesAndNeverLosesTheTarget)
{
    put(QStringLiteral("Default.fil"), "old");
    put(QStringLiteral(".Default.fil.tmp-1"), "new");
    put(QStringLiteral(".Default.fil.tmp-2"), "newer");
    Error error;
    // With the replace flag false an existing target makes the rename fail, and both files must
    // keep their bytes.
    EXPECT_FALSE(rename(root, QStringLiteral(".Default.fil.tmp-1"), root, QStringLiteral("Default.fil"), false, error));
    EXPECT_EQ(error.code, Code::Exists);
    EXPECT_EQ(content(QStringLiteral("Default.fil")), "old");
    EXPECT_EQ(content(QStringLiteral(".Default.fil.tmp-1")), "new");
    ASSERT_TRUE(rename(root, QStringLiteral(".Default.fil.tmp-1"), root, QStringLiteral("Default.fil"), true, error));
    EXPECT_EQ(content(QStringLiteral("Default.fil")), "new");

    // Over a file another client holds open for reading: done, and the reader keeps the bytes it
    // opened; or refused as busy or not allowed (as SMB and Windows may), the file untouched.
    Handle reader = openRead(root, QStringLiteral("Default.fil"), error);
    ASSERT_TRUE(reader.valid());
    const bool replaced = rename(root, QStringLiteral(".Default.fil.tmp-2"), root, QStringLiteral("Default.fil"), true,
                                 error);
    // Either outcome passes, so the one that occurred is recorded in the test report.
    RecordProperty("replaceOverAnOpenFile", replaced ? "done" : "refused");
    if (replaced) {
        EXPECT_EQ(content(QStringLiteral("Default.fil")), "newer");
        QByteArray kept;
        // The handle stays with the file it opened: it still reads "new" while the name already
        // leads to "newer".
        ASSERT_TRUE(readAt(reader, 0, 100, kept, error));
        EXPECT_EQ(kept, "new");
    } else {
        EXPECT_TRUE(error.code == Code::Busy || error.code == Code::Access) << int(error.code);
        EXPECT_EQ(content(QStringLiteral("Default.fil")), "new");
    }
    // Between folders: a file written inside the lock folder moves into place.
    ASSERT_TRUE(makeFolder(root, QStringLiteral(".razeve-chat.lock"), error));
    Folder lock = openFolder(root, QStringLiteral(".razeve-chat.lock"), error);
    ASSERT_TRUE(lock.valid());
    {
        // The inner block ends the handle's life before the rename below moves the file.
        Handle staged = createNew(lock, QStringLiteral("staged"), error);
        ASSERT_TRUE(staged.valid());
        ASSERT_TRUE(writeAt(staged, 0, "staged", error));
    }
    ASSERT_TRUE(rename(lock, QStringLiteral("staged"), root, QStringLiteral("text.fil"), false, error));
    EXPECT_EQ(content(QStringLiteral("text.fil")), "staged");
}

TEST_F(Platform, FoldersAreMadeListedAndRemovedOnlyWhenEmpty)
{
    Error error;
    ASSERT_TRUE(makeFolder(root, QStringLiteral(".razeve-chat.lock"), error));
    Folder lock = openFolder(root, QStringLiteral(".razeve-chat.lock"), error);
    ASSERT_TRUE(lock.valid());
    {
        Handle record = createNew(lock, QStringLiteral("owner"), error);
        ASSERT_TRUE(record.valid());
    }
    EXPECT_FALSE(removeFolder(root, QStringLiteral(".razeve-chat.lock"), error));
    EXPECT_EQ(error.code, Code::NotEmpty);
    // Cyrillic names are kept as they are.
    put(QString::fromUtf8("Анна.fil"), "x");
    QStringList names;
    ASSERT_TRUE(list(root, names, error));
    // The order of a listing is not relied on. Sorted, the dot name comes before the Cyrillic one
    // by code point.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".razeve-chat.lock"), QString::fromUtf8("Анна.fil")}));
    // The same list is passed again and must hold only "owner" afterwards, so list() drops earlier
    // entries.
    ASSERT_TRUE(list(lock, names, error));
    EXPECT_EQ(names, QStringList{QStringLiteral("owner")});
    ASSERT_TRUE(removeFile(lock, QStringLiteral("owner"), error));
    // Gives up the Folder before its directory is removed, as a directory still open can block
    // removal on Windows.
    lock = Folder();
    ASSERT_TRUE(removeFolder(root, QStringLiteral(".razeve-chat.lock"), error)) << error.text().toStdString();
    EXPECT_FALSE(removeFile(root, QStringLiteral("missing.fil"), error));
    EXPECT_EQ(error.code, Code::NotFound);
}

TEST_F(Platform, LongPathsWork)
{
    // Well past Windows' 260 characters of a plain path.
    Error error;
    Folder at = openRoot(m_temp.path(), error);
    const QString name = QString(60, QLatin1Char('d'));
    for (int depth = 0; depth < 6; ++depth) {
        ASSERT_TRUE(makeFolder(at, name, error)) << depth << ": " << error.text().toStdString();
        // Each level is opened by its single name relative to the one above, so no call here is
        // handed the long path.
        at = openFolder(at, name, error);
        ASSERT_TRUE(at.valid()) << depth;
    }
    // Six levels of 60 characters plus a separator each make 366, so the limit is passed however
    // short the temporary path is.
    EXPECT_GT(at.path.size(), 360);
    Handle file = createNew(at, QStringLiteral("text.fil"), error);
    ASSERT_TRUE(file.valid()) << error.text().toStdString();
    ASSERT_TRUE(writeAt(file, 0, "deep", error));
    Handle reader = openRead(at, QStringLiteral("text.fil"), error);
    QByteArray out;
    ASSERT_TRUE(readAt(reader, 0, 10, out, error));
    EXPECT_EQ(out, "deep");
}

#ifdef _WIN32
// Returns what the system reports, which the caller must still verify. Windows has separate link
// types for files and folders, hence the flag.
bool makeLink(const QString& target, const QString& link, bool folder)
{
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2 /* allow unprivileged create */;
    // The converted strings are temporaries that live until the end of this full expression, so
    // the pointers stay valid during the call.
    return ::CreateSymbolicLinkW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()),
                                 reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()), flags);
}
#else
// POSIX links have no file or folder type; the unnamed parameter only keeps the signature equal to
// the Windows one.
bool makeLink(const QString& target, const QString& link, bool)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}
#endif

TEST_F(Platform, LinksBelowTheFolderAreRefused)
{
    put(QStringLiteral("real.fil"), "secret");
    Error error;
    ASSERT_TRUE(makeFolder(root, QStringLiteral("realdir"), error));
    const QString base = m_temp.path() + QLatin1Char('/');
    if (!makeLink(base + QStringLiteral("real.fil"), base + QStringLiteral("text.fil"), false) ||
        !makeLink(base + QStringLiteral("realdir"), base + QStringLiteral("Users"), true))
        GTEST_SKIP() << "this system makes no symbolic links for this account";
    Info info;
    // Wine 8 answers CreateSymbolicLinkW with success and makes nothing.
    if (!infoAt(root, QStringLiteral("text.fil"), info, error) && error.code == Code::NotFound)
        GTEST_SKIP() << "the system said the links were made, but there are none (Wine)";
    // infoAt describes the link itself. Had it followed the link, the kind would be File.
    EXPECT_EQ(info.kind, Kind::Link);
    EXPECT_FALSE(openRead(root, QStringLiteral("text.fil"), error).valid());
    EXPECT_EQ(error.code, Code::IsLink);
    // Even with creation allowed, the append must neither follow the link nor make a file in its
    // place.
    EXPECT_FALSE(openAppend(root, QStringLiteral("text.fil"), true, error).valid());
    EXPECT_EQ(error.code, Code::IsLink);
    EXPECT_FALSE(openFolder(root, QStringLiteral("Users"), error).valid());
    EXPECT_EQ(error.code, Code::IsLink);
    // The link's target still has its old bytes, so the refused append wrote nothing through it.
    EXPECT_EQ(content(QStringLiteral("real.fil")), "secret");
    // The shared folder itself may be a link an administrator made.
    EXPECT_TRUE(openRoot(base + QStringLiteral("Users"), error).valid()) << error.text().toStdString();
}

} // namespace
