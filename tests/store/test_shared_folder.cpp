#include "store/Error.h"
#include "store/files/FileIo.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"

#include "support/LockTimes.h"
#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "StoreTesting.h"

using store::Lines;
using store::SharedFolder;

namespace {

// googletest builds a new fixture object for each test, so a test starts with its own share and a
// folder object that has looked nothing up yet. Several tests depend on that, as they check what
// the object remembers between calls.
class Folder : public testing::Test {
protected:
    // Declared before the folder object, which takes its root path from it: members are built in
    // this order and destroyed in the reverse one, so the share outlives its user.
    TempShare share{false};
    SharedFolder folder{share.root()};

    // A plain join with no letter-case matching: the argument must be spelled as it is on disk, or
    // as an error message is expected to name it.
    QString full(const QString& relative) const { return share.root() + QLatin1Char('/') + relative; }
};

// Gives the 254 byte values other than CR and LF in rising order. Those two are left out because
// they would split the run into several lines; NUL and the values above 127 stay in, so any text
// decoding on the way through load or save would change the result.
QByteArray everyByteButCrLf()
{
    QByteArray bytes;
    // An int counter, since an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            bytes.append(char(b));
    }
    return bytes;
}

TEST_F(Folder, EveryByteValueSurvivesLoadAndSave)
{
    const QByteArray all = everyByteButCrLf();
    // The first run begins with NUL and ends with 255, the reversed one the other way round, so
    // trimming at either end of a line would show.
    QByteArray reversed = all;
    std::reverse(reversed.begin(), reversed.end());
    // The doubled CR LF puts an empty line between the two runs, and the last pair ends the third
    // line without beginning a fourth, which is why three lines are expected below.
    const QByteArray file = all + "\r\n\r\n" + reversed + "\r\n";
    share.write(QStringLiteral("text.fil"), file);

    const Lines lines = folder.load(QStringLiteral("text.fil"));
    EXPECT_EQ(lines, (Lines{all, QByteArray(), reversed}));
    // Saved once over the file it came from and once under a new name, because replacing a file
    // and creating one must give the same bytes.
    folder.save(QStringLiteral("text.fil"), lines);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), file);
    folder.save(QStringLiteral("copy.fil"), lines);
    EXPECT_EQ(share.read(QStringLiteral("copy.fil")), file);
}

// Pins the rules for line ends: a final line end does not begin another line, CR LF and a bare LF
// both end one when read, and a save writes CR LF after each line, the last included.
TEST_F(Folder, LineFileForms)
{
    share.write(QStringLiteral("empty.fil"), QByteArray());
    // Zero bytes mean no lines, not one empty line; the save of no lines at the end of this test
    // is the same rule the other way.
    EXPECT_TRUE(folder.load(QStringLiteral("empty.fil")).isEmpty());

    share.write(QStringLiteral("open.fil"), "a\r\nb");
    share.write(QStringLiteral("closed.fil"), "a\r\nb\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("open.fil")), (Lines{"a", "b"}));
    EXPECT_EQ(folder.load(QStringLiteral("closed.fil")), (Lines{"a", "b"}));
    // The load is an argument and so is finished before the save begins. The four bytes of a, CR,
    // LF, b come back as six, as the last line gains its end.
    folder.save(QStringLiteral("open.fil"), folder.load(QStringLiteral("open.fil")));
    EXPECT_EQ(share.read(QStringLiteral("open.fil")), QByteArray("a\r\nb\r\n"));

    share.write(QStringLiteral("lf.fil"), "x\ny\n");
    folder.save(QStringLiteral("lf.fil"), folder.load(QStringLiteral("lf.fil")));
    EXPECT_EQ(share.read(QStringLiteral("lf.fil")), QByteArray("x\r\ny\r\n"));

    // An empty last line has to survive. Two lines give two line ends, a CR LF CR LF, and reading
    // those five bytes gives a and one empty line again.
    folder.save(QStringLiteral("blank.fil"), Lines{"a", ""});
    EXPECT_EQ(share.read(QStringLiteral("blank.fil")), QByteArray("a\r\n\r\n"));
    EXPECT_EQ(folder.load(QStringLiteral("blank.fil")), (Lines{"a", ""}));

    folder.save(QStringLiteral("none.fil"), Lines{});
    // Existence is checked by itself, so that a save of no lines that makes no file at all cannot
    // pass as an empty one.
    EXPECT_TRUE(share.exists(QStringLiteral("none.fil")));
    EXPECT_EQ(share.read(QStringLiteral("none.fil")).size(), 0);
}

TEST_F(Folder, TenMegabyteLineAndNulBytes)
{
    // 10,485,760 bytes in one line, more than a line buffer of fixed size would be likely to hold.
    QByteArray line(10 * 1024 * 1024, 'x');
    // Treated as a C string, the line would end here after five bytes.
    line[5] = '\0';
    share.write(QStringLiteral("long.fil"), line + "\r\nend");
    const Lines lines = folder.load(QStringLiteral("long.fil"));
    // An ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], line);
    EXPECT_EQ(lines[1], "end");
}

// The folder part and the file name are both matched whatever their case, and a backslash
// separates components just as a slash does. resolve answers with the spelling on disk, not the
// one it was asked for.
TEST_F(Folder, FolderNamesIgnoreLetterCase)
{
    share.write(QStringLiteral("Users/Bob.fil"), "bob\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("users/bob.fil")), Lines{"bob"});
    EXPECT_TRUE(folder.fileExists(QStringLiteral("USERS\\BOB.FIL")));
    EXPECT_EQ(folder.resolve(QStringLiteral("users\\BOB.fil")), full(QStringLiteral("Users/Bob.fil")));
}

TEST_F(Folder, SpellingFoundIsRememberedUntilItIsGone)
{
    share.write(QStringLiteral("Users/Bob.fil"), "1\r\n");
    EXPECT_EQ(folder.resolve(QStringLiteral("users/bob.fil")), full(QStringLiteral("Users/Bob.fil")));
    EXPECT_EQ(folder.load(QStringLiteral("USERS\\BOB.FIL")), Lines{"1"});

    // Renames behind the folder object's back, so that what it remembers turns stale. Gives
    // rename's own result, 0 on success, for the caller to assert on.
    const auto renamed = [&](const char* from, const char* to) {
        return ::rename(QFile::encodeName(full(QString::fromUtf8(from))).constData(),
                        QFile::encodeName(full(QString::fromUtf8(to))).constData());
    };
    // The remembered spelling gone: looked up again, in each component.
    ASSERT_EQ(renamed("Users/Bob.fil", "Users/BOB.fil"), 0);
    EXPECT_EQ(folder.load(QStringLiteral("users/bob.fil")), Lines{"1"});
    EXPECT_EQ(folder.resolve(QStringLiteral("users/bob.fil")), full(QStringLiteral("Users/BOB.fil")));
    // Now the parent changes its spelling while the file keeps its own, so a remembered path is
    // wrong in its first component and right in its last.
    ASSERT_EQ(renamed("Users", "USERS"), 0);
    EXPECT_TRUE(folder.fileExists(QStringLiteral("users/bob.fil")));
    EXPECT_EQ(folder.resolve(QStringLiteral("users/bob.fil")), full(QStringLiteral("USERS/BOB.fil")));
    // The write must go to the spelling found on disk. On a file system that tells letter case
    // apart, writing to the caller's bob.fil would leave two entries in the listing instead of
    // one.
    folder.save(QStringLiteral("users/bob.fil"), Lines{"2"});
    EXPECT_EQ(entriesOf(full(QStringLiteral("USERS"))), QStringList{QStringLiteral("BOB.fil")});
    EXPECT_EQ(share.read(QStringLiteral("USERS/BOB.fil")), QByteArray("2\r\n"));

    // Gone altogether: nothing is remembered, and a file made later is found.
    ASSERT_EQ(::unlink(QFile::encodeName(full(QStringLiteral("USERS/BOB.fil"))).constData()), 0);
    EXPECT_FALSE(folder.fileExists(QStringLiteral("users/bob.fil")));
    // With no file to match, only the folder part takes its spelling from the disk and the file
    // name stays as asked for: users/bob.fil becomes USERS/bob.fil.
    EXPECT_EQ(folder.resolve(QStringLiteral("users/bob.fil")), full(QStringLiteral("USERS/bob.fil")));
    share.write(QStringLiteral("USERS/Bob.FIL"), "3\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("users/bob.fil")), Lines{"3"});
}

TEST_F(Folder, CyrillicNamesIgnoreLetterCase)
{
    share.write(QStringLiteral("Users/Иван.fil"), "1\r\n");
    // Ё is U+0401 and lies outside the block from А (U+0410) to Я (U+042F), so folding that adds a
    // fixed offset within the block would match Иван but miss this name.
    share.write(QStringLiteral("Users/Ёжик.fil"), "2\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("users/иВАН.FIL")), Lines{"1"});
    EXPECT_EQ(folder.load(QStringLiteral("Users/ёЖИК.fil")), Lines{"2"});
    // Иван is the beginning of Иваныч, so this would turn true if names were compared by their
    // start only.
    EXPECT_FALSE(folder.fileExists(QStringLiteral("Users/Иваныч.fil")));
}

TEST_F(Folder, WritingAnExistingFileKeepsItsName)
{
    // One file lies below a folder and one at the root, each saved under another letter case. The
    // listings further down then show one entry for each, in the old spelling, which proves a
    // replace rather than a second file beside the first.
    share.write(QStringLiteral("Users/Иван.fil"), "old\r\n");
    share.write(QStringLiteral("Banner.fil"), "");
    folder.save(QStringLiteral("users/ИВАН.fil"), Lines{"new"});
    folder.save(QStringLiteral("banner.fil"), Lines{"b"});
    EXPECT_EQ(entriesOf(full(QStringLiteral("Users"))), QStringList{QStringLiteral("Иван.fil")});
    EXPECT_EQ(share.read(QStringLiteral("Users/Иван.fil")), QByteArray("new\r\n"));
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Banner.fil"), QStringLiteral("Users")}));
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), QByteArray("b\r\n"));
}

TEST_F(Folder, CreatedFileGetsTheCallersSpellingInUtf8)
{
    // Only the folder exists, spelled Users, while the save asks for users. The folder part
    // therefore takes the spelling on disk, and the new file name keeps the caller's.
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    folder.save(QStringLiteral("users/Пётр Ёж.fil"), Lines{"x"});
    // Read with readdir to get the raw bytes of the name. QDir hands names over already decoded,
    // which would not show directly how they are encoded on disk.
    DIR* dir = ::opendir(QFile::encodeName(full(QStringLiteral("Users"))).constData());
    ASSERT_NE(dir, nullptr);
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        // Leaves out the . and .. entries, and with them any other name that begins with a dot.
        if (entry->d_name[0] != '.')
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    // The name spelled out in UTF-8: П is D0 9F, and ё is the single letter D1 91, not an e
    // followed by a combining mark.
    EXPECT_EQ(names, QList<QByteArray>{QByteArray("\xD0\x9F\xD1\x91\xD1\x82\xD1\x80 \xD0\x81\xD0\xB6.fil")});
    EXPECT_FALSE(QFileInfo::exists(full(QStringLiteral("users"))));
}

TEST_F(Folder, ExactSpellingFirstThenFirstInNameOrder)
{
    // Three names that differ in letter case alone, so this test needs a file system that keeps
    // them apart.
    share.write(QStringLiteral("text.fil"), "lower\r\n");
    share.write(QStringLiteral("Text.fil"), "title\r\n");
    share.write(QStringLiteral("TEXT.fil"), "upper\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("text.fil")), Lines{"lower"});
    EXPECT_EQ(folder.load(QStringLiteral("Text.fil")), Lines{"title"});
    // No name matches exactly here, so the first in name order is taken: by code, T (0x54) sorts
    // before t (0x74) and E (0x45) before e (0x65), which puts TEXT.fil ahead of Text.fil and
    // text.fil.
    EXPECT_EQ(folder.load(QStringLiteral("tEXT.fil")), Lines{"upper"});
}

TEST_F(Folder, FolderNamedLikeAFileIsNoFile)
{
    QDir(share.root()).mkpath(QStringLiteral("x.fil"));
    // Asked for in the exact spelling and in another one, since the first can be answered by a
    // direct look and the second needs a match in the listing; neither may take a folder for a
    // file.
    EXPECT_FALSE(folder.fileExists(QStringLiteral("x.fil")));
    EXPECT_FALSE(folder.fileExists(QStringLiteral("X.FIL")));
    EXPECT_FALSE(folder.identity(QStringLiteral("x.fil")));
    EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("x.fil")); }),
              QStringLiteral("Cannot open file \"%1\". Is a directory").arg(full(QStringLiteral("x.fil"))));
    // X.fil is asked for but the message names x.fil: the folder on disk counts as the match and
    // is refused, and no new file X.fil appears beside it.
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("X.fil"), Lines{"a"}); }),
              QStringLiteral("Cannot create file \"%1\". Is a directory").arg(full(QStringLiteral("x.fil"))));
    EXPECT_TRUE(QFileInfo(full(QStringLiteral("x.fil"))).isDir());
}

