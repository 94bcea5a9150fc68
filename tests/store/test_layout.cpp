/*
 * Checks how a folder becomes a share and how its permissions are set. layout::init adds what is
 * missing of Users, Users/Default.fil, Comms.fil, Banner.fil and History.fil, returns the names it
 * created and leaves alone what exists in whatever letter case. shareWithGroup hands the folders
 * and line files to a group and returns the names it changed, so a second run returns nothing.
 * newFileMode is the matching rule for files that clients create later.
 */
#include "store/Error.h"
#include "store/files/CreationMode.h"
#include "store/files/Layout.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"

#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StoreTesting.h"

using store::Lines;
namespace layout = store::layout;

namespace {

// Spelled out here, not built from layout::defaultProfile, so that a change to a line there fails
// the init tests.
const QByteArray DefaultBytes = crlf({"1", "0", "", "0", "0", "Ничего нет", "Общая папка чата", "default@razeve.chat",
                                      "Гостевой профиль: под ним работает клиент до первого входа.", "1"});

const QByteArray HistoryBytes = crlf({"Версия 1.0: первый выпуск. Общий чат в папке, регистрация и вход по паролю.",
                                      "Версия 1.5: счёт и звания участников, жалобы и автоматическая блокировка.",
                                      "Версия 2.0: быстрые сообщения, смайлики и кнопки действий.",
                                      "Версия 2.5: цветовые стили окон и часы времени, проведённого в чате.",
                                      "Версия 3.0: окно информации об участнике и администрирование профилей.",
                                      "Версия 4.0: история версий с комментариями и сохранение переписки в файл."});

TEST(Layout, DefaultProfileIsATenLineProfileTheClientsCanCount)
{
    const Lines lines = layout::defaultProfile();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[2], "") << "the guest profile has no password";
    // These lines are counters and have to parse; an empty one would give nullopt here, not 0.
    for (int counter : {1, 3, 4})
        EXPECT_EQ(store::parseInteger(lines[counter]), 0) << "line " << counter;
    EXPECT_EQ(lines[5], cp("Ничего нет"));
    EXPECT_TRUE(lines[7].contains('@'));
    EXPECT_EQ(lines[9], "1");
    // Every text survives Windows-1251: nothing was replaced by "?".
    for (const QByteArray& line : lines)
        EXPECT_FALSE(line.contains('?')) << line.constData();
}

TEST(Layout, HistoryHoldsOneRussianLinePerVersion)
{
    const Lines lines = layout::historyTexts();
    ASSERT_EQ(lines.size(), 6);
    const char* versions[] = {"1.0", "1.5", "2.0", "2.5", "3.0", "4.0"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(lines[i].contains(versions[i])) << i;
        // A line break inside a text would make two lines of it in History.fil, and a "?" would
        // stand for a letter the encoding lacks.
        EXPECT_FALSE(lines[i].contains('?') || lines[i].contains('\r') || lines[i].contains('\n')) << i;
        EXPECT_TRUE(store::decode(lines[i]).contains(QStringLiteral("Версия"))) << i;
    }
}

TEST(Layout, InitOnAnEmptyFolderWritesTheExactFiles)
{
    TempShare share(false);
    const QStringList created = layout::init(share.root());

    // The names are relative to the share's root, and Users comes before the profile, which needs
    // the folder to exist.
    EXPECT_EQ(created,
              (QStringList{QStringLiteral("Users"), QStringLiteral("Users/Default.fil"), QStringLiteral("Comms.fil"),
                           QStringLiteral("Banner.fil"), QStringLiteral("History.fil")}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), DefaultBytes);
    // Empty contents alone do not say that the file is there, so its existence is asserted as
    // well.
    EXPECT_TRUE(share.exists(QStringLiteral("Comms.fil")));
    EXPECT_EQ(share.read(QStringLiteral("Comms.fil")), QByteArray());
    EXPECT_TRUE(share.exists(QStringLiteral("Banner.fil")));
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), QByteArray());
    EXPECT_EQ(share.read(QStringLiteral("History.fil")), HistoryBytes);
    // No lock file and no temporary file stay behind.
    EXPECT_EQ(entriesOf(share.root()), (QStringList{QStringLiteral("Banner.fil"), QStringLiteral("Comms.fil"),
                                                    QStringLiteral("History.fil"), QStringLiteral("Users")}));
    EXPECT_EQ(entriesOf(share.path(QStringLiteral("Users"))), QStringList{QStringLiteral("Default.fil")});
}

