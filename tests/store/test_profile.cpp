/*
 * Pins how profile files behave in a shared folder, from the names they may carry to the bytes a
 * change leaves behind. The tests build a temporary share, act on it through a SharedFolder and
 * compare both the returned lines and the file on disk, so a result that is right in memory but
 * wrong on disk still fails. Names are covered by one table. The Profiles fixture starts from an
 * empty share, where a test writes what it needs first. Reader extends it with a hand-moved clock,
 * because what the reader does at a look depends on how long it has known the version it holds.
 */
#include "store/Error.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"

#include "support/Share.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "StoreTesting.h"

using store::Lines;
using store::SharedFolder;

namespace {

// The two answers are separate: a separator or a drive colon makes a name invalid and unstorable
// at once, while the other refused names in the table stay valid and are merely not storable. No
// row is storable without being valid.
struct NameCase {
    QString name;
    bool valid;
    bool storable;
};

// The plain test of the same name below does not clash with this fixture, since the parameterised
// instances run under the prefix Table/.
class ProfileName : public testing::TestWithParam<NameCase> { };

TEST_P(ProfileName, RefusesSeparatorsAndWhatLinuxOrWindowsCannotHold)
{
    // Both questions are put to each name, so a rule moved from one check to the other shows up
    // even if the name stays refused overall.
    EXPECT_EQ(store::profile::isValidName(GetParam().name), GetParam().valid);
    EXPECT_EQ(store::profile::isStorableName(GetParam().name), GetParam().storable);
}

const NameCase NameCases[] = {
    {QStringLiteral("Bob"), true, true},
    {QStringLiteral(" Иван Петров"), true, true},
    {QStringLiteral("a.b,c!#%&'()+;=@[]^`{}~"), true, true},
    {QStringLiteral("a/b"), false, false},
    {QStringLiteral("a\\b"), false, false},
    {QStringLiteral("C:"), false, false},
    {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), true, false},
    {QStringLiteral("a\nb"), true, false},
    {QStringLiteral("a\rb"), true, false},
    // What a Windows server cannot hold: its forbidden characters and control characters,
    {QStringLiteral("a<b"), true, false},
    {QStringLiteral("a>b"), true, false},
    {QStringLiteral("a\"b"), true, false},
    {QStringLiteral("a|b"), true, false},
    {QStringLiteral("a?b"), true, false},
    {QStringLiteral("*"), true, false},
    {QStringLiteral("a\tb"), true, false},
    {QString(QChar(31)), true, false},
    {QStringLiteral("a") + QChar(127), true, true}, // DEL is no control character to Windows
    // a dot or blank at the end (Windows drops it), which also refuses "." and "..",
    {QStringLiteral("."), true, false},
    {QStringLiteral(".."), true, false},
    {QStringLiteral("Иван."), true, false},
    {QStringLiteral("Иван "), true, false},
    {QStringLiteral("   "), true, false},
    {QStringLiteral(".a"), true, true},
    {QStringLiteral("a.b"), true, true},
    // and the device names in any letter case, with or without an extension.
    {QStringLiteral("CON"), true, false},
    {QStringLiteral("con"), true, false},
    {QStringLiteral("Prn"), true, false},
    {QStringLiteral("aUx"), true, false},
    {QStringLiteral("NUL"), true, false},
    {QStringLiteral("con.txt"), true, false},
    {QStringLiteral("Nul.fil"), true, false},
    {QStringLiteral("nul .txt"), true, false},
    {QStringLiteral("aux.a.b"), true, false},
    {QStringLiteral("COM0"), true, false},
    {QStringLiteral("com1"), true, false},
    {QStringLiteral("COM9"), true, false},
    {QStringLiteral("lpt0"), true, false},
    {QStringLiteral("LPT5.log"), true, false},
    {QStringLiteral("Lpt9"), true, false},
    {QStringLiteral("COM\u00B9"), true, false},
    {QStringLiteral("lpt\u00B3"), true, false},
    {QStringLiteral("COM10"), true, true},
    {QStringLiteral("COMA"), true, true},
    {QStringLiteral("LPT"), true, true},
    {QStringLiteral("CONSOLE"), true, true},
    {QStringLiteral("icon"), true, true},
    {QStringLiteral("con_1"), true, true},
    {QStringLiteral("a.con"), true, true},
    {QStringLiteral("КОН"), true, true},
    // The temporary name of a save is 16 bytes longer than the name: it must fit in 255.
    {QString(239, QLatin1Char('x')), true, true}, // "." + 239 + ".fil" + ".tmp-" + 6 = 255 bytes
    {QString(240, QLatin1Char('x')), true, false},
    {QString(251, QLatin1Char('x')), true, false}, // 251 + ".fil" = 255: the file fits, its save does not
    {QString(119, QChar(0x0416)), true, true},     // "Ж" is two bytes in UTF-8: 238 bytes
    {QString(120, QChar(0x0416)), true, false},
};