// The stat that takes the attributes its lookup brought gives what fstatat gives, field by
// field, for every kind of entry, and fails the same way.
TEST_F(Folder, StatFromTheLookupMatchesFstatat)
{
    const QByteArray root = QFile::encodeName(share.root());
    const auto at = [&root](const char* name) { return QByteArray(root + '/' + name); };
    ASSERT_EQ(::mkdir(at("folder").constData(), 02750), 0);
    ASSERT_EQ(::mkfifo(at("fifo").constData(), 0640), 0);
    ASSERT_EQ(::symlink("text.fil", at("link").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").constData()), 0);
    folder.saveBytes(QStringLiteral("text.fil"), QByteArray(5000, 'x'));
    const timespec times[2] = {{1'600'000'000, 123'456'789}, {1'700'000'000, 987'654'321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("text.fil").constData(), times, 0), 0);
    store::fileio::Fd dir(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    store::fileio::Fd file(::open(at("text.fil").constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(dir.valid() && file.valid());
    struct Case {
        int at;
        const char* name;
        int flags;      // fstatat's
        unsigned asked; // the same for the store's
    };
    using namespace store::os;
    const Case cases[] = {
        {dir.get(), "text.fil", AT_SYMLINK_NOFOLLOW, StatNoFollow},
        {dir.get(), "folder", AT_SYMLINK_NOFOLLOW, StatNoFollow},
        {dir.get(), "fifo", AT_SYMLINK_NOFOLLOW, StatNoFollow},
        {dir.get(), "link", AT_SYMLINK_NOFOLLOW, StatNoFollow},
        {dir.get(), "link", 0, 0},
        {dir.get(), "dangling", 0, 0},
        {dir.get(), "missing", AT_SYMLINK_NOFOLLOW, StatNoFollow},
        {dir.get(), "text.fil/x", 0, 0},
        {file.get(), "", AT_EMPTY_PATH, StatEmptyPath},
        {AT_FDCWD, "/dev/null", 0, 0}, // a device
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat want { };
        Stat got;
        errno = 0;
        const int wantResult = ::fstatat(c.at, c.name, &want, c.flags);
        const int wantErrno = errno;
        errno = 0;
        std::memset(static_cast<void*>(&got), 0x5a, sizeof got); // no field left as it was
        ASSERT_EQ(store::fileio::statAt(c.at, c.name, &got, c.asked | StatFromLookup), wantResult);
        if (wantResult != 0) {
            EXPECT_EQ(errno, wantErrno);
            continue;
        }
        EXPECT_EQ(got.device, want.st_dev);
        EXPECT_EQ(got.inode, want.st_ino);
        EXPECT_EQ(got.mode, want.st_mode);
        EXPECT_EQ(got.links, want.st_nlink);
        EXPECT_EQ(got.uid, want.st_uid);
        EXPECT_EQ(got.gid, want.st_gid);
        EXPECT_EQ(got.size, want.st_size);
        EXPECT_EQ(got.mtimeSec, want.st_mtim.tv_sec);
        EXPECT_EQ(got.mtimeNsec, want.st_mtim.tv_nsec);
    }
}

TEST_F(Folder, FifoNamedLikeAFileIsNoFileAndNothingWaitsForIt)
{
    const QString fifo = full(QStringLiteral("text.fil"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A plain open of a FIFO for reading blocks until somebody opens the writing end, so the store
    // has to find out what it is without such an open. The calls are grouped in a helper that is
    // given the FIFO's path.
    withoutWaitingOn(fifo, [&] {
        EXPECT_FALSE(folder.fileExists(QStringLiteral("Text.fil")));
        // locateFile reports finding nothing by an empty string and not by an error, unlike the
        // load and the save below.
        EXPECT_EQ(folder.locateFile(QStringLiteral("text.fil"), QString()), QString());
        EXPECT_FALSE(folder.identity(QStringLiteral("text.fil")));
        EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("text.fil")); }),
                  QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(fifo));
        EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("TEXT.fil"), Lines{"a"}); }),
                  QStringLiteral("Cannot create file \"%1\". Not a regular file").arg(fifo));
    });
    // lstat looks at the entry itself, so it would also tell a link put in the FIFO's place.
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "no regular file was put in its place";
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
}