TEST(Layout, InitCreatesAMissingFolderAndItsParents)
{
    TempShare share(false);
    // None of these folders exists yet, so init has to make the whole path. The root comes first
    // in its list because the rest is created inside it.
    const QString root = share.path(QStringLiteral("a/b/Общая папка"));
    EXPECT_EQ(layout::init(root).first(), QStringLiteral(".")) << "the folder itself is named as created";
    EXPECT_EQ(share.read(QStringLiteral("a/b/Общая папка/Users/Default.fil")), DefaultBytes);
    EXPECT_EQ(share.read(QStringLiteral("a/b/Общая папка/History.fil")), HistoryBytes);
}

TEST(Layout, InitTwiceOverwritesNothing)
{
    TempShare share; // laid out once already
    // Each file gets contents that init would not write, so an overwrite would show. Banner.fil
    // differs from a new one by a single blank line.
    const QByteArray profile = crlf({"2", "7", "secret", "12", "-3", "x", "h", "e@m", "a", "1"});
    share.write(QStringLiteral("Users/Default.fil"), profile);
    share.write(QStringLiteral("Comms.fil"), crlf({"22.12.2026 14:05:09 Отлично"}));
    share.write(QStringLiteral("Banner.fil"), QByteArray("\r\n"));
    share.write(QStringLiteral("History.fil"), crlf({"own"}));

    EXPECT_TRUE(layout::init(share.root()).isEmpty());
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), profile);
    EXPECT_EQ(share.read(QStringLiteral("Comms.fil")), crlf({"22.12.2026 14:05:09 Отлично"}));
    EXPECT_EQ(share.read(QStringLiteral("Banner.fil")), QByteArray("\r\n"));
    EXPECT_EQ(share.read(QStringLiteral("History.fil")), crlf({"own"}));
}