// The longest names the check lets through are registered and replaced like any other (the
// check leaves room for a save's temporary name beside the file); a name whose file cannot
// exist is refused by the save.
TEST(ProfileName, TheLongestStorableNamesRegisterAndCanBeRewritten)
{
    // A share made without arguments is already laid out, so the Users folder that createProfile
    // needs is there.
    TempShare share;
    const SharedFolder folder(share.root());
    const Lines lines = store::profile::newProfile(QStringLiteral("pw"), QString(), QStringLiteral("@"), QString());
    // The limit counts bytes, not letters: 239 Latin letters take 239 bytes and 119 Cyrillic ones
    // 238. One more Cyrillic letter would make 240, and 240 + 16 = 256 no longer fits.
    for (const QString& name : {QString(239, QLatin1Char('x')), QString(119, QChar(0x0416))}) {
        ASSERT_TRUE(store::profile::isStorableName(name));
        EXPECT_TRUE(store::createProfile(folder, name, lines)) << name.size();
        EXPECT_EQ(folder.load(store::profile::path(name)), lines);
        // Creating the profile is not enough to prove the name usable. The state is rewritten as
        // well, because it is a later save that needs the 16 bytes kept free for its temporary
        // name.
        store::setState(folder, store::profile::path(name), "2");
        EXPECT_EQ(store::lineAt(folder.load(store::profile::path(name)), 0), "2");
    }
    const QString tooLong(252, QLatin1Char('x')); // 252 + ".fil" = 256 bytes
    // The name is handed over without asking isStorableName first. The refusal is an exception of
    // kind Create; a return value of false is kept for names that are already taken.
    const auto error = storeErrorOf([&] { store::createProfile(folder, tooLong, lines); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    EXPECT_FALSE(share.exists(store::profile::path(tooLong)));
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileName, testing::ValuesIn(NameCases));

TEST(NewProfile, TenLinesAsRegistrationWritesThem)
{
    const Lines lines = store::profile::newProfile(QStringLiteral("пароль"), QStringLiteral("Москва"),
                                                   QStringLiteral("a@b.ru"), QStringLiteral("Привет"));
    EXPECT_EQ(lines,
              (Lines{"1", "0", cp("пароль"), "0", "0", cp("Ничего нет"), cp("Москва"), "a@b.ru", cp("Привет"), "1"}));
}

// Eight lines stand before the about text and one after it, so the size is 9 plus the lines of the
// text. An empty text still takes one line (9 + 1 = 10), and two lines give 11.
TEST(NewProfile, AboutFollowsTheLineRule)
{
    using store::profile::newProfile;
    const QString pw = QStringLiteral("pw");
    const Lines empty = newProfile(pw, QString(), QStringLiteral("@"), QString());
    ASSERT_EQ(empty.size(), 10);
    EXPECT_EQ(empty[8], QByteArray());
    EXPECT_EQ(empty[9], "1");

    const Lines two = newProfile(pw, QString(), QStringLiteral("@"), QStringLiteral("раз\nдва"));
    ASSERT_EQ(two.size(), 11);
    EXPECT_EQ(two[8], cp("раз"));
    EXPECT_EQ(two[9], cp("два"));
    EXPECT_EQ(two[10], "1");

    // One line end at the close of the text adds no line: the prompt with and without it gives the
    // same ten lines. Otherwise the closing "1" would move down by one.
    const QString prompt = QStringLiteral("Немного о себе (Необязательно)");
    EXPECT_EQ(newProfile(pw, QString(), QStringLiteral("@"), prompt),
              newProfile(pw, QString(), QStringLiteral("@"), prompt + QLatin1Char('\n')));
    EXPECT_EQ(newProfile(pw, QString(), QStringLiteral("@"), prompt).size(), 10);
}

TEST(NewProfile, ALineEndInASingleLineFieldCannotShiftTheCounters)
{
    const Lines lines = store::profile::newProfile(QStringLiteral("a\r\nb"), QStringLiteral("x\ny"),
                                                   QStringLiteral("@\r"), QStringLiteral("about"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[2], "a  b");
    EXPECT_EQ(lines[3], "0");
    EXPECT_EQ(lines[6], "x y");
    EXPECT_EQ(lines[7], "@ ");
}

// The share is empty, without even a Users folder, so what a test finds there is what it wrote
// itself. The folder is built from the share's root, so share has to be declared before it.
class Profiles : public testing::Test {
protected:
    TempShare share{false};
    SharedFolder folder{share.root()};
};

TEST_F(Profiles, IncrementWritesBackEveryOtherLineExactly)
{
    // Odd bytes, a lone LF and a missing final line end: only line 3 may change, and the
    // file is written back in CR LF form.
    const QByteArray odd("\x98\x00\xff", 3);
    share.write(QStringLiteral("Users/Bob.fil"), "2\r\n5\n" + odd + "\r\n41\r\n-3\r\nextra\r\n\r\nmail@x\r\nabout");
    const Lines written = store::incrementCounter(folder, QStringLiteral("users/BOB.fil"),
                                                  store::profile::MessagesWritten);
    const QByteArray expected = "2\r\n5\r\n" + odd + "\r\n42\r\n-3\r\nextra\r\n\r\nmail@x\r\nabout\r\n";
    EXPECT_EQ(share.read(QStringLiteral("Users/Bob.fil")), expected);
    EXPECT_EQ(written, store::splitLines(expected));
    // The profile was asked for as users/BOB.fil but keeps its spelling on disk, and no second
    // file appears beside it.
    EXPECT_EQ(entriesOf(share.path(QStringLiteral("Users"))), QStringList{QStringLiteral("Bob.fil")});
}

// Counters are signed 32-bit numbers that wrap instead of failing: 2147483647 + 1 gives
// -2147483648, and the next step counts on from there to -2147483647.
TEST_F(Profiles, IncrementAtTheTopWrapsToTheBottom)
{
    share.writeProfile(QStringLiteral("Max"), "1", "0", "pw", "2147483647", "0");
    store::incrementCounter(folder, QStringLiteral("Users/Max.fil"), store::profile::MessagesWritten);
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Max.fil")), 3), "-2147483648");
    store::incrementCounter(folder, QStringLiteral("Users/Max.fil"), store::profile::MessagesWritten);
    EXPECT_EQ(store::lineAt(folder.load(QStringLiteral("Users/Max.fil")), 3), "-2147483647");
}

TEST_F(Profiles, IncrementOfANonIntegerFailsAndWritesNothing)
{
    share.writeProfile(QStringLiteral("Bad"), "1", "0", "pw", "0", "lots");
    const QByteArray before = share.read(QStringLiteral("Users/Bad.fil"));
    // The number is parsed before anything is saved, so the failure names the text it met and
    // leaves the file byte for byte as it was.
    EXPECT_EQ(messageOf([&] {
                  store::incrementCounter(folder, QStringLiteral("Users/Bad.fil"), store::profile::PointsRemoved);
              }),
              QStringLiteral("'lots' is not a valid integer value"));
    EXPECT_EQ(share.read(QStringLiteral("Users/Bad.fil")), before);

    share.write(QStringLiteral("Users/Short.fil"), "1\r\n0\r\n");
    EXPECT_EQ(messageOf([&] { store::incrementCounter(folder, QStringLiteral("Users/Short.fil"), 3); }),
              QStringLiteral("'' is not a valid integer value"));
    EXPECT_EQ(share.read(QStringLiteral("Users/Short.fil")), QByteArray("1\r\n0\r\n"));
}

// An increment does not create the profile it is asked for. The error carries the full path and
// the system's own reason.
TEST_F(Profiles, IncrementOfAMissingProfileFailsToOpen)
{
    EXPECT_EQ(messageOf([&] { store::incrementCounter(folder, QStringLiteral("Users/Nobody.fil"), 4); }),
              QStringLiteral("Cannot open file \"%1\". No such file or directory")
                  .arg(share.path(QStringLiteral("Users/Nobody.fil"))));
}

TEST_F(Profiles, StateUnlessBlockedLeavesABlockedProfileAlone)
{
    share.writeProfile(QStringLiteral("Blocked"), "0");
    share.writeProfile(QStringLiteral("Present"), "2");
    share.writeProfile(QStringLiteral("Odd"), "3");
    const QByteArray blocked = share.read(QStringLiteral("Users/Blocked.fil"));
    // The bytes alone could not tell an untouched file from one rewritten with the same content,
    // so the file's identity is compared too.
    const auto identity = folder.identity(QStringLiteral("Users/Blocked.fil"));

    EXPECT_FALSE(store::setStateUnlessBlocked(folder, QStringLiteral("users/blocked.fil"), "1"));
    EXPECT_EQ(share.read(QStringLiteral("Users/Blocked.fil")), blocked);
    EXPECT_EQ(folder.identity(QStringLiteral("Users/Blocked.fil")), identity) << "nothing was written";

    EXPECT_TRUE(store::setStateUnlessBlocked(folder, QStringLiteral("users/present.fil"), "1"));
    // Only the state "0" holds the change back. A state of "3" is replaced like any other, and the
    // call answers true.
    EXPECT_TRUE(store::setStateUnlessBlocked(folder, QStringLiteral("users/odd.fil"), "1"));
    // The three profiles were written alike except for their state, so the blocked one with its
    // first byte turned from 0 to 1 is what the other two must now contain.
    QByteArray expected = share.read(QStringLiteral("Users/Blocked.fil"));
    expected[0] = '1';
    EXPECT_EQ(share.read(QStringLiteral("Users/Present.fil")), expected);
    EXPECT_EQ(share.read(QStringLiteral("Users/Odd.fil")), expected);
}

// In contrast to setStateUnlessBlocked, this call also overwrites the "0" of a blocked profile. It
// returns the lines it wrote, which a fresh load must confirm.
TEST_F(Profiles, SetStateWhateverItWas)
{
    share.writeProfile(QStringLiteral("Eve"), "0");
    const Lines written = store::setState(folder, QStringLiteral("Users/eve.fil"), "2");
    EXPECT_EQ(store::lineAt(written, 0), "2");
    EXPECT_EQ(folder.load(QStringLiteral("Users/Eve.fil")), written);
    share.write(QStringLiteral("Users/Empty.fil"), QByteArray());
    store::setState(folder, QStringLiteral("Users/Empty.fil"), "0");
    EXPECT_EQ(share.read(QStringLiteral("Users/Empty.fil")), QByteArray("0\r\n"));
}

// Two kinds of names are taken: those of the data files beside Users, such as text.fil, and those
// of existing profiles. Letter case is ignored for Cyrillic as well. A taken name is an ordinary
// answer of false, not an error.
TEST_F(Profiles, CreateRefusesTakenNamesInAnyLetterCase)
{
    share.writeProfile(QStringLiteral("Default"));
    share.writeProfile(QStringLiteral("Иван"));
    share.write(QStringLiteral("text.fil"), "");
    share.write(QStringLiteral("Comms.fil"), "");
    share.write(QStringLiteral("Banner.fil"), "");
    share.write(QStringLiteral("History.fil"), "");
    share.write(QStringLiteral("Comments.fil"), "");
    const Lines profile = store::profile::newProfile(QStringLiteral("pw"), QString(), QStringLiteral("@"), QString());
    for (const char* name : {"text", "TEXT", "comms", "Banner", "history", "Comments", "default", "иВАН"}) {
        // Listed anew for each name, so that a stray file is blamed on the name that left it.
        const QStringList before = entriesOf(share.path(QStringLiteral("Users")));
        EXPECT_FALSE(store::createProfile(folder, QString::fromUtf8(name), profile)) << name;
        EXPECT_EQ(entriesOf(share.path(QStringLiteral("Users"))), before) << name;
    }
}

// The path of a new profile is spelled with a small "users", as the error text in the next test
// shows. The file must still land in the Users folder that exists, while the name itself keeps the
// letters as typed.
TEST_F(Profiles, CreateWritesTheNameAsTypedIntoTheExistingUsersFolder)
{
    share.writeProfile(QStringLiteral("Default"));
    const Lines profile = store::profile::newProfile(QStringLiteral("pw"), QString(), QStringLiteral("@"), QString());
    EXPECT_TRUE(store::createProfile(folder, QStringLiteral("Пётр"), profile));
    EXPECT_EQ(entriesOf(share.path(QStringLiteral("Users"))),
              (QStringList{QStringLiteral("Default.fil"), QStringLiteral("Пётр.fil")}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Пётр.fil")), store::joinLines(profile));
    EXPECT_FALSE(store::createProfile(folder, QStringLiteral("пЁТР"), profile));
}

TEST_F(Profiles, CreateWithoutUsersFolderFailsAndWritesNothing)
{
    const Lines profile = store::profile::newProfile(QStringLiteral("pw"), QString(), QStringLiteral("@"), QString());
    EXPECT_EQ(messageOf([&] { store::createProfile(folder, QStringLiteral("Bob"), profile); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory")
                  .arg(share.path(QStringLiteral("users/Bob.fil"))));
    // The failed call must not have made a Users folder on the way, or a mistyped share would
    // slowly fill with folders.
    EXPECT_EQ(entriesOf(share.root()), QStringList());
}

// Joined to the folder, the name would give users/../escape.fil, which is escape.fil in the root
// of the share. The call throws and no such file appears.
TEST_F(Profiles, CreateRefusesANameThatWouldLeaveUsers)
{
    share.writeProfile(QStringLiteral("Default"));
    const Lines profile{"1"};
    const auto error = storeErrorOf([&] { store::createProfile(folder, QStringLiteral("../escape"), profile); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Create);
    EXPECT_FALSE(share.exists(QStringLiteral("escape.fil")));
}

TEST_F(Profiles, CreateOfAnUnstorableNameFailsWithTheCreateMessage)
{
    share.writeProfile(QStringLiteral("Default"));
    const Lines profile{"1"};
    const auto tooLong = storeErrorOf([&] { store::createProfile(folder, QString(300, QLatin1Char('n')), profile); });
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->kind(), store::StoreError::Kind::Create);
    EXPECT_TRUE(tooLong->message().endsWith(QStringLiteral("File name too long")));
    // The system ends a path at its first NUL, so this name would be cut down to "a". It has to be
    // refused before it gets that far, and the listing below shows that neither attempt left a
    // file.
    const auto nul = storeErrorOf(
        [&] { store::createProfile(folder, QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), profile); });
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->kind(), store::StoreError::Kind::Create);
    EXPECT_EQ(entriesOf(share.path(QStringLiteral("Users"))), QStringList{QStringLiteral("Default.fil")});
}

// The reader on a clock of its own: ticks half a second apart.
class Reader : public Profiles {
protected:
    // The clock counts nanoseconds and is read through the fixture, so moving clockNs moves the
    // reader's time at once and no test has to sleep.
    Reader()
    {
        reader.setClock([this] { return clockNs; });
    }
    QByteArray messages(const QString& path = QStringLiteral("Users/Max.fil"))
    {
        return store::lineAt(reader.read(folder, path), store::profile::MessagesWritten);
    }
    void tick(qint64 ms = 500) { clockNs += ms * 1'000'000; }
    // Rewrites the profile in place with another counter of the same length and gives it its
    // time stamp back: only its content tells the versions apart.
    void rewriteKeepingIdentity(const QByteArray& counter)
    {
        // The times are noted before the write and put back after the file is closed, because
        // writing out buffered data on close would set a new modification time.
        const QByteArray file = QFile::encodeName(share.path(QStringLiteral("Users/Max.fil")));
        struct stat before;
        ASSERT_EQ(::stat(file.constData(), &before), 0);
        QByteArray bytes = share.read(QStringLiteral("Users/Max.fil"));
        // The search text is six bytes long (CR LF, two letters, CR LF), so adding 6 gives the
        // start of the line after the password, which is the counter. The new counter must have as
        // many digits as the old one, or it would run into the line end.
        const qsizetype at = bytes.indexOf("\r\npw\r\n") + 6;
        bytes.replace(at, counter.size(), counter);
        // Opened without truncating or renaming, so that the inode stays the same. The assertions
        // at the end check that this disguise worked.
        QFile f(share.path(QStringLiteral("Users/Max.fil")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(file.constData(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
    }
    store::ProfileReader reader;
    qint64 clockNs = 1'000'000'000'000;
};

// The count of whole reads is the evidence here: one for the first look, one for each of the two
// disguised changes, none for the four looks after that, and two for the new version, 5 in all.
TEST_F(Reader, EveryChangeIsSeenWhileAVersionIsNewThenOneStatServesItWhileItStays)
{
    share.writeProfile(QStringLiteral("Max"), "1", "0", "pw", "11", "0");
    EXPECT_EQ(messages(), "11");
    // A change that keeps inode, size and time stamp, within the seconds after the version
    // was first seen: read whole at every look, so it is seen.
    tick(1000);
    rewriteKeepingIdentity("12");
    EXPECT_EQ(messages(), "12");
    EXPECT_EQ(reader.reads(), 2);
    // The first look after those seconds (ticks paused meanwhile) still reads: a change
    // like the one above may have come after the last read.
    tick(5000);
    rewriteKeepingIdentity("13");
    EXPECT_EQ(messages(), "13");
    EXPECT_EQ(reader.reads(), 3);
    // From then on the unchanged file is one stat a look.
    for (int i = 0; i < 4; ++i) {
        tick();
        EXPECT_EQ(messages(), "13");
    }
    EXPECT_EQ(reader.reads(), 3);
    // Another client's write (another size, a new file renamed over it) is seen at once, and
    // that version is read whole again for its first seconds.
    share.writeProfile(QStringLiteral("Max"), "1", "0", "pw", "140", "0");
    tick();
    EXPECT_EQ(messages(), "140");
    tick();
    EXPECT_EQ(messages(), "140");
    EXPECT_EQ(reader.reads(), 5);
}

TEST_F(Reader, FailsAsALoadDoesAndFollowsTheProfileAskedFor)
{
    share.writeProfile(QStringLiteral("Max"), "1", "0", "pw", "7", "0");
    share.writeProfile(QStringLiteral("Ann"), "1", "0", "pw", "8", "0");
    for (int i = 0; i < 10; ++i, tick())
        EXPECT_EQ(messages(), "7");
    // Max has settled by now, but what the reader remembers belongs to that path only. Another
    // path must be read for itself.
    EXPECT_EQ(messages(QStringLiteral("Users/Ann.fil")), "8");
    const QString missing = QStringLiteral("Users/Nobody.fil");
    // The reader's message is compared with that of a plain load instead of a fixed text, so the
    // two cannot drift apart.
    EXPECT_EQ(messageOf([&] { reader.read(folder, missing); }), messageOf([&] { folder.load(missing); }));
    // What stands at the name once the profile has settled is looked at as a load does.
    for (int i = 0; i < 10; ++i, tick())
        EXPECT_EQ(messages(), "7");
    const QByteArray file = QFile::encodeName(share.path(QStringLiteral("Users/Max.fil")));
    ASSERT_EQ(::unlink(file.constData()), 0);
    // The link leads to a readable profile on purpose: a reader that followed it would answer "8"
    // instead of reporting what a load reports.
    ASSERT_EQ(::symlink("Ann.fil", file.constData()), 0);
    tick();
    EXPECT_EQ(messageOf([&] { reader.read(folder, QStringLiteral("Users/Max.fil")); }),
              messageOf([&] { folder.load(QStringLiteral("Users/Max.fil")); }));
    ASSERT_EQ(::unlink(file.constData()), 0);
    tick();
    EXPECT_EQ(messageOf([&] { reader.read(folder, QStringLiteral("Users/Max.fil")); }),
              messageOf([&] { folder.load(QStringLiteral("Users/Max.fil")); }));
}

// A profile missing for a moment, as a replace through smbnetfs leaves its name empty (the old
// file removed, the new one renamed in some milliseconds later): the tick's reader and login's
// existence test look again a moment later and find it; one missing for good is missing.
TEST_F(Reader, AProfileMissingForAMomentIsFoundAtTheSecondLook)
{
    share.writeProfile(QStringLiteral("Max"), "1", "0", "pw", "7", "0");
    const QString path = QStringLiteral("Users/Max.fil");
    const QString file = share.path(path), aside = file + QStringLiteral(".aside");
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "the tick's reader" : "the existence test");
        ASSERT_TRUE(QFile::rename(file, aside));
        // The file comes back after a tenth of the pause between the two looks, so the first look
        // can miss it and the second still has plenty of time to find it.
        std::thread back([&] {
            std::this_thread::sleep_for(store::ProfileLookAgain / 10);
            QFile::rename(aside, file);
        });
        if (reading)
            EXPECT_EQ(store::lineAt(reader.read(folder, path), store::profile::MessagesWritten), "7");
        else
            EXPECT_TRUE(store::profilePresent(folder, path));
        // The thread uses this pass's variables and must have put the file back before the next
        // pass moves it away again.
        back.join();
    }
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(store::profilePresent(folder, path));
    EXPECT_EQ(messageOf([&] { reader.read(folder, path); }), messageOf([&] { folder.load(path); }));
}

} // namespace