TEST_F(Folder, DeviceBehindALinkIsNeitherReadNorReplaced)
{
    // A device node of its own with the null device's numbers: a fault here replaces nothing
    // of the machine's.
    const QString device = full(QStringLiteral("device"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root and the right to make devices)";
    // On a nodev mount the system refuses the open by itself, and the refusals below would then
    // say nothing about the store.
    const int probe = ::open(QFile::encodeName(device).constData(), O_RDONLY);
    if (probe < 0)
        GTEST_SKIP() << "devices cannot be opened on this file system (mounted nodev)";
    ::close(probe);
    // A relative target is resolved from the folder the link lies in, so this leads to the device
    // made above and not to a system one.
    ASSERT_EQ(::symlink("device", QFile::encodeName(full(QStringLiteral("Banner.fil"))).constData()), 0);

    EXPECT_FALSE(folder.fileExists(QStringLiteral("banner.fil")));
    EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("banner.fil")); }),
              QStringLiteral("Cannot open file \"%1\". Is a symbolic link").arg(full(QStringLiteral("Banner.fil"))));
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("Banner.fil"), Lines{"a"}); }),
              QStringLiteral("Cannot create file \"%1\". Is a symbolic link").arg(full(QStringLiteral("Banner.fil"))));
    EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("Banner.fil"), "a\r\n"); }),
              QStringLiteral("Cannot create file \"%1\". Is a symbolic link").arg(full(QStringLiteral("Banner.fil"))));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a regular file";
    // The name has to be checked as well as the device: a rename over Banner.fil would turn the
    // link into a regular file and leave the device untouched.
    ASSERT_EQ(::lstat(QFile::encodeName(full(QStringLiteral("Banner.fil"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Banner.fil"), QStringLiteral("device")}));
}

// One row of the table: the name asked for, a list of folders parted by semicolons, and the path
// expected back, empty when nothing is to be found.
struct LocateCase {
    const char* name;
    const char* folders;
    const char* found;
};

class LocateFile : public Folder, public testing::WithParamInterface<LocateCase> {
protected:
    // On Linux C:Bob.fil is an ordinary file name, which lets a folder entry ending in a colon be
    // tested without a drive. The two folders named like files, one at the root and one below
    // Users, must not be located in any row.
    void SetUp() override
    {
        share.write(QStringLiteral("text.fil"), "");
        share.write(QStringLiteral("Comms.fil"), "");
        share.write(QStringLiteral("C:Bob.fil"), "");
        share.write(QStringLiteral("Users/Bob.fil"), "");
        QDir(share.root()).mkpath(QStringLiteral("x.fil"));
        QDir(share.root()).mkpath(QStringLiteral("Users/y.fil"));
    }
};

TEST_P(LocateFile, FindsThePathOrNothing)
{
    const LocateCase& c = GetParam();
    EXPECT_EQ(folder.locateFile(QString::fromUtf8(c.name), QString::fromUtf8(c.folders)), QString::fromUtf8(c.found))
        << c.name << " in '" << c.folders << "'";
}

// The answer keeps the caller's spelling: Text.FIL comes back although the disk has text.fil. A
// folder is joined with a backslash unless it already ends in a slash, a backslash or a colon, so
// users gives users\\Bob.fil, users/ gives users/Bob.fil and C: gives C:Bob.fil. Empty entries
// between semicolons are passed over, and Bob.fil with no folder list finds nothing, as subfolders
// are not searched unasked.
const LocateCase LocateCases[] = {
    {"text.fil", "", "text.fil"},
    {"Text.FIL", "", "Text.FIL"},
    {"Users/Bob.fil", "", "Users/Bob.fil"},
    {"users/bob.fil", "", "users/bob.fil"},
    {"Comms.fil", "users", "Comms.fil"},
    {"comms.fil", "users", "comms.fil"},
    {"Bob.fil", "users", "users\\Bob.fil"},
    {"BOB.fil", "Users", "Users\\BOB.fil"},
    {"Bob.fil", ";;users;", "users\\Bob.fil"},
    {"Bob.fil", "nothing;users", "users\\Bob.fil"},
    {"Bob.fil", "users/", "users/Bob.fil"},
    {"Bob.fil", "users\\", "users\\Bob.fil"},
    {"Bob.fil", "C:", "C:Bob.fil"},
    {"Bob.fil", "", ""},
    {"Bob.fil", "nothing", ""},
    {"missing.fil", "users", ""},
    {"x.fil", "", ""},
    {"x.fil", "users", ""},
    {"y.fil", "users", ""},
    {"", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LocateFile, testing::ValuesIn(LocateCases));

TEST_F(Folder, MissingFileFailsToOpenAndIsNeverReadAsEmpty)
{
    EXPECT_EQ(
        messageOf([&] { folder.load(QStringLiteral("nope.fil")); }),
        QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(full(QStringLiteral("nope.fil"))));
    // Here the folder is missing along with the file. That too has to be an error of kind Open,
    // not an empty byte array a caller could take for an empty file.
    const auto error = storeErrorOf([&] { folder.loadBytes(QStringLiteral("Users/Default.fil")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Open);
}

TEST_F(Folder, MissingFolderFailsToCreateAndNoFolderIsMade)
{
    // Nothing on disk matches users, so the message names the whole path as the caller spelled it.
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("users/Bob.fil"), Lines{"1"}); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory")
                  .arg(full(QStringLiteral("users/Bob.fil"))));
    // An empty listing rules out a folder made on the way as well as a temporary file left behind.
    EXPECT_TRUE(entriesOf(share.root()).isEmpty());
}

TEST_F(Folder, NulInAPathIsRefusedNotCutShort)
{
    // Seven characters with NUL as the second one. Handed to a system call as a C string, the path
    // would read as just a.
    const QString path = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.fil");
    // The name the path would be cut down to is put there on purpose: were it cut, fileExists
    // would say yes and the save would overwrite this file.
    share.write(QStringLiteral("a"), "x");
    EXPECT_FALSE(folder.fileExists(path));
    const auto error = storeErrorOf([&] { folder.save(path, Lines{"y"}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    EXPECT_EQ(share.read(QStringLiteral("a")), QByteArray("x"));
    EXPECT_EQ(storeErrorOf([&] { folder.load(path); })->kind(), store::StoreError::Kind::Open);
}

// A write that fails leaves the old file byte for byte and no temporary file.
void expectFailedWriteKeepsOldFile(const TempShare& share, const SharedFolder& folder, const QString& reason)
{
    // Contents and listing are taken before the attempt, so the helper works with whatever file
    // its caller has set up, provided text.fil exists.
    const QByteArray old = share.read(QStringLiteral("text.fil"));
    const QStringList before = entriesOf(share.root());
    // 2000 lines of 100 bytes, each with CR LF, make 204,000 bytes, far more than the 4096 that
    // the file size test allows.
    const Lines big(2000, QByteArray(100, 'z'));
    // The message must name the target, not the temporary file the write really failed on.
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("text.fil"), big); }),
              QStringLiteral("Cannot create file \"%1/text.fil\". %2").arg(share.root(), reason));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), old);
    EXPECT_EQ(entriesOf(share.root()), before);
}

TEST_F(Folder, WriteFailingForFileSizeLeavesOldFile)
{
    // Written before the limit is set, so the old contents are in place whatever the limit does.
    share.write(QStringLiteral("text.fil"), crlf({"старое", "содержимое"}));
    FileSizeLimit limit(4096);
    expectFailedWriteKeepsOldFile(share, folder,
                                  QStringLiteral("The file is too large: the file size limit is exceeded"));
}

// A tmpfs of 64 KiB mounted for one test (as root), unmounted when it goes.
class SmallFileSystem {
public:
    // Throws nothing and reports nothing: without a temporary folder, the mount program or the
    // right to mount, mounted() just stays false, and a test has to ask it before using the path.
    SmallFileSystem()
    {
        if (!m_dir.isValid())
            return;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=64k"), QStringLiteral("tmpfs"), m_dir.path()});
        // The order matters: waitForFinished is false for a program that did not start or ran
        // beyond 10,000 ms, and an exit code means something only after a normal exit.
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    // The body of a destructor runs before the members are destroyed, so the file system is
    // unmounted before the temporary folder that carries it is removed.
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(m_dir.path() + QLatin1Char('/') + name);
        // ASSERT leaves this method only; the calling test is marked as failed but goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so an expected empty result does not prove by
    // itself that the file is there.
    QByteArray read(const QString& name) const
    {
        QFile f(m_dir.path() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// end the test itself. It expands to a bare if, so an else written after it would attach to that
// if.
#define REQUIRE_SMALL_FILE_SYSTEM(fs)                                                                                  \
    if (!(fs).mounted())                                                                                               \
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)"

TEST(FullDisk, WriteOnAFullFileSystemLeavesOldFile)
{
    SmallFileSystem fs;
    REQUIRE_SMALL_FILE_SYSTEM(fs);
    fs.write(QStringLiteral("text.fil"), "old\r\n");
    // Built after the file system object and therefore destroyed before it: a descriptor still
    // open on the mount would make the unmount fail as busy.
    SharedFolder folder(fs.path());
    const QStringList before = entriesOf(fs.path());
    // 204,000 bytes against a file system of 65,536, so the new contents cannot fit even though
    // the old file is tiny.
    const Lines big(2000, QByteArray(100, 'z'));
    EXPECT_EQ(
        messageOf([&] { folder.save(QStringLiteral("text.fil"), big); }),
        QStringLiteral("Cannot create file \"%1/text.fil\". The disk of the shared folder is full, no space is left")
            .arg(fs.path()));
    EXPECT_EQ(fs.read(QStringLiteral("text.fil")), QByteArray("old\r\n"));
    // The listing also shows that the partly written temporary file is gone, which would otherwise
    // go on filling the disk.
    EXPECT_EQ(entriesOf(fs.path()), before);
}

TEST_F(Folder, ReadOnlyFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file, so a read-only file cannot be shown to refuse a write";
    // A rename over a file asks for write permission on the folder, not on the file, so the system
    // alone would let a read-only file be replaced; the refusal has to come from the store.
    share.write(QStringLiteral("text.fil"), "old\r\n");
    ::chmod(QFile::encodeName(full(QStringLiteral("text.fil"))).constData(), 0444);
    expectFailedWriteKeepsOldFile(share, folder, QStringLiteral("Permission denied"));
}

// One call at a time and side by side alike: the mode, which the umask takes the group's
// write from at the create, is set again.
TEST_F(Folder, SavesLeaveNoTemporaryFilesAndKeepPermissions)
{
    // With 022 a file created with mode 0660 ends up as 0640, so the check for 0660 below holds
    // only if the mode is set once more after the create.
    const mode_t umaskWas = ::umask(022);
    // The umask belongs to the whole process and the other setting is static, so both would leak
    // into later tests. The guard puts them back even when an ASSERT leaves the test early.
    const auto asTheShareIs = qScopeGuard([umaskWas] {
        store::SharedFolder::setSideBySideForTesting(std::nullopt);
        ::umask(umaskWas);
    });
    for (const bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "one call at a time");
        store::SharedFolder::setSideBySideForTesting(sideBySide);
        share.write(QStringLiteral("text.fil"), "a\r\n");
        ::chmod(QFile::encodeName(full(QStringLiteral("text.fil"))).constData(), 0660);
        // Asked for as Text.fil while the disk has text.fil: twenty replaces have to keep one
        // entry in the old spelling, and the last number written is 19.
        for (int i = 0; i < 20; ++i)
            folder.save(QStringLiteral("Text.fil"), Lines{QByteArray::number(i)});
        EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("19\r\n"));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(full(QStringLiteral("text.fil"))).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    }
}

// Where the mode alone tells a read-only file (a FUSE share, whose local check says nothing of
// the server's rights), one without any write bit is refused as a write would be, root or not;
// any other is replaced and keeps its mode.
TEST_F(Folder, AReplaceJudgedByModeRefusesOnlyAFileWithoutWriteBits)
{
    const struct {
        mode_t mode;
        bool replaced;
    } cases[] = {{0444, false}, {0400, false}, {0644, true}, {0604, true}};
    const QByteArray path = QFile::encodeName(full(QStringLiteral("text.fil")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        share.write(QStringLiteral("text.fil"), "old\r\n");
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        store::fileio::Seen seen;
        seen.exists = true;
        seen.writableByMode = true;
        ASSERT_EQ(store::os::statAt(store::os::CurrentFolder, path.constData(), &seen.st, 0), 0);
        std::optional<store::StoreError> error;
        try {
            store::fileio::replaceAt(store::fileio::placeBelow(share.root(), {QStringLiteral("text.fil")}), "new\r\n",
                                     &seen);
        } catch (const store::StoreError& e) {
            error = e;
        }
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray(c.replaced ? "new\r\n" : "old\r\n"));
        struct stat st;
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.replaced)
            EXPECT_FALSE(error) << error->message().toStdString();
        else
            EXPECT_TRUE(error && error->message().endsWith(QStringLiteral("Permission denied")));
        EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
        ::chmod(path.constData(), 0644);
    }
}

TEST_F(Folder, IdentityChangesWithEveryWrite)
{
    EXPECT_FALSE(folder.identity(QStringLiteral("text.fil")));
    folder.save(QStringLiteral("text.fil"), Lines{"a"});
    const auto first = folder.identity(QStringLiteral("text.fil"));
    ASSERT_TRUE(first);
    // The letter a with its CR LF, three bytes.
    EXPECT_EQ(first->size, 3);
    // The identity belongs to the file found and not to the name asked for, so another letter case
    // gives the same one.
    EXPECT_EQ(folder.identity(QStringLiteral("TEXT.fil")), first);
    // loadBytes reports the identity of the file it read through this argument, and with no write
    // in between it equals the one asked for separately.
    store::FileIdentity loaded;
    folder.loadBytes(QStringLiteral("text.fil"), &loaded);
    EXPECT_EQ(loaded, *first);
    // The very same contents again: size and bytes do not change, so the new identity has to come
    // from the file having been replaced.
    folder.save(QStringLiteral("text.fil"), Lines{"a"});
    EXPECT_NE(folder.identity(QStringLiteral("text.fil")), first);
}

// ---- A replace on a network share --------------------------------------------------

// Stand-ins for the rename at the end of a replace, acting as SMB does: a rename over a file
// another host holds open fails with EEXIST for a while.
struct RenameScript {
    static inline int calls = 0;
    static inline int busyFor = 0;                 // calls that fail with EEXIST first
    static inline bool flagsUnknown = false;       // renameat2's flags refused (a FUSE mount)
    static inline const char* appearing = nullptr; // a file put in place just before the rename
    static inline std::vector<unsigned> flagsSeen;

    static int rename(int fromDir, const char* from, int dir, const char* to, unsigned flags)
    {
        ++calls;
        flagsSeen.push_back(flags);
        if (appearing) {
            const int fd = ::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                EXPECT_EQ(::write(fd, appearing, std::strlen(appearing)), ssize_t(std::strlen(appearing)));
                ::close(fd);
            }
        }
        if (calls <= busyFor) {
            errno = EEXIST;
            return -1;
        }
        if (flags && flagsUnknown) {
            errno = EINVAL;
            return -1;
        }
        return store::os::renameAt(fromDir, from, dir, to, flags);
    }
};

class NetworkReplace : public Folder {
protected:
    // The members are static and would carry one test's counts and flags into the next, so they
    // are all cleared before the hook goes in.
    void SetUp() override
    {
        RenameScript::calls = 0;
        RenameScript::busyFor = 0;
        RenameScript::flagsUnknown = false;
        RenameScript::appearing = nullptr;
        RenameScript::flagsSeen.clear();
        store::fileio::setRenameForTesting(&RenameScript::rename);
    }
    // Runs after a failed assertion as well, so the scripted rename cannot reach the tests that
    // follow; a null pointer brings the real one back.
    void TearDown() override { store::fileio::setRenameForTesting(nullptr); }
};

TEST_F(NetworkReplace, ABusyRenameIsRetriedThenWorks)
{
    share.write(QStringLiteral("text.fil"), "old\r\n");
    RenameScript::busyFor = 5;
    folder.save(QStringLiteral("text.fil"), Lines{"new"});
    // Five busy answers and the one that worked.
    EXPECT_EQ(RenameScript::calls, 6);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("new\r\n"));
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
}