TEST(Layout, InitKeepsFilesAndFoldersThatExistInAnotherLetterCase)
{
    struct Case {
        const char* existing; // a file laid down first, in its own spelling
        const char* skipped;  // what init then does not create
    };
    const Case cases[] = {
        {"users/default.fil", "Users/Default.fil"},
        {"USERS/DEFAULT.FIL", "Users/Default.fil"},
        {"Users/default.FIL", "Users/Default.fil"},
        {"comms.fil", "Comms.fil"},
        {"BANNER.FIL", "Banner.fil"},
        {"history.Fil", "History.fil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        TempShare share(false);
        const QString existing = QString::fromUtf8(c.existing);
        share.write(existing, "keep\r\n");

        const QStringList created = layout::init(share.root());
        EXPECT_FALSE(created.contains(QString::fromUtf8(c.skipped)));
        // On an empty folder init creates five entries. A name with a slash brings both the folder
        // and the profile, which leaves 5 - 2 = 3; a file in the root leaves 5 - 1 = 4.
        EXPECT_EQ(created.size(), existing.contains(QLatin1Char('/')) ? 3 : 4) << created.join(u' ').toStdString();
        EXPECT_EQ(share.read(existing), "keep\r\n");
        // Nothing was added beside it in the other spelling.
        const QString folder = QFileInfo(share.path(existing)).absolutePath();
        // On a case-sensitive file system a second file could stand beside the first, so the
        // entries are counted without regard to case.
        EXPECT_EQ(entriesOf(folder).filter(QFileInfo(existing).fileName(), Qt::CaseInsensitive).size(), 1);
        // One folder in either spelling: the one laid down above or the one init made.
        EXPECT_EQ(entriesOf(share.root()).filter(QStringLiteral("users"), Qt::CaseInsensitive).size(), 1);
    }
}

TEST(Layout, InitOnAShareInUseWritesNoFileThatIsMissingOnlyForAnInstant)
{
    for (const char* fleeting : {"Banner.fil", "Comms.fil"}) {
        SCOPED_TRACE(fleeting);
        TempShare share(false);
        // With the profile and the history in place, only Comms.fil and Banner.fil are left for
        // init to create, so its list shows how it judged each of the two.
        share.write(QStringLiteral("Users/Default.fil"), "keep\r\n");
        share.write(QStringLiteral("History.fil"), "keep\r\n");
        // Another host's replace of one file, under way as init looks: back after 100 ms.
        share.write(QStringLiteral("replacement"), "theirs\r\n");
        auto putBack = renameLater(share.path(QStringLiteral("replacement")), share.path(QString::fromUtf8(fleeting)));
        // init has to look for longer than the gap before it counts a file as missing. An empty
        // file made during the gap would turn up in created.
        const QStringList created = layout::init(share.root());
        // get() waits for the rename to end and gives its result, so the reads below cannot run
        // ahead of it.
        ASSERT_EQ(putBack.get(), 0);
        // This file stays missing for good, so init must still create it, empty.
        const QString other = QString::fromUtf8(fleeting) == QLatin1String("Comms.fil") ? QStringLiteral("Banner.fil")
                                                                                        : QStringLiteral("Comms.fil");
        EXPECT_EQ(created, QStringList{other});
        EXPECT_EQ(share.read(QString::fromUtf8(fleeting)), "theirs\r\n");
        EXPECT_EQ(share.read(other), QByteArray());
        EXPECT_TRUE(share.exists(other));
    }
}

TEST(Layout, InitFailsWhereAFolderOrFileIsInTheWay)
{
    {
        SCOPED_TRACE("a folder named like a required file");
        TempShare share(false);
        // The name is taken, but by a folder: init must fail here and not count the file as laid
        // out already.
        QDir().mkpath(share.path(QStringLiteral("Comms.fil")));
        const auto error = storeErrorOf([&] { layout::init(share.root()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("Cannot create file \"") +
                                                share.path(QStringLiteral("Comms.fil"))))
            << error->message().toStdString();
    }
    {
        SCOPED_TRACE("a file named like the profile folder");
        TempShare share(false);
        // Lower case on purpose: the file blocks the profile folder in any spelling, and no Users
        // may be made beside it.
        share.write(QStringLiteral("users"), "x");
        const auto error = storeErrorOf([&] { layout::init(share.root()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
        EXPECT_EQ(share.read(QStringLiteral("users")), "x");
    }
    {
        SCOPED_TRACE("a file where the shared folder should be");
        TempShare share(false);
        // Here an error of any kind will do, as long as the file in the way keeps its contents.
        share.write(QStringLiteral("share"), "x");
        const auto error = storeErrorOf([&] { layout::init(share.path(QStringLiteral("share"))); });
        ASSERT_TRUE(error);
        EXPECT_EQ(share.read(QStringLiteral("share")), "x");
    }
}

TEST(Layout, ShareWithGroupGivesFoldersAndLineFilesToTheGroupAndNothingElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to a group of no account";
    constexpr unsigned Group = 4242;
    TempShare outside(false);
    outside.write(QStringLiteral("target.fil"), "x");
    // Recorded before the run, to show that the target keeps its mode and group although a link in
    // the share leads to it.
    const auto outsideBefore = modeOf(outside.path(QStringLiteral("target.fil")));

    TempShare share;
    share.writeProfile(QStringLiteral("Анна"));
    share.write(QStringLiteral("readme.txt"), "x");
    // The link is named like a line file, so a change that followed it would reach a file outside
    // the share.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path(QStringLiteral("target.fil"))).constData(),
                        QFile::encodeName(share.path(QStringLiteral("Users/link.fil"))).constData()),
              0);
    // A plain open for reading waits on a FIFO until a writer comes, so a run that opened this one
    // would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(share.path(QStringLiteral("fifo.fil"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(share.path(QStringLiteral("folder.fil"))));
    const auto readmeBefore = modeOf(share.path(QStringLiteral("readme.txt")));

    const QStringList changed = layout::shareWithGroup(share.root(), Group);
    // Folders come first, then the files in the root, then the profiles.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("."), QStringLiteral("Users"), QStringLiteral("Banner.fil"),
                                    QStringLiteral("Comms.fil"), QStringLiteral("History.fil"),
                                    QStringLiteral("Users/Default.fil"), QStringLiteral("Users/Анна.fil")}));
    // 02770 is setgid plus full access for owner and group. On Linux, files made in such a folder
    // take the folder's group, and others get nothing.
    for (const char* folder : {"", "Users"})
        EXPECT_EQ(modeOf(share.path(QLatin1String(folder))), std::make_pair(02770u, Group)) << folder;
    for (const char* file : {"Banner.fil", "Comms.fil", "History.fil", "Users/Default.fil", "Users/Анна.fil"})
        EXPECT_EQ(modeOf(share.path(QString::fromUtf8(file))), std::make_pair(0660u, Group)) << file;
    // Neither what a link points to, nor what is no line file, nor a FIFO or folder named like one.
    EXPECT_EQ(modeOf(outside.path(QStringLiteral("target.fil"))), outsideBefore);
    EXPECT_EQ(modeOf(share.path(QStringLiteral("readme.txt"))), readmeBefore);
    EXPECT_EQ(modeOf(share.path(QStringLiteral("fifo.fil"))).first, 0600u);
    EXPECT_NE(modeOf(share.path(QStringLiteral("folder.fil"))).second, Group);

    // A second run finds nothing to change; a mode opened to others (chmod o+r) is closed
    // again, and only an explicit others' read opens the folder.
    EXPECT_TRUE(layout::shareWithGroup(share.root(), Group).isEmpty());
    // 0644 takes writing from the group and gives others reading. The next run has to mend both,
    // back to 0660, and report Comms.fil alone.
    ASSERT_EQ(::chmod(QFile::encodeName(share.path(QStringLiteral("Comms.fil"))).constData(), 0644), 0);
    EXPECT_EQ(layout::shareWithGroup(share.root(), Group), QStringList{QStringLiteral("Comms.fil")});
    EXPECT_EQ(modeOf(share.path(QStringLiteral("Comms.fil"))), std::make_pair(0660u, Group));
    // The third argument lets others read: folders go from 02770 to 02775, as entering them needs
    // the execute bit too, and files from 0660 to 0664.
    layout::shareWithGroup(share.root(), Group, true);
    EXPECT_EQ(modeOf(share.path(QStringLiteral("Users"))), std::make_pair(02775u, Group));
    EXPECT_EQ(modeOf(share.path(QStringLiteral("Users/Анна.fil"))), std::make_pair(0664u, Group));
}

} // namespace