TEST_F(NetworkReplace, ARenameBusyForLongFailsAndLeavesTheOldFile)
{
    share.write(QStringLiteral("text.fil"), "old\r\n");
    // Far more failures than the store has time for, so it is the store's own patience that ends
    // the attempts.
    RenameScript::busyFor = 1000000;
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("text.fil"), Lines{"new"}); }),
              QStringLiteral("Cannot create file \"%1\". File exists").arg(full(QStringLiteral("text.fil"))));
    EXPECT_GT(RenameScript::calls, 5) << "retried with pauses for about a second";
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("old\r\n"));
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
}

TEST_F(NetworkReplace, ANewFileNeverWipesOneThatCameBackMeanwhile)
{
    // Missing when the replace looked, back (another host's replace done) before the rename.
    RenameScript::appearing = "theirs\r\n";
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("text.fil"), Lines{"mine"}); }),
              QStringLiteral("Cannot create file \"%1\". File exists").arg(full(QStringLiteral("text.fil"))));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("theirs\r\n"));
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
    ASSERT_FALSE(RenameScript::flagsSeen.empty());
    EXPECT_EQ(RenameScript::flagsSeen.front(), unsigned(store::os::NoReplace));
}

TEST_F(NetworkReplace, WithoutRenameFlagsANewFileIsRenamedPlainly)
{
    RenameScript::flagsUnknown = true;
    folder.save(QStringLiteral("text.fil"), Lines{"mine"});
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("mine\r\n"));
    EXPECT_EQ(RenameScript::flagsSeen, (std::vector<unsigned>{store::os::NoReplace, 0}));
    // An existing file is replaced by a plain rename from the start.
    RenameScript::flagsSeen.clear();
    folder.save(QStringLiteral("text.fil"), Lines{"again"});
    EXPECT_EQ(RenameScript::flagsSeen, std::vector<unsigned>{0});
}

// A rename as smbnetfs has the server make it: over an existing file, the old file removed
// first, then the rename into the name left empty, which the share may answer with an error
// (refused, or made and answered EIO) from the script, in turn.
struct SmbRename {
    static inline const char* target = nullptr;
    static inline std::vector<int> answers; // errno for the rename into the empty name; negative: made first
    static inline int emptied = 0;          // times the old file was removed
    static int rename(int fromDir, const char* from, int dir, const char* to, unsigned flags)
    {
        struct stat st;
        if (!flags && ::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (::unlinkat(dir, to, 0) != 0)
                return -1;
            ++emptied;
        }
        if (std::strcmp(to, target) == 0 && !answers.empty()) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            if (answer < 0 && store::os::renameAt(fromDir, from, dir, to, flags) != 0)
                return -1;
            errno = std::abs(answer);
            return -1;
        }
        return store::os::renameAt(fromDir, from, dir, to, flags);
    }
};

// Locked steps that raise a profile's counter while the share answers the rename into the
// emptied name in every way seen on SMB: after each step the profile is there with the raise,
// and nothing but it is left.
TEST_F(Folder, AReplaceWhoseShareRemovedTheOldFileFirstAlwaysPutsTheNewOneThere)
{
    struct Case {
        const char* what;
        std::vector<int> answers;
    } const cases[] = {
        {"answered", {}},
        {"answered EIO twice", {EIO, EIO}},
        {"made, answered EIO", {-EIO}},
        {"a reader's sharing violation for over a second", std::vector<int>(12, EBUSY)},
        {"the name said taken, then a reader's sharing violation", {EEXIST, EBUSY, EACCES}},
    };
    share.writeProfile(QStringLiteral("Default"));
    const QString profile = QStringLiteral("Users/Default.fil");
    SmbRename::target = "Default.fil";
    store::fileio::setRenameForTesting(&SmbRename::rename);
    const auto realRename = qScopeGuard([] { store::fileio::setRenameForTesting(nullptr); });
    int raised = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmbRename::answers = c.answers;
        SmbRename::emptied = 0;
        EXPECT_NO_THROW(store::incrementCounter(folder, profile, store::profile::MessagesWritten));
        ++raised;
        EXPECT_EQ(SmbRename::emptied, 1) << "the share removed the old file once";
        EXPECT_TRUE(SmbRename::answers.empty());
        ASSERT_TRUE(share.exists(profile));
        EXPECT_EQ(store::lineAt(folder.load(profile), store::profile::MessagesWritten), QByteArray::number(raised));
        EXPECT_EQ(entriesOf(share.path(QStringLiteral("Users"))), QStringList{QStringLiteral("Default.fil")});
        EXPECT_FALSE(share.exists(QStringLiteral(".razeve-chat.lock")));
    }
    // Where the new file cannot be put there at all (its folder gone), the failure says that
    // the file is missing instead of that nothing changed.
    SmbRename::answers = {EIO, ENOENT};
    EXPECT_EQ(messageOf([&] { store::incrementCounter(folder, profile, store::profile::MessagesWritten); }),
              QStringLiteral("Cannot create file \"%1\". The share removed the old file and refused the new one: the "
                             "file is missing until it is written again")
                  .arg(full(profile)));
    EXPECT_FALSE(share.exists(profile));
}

// A create that the server carries out but answers with EIO, as smbnetfs under load does.
struct CreateScript {
    static inline int failures = 0; // creates still to answer so
    static inline int calls = 0;
    static int create(int dir, const char* name, unsigned flags, unsigned mode)
    {
        ++calls;
        const int fd = store::os::openAt(dir, name, flags, mode);
        if (fd < 0 || failures == 0)
            return fd;
        --failures;
        ::close(fd);
        errno = EIO;
        return -1;
    }
};

TEST_F(Folder, ACreateAnsweredWithAnIoErrorLeavesNoTemporaryFile)
{
    struct Case {
        const char* what;
        int failures;
        // Doubles as the switch between the two halves of the loop body below.
        const char* after; // the file after the save; nullptr: the save fails
    } const cases[] = {
        {"twice, then answered", 2, "new\r\n"},
        {"every time", 1000, nullptr},
    };
    for (const Case& c : cases) {
        share.write(QStringLiteral("text.fil"), "old\r\n");
        CreateScript::failures = c.failures;
        CreateScript::calls = 0;
        store::fileio::setCreateForTesting(&CreateScript::create);
        const auto save = [&] { folder.save(QStringLiteral("text.fil"), Lines{"new"}); };
        if (c.after) {
            EXPECT_NO_THROW(save()) << c.what;
            // Two creates answered with EIO and a third that succeeds make three calls, which
            // shows that the store stops asking once it has an answer.
            EXPECT_EQ(CreateScript::calls, c.failures + 1) << c.what;
        } else {
            EXPECT_EQ(
                messageOf(save),
                QStringLiteral("Cannot create file \"%1\". Input/output error").arg(full(QStringLiteral("text.fil"))))
                << c.what;
        }
        store::fileio::setCreateForTesting(nullptr);
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray(c.after ? c.after : "old\r\n")) << c.what;
        // Each create answered with EIO left a file behind, so a single entry here means the store
        // removed every one of them, in the failing case too.
        EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")}) << c.what;
    }
}

// An append that makes its file, answered EIO by a share that made it: the file is looked at
// again and written once, with the mode a file made so has.
TEST_F(Folder, AnAppendsCreateAnsweredWithAnIoErrorWritesTheFileOnce)
{
    // A group's folder, whose new files want group write whatever the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(share.root()).constData(), 02775), 0);
    const mode_t umaskWas = ::umask(022);
    const auto umaskBack = qScopeGuard([umaskWas] { ::umask(umaskWas); });
    // Made with the real create, to learn the mode instead of writing a number into the test; the
    // file made after an EIO has to match it.
    folder.appendBytes(QStringLiteral("made.fil"), "x\r\n"); // the mode an append's new file has
    struct stat made;
    ASSERT_EQ(::stat(QFile::encodeName(full(QStringLiteral("made.fil"))).constData(), &made), 0);
    CreateScript::failures = 1;
    store::fileio::setCreateForTesting(&CreateScript::create);
    const auto realCreate = qScopeGuard([] { store::fileio::setCreateForTesting(nullptr); });
    EXPECT_NO_THROW(folder.appendBytes(QStringLiteral("journal.fil"), "ours\r\n"));
    // Shows that the one scripted failure was really used up; otherwise the test would pass
    // without having tried anything.
    EXPECT_EQ(CreateScript::failures, 0);
    EXPECT_EQ(share.read(QStringLiteral("journal.fil")), QByteArray("ours\r\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(full(QStringLiteral("journal.fil"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, made.st_mode & 07777);
}

// A removal the share refuses with EIO while refusing is set.
struct RemoveScript {
    static inline bool refusing = false;
    static int remove(int dir, const char* name, unsigned flags)
    {
        if (refusing) {
            errno = EIO;
            return -1;
        }
        return store::os::removeAt(dir, name, flags);
    }
};

TEST_F(Folder, ATemporaryFileTheShareWouldNotRemoveGoesAtTheNextReplace)
{
    share.write(QStringLiteral("text.fil"), "old\r\n");
    CreateScript::failures = 1000;
    store::fileio::setCreateForTesting(&CreateScript::create);
    // With creates failing after making their files and removals refused too, the save can neither
    // finish nor tidy up, which is the only way here to get left-overs.
    RemoveScript::refusing = true;
    store::fileio::setRemoveForTesting(&RemoveScript::remove);
    EXPECT_TRUE(storeErrorOf([&] { folder.save(QStringLiteral("text.fil"), Lines{"new"}); }));
    store::fileio::setCreateForTesting(nullptr);
    EXPECT_GT(entriesOf(share.root()).size(), 1) << "the share refused every removal";
    RemoveScript::refusing = false;
    // A replace of another file in the same folder clears what the failed save of text.fil left.
    // The hook is still in, but now passes removals on.
    folder.save(QStringLiteral("Other.fil"), Lines{"x"});
    store::fileio::setRemoveForTesting(nullptr);
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Other.fil"), QStringLiteral("text.fil")}));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("old\r\n"));
}

// A stat the share answers with EIO while failures remain.
struct StatScript {
    static inline int failures = 0;
    static inline int calls = 0;
    static int stat(int dir, const char* name, store::os::Stat* st, unsigned flags)
    {
        ++calls;
        if (failures > 0) {
            --failures;
            errno = EIO;
            return -1;
        }
        return store::os::statAt(dir, name, st, flags);
    }
};

// A save after a load of the same file within one hold replaces the file as the load found it,
// without a look of its own (a round trip or two on a network share): it keeps the file's mode
// and its spelling on disk. A save in a later hold looks again.
TEST_F(Folder, ASaveAfterALoadInOneHoldReplacesTheFileAsTheLoadFoundIt)
{
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    share.write(QStringLiteral("Users/Bob.fil"), "1\r\n");
    const QByteArray path = QFile::encodeName(full(QStringLiteral("Users/Bob.fil")));
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    // Put in for its counter alone: the test compares the number of looks before and after a save,
    // while the answers come from the real fstatat.
    store::fileio::setStatForTesting(&StatScript::stat);
    const auto realStat = qScopeGuard([] { store::fileio::setStatForTesting(nullptr); });
    StatScript::calls = 0;
    {
        const auto held = folder.lock();
        // Loaded as bob.fil while the disk has Bob.fil, so the save that follows without a look
        // must still know the spelling found by the load.
        EXPECT_EQ(folder.load(QStringLiteral("Users/bob.fil")), Lines{"1"});
        const int beforeSave = StatScript::calls;
        folder.save(QStringLiteral("Users/bob.fil"), Lines{"2"});
        EXPECT_EQ(StatScript::calls, beforeSave) << "no look at the file of its own";
        folder.save(QStringLiteral("Users/bob.fil"), Lines{"3"});
        EXPECT_GT(StatScript::calls, beforeSave) << "a second save looks: the file is its first save's";
    }
    EXPECT_EQ(entriesOf(full(QStringLiteral("Users"))), QStringList{QStringLiteral("Bob.fil")});
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), QByteArray("3\r\n"));
    struct stat st;
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const int afterHold = StatScript::calls;
    folder.save(QStringLiteral("Users/Bob.fil"), Lines{"4"});
    EXPECT_GT(StatScript::calls, afterHold) << "a save outside the hold looks";
}

// A share that cannot say for a moment is asked again; one that cannot say for long fails
// aloud. Never "no such file": a registration would then replace the profile that is there.
TEST_F(Folder, AnExistenceTestTheShareCannotAnswerIsNeverNo)
{
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    share.write(QStringLiteral("Users/Bob.fil"), "1\r\n");
    store::fileio::setStatForTesting(&StatScript::stat);
    // Three failures are few enough to be waited out by asking again; that the count reaches 0
    // shows the yes came from a real answer after them.
    StatScript::failures = 3;
    EXPECT_TRUE(folder.fileExists(QStringLiteral("Users/Bob.fil")));
    EXPECT_EQ(StatScript::failures, 0);
    // Never used up within one call, so the store has to give up by itself and throw.
    StatScript::failures = 1000000;
    EXPECT_EQ(messageOf([&] { folder.fileExists(QStringLiteral("Users/Bob.fil")); }),
              QStringLiteral("Cannot open file \"%1\". Input/output error").arg(full(QStringLiteral("Users/Bob.fil"))));
    // Making a profile begins with the same question. It must end in an error, and the check of
    // the file's bytes further down shows that the existing profile was not replaced.
    EXPECT_TRUE(storeErrorOf([&] { store::createProfile(folder, QStringLiteral("Bob"), Lines{"new"}); }));
    // Static, so it has to go back to 0 for the tests that come later.
    StatScript::failures = 0;
    store::fileio::setStatForTesting(nullptr);
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), QByteArray("1\r\n"));
}

// A read the share cannot answer for a moment (smbnetfs's EIO) is made again; one it cannot
// answer for long fails with the share's error, not with a file taken for empty or missing.
TEST_F(Folder, AReadTheShareCannotAnswerForAMomentIsMadeAgain)
{
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    share.write(QStringLiteral("Users/Bob.fil"), "1\r\n2\r\n");
    store::fileio::setStatForTesting(&StatScript::stat);
    StatScript::failures = 3;
    EXPECT_EQ(folder.load(QStringLiteral("Users/Bob.fil")), (Lines{"1", "2"}));
    EXPECT_EQ(StatScript::failures, 0);
    // An append's looks before its write likewise, and it then writes once.
    StatScript::failures = 3;
    folder.appendBytes(QStringLiteral("Users/Bob.fil"), "3\r\n");
    EXPECT_EQ(StatScript::failures, 0);
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), QByteArray("1\r\n2\r\n3\r\n"));
    StatScript::failures = 1000000;
    EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("Users/Bob.fil")); }),
              QStringLiteral("Cannot open file \"%1\". Input/output error").arg(full(QStringLiteral("Users/Bob.fil"))));
    StatScript::failures = 0;
    store::fileio::setStatForTesting(nullptr);
}

// ---- Appending in place ----------------------------------------------------------------

struct CompletionCase {
    const char* label;
    const char* before;
    const char* after;
};

// Joins the fixture with a table row, so that each row runs as a test of its own on a fresh share.
class AppendCompletesTheLastLine : public Folder, public testing::WithParamInterface<CompletionCase> { };

TEST_P(AppendCompletesTheLastLine, ThenAddsTheBytes)
{
    const CompletionCase& c = GetParam();
    share.write(QStringLiteral("text.fil"), c.before);
    folder.appendBytes(QStringLiteral("Text.fil"), "new\r\n");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray(c.after)) << c.label;
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")});
}

// What is added first depends on the last bytes: nothing after CR LF, after LF or in an empty
// file, a lone LF after a CR, and CR LF after anything else. So b followed by CR gains one byte
// and a bare b gains two. Line ends already in the file are not rewritten, as the LF rows show.
const CompletionCase CompletionCases[] = {
    {"empty file", "", "new\r\n"},
    {"ends with CR LF", "a\r\nb\r\n", "a\r\nb\r\nnew\r\n"},
    {"ends with LF", "a\nb\n", "a\nb\nnew\r\n"},
    {"ends with CR", "a\r\nb\r", "a\r\nb\r\nnew\r\n"},
    {"no final line end", "a\r\nb", "a\r\nb\r\nnew\r\n"},
    {"ends with an empty line", "a\r\n\r\n", "a\r\n\r\nnew\r\n"},
    {"a lone LF", "\n", "\nnew\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, AppendCompletesTheLastLine, testing::ValuesIn(CompletionCases));

TEST_F(Folder, AppendCreatesAMissingFileInTheCallersSpelling)
{
    // At a usual umask (whatever the test's caller has), in a folder others may read.
    const mode_t mask = ::umask(022);
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    folder.appendBytes(QStringLiteral("users/Пётр.fil"), "1\r\n");
    folder.appendBytes(QStringLiteral("USERS/пётр.FIL"), "2");
    ::umask(mask);
    EXPECT_EQ(entriesOf(full(QStringLiteral("Users"))), QStringList{QStringLiteral("Пётр.fil")});
    EXPECT_EQ(share.read(QStringLiteral("Users/Пётр.fil")), QByteArray("1\r\n2"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(full(QStringLiteral("Users/Пётр.fil"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("nothing/x.fil"), "x"); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory")
                  .arg(full(QStringLiteral("nothing/x.fil"))));
    EXPECT_FALSE(QFileInfo::exists(full(QStringLiteral("nothing"))));
}

TEST_F(Folder, AppendRefusesWhatIsNoRegularFileAndTouchesNothingBehindIt)
{
    // Everything the links lead to lies outside the share, so anything that got through a link
    // shows up here.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.path() + QStringLiteral("/target.fil");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("outside\r\n");
    }
    const QByteArray targetName = QFile::encodeName(target);
    ASSERT_EQ(::symlink(targetName.constData(), QFile::encodeName(full(QStringLiteral("link.fil"))).constData()), 0);
    ASSERT_EQ(::symlink("nowhere.fil", QFile::encodeName(full(QStringLiteral("dangling.fil"))).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(full(QStringLiteral("fifo.fil"))).constData(), 0644), 0);
    QDir(share.root()).mkdir(QStringLiteral("folder.fil"));
    QDir(outside.path()).mkdir(QStringLiteral("Users"));
    // The folder part itself is a link this time. Following it would create Bob.fil in the folder
    // outside although the last component looks harmless.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + QStringLiteral("/Users")).constData(),
                        QFile::encodeName(full(QStringLiteral("Users"))).constData()),
              0);
    const QStringList before = entriesOf(share.root());

    // named is the entry the message has to blame, in its spelling on disk. For Users/Bob.fil that
    // is the link Users and not the file below it, and LINK.fil is reported as link.fil.
    const struct {
        const char* path;
        QString named;
        const char* reason;
    } cases[] = {
        {"link.fil", full(QStringLiteral("link.fil")), "Is a symbolic link"},
        {"LINK.fil", full(QStringLiteral("link.fil")), "Is a symbolic link"},
        {"dangling.fil", full(QStringLiteral("dangling.fil")), "Is a symbolic link"},
        {"fifo.fil", full(QStringLiteral("fifo.fil")), "Not a regular file"},
        {"folder.fil", full(QStringLiteral("folder.fil")), "Is a directory"},
        {"Users/Bob.fil", full(QStringLiteral("Users")), "Is a symbolic link"},
        {"users/Bob.fil", full(QStringLiteral("Users")), "Is a symbolic link"},
    };
    withoutWaitingOn(full(QStringLiteral("fifo.fil")), [&] {
        for (const auto& c : cases) {
            EXPECT_EQ(messageOf([&] { folder.appendBytes(QString::fromUtf8(c.path), "x\r\n"); }),
                      QStringLiteral("Cannot create file \"%1\". %2").arg(c.named, QString::fromUtf8(c.reason)))
                << c.path;
        }
    });
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The link's target keeps its bytes, and the listings that follow show that nothing was made
    // outside or inside the share, not even the target of the dangling link.
    EXPECT_EQ(f.readAll(), QByteArray("outside\r\n"));
    EXPECT_EQ(entriesOf(outside.path()), (QStringList{QStringLiteral("Users"), QStringLiteral("target.fil")}));
    EXPECT_TRUE(entriesOf(outside.path() + QStringLiteral("/Users")).isEmpty());
    EXPECT_EQ(entriesOf(share.root()), before);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(full(QStringLiteral("fifo.fil"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An append that fails, first when the line end it adds still fits, then for the bytes: the
// file is back at its old size, and a file the append created is gone again.
void expectFailedAppendKeepsFile(const QString& root,
                                 const std::function<void(const QString&, const QByteArray&)>& write,
                                 const std::function<QByteArray(const QString&)>& read, const QString& reason)
{
    const SharedFolder folder(root);
    // 81,920 bytes, which fit neither below the file size limit of 4096 nor on the file system of
    // 65,536 that the two callers set up.
    const QByteArray big(80 * 1024, 'z');
    // The first and last forms need no completion, torn needs CR LF and torn with CR only LF.
    // Those bytes are written before the failure, so the undoing has to go back to the size before
    // them, not to the size before the big write.
    for (const QByteArray& old : {QByteArray("old\r\n"), QByteArray("torn"), QByteArray("torn\r"), QByteArray()}) {
        write(QStringLiteral("text.fil"), old);
        EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("text.fil"), big); }),
                  QStringLiteral("Cannot create file \"%1/text.fil\". %2").arg(root, reason));
        EXPECT_EQ(read(QStringLiteral("text.fil")), old);
    }
    EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("new.fil"), big); }),
              QStringLiteral("Cannot create file \"%1/new.fil\". %2").arg(root, reason));
    // new.fil did not exist before, so undoing its append means removing it and not leaving it
    // empty.
    EXPECT_EQ(entriesOf(root), QStringList{QStringLiteral("text.fil")});
}