namespace {

// What a client gives a file it creates, from the folder and the umask.
TEST(Layout, NewFilesTakeTheirModeFromTheFolderNotFromTheUmaskAlone)
{
    // In the first row a plain creation with 0666 under umask 077 would give 0600 and lock the
    // group out, yet a group-writable folder calls for 0660. Reading by others needs the consent
    // of both: a 02775 folder gives 0664 under umask 022, but 0660 under 027.
    const struct {
        unsigned folder;
        unsigned umask;
        unsigned file;
    } rows[] = {
        {02770, 077, 0660},                    // a group folder: the group reads and writes at any umask
        {02770, 022, 0660},                    // and others never read where the folder keeps them out
        {02775, 022, 0664},                    // a folder others may read: files too, as the umask allows
        {02775, 027, 0660}, {0770, 077, 0660}, // group-writable without setgid: a group folder as well
        {0755, 022, 0644},                     // one account's folder: the umask decides
        {0700, 077, 0600},  {0777, 0, 0664},   // never writable by others, never executable
    };
    // S_IFDIR is added because stat reports a folder's mode with its type bits. The owner's read
    // and write are expected in each row, so only the group's and others' bits come from the
    // table: 0660 & 077 is 060.
    for (const auto& row : rows)
        EXPECT_EQ(store::creation::newFileMode(S_IFDIR | row.folder, row.umask), S_IRUSR | S_IWUSR | (row.file & 077))
            << std::oct << row.folder << " " << row.umask;
}

} // namespace