TEST_F(Folder, AppendFailingForFileSizeLeavesTheFileAsItWas)
{
    FileSizeLimit limit(4096);
    // The two callers keep their files in different helpers, so writing and reading are handed
    // over as functions.
    expectFailedAppendKeepsFile(
        share.root(), [&](const QString& n, const QByteArray& b) { share.write(n, b); },
        [&](const QString& n) { return share.read(n); },
        QStringLiteral("The file is too large: the file size limit is exceeded"));
}

TEST(FullDisk, AppendOnAFullFileSystemLeavesTheFileAsItWas)
{
    SmallFileSystem fs;
    REQUIRE_SMALL_FILE_SYSTEM(fs);
    expectFailedAppendKeepsFile(
        fs.path(), [&](const QString& n, const QByteArray& b) { fs.write(n, b); },
        [&](const QString& n) { return fs.read(n); },
        QStringLiteral("The disk of the shared folder is full, no space is left"));
}

TEST_F(Folder, SurelyMissingOnlyWhenNothingComesBack)
{
    share.write(QStringLiteral("text.fil"), "a\r\n");
    QDir(share.root()).mkdir(QStringLiteral("folder.fil"));
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(full(QStringLiteral("link.fil"))).constData()), 0);
    // Found under another letter case, so it is not missing. The folder and the link below count
    // as missing because no regular file is there.
    EXPECT_FALSE(folder.surelyMissing(QStringLiteral("TEXT.fil")));
    // No regular file: the write that follows refuses what is there, with its reason.
    EXPECT_TRUE(folder.surelyMissing(QStringLiteral("folder.fil")));
    EXPECT_TRUE(folder.surelyMissing(QStringLiteral("link.fil")));
    EXPECT_TRUE(folder.surelyMissing(QStringLiteral("nothing/text.fil")));
    EXPECT_TRUE(folder.surelyMissing(QStringLiteral("missing.fil")));
    // 300 characters are beyond the 255 bytes Linux allows for a name, so the lookup fails for
    // another reason than an absent file, and the answer is still that it is missing.
    EXPECT_TRUE(folder.surelyMissing(QString(300, QLatin1Char('n'))));

    // Missing for an instant, as during another host's replace on SMB: put back after 100 ms
    // (by a rename, as a replace does), under another letter case than asked for.
    share.write(QStringLiteral("spare"), "b\r\n");
    // The rename happens while the next line is waiting; get() then waits for it and gives its
    // result, so a rename that failed is not mistaken for a fault of the store.
    auto putBack = renameLater(full(QStringLiteral("spare")), full(QStringLiteral("Log.fil")));
    EXPECT_FALSE(folder.surelyMissing(QStringLiteral("log.fil")));
    EXPECT_EQ(putBack.get(), 0);
}

TEST_F(Folder, AFileFoundMissingThroughAWholeWaitIsNotWaitedForAgain)
{
    const QString missing = QStringLiteral("Cannot open file \"%1\". No such file or directory")
                                .arg(full(QStringLiteral("text.fil")));
    // The first load waits its whole time in vain, and that outcome is what the folder object
    // keeps for the next one.
    EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("text.fil")); }), missing);
    // A tick that fails at every turn for a file that is gone does not wait a second each time.
    share.write(QStringLiteral("spare"), "b\r\n");
    auto putBack = renameLater(full(QStringLiteral("spare")), full(QStringLiteral("text.fil")));
    // The file comes back shortly after this call begins. A load that waited again would find it,
    // so the error proves that it did not wait.
    EXPECT_EQ(messageOf([&] { folder.load(QStringLiteral("text.fil")); }), missing);
    // Waits until the file is really in place, without which the load below could come too early.
    EXPECT_EQ(putBack.get(), 0);
    // Found again: from now on a moment's absence is waited out again.
    EXPECT_EQ(folder.load(QStringLiteral("text.fil")), Lines{"b"});
    ASSERT_EQ(::rename(QFile::encodeName(full(QStringLiteral("text.fil"))).constData(),
                       QFile::encodeName(full(QStringLiteral("spare"))).constData()),
              0);
    putBack = renameLater(full(QStringLiteral("spare")), full(QStringLiteral("text.fil")));
    // The successful load above cleared what was remembered, so this one waits again and sees the
    // file return.
    EXPECT_EQ(folder.load(QStringLiteral("text.fil")), Lines{"b"});
    EXPECT_EQ(putBack.get(), 0);
}

TEST_F(Folder, LoadWaitsOutAFileMissingForAnInstant)
{
    share.write(QStringLiteral("spare"), "b\r\n");
    auto putBack = renameLater(full(QStringLiteral("spare")), full(QStringLiteral("text.fil")));
    EXPECT_EQ(folder.load(QStringLiteral("text.fil")), Lines{"b"});
    EXPECT_EQ(putBack.get(), 0);
}

TEST_F(Folder, LockIsReentrantWithinOneFolderObject)
{
    const QString lockPath = full(SharedFolder::lockFileName());
    {
        // The lock shows on disk as an entry at this path, so its existence tells whether the lock
        // is held. The nested block checks it while two holders exist, after the inner one is
        // gone, and after both are.
        const auto outer = folder.lock();
        EXPECT_TRUE(QFileInfo::exists(lockPath));
        {
            const auto inner = folder.lock();
            EXPECT_TRUE(QFileInfo::exists(lockPath));
        }
        EXPECT_TRUE(QFileInfo::exists(lockPath)) << "the inner release must not free the outer lock";
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    // Taken once more to show that the nested holders left the count at zero: a count left too
    // high would hand out a lock without putting anything on disk.
    const auto again = folder.lock();
    EXPECT_TRUE(QFileInfo::exists(lockPath));
}

TEST(Lock, MissingSharedFolderFailsAtOnceNamingTheLock)
{
    TempShare share(false);
    // A folder that was never made, below a share that exists, so the failure comes from the
    // missing root and not from missing rights.
    const QString root = share.root() + QStringLiteral("/gone");
    SharedFolder folder(root);
    const auto error = storeErrorOf([&] { folder.lock(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Lock);
    EXPECT_EQ(error->message(),
              QStringLiteral("The shared folder cannot be locked: the lock folder \"%1/.razeve-chat.lock\" "
                             "could not be created (the shared folder does not exist). Nothing was written")
                  .arg(root));
}

} // namespace

namespace {

// Bytes one writer appended, as lines "<who> <n>", every one of which must be in the file
// once and whole.
QStringList missingOrBroken(const QByteArray& file, const char* who, int count)
{
    // A set, so a line that is in the file twice is not noticed here; the caller finds doubles by
    // comparing the total number of lines.
    QSet<QByteArray> lines;
    for (const QByteArray& line : store::splitLines(file))
        lines.insert(line);
    QStringList out;
    for (int i = 0; i < count; ++i) {
        // For ours and 7 the line looked for is exactly ours 7, so a line that was cut or mixed
        // with another counts as missing.
        const QByteArray line = QByteArray(who) + ' ' + QByteArray::number(i);
        if (!lines.contains(line))
            out.append(QString::fromLatin1(line));
    }
    return out;
}

// Appends bytes in one write, as another host would, without the lock.
void appendTo(const QString& path, const QByteArray& bytes)
{
    // With O_APPEND the kernel finds the end of the file at the moment of each write, so this
    // writer needs no look at the size before it.
    store::fileio::Fd fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    // One write call for the whole line, so that it is not put together from pieces with the other
    // writer's bytes between them.
    ASSERT_EQ(::write(fd.get(), bytes.constData(), size_t(bytes.size())), bytes.size());
}

} // namespace

// Another writer appends all the time without the lock (a host that lost it without knowing):
// each append lands at the end the file has at its write, so neither writer's lines are
// overwritten.
TEST_F(Folder, AppendsLandAtTheTrueEndWhileAnotherWriterAppends)
{
    share.write(QStringLiteral("text.fil"), QByteArray());
    constexpr int Count = 300;
    // Read by the thread while this one sets it, hence atomic.
    std::atomic<bool> done{false};
    // A plain int is enough: only the thread changes it, and it is read here after the join.
    int others = 0;
    // Writes until our appends are done, so that some land between an append's look at the
    // file and its write.
    std::thread other([&] {
        for (; !done; ++others)
            appendTo(full(QStringLiteral("text.fil")), "other " + QByteArray::number(others) + "\r\n");
    });
    for (int i = 0; i < Count; ++i)
        folder.appendBytes(QStringLiteral("text.fil"), "ours " + QByteArray::number(i) + "\r\n");
    done = true;
    other.join();
    const QByteArray file = share.read(QStringLiteral("text.fil"));
    EXPECT_EQ(missingOrBroken(file, "ours", Count), QStringList());
    EXPECT_EQ(missingOrBroken(file, "other", others).size(), 0);
    // An append that looked at the end while the other's line was half copied completes
    // that line, which is whole a moment later: an empty line more, nothing lost.
    const Lines lines = store::splitLines(file);
    // Nonempty lines must number exactly 300 plus what the other wrote. Together with the two
    // checks above, which find lines lost or broken, this rules out a line written twice.
    EXPECT_EQ(lines.size() - lines.count(QByteArray()), Count + others);
}

// The sync after an append fails (a network share that lost the write, a disk error). What
// landed is taken out again only while it is the file's end and the undoing is synced too;
// else the failure says the bytes may be in the file and must not be written again.
namespace syncs {
int failures = 0; // how many syncs fail from now on (-1: all)
std::function<void()> before;
// Reports failure without syncing anything. A count above 0 runs down to real syncs again, while
// -1 is never changed and so fails for good.
int failing(int fd)
{
    // Runs before the outcome is decided, at a moment when the append's bytes are already in the
    // file; that is where another writer's line can be slipped in behind them.
    if (before)
        before();
    if (failures == 0)
        return ::fsync(fd);
    if (failures > 0)
        --failures;
    errno = EIO;
    return -1;
}
} // namespace syncs

TEST_F(Folder, AnAppendWhoseSyncFailsIsUndoneOrReportedAsMaybeWritten)
{
    struct Case {
        const char* what;
        int failures;
        bool otherWriterFollows;
        bool mayHaveLanded;
    };
    // The file has 3 bytes, ours makes it 9, and the other writer's line makes it 16. In the last
    // row a cut back to 3 would take the other's line along, so ours has to stay and be reported
    // as possibly written.
    const Case cases[] = {
        {"the sync fails once: undone", 1, false, false},
        {"every sync fails, the undoing's too", -1, false, true},
        {"another writer's line follows ours: not cut away", 1, true, true},
    };
    const QString log = full(QStringLiteral("text.fil"));
    for (const Case& c : cases) {
        share.write(QStringLiteral("text.fil"), "a\r\n");
        syncs::failures = c.failures;
        syncs::before = [&] {
            if (c.otherWriterFollows) {
                appendTo(log, "other\r\n");
                syncs::before = nullptr;
            }
        };
        store::fileio::setSyncForTesting(syncs::failing);
        // Starts as false, the answer expected when the undoing worked; the store has to set it in
        // the two other rows.
        bool mayHaveLanded = false;
        const auto error = storeErrorOf(
            [&] { folder.appendBytes(QStringLiteral("text.fil"), "ours\r\n", &mayHaveLanded); });
        store::fileio::setSyncForTesting(nullptr);
        syncs::before = nullptr;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create) << c.what;
        EXPECT_EQ(mayHaveLanded, c.mayHaveLanded) << c.what;
        const QByteArray file = share.read(QStringLiteral("text.fil"));
        if (c.mayHaveLanded) {
            EXPECT_TRUE(error->message().contains(QStringLiteral("was not confirmed")))
                << error->message().toStdString();
            if (c.otherWriterFollows)
                EXPECT_EQ(file, "a\r\nours\r\nother\r\n") << c.what;
            else // the undoing took effect here, but its sync failed: either is possible
                EXPECT_TRUE(file == "a\r\n" || file == "a\r\nours\r\n") << c.what << ": " << file.toStdString();
        } else {
            EXPECT_EQ(error->message(), QStringLiteral("Cannot create file \"%1\". Input/output error").arg(log))
                << c.what;
            EXPECT_EQ(file, "a\r\n") << c.what << ": reported not written, so it is not in the file";
        }
    }
}

// On a FUSE share (smbnetfs under load) a sync answered with EIO is asked again, and the bytes
// the write put at the end are then read back: the line is in the file once, and no box says
// it is not.
TEST_F(Folder, AnAppendWhoseSyncAFuseShareAnswersWithAnIoErrorIsSyncedAgain)
{
    share.write(QStringLiteral("text.fil"), "a\r\n");
    // The test folder is not on a FUSE mount, so the behaviour meant for one is switched on by
    // hand; the guard hands the decision back to the store.
    store::SharedFolder::setSyncAgainForTesting(true);
    syncs::failures = 2;
    store::fileio::setSyncForTesting(syncs::failing);
    const auto asTheShareIs = qScopeGuard([] {
        store::fileio::setSyncForTesting(nullptr);
        store::SharedFolder::setSyncAgainForTesting(std::nullopt);
    });
    bool mayHaveLanded = false;
    EXPECT_NO_THROW(folder.appendBytes(QStringLiteral("text.fil"), "ours\r\n", &mayHaveLanded));
    // Both failures were met and a third sync was really made, so the success rests on a sync that
    // worked.
    EXPECT_EQ(syncs::failures, 0);
    EXPECT_FALSE(mayHaveLanded);
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("a\r\nours\r\n"));
}

// A write the share answers with EIO (smbnetfs under load), having written it or not, or
// whose bytes land later: what the log holds where it went tells, so that the line is in
// the file once and the answer says whether it is.
namespace appendWrites {
enum class Answer {
    NotWritten,
    Written,
    WrittenThenOther, // written, and another writer's line follows before the step looks
    OtherFirst,       // another writer's line lands where it would have gone; ours not written
    Later,            // written when the next write comes, or once the step is over
};
int failures = 0; // writes still to answer with EIO
Answer answer = Answer::NotWritten;
bool atOffset = false; // whether a late write lands at its place (SMB), not at the end then
QString log;
QByteArray late; // a late write's bytes and place (-1: the end as it is when it lands)
qint64 lateAt = -1;

void landLate()
{
    if (late.isEmpty())
        return;
    store::fileio::Fd fd(::open(QFile::encodeName(log).constData(), O_WRONLY | (lateAt < 0 ? O_APPEND : 0)));
    const ssize_t n = lateAt < 0 ? ::write(fd.get(), late.constData(), size_t(late.size()))
                                 : ::pwrite(fd.get(), late.constData(), size_t(late.size()), off_t(lateAt));
    EXPECT_EQ(n, late.size());
    late.clear();
}

// Where a write on fd goes: the end for an O_APPEND descriptor, else its position.
qint64 placeOf(int fd)
{
    struct stat st;
    if (::fcntl(fd, F_GETFL) & O_APPEND)
        return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
    return qint64(::lseek(fd, 0, SEEK_CUR));
}

std::int64_t failing(int fd, const void* bytes, std::int64_t size)
{
    landLate();
    if (failures == 0)
        return store::os::write(fd, bytes, size);
    --failures;
    switch (answer) {
    case Answer::NotWritten:
        break;
    case Answer::Written:
    case Answer::WrittenThenOther:
        if (store::os::write(fd, bytes, size) < 0)
            return -1;
        if (answer == Answer::WrittenThenOther)
            appendTo(log, "other\r\n");
        break;
    case Answer::OtherFirst:
        appendTo(log, "other\r\n");
        break;
    case Answer::Later:
        late = QByteArray(static_cast<const char*>(bytes), qsizetype(size));
        lateAt = atOffset ? placeOf(fd) : -1;
        break;
    }
    errno = EIO;
    return -1;
}
} // namespace appendWrites

TEST_F(Folder, AnAppendWriteAnsweredWithAnIoErrorIsInTheFileOnceOrReported)
{
    using appendWrites::Answer;
    const struct {
        const char* what;
        bool atOffset; // SMB: a write goes to the offset the client gives
        int failures;
        Answer answer;
        bool sent;         // else it fails saying the line may be in the file
        const char* after; // the file, once a late write has landed
    } cases[] = {
        // A share that appends at its own end (sshfs, a local disk): never written again.
        {"not written", false, 1, Answer::NotWritten, false, "a\r\n"},
        {"written, the answer lost", false, 1, Answer::Written, true, "a\r\nours\r\n"},
        {"written, another writer's line after it", false, 1, Answer::WrittenThenOther, true, "a\r\nours\r\nother\r\n"},
        {"another writer's line where it went", false, 1, Answer::OtherFirst, false, "a\r\nother\r\n"},
        {"lands after the step", false, 1, Answer::Later, false, "a\r\nours\r\n"},
        // SMB: made again at its place while the log still ends there.
        {"SMB: not written, twice", true, 2, Answer::NotWritten, true, "a\r\nours\r\n"},
        {"SMB: written, the answer lost", true, 1, Answer::Written, true, "a\r\nours\r\n"},
        {"SMB: lands at its place before the second write", true, 1, Answer::Later, true, "a\r\nours\r\n"},
        {"SMB: both writes land late", true, 2, Answer::Later, true, "a\r\nours\r\n"},
        {"SMB: written, another writer's line after it", true, 1, Answer::WrittenThenOther, true,
         "a\r\nours\r\nother\r\n"},
        {"SMB: another writer's line where it went, not written over", true, 1, Answer::OtherFirst, false,
         "a\r\nother\r\n"},
        {"SMB: never written", true, 1000000, Answer::NotWritten, false, "a\r\n"},
    };
    appendWrites::log = full(QStringLiteral("text.fil"));
    const auto asTheShareIs = qScopeGuard([] {
        store::fileio::setAppendWriteForTesting(nullptr);
        store::SharedFolder::setWritesAtOffsetForTesting(std::nullopt);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        share.write(QStringLiteral("text.fil"), "a\r\n");
        appendWrites::failures = c.failures;
        appendWrites::answer = c.answer;
        appendWrites::atOffset = c.atOffset;
        store::SharedFolder::setWritesAtOffsetForTesting(c.atOffset);
        store::fileio::setAppendWriteForTesting(appendWrites::failing);
        bool mayHaveLanded = false;
        std::optional<QString> message;
        try {
            folder.appendBytes(QStringLiteral("text.fil"), "ours\r\n", &mayHaveLanded);
        } catch (const store::StoreError& error) {
            message = error.message();
        }
        store::fileio::setAppendWriteForTesting(nullptr);
        appendWrites::landLate();
        if (c.sent) {
            EXPECT_EQ(message, std::nullopt);
        } else {
            EXPECT_EQ(message, QStringLiteral("The write to the file \"%1\" was not confirmed (Input/output "
                                              "error): what was added may be in the file already, do not "
                                              "repeat it")
                                   .arg(appendWrites::log));
        }
        EXPECT_EQ(mayHaveLanded, !c.sent);
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray(c.after));
    }
}

// A replace whose rename or sync the share answers with EIO (smbnetfs under load): made
// again while the file is still there, taken as made when its bytes are at the name.
namespace replaceRenames {
int failures = 0;
bool made = false; // whether such a rename renames first
int rename(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (failures == 0 || made) {
        const int r = store::os::renameAt(fromDir, from, toDir, to, flags);
        if (r != 0 || failures == 0)
            return r;
    }
    --failures;
    errno = EIO;
    return -1;
}
} // namespace replaceRenames

TEST_F(Folder, AReplaceAnsweredWithAnIoErrorIsMadeOnceOrReported)
{
    const struct {
        const char* what;
        int renameFailures;
        bool made;
        int syncFailures;
        bool replaced;
    } cases[] = {
        {"rename not made, twice", 2, false, 0, true},
        {"rename made, the answer lost", 1, true, 0, true},
        {"the sync fails once", 0, false, 1, true},
        {"rename never made", 1000000, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        share.write(QStringLiteral("text.fil"), "old\r\n");
        replaceRenames::failures = c.renameFailures;
        replaceRenames::made = c.made;
        // Both hooks are installed for every row, with a count of 0 making one of them act like
        // the real call.
        syncs::failures = c.syncFailures;
        store::fileio::setRenameForTesting(&replaceRenames::rename);
        store::fileio::setSyncForTesting(syncs::failing);
        std::optional<QString> message;
        try {
            folder.save(QStringLiteral("text.fil"), Lines{"new"});
        } catch (const store::StoreError& error) {
            message = error.message();
        }
        store::fileio::setRenameForTesting(nullptr);
        store::fileio::setSyncForTesting(nullptr);
        if (c.replaced) {
            EXPECT_EQ(message, std::nullopt);
            EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("new\r\n"));
        } else {
            EXPECT_EQ(
                message,
                QStringLiteral("Cannot create file \"%1\". Input/output error").arg(full(QStringLiteral("text.fil"))));
            EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("old\r\n"));
        }
        EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")}) << "no temporary file stays";
    }
}

// Where a file open for writing keeps its folder from being moved (SMB), a replace under the
// lock writes its file beside its target and moves it into the lock folder closed; the move
// finds the lock folder only while it is this holder's, so a lock lost writes nothing.
namespace stagedRenames {
std::vector<std::pair<std::string, std::string>> seen; // from, to
bool takeOverFirst = false;                            // the lock folder moved away right before the move into it
QString lockPath;
int rename(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    seen.emplace_back(from, to);
    if (takeOverFirst && seen.size() == 1)
        QDir().rename(lockPath, lockPath + QStringLiteral(".taken"));
    return store::os::renameAt(fromDir, from, toDir, to, flags);
}
} // namespace stagedRenames

TEST_F(Folder, AReplaceStagedBesideMovesItsFileIntoTheLockFolderClosed)
{
    const QString lock = QStringLiteral(".razeve-chat.lock");
    for (const bool takenOver : {false, true}) {
        SCOPED_TRACE(takenOver ? "the lock taken over before the move" : "the lock held");
        share.write(QStringLiteral("text.fil"), "old\r\n");
        // Forces staging beside the target whatever the file system under the test would call for.
        // The setting has to be in place before the lock is taken below.
        store::LockTimes times;
        times.stageBeside = true;
        const ScopedLockTimes scoped(times);
        // Cleared in each round, since the hook recognizes the first rename by the size of this
        // list.
        stagedRenames::seen.clear();
        stagedRenames::takeOverFirst = takenOver;
        stagedRenames::lockPath = full(lock);
        store::fileio::setRenameForTesting(&stagedRenames::rename);
        std::optional<store::StoreError> error;
        {
            // Held in a block of its own, so that the lock is given back before the listing is
            // checked; the error is carried out of the block for the same reason.
            const auto held = folder.lock();
            try {
                folder.save(QStringLiteral("text.fil"), Lines{"new"});
            } catch (const store::StoreError& e) {
                error = e;
            }
        }
        store::fileio::setRenameForTesting(nullptr);
        // The next lines read the first entry, so the test has to stop here if no rename was made.
        ASSERT_GE(stagedRenames::seen.size(), 1u);
        EXPECT_TRUE(QByteArray(stagedRenames::seen[0].first.c_str()).startsWith(".text.fil.tmp-"))
            << "written beside its target: " << stagedRenames::seen[0].first;
        EXPECT_TRUE(QByteArray(stagedRenames::seen[0].second.c_str())
                        .startsWith(QString(lock + QStringLiteral("/new-")).toUtf8()))
            << stagedRenames::seen[0].second;
        if (takenOver) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), store::StoreError::Kind::LockLost);
            EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("old\r\n"));
            // The folder moved aside by the hook belongs to the test, which has to remove it or
            // the listing below would show it.
            QDir(full(lock + QStringLiteral(".taken"))).removeRecursively();
        } else {
            EXPECT_FALSE(error);
            ASSERT_EQ(stagedRenames::seen.size(), 2u);
            // The second rename starts from the name the first one ended at, so one and the same
            // file travels from beside the target into the lock folder and from there onto
            // text.fil.
            EXPECT_EQ(stagedRenames::seen[1].first, stagedRenames::seen[0].second);
            EXPECT_EQ(stagedRenames::seen[1].second, "text.fil");
            EXPECT_EQ(share.read(QStringLiteral("text.fil")), QByteArray("new\r\n"));
        }
        // Waits for releases that are still going on, as the listing would otherwise depend on
        // timing.
        store::FolderLock::awaitReleases();
        EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("text.fil")}) << "nothing else stays";
    }
}

TEST_F(Folder, SweepRemovesOnlyOldTemporaryFilesOfReplaces)
{
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    // 600 seconds back, which the sweep has to count as old; a file written just now stands for a
    // save still under way.
    const timespec tenMinutesAgo{::time(nullptr) - 600, 0};
    const auto make = [&](const QString& relative, bool old) {
        share.write(relative, "x");
        if (old) {
            // Both times are set alike, so the outcome does not depend on which of them the sweep
            // looks at.
            const timespec times[2] = {tenMinutesAgo, tenMinutesAgo};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(full(relative)).constData(), times, 0), 0);
        }
    };
    // The form looked for is a dot, a name, .tmp- and six letters or digits. The entries that
    // follow each miss one condition, such as age, length, characters or the leading dot, and have
    // to stay.
    make(QStringLiteral(".text.fil.tmp-Ab3dE9"), true);
    make(QStringLiteral("Users/.Bob.fil.tmp-zzzzzz"), true);
    make(QStringLiteral("Users/.Ann.fil.tmp-123456"), false); // a save under way
    make(QStringLiteral("Users/Bob.fil"), true);
    make(QStringLiteral(".notes.tmp-abc"), true);                     // not six characters
    make(QStringLiteral("Users/.Eve.fil.tmp-ab_def"), true);          // not letters and digits
    make(QStringLiteral("Users/.fuse_hidden0000036400000001"), true); // left by sshfs
    make(QStringLiteral("Users/.fuse_hidden_notes"), true);
    // Its name fits and its time is set to old below, so it stays only because it is a link and
    // not a regular file.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(full(QStringLiteral(".link.fil.tmp-Linked"))).constData()), 0);
    const timespec times[2] = {tenMinutesAgo, tenMinutesAgo};
    // Without AT_SYMLINK_NOFOLLOW the call would go to the target, which does not exist, and fail.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(full(QStringLiteral(".link.fil.tmp-Linked"))).constData(), times,
                          AT_SYMLINK_NOFOLLOW),
              0);

    QStringList removed = folder.sweepTemporaries();
    // The sweep's order follows how the folders are read, so the list is sorted before it is
    // compared.
    removed.sort();
    // Paths are given relative to the share, with the folder in front for those found in Users.
    EXPECT_EQ(removed, (QStringList{QStringLiteral(".text.fil.tmp-Ab3dE9"), QStringLiteral("Users/.Bob.fil.tmp-zzzzzz"),
                                    QStringLiteral("Users/.fuse_hidden0000036400000001")}));
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral(".link.fil.tmp-Linked"),
                                                    QStringLiteral(".notes.tmp-abc"), QStringLiteral("Users")}));
    EXPECT_EQ(entriesOf(full(QStringLiteral("Users"))),
              (QStringList{QStringLiteral(".Ann.fil.tmp-123456"), QStringLiteral(".Eve.fil.tmp-ab_def"),
                           QStringLiteral(".fuse_hidden_notes"), QStringLiteral("Bob.fil")}));
    // The lock was taken and given back.
    EXPECT_FALSE(QFileInfo::exists(full(SharedFolder::lockFileName())));
}

// The shared folder moved away and an empty folder in its place, as a network mount that went
// away leaves its mount point: no write goes into that folder, each says the share is no
// longer reachable; what is read still comes from the share that was opened, never an empty
// chat.
TEST_F(Folder, AFolderThatIsNoLongerTheShareIsNotWrittenInto)
{
    QDir(share.root()).mkdir(QStringLiteral("Users"));
    share.write(QStringLiteral("Users/Bob.fil"), "1\r\n");
    share.write(QStringLiteral("text.fil"), "a\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("users/bob.fil")), Lines{"1"}); // opened as the share

    QTemporaryDir elsewhere;
    const QString moved = elsewhere.path() + QStringLiteral("/moved");
    ASSERT_EQ(::rename(QFile::encodeName(share.root()).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(share.root() + QStringLiteral("/Users")));

    const QString gone = QStringLiteral("The shared folder \"%1\" is no longer reachable. Nothing was written")
                             .arg(share.root());
    EXPECT_EQ(messageOf([&] { (void)folder.lock(); }), gone);
    EXPECT_EQ(messageOf([&] { folder.save(QStringLiteral("Users/Bob.fil"), Lines{"2"}); }), gone);
    EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("text.fil"), "b\r\n"); }), gone);
    EXPECT_EQ(entriesOf(share.root()), QStringList{QStringLiteral("Users")}) << "nothing was written into it";
    EXPECT_EQ(entriesOf(share.root() + QStringLiteral("/Users")), QStringList());

    EXPECT_EQ(folder.load(QStringLiteral("text.fil")), Lines{"a"});
    EXPECT_EQ(QFile(moved + QStringLiteral("/Users/Bob.fil")).size(), 3) << "the share itself is untouched";

    // Back where it was: the share again, and writes go on.
    ASSERT_TRUE(QDir(share.root()).removeRecursively());
    ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(share.root()).constData()), 0);
    folder.appendBytes(QStringLiteral("text.fil"), "b\r\n");
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), "a\r\nb\r\n");

    // Gone again, and back as another folder, as a network mount that came back (a new device
    // number): once the path leads to a shared folder again (Users/Default.fil is there), it is
    // opened anew and the steps go on there; the folder opened before is left as it was.
    ASSERT_EQ(::rename(QFile::encodeName(share.root()).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(share.root() + QStringLiteral("/Users")));
    EXPECT_EQ(messageOf([&] { folder.appendBytes(QStringLiteral("text.fil"), "c\r\n"); }), gone);
    share.write(QStringLiteral("Users/Default.fil"), "1\r\n");
    share.write(QStringLiteral("text.fil"), "x\r\n");
    {
        const auto held = folder.lock();
        folder.appendBytes(QStringLiteral("text.fil"), "c\r\n");
    }
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), "x\r\nc\r\n");
    EXPECT_EQ(folder.load(QStringLiteral("users/default.fil")), Lines{"1"});
    EXPECT_EQ(QFile(moved + QStringLiteral("/text.fil")).size(), 6) << "the folder opened before is untouched";
}
