/*
 * Pins what the check of a shared folder reports, in which order and in which words. Most tests
 * lay out a share, damage it in one way, run store::check and compare the kinds and paths of the
 * findings, with further tests for the message, the remedy and the Russian text. Time is passed in
 * as an argument where age matters, so files need not really grow old. Permission tests depend on
 * who runs them: some need root, and others switch the process to an ordinary user for the length
 * of the check and back again. The mount probe and the shell quoting of the suggested commands are
 * covered at the end and in between.
 */
#include "store/check/Check.h"
#include "store/files/Layout.h"
#include "store/files/SharedFolder.h"

#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "StoreTesting.h"

using Kind = store::Finding::Kind;

namespace {

using Expected = std::vector<std::pair<Kind, QString>>;

// Keeps the tables readable. The literals hold Cyrillic as UTF-8, so they must be decoded and not
// taken as Latin-1.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A failed assertion in this helper and the ones below ends only the helper. Callers that must not
// go on have to ask for HasFatalFailure themselves.
void mkdir(const TempShare& share, const char* relative)
{
    ASSERT_TRUE(QDir().mkpath(share.path(s(relative))));
}

void remove(const TempShare& share, const char* relative)
{
    ASSERT_TRUE(QFile::remove(share.path(s(relative))));
}

// Also used to change nothing but the letter case of a name, which gives a different entry on a
// file system that tells the cases apart.
void rename(const TempShare& share, const char* from, const char* to)
{
    ASSERT_TRUE(QFile::rename(share.path(s(from)), share.path(s(to))));
}

// A symbolic link at relative (in the share) pointing to target, as written.
void link(const TempShare& share, const QString& target, const char* relative)
{
    // The target is stored as it is and need not exist, which the case of the dangling link relies
    // on.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(share.path(s(relative))).constData()),
              0);
}

// Sets the entry's modification time that many seconds back.
void makeOld(const TempShare& share, const char* relative, qint64 seconds)
{
    // Setting a time needs an open file, and this mode opens it without cutting off its content.
    QFile f(share.path(s(relative)));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
}

// Files outside every share, which a link in one points to: damaged so that reading them as
// the data files they stand for would give findings of their own.
const TempShare& outside()
{
    // Built at its first use and shared by all cases, which only point links at it.
    static const TempShare place = [] {
        TempShare out(false);
        out.write(QStringLiteral("profile.fil"), crlf({"1", "not a number", "pw"}));
        // The length is given because the text has a NUL in it and would otherwise end after the
        // first letter.
        out.write(QStringLiteral("log.fil"), QByteArray("a\0b\r\n", 5));
        out.write(QStringLiteral("Users/Default.fil"), QByteArray());
        return out;
    }();
    return place;
}

// Keeps the order of the findings, so every expected list also fixes the order in which they are
// reported.
Expected kindsAndPaths(const QList<store::Finding>& findings)
{
    Expected out;
    for (const store::Finding& f : findings)
        out.emplace_back(f.kind, f.path);
    return out;
}

// Used only as the text of a failed expectation, to show the full findings and not just their
// kinds.
QString describe(const QList<store::Finding>& findings)
{
    QString out;
    for (const store::Finding& f : findings)
        out += f.text() + QLatin1Char('\n');
    return out;
}

// The setup damages a share that has no findings, so whatever is found afterwards comes from that
// damage alone.
struct Case {
    const char* name;
    std::function<void(const TempShare&)> setUp; // on a freshly laid-out folder
    Expected expected;
};

// One fixture per kind of finding, plus the look-alikes that must not be reported.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"freshly laid out", [](const TempShare&) {}, {}},
        {"required names in other letter cases",
         [](const TempShare& share) {
             // The folder is renamed first, so the profile inside has to be addressed by the
             // folder's new spelling.
             rename(share, "Users", "users");
             rename(share, "users/Default.fil", "users/DEFAULT.fil");
             rename(share, "Comms.fil", "comms.fil");
             rename(share, "History.fil", "HISTORY.FIL");
         },
         {}},
        {"a chat log and further profiles in order",
         [](const TempShare& share) {
             share.write(s("text.fil"), crlf({"---Анна---", "Привет", " "}));
             // A hexadecimal counter and negative ones are valid integers and give no finding.
             share.writeProfile(s("Анна"), "2", "$FF", "pw", "-7", "-51");
             share.write(s("Comments.fil"), QByteArray());
             share.write(s("Users/readme.txt"), "not a profile");
         },
         {}},

        {"profile folder missing",
         [](const TempShare& share) { ASSERT_TRUE(QDir(share.path(s("Users"))).removeRecursively()); },
         {{Kind::MissingFolder, s("Users")}}},
        {"profile folder is a file",
         [](const TempShare& share) {
             ASSERT_TRUE(QDir(share.path(s("Users"))).removeRecursively());
             // The finding names the entry as it stands on disk, with a small letter, and not the
             // usual spelling of the folder.
             share.write(s("users"), "x");
         },
         {{Kind::NotAFolder, s("users")}}},
        {"Default profile missing",
         [](const TempShare& share) { remove(share, "Users/Default.fil"); },
         {{Kind::MissingFile, s("Users/Default.fil")}}},
        {"rating journal missing",
         [](const TempShare& share) { remove(share, "Comms.fil"); },
         {{Kind::MissingFile, s("Comms.fil")}}},
        {"complaint journal missing",
         [](const TempShare& share) { remove(share, "Banner.fil"); },
         {{Kind::MissingFile, s("Banner.fil")}}},
        {"version history missing",
         [](const TempShare& share) { remove(share, "History.fil"); },
         {{Kind::MissingFile, s("History.fil")}}},

        {"a required file is a folder",
         [](const TempShare& share) {
             // The entry in the file's place is found in another letter case, so the report is
             // that it is no file, not that the file is missing.
             remove(share, "Comms.fil");
             mkdir(share, "comms.FIL");
         },
         {{Kind::NotAFile, s("comms.FIL")}}},
        {"the chat log is a folder",
         [](const TempShare& share) { mkdir(share, "text.fil"); },
         {{Kind::NotAFile, s("text.fil")}}},
        {"a profile is a folder",
         [](const TempShare& share) { mkdir(share, "Users/Анна.fil"); },
         {{Kind::NotAFile, s("Users/Анна.fil")}}},
        {"the lock is a file (of an older version)",
         [](const TempShare& share) { share.write(store::SharedFolder::lockFileName(), "12345\nrazeve-chat\nhost\n"); },
         {{Kind::NotAFolder, store::SharedFolder::lockFileName()}}},
        {"the lock is a link",
         [](const TempShare& share) { QFile::link(share.root(), share.path(store::SharedFolder::lockFileName())); },
         {{Kind::NotAFolder, store::SharedFolder::lockFileName()}}},

        {"counters that are not integers",
         [](const TempShare& share) {
             // One bad counter per profile in a, b and c, where c fails only for the blank behind
             // its number. In d two counters are empty, and each gives a finding of its own for
             // the same path.
             share.writeProfile(s("a"), "1", "abc");
             share.writeProfile(s("b"), "1", "0", "pw", "1.5");
             share.writeProfile(s("c"), "1", "0", "pw", "0", "5 ");
             share.writeProfile(s("d"), "1", "", "pw", "0", "");
         },
         {{Kind::NotInteger, s("Users/a.fil")},
          {Kind::NotInteger, s("Users/b.fil")},
          {Kind::NotInteger, s("Users/c.fil")},
          {Kind::NotInteger, s("Users/d.fil")},
          {Kind::NotInteger, s("Users/d.fil")}}},
        {"a state or password line that is not an integer is fine",
         [](const TempShare& share) { share.writeProfile(s("e"), "три", "0", "пароль"); },
         {}},
        {"profiles shorter than ten lines",
         [](const TempShare& share) {
             // Nine lines are one too few. The short ones lack counters too, but a missing line is
             // reported once as a short profile and not again as a bad integer.
             share.write(s("Users/nine.fil"), crlf({"1", "0", "pw", "0", "0", "x", "h", "e@m", "a"}));
             share.write(s("Users/three.fil"), crlf({"1", "0", "pw"}));
             share.write(s("Users/empty.fil"), QByteArray());
         },
         {{Kind::ShortProfile, s("Users/empty.fil")},
          {Kind::ShortProfile, s("Users/nine.fil")},
          {Kind::ShortProfile, s("Users/three.fil")}}},

        {"a NUL byte",
         [](const TempShare& share) { share.write(s("Banner.fil"), QByteArray("a\r\nb\0c\r\n", 8)); },
         {{Kind::NulByte, s("Banner.fil")}}},
        {"a NUL byte in a profile",
         [](const TempShare& share) { share.writeProfile(s("n"), QByteArray("1\0", 2)); },
         {{Kind::NulByte, s("Users/n.fil")}}},
        {"a UTF-8 byte-order mark",
         [](const TempShare& share) {
             // The mark already says that the text is UTF-8, so there is no second finding for the
             // encoding.
             share.write(s("History.fil"), "\xEF\xBB\xBF" + QString::fromUtf8("Версия 1.0").toUtf8() + "\r\n");
         },
         {{Kind::ByteOrderMark, s("History.fil")}}},
        {"a UTF-8 byte-order mark before plain ASCII",
         [](const TempShare& share) { share.write(s("Comms.fil"), "\xEF\xBB\xBFok\r\n"); },
         {{Kind::ByteOrderMark, s("Comms.fil")}}},
        {"UTF-16 text with its mark",
         [](const TempShare& share) {
             // The literal is split so that the NUL and the digit 1 after it are not read together
             // as one octal escape. The NUL bytes of UTF-16 are not reported separately once the
             // mark is recognised.
             share.write(s("History.fil"), QByteArray("\xFF\xFEv\0.\0"
                                                      "1\0",
                                                      8));
         },
         {{Kind::ByteOrderMark, s("History.fil")}}},
        {"UTF-8 text without a mark",
         [](const TempShare& share) {
             // With no mark to go by, the check has to recognise the encoding from the bytes of
             // the Cyrillic letters.
             share.write(s("History.fil"), QString::fromUtf8("Версия 1.0: первый выпуск\r\n").toUtf8());
         },
         {{Kind::Utf8Text, s("History.fil")}}},
        {"Windows-1251 capitals and punctuation are not taken for UTF-8",
         [](const TempShare& share) {
             // Bytes beyond ASCII are normal in these files and must not be enough for a UTF-8
             // finding.
             share.write(s("Comms.fil"), crlf({"22.12.2026 14:05:09 Отлично", "Ёлка, «ура»"}));
         },
         {}},

        {"profiles that differ only in letter case",
         [](const TempShare& share) {
             // Two pairs give two findings, not four: each names one spelling of its pair, the one
             // with more capital letters.
             share.writeProfile(s("anna"));
             share.writeProfile(s("Anna"));
             share.writeProfile(s("Иван"));
             share.writeProfile(s("ИВАН"));
         },
         {{Kind::DuplicateName, s("Users/Anna.fil")}, {Kind::DuplicateName, s("Users/ИВАН.fil")}}},
        {"data files and profile folders that differ only in letter case",
         [](const TempShare& share) {
             share.write(s("text.fil"), crlf({"a"}));
             share.write(s("Text.fil"), crlf({"b"}));
             mkdir(share, "users");
         },
         {{Kind::DuplicateName, s("Text.fil")}, {Kind::DuplicateName, s("Users")}}},
        {"a profile name no client can reach",
         [](const TempShare& share) { share.writeProfile(s("a:b")); },
         {{Kind::BadName, s("Users/a:b.fil")}}},

        // Links: each is reported and never followed (what it points to would give findings).
        {"a profile that is a symbolic link",
         [](const TempShare& share) { link(share, outside().path(s("profile.fil")), "Users/Анна.fil"); },
         {{Kind::Link, s("Users/Анна.fil")}}},
        {"the chat log as a symbolic link",
         [](const TempShare& share) { link(share, outside().path(s("log.fil")), "text.fil"); },
         {{Kind::Link, s("text.fil")}}},
        {"a relative link to a file of the share itself",
         [](const TempShare& share) { link(share, s("Comms.fil"), "Comments.fil"); },
         {{Kind::Link, s("Comments.fil")}}},
        {"the profile folder as a symbolic link",
         [](const TempShare& share) {
             // The folder behind the link holds an empty Default.fil. No finding for a short or
             // missing profile shows that the check stopped at the link.
             ASSERT_TRUE(QDir(share.path(s("Users"))).removeRecursively());
             link(share, outside().path(s("Users")), "Users");
         },
         {{Kind::Link, s("Users")}}},
        {"a dangling link in place of a required file",
         [](const TempShare& share) {
             // The name exists as a link, so it is reported as one and not as a missing file,
             // although nothing can be opened through it.
             remove(share, "Comms.fil");
             link(share, s("/nonexistent/Comms.fil"), "Comms.fil");
         },
         {{Kind::Link, s("Comms.fil")}}},
        {"links that no client uses by name",
         [](const TempShare& share) {
             // Neither name is one a client opens, yet both are reported, since no link is allowed
             // anywhere in the share.
             link(share, s("/etc"), "etc");
             link(share, s("/etc/hostname"), "Users/notes.txt");
         },
         {{Kind::Link, s("etc")}, {Kind::Link, s("Users/notes.txt")}}},
        {"a data file with a further name outside the share",
         [](const TempShare& share) {
             // A hard link looks like an ordinary file, so only its count of names gives it away.
             // Both names must lie on one file system, which holds here because both are temporary
             // folders of the same test program.
             ASSERT_EQ(::link(QFile::encodeName(share.path(s("Banner.fil"))).constData(),
                              QFile::encodeName(outside().path(s("banner"))).constData()),
                       0);
         },
         {{Kind::HardLink, s("Banner.fil")}}},

        // Temporary files: reported once older than a minute, in both spellings, beside the
        // data files and the profiles.
        {"leftover temporary files",
         [](const TempShare& share) {
             // Covers both spellings, the dotted name with .tmp- and six characters, and the plain
             // name followed by a dot and six characters. The ages of 120, 3600 and 121 seconds
             // are all past the limit of a minute.
             share.write(s("text.fil"), crlf({"a"}));
             share.write(s(".text.fil.tmp-ab12CD"), crlf({"a", "b"}));
             makeOld(share, ".text.fil.tmp-ab12CD", 120);
             share.write(s("Comms.fil.Xy3z9Q"), crlf({"x"}));
             makeOld(share, "Comms.fil.Xy3z9Q", 3600);
             share.write(s("Users/.Анна.fil.tmp-000000"), crlf({"1"}));
             makeOld(share, "Users/.Анна.fil.tmp-000000", 61 + 60);
         },
         {{Kind::LeftoverTemp, s(".text.fil.tmp-ab12CD")},
          {Kind::LeftoverTemp, s("Comms.fil.Xy3z9Q")},
          {Kind::LeftoverTemp, s("Users/.Анна.fil.tmp-000000")}}},
        {"a temporary file being written right now, and names that only look like one",
         [](const TempShare& share) {
             share.write(s(".Banner.fil.tmp-ab12CD"), "x"); // young
             for (const char* name : {"notes.backup", ".text.fil.tmp-abc", "text.fil.a1B2c", "text.fil.a1-2c3",
                                      ".text.fil.tmp-ab12CD7", "text.fil.tmp-ab12CD"}) {
                 // These are made an hour old so that age cannot be what spares them. Each name
                 // breaks the pattern in one point, such as five or seven characters at the end, a
                 // dash among them, or no leading dot.
                 share.write(s(name), "x");
                 makeOld(share, name, 3600);
             }
             mkdir(share, ".History.fil.tmp-qwerty"); // a folder is no temporary file
         },
         {}},
    };
    return all;
}

TEST(ShareCheck, EachKindOfProblemIsFoundOnce)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A fresh share for each case, so the damage done by one cannot show up in the next.
        TempShare share;
        c.setUp(share);
        // An assertion that fails inside the setup leaves only the setup. Without this test the
        // check would run on a half-prepared share and report misleading differences.
        if (testing::Test::HasFatalFailure())
            return;
        const QList<store::Finding> findings = store::check(share.root());
        EXPECT_EQ(kindsAndPaths(findings), c.expected) << describe(findings).toStdString();
        // Holds for every finding of every case: it has a problem, a remedy and no line break, so
        // a new kind without its texts fails here.
        for (const store::Finding& f : findings) {
            EXPECT_FALSE(f.problem().isEmpty());
            EXPECT_FALSE(f.remedy().isEmpty()) << "every finding says what to do";
            EXPECT_FALSE(f.text().contains(QLatin1Char('\n'))) << "one line per finding";
        }
    }
}

TEST(ShareCheck, AMissingOrMistypedFolderIsTheOnlyFinding)
{
    TempShare share(false);
    // The path "." stands for the checked folder itself. When that cannot be used, nothing inside
    // it is looked at and this stays the only finding.
    EXPECT_EQ(kindsAndPaths(store::check(share.path(QStringLiteral("nowhere")))),
              (Expected{{Kind::MissingFolder, QStringLiteral(".")}}));
    share.write(QStringLiteral("file"), "x");
    EXPECT_EQ(kindsAndPaths(store::check(share.path(QStringLiteral("file")))),
              (Expected{{Kind::NotAFolder, QStringLiteral(".")}}));
    // An empty folder lacks the profile folder and the three journals; Default.fil is part of
    // the missing profile folder, not a finding of its own.
    EXPECT_EQ(kindsAndPaths(store::check(share.root())),
              (Expected{{Kind::MissingFolder, QStringLiteral("Users")},
                        {Kind::MissingFile, QStringLiteral("Comms.fil")},
                        {Kind::MissingFile, QStringLiteral("Banner.fil")},
                        {Kind::MissingFile, QStringLiteral("History.fil")}}));
}

// A record that does not change while the check looks belongs to a client that no longer works:
// within a minute of its time the check says so from what it watched, after that from its age;
// with no watch (the client's folder choice) only the age counts. Nothing is removed.
TEST(ShareCheck, ALockWhoseRecordDoesNotChangeIsLeftByAClientThatNoLongerWorks)
{
    TempShare share;
    const QString lock = store::SharedFolder::lockFileName();
    // The lock is a folder, and the record of its holder is the file named owner inside it.
    mkdir(share, lock.toUtf8().constData());
    share.write(lock + QStringLiteral("/owner"),
                "razeve-chat lock\nhost=hostb\nparticipant=Вася\npid=4242\ntoken=00ff\nbeat=000000000009\n"
                "time=2026-12-24T10:00:00Z\n");
    // The moment of the check is given relative to the record's own time, so the test sets its age
    // exactly and never waits for it.
    const QDateTime refreshed = QFileInfo(share.path(lock + QStringLiteral("/owner"))).lastModified();
    const auto watch = std::chrono::milliseconds(300);

    // At 30 seconds the record is too young to be judged by age. It is the watch that decides:
    // nothing changed the record for 300 ms, as a working client would have.
    auto findings = store::check(share.root(), refreshed.addSecs(30), watch);
    EXPECT_EQ(kindsAndPaths(findings), (Expected{{Kind::StaleLock, lock}}));
    ASSERT_FALSE(findings.isEmpty());
    EXPECT_EQ(findings[0].message, store::Finding::Message::LockLeft);
    EXPECT_TRUE(findings[0].problem().contains(QStringLiteral("left by a client that no longer works (Вася on "
                                                              "computer \"hostb\", process 4242)")))
        << findings[0].problem().toStdString();
    EXPECT_TRUE(findings[0].problem().contains(QStringLiteral("taken over after 10 s")))
        << findings[0].problem().toStdString();
    // The same age without a watch gives no finding, because a record this young might belong to a
    // client at work.
    EXPECT_TRUE(store::check(share.root(), refreshed.addSecs(30), std::chrono::milliseconds(0)).isEmpty());

    // One second past the limit the age is enough, with or without a watch, and the wording
    // changes to the one based on age.
    findings = store::check(share.root(), refreshed.addSecs(store::StaleLockSeconds + 1), watch);
    EXPECT_EQ(kindsAndPaths(findings), (Expected{{Kind::StaleLock, lock}}));
    ASSERT_FALSE(findings.isEmpty());
    EXPECT_TRUE(findings[0].problem().contains(QStringLiteral("process 4242 on host \"hostb\"")))
        << findings[0].problem().toStdString();
    EXPECT_EQ(kindsAndPaths(store::check(share.root(), refreshed.addSecs(store::StaleLockSeconds + 1),
                                         std::chrono::milliseconds(0))),
              (Expected{{Kind::StaleLock, lock}}));

    // Without a record that can be read, only the folder is left to tell.
    remove(share, (lock + QStringLiteral("/owner")).toUtf8().constData());
    // With the record gone there is no participant, computer or process to name, so the finding
    // uses a message of its own.
    findings = store::check(share.root(), QDateTime::currentDateTimeUtc(), watch);
    ASSERT_EQ(kindsAndPaths(findings), (Expected{{Kind::StaleLock, lock}}));
    EXPECT_EQ(findings[0].message, store::Finding::Message::LockLeftUnowned);
    EXPECT_TRUE(QFileInfo(share.path(lock)).isDir()) << "the check removed the lock";

    // A folder moved aside by a take-over that could not remove it is junk at any age.
    ASSERT_TRUE(QDir(share.path(lock)).removeRecursively());
    mkdir(share, (lock + QStringLiteral(".stale-0a1b2c")).toUtf8().constData());
    // The moment passed in lies before the folder was even made, so no age limit can have been
    // met. The suffix in the name is what marks it as junk.
    EXPECT_EQ(kindsAndPaths(store::check(share.root(), refreshed)),
              (Expected{{Kind::StaleLock, lock + QStringLiteral(".stale-0a1b2c")}}));
}

// A client holding the lock right now is reported with its participant and computer, and its
// lock is left to it: it still writes under it after the check.
TEST(ShareCheck, ALockHeldByAWorkingClientIsReportedWithItsHolderAndKept)
{
    TempShare share;
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "0", "0");
    store::SharedFolder folder(share.root());
    folder.setParticipant(QStringLiteral("Петя"));
    // Keeps the lock until the end of the test, so both the check and the save below happen while
    // it is held.
    const auto held = folder.lock();
    const auto findings = store::check(share.root());
    ASSERT_EQ(kindsAndPaths(findings), (Expected{{Kind::HeldLock, store::SharedFolder::lockFileName()}}))
        << describe(findings).toStdString();
    const QString problem = findings[0].problem();
    EXPECT_TRUE(problem.contains(QStringLiteral("held by Петя on computer \"%1\"").arg(QSysInfo::machineHostName())))
        << problem.toStdString();
    // The holder is this very process, which is why the expected computer and process can be asked
    // from the system.
    EXPECT_TRUE(problem.contains(QStringLiteral("(process %1)").arg(::getpid()))) << problem.toStdString();
    EXPECT_TRUE(findings[0].text(share.root(), store::Language::Russian).contains(QStringLiteral("держит Петя")))
        << findings[0].text(share.root(), store::Language::Russian).toStdString();
    // The save would fail if the check had taken the lock over or broken it.
    EXPECT_NO_THROW(folder.save(QStringLiteral("Users/Default.fil"), store::Lines{"1"}));
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")), QByteArray("1\r\n"));
}

// A record that changes while the check looks but as no client writes one (rewritten by
// hand, the folder's time set with it, to keep the lock) is named as suspicious: one that
// counts more beats than any client's hold reaches, and one whose bytes change while its
// beat stands. It is left where it is.
TEST(ShareCheck, ALockRecordNoClientWritesIsNamedAsSuspicious)
{
    const struct {
        const char* what;
        // The record starts at firstBeat and goes up by beatStep with each rewrite. 5000 with a
        // step of 1 moves but is too high, while 3 with a step of 0 is a possible count that does
        // not move.
        qint64 firstBeat, beatStep;
        const char* sign;
    } cases[] = {
        {"a count past any hold", 5000, 1, "counts more beats than any client's hold reaches"},
        {"a count that stands", 3, 0, "changed while its count of beats did not go on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempShare share;
        const QString lock = store::SharedFolder::lockFileName();
        mkdir(share, lock.toUtf8().constData());
        const QByteArray folder = QFile::encodeName(share.path(lock));
        // The beat is padded to twelve digits and only one digit of the time changes, so every
        // record has the same length and overwrites the one before completely. The changing time
        // is what alters the bytes when the beat stands still.
        const auto record = [&](qint64 beat, int n) -> QByteArray {
            return "razeve-chat lock\nhost=hostb\nparticipant=Вася\npid=4242\ntoken=00ff\nbeat=" +
                   QByteArray::number(beat).rightJustified(12, '0') + "\ntime=2026-12-24T10:00:0" +
                   QByteArray::number(n % 10) + "Z\n";
        };
        share.write(lock + QStringLiteral("/owner"), record(c.firstBeat, 0));
        std::atomic<bool> stop{false};
        std::thread keeper([&] {
            // A rewrite about every 50 ms gives the check many changes to see within its watch of
            // a second.
            for (int n = 1; !stop; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // In place and of one length, as a client rewrites it: never read half written.
                QFile owner(share.path(lock + QStringLiteral("/owner")));
                if (owner.open(QIODevice::ReadWrite))
                    owner.write(record(c.firstBeat + n * c.beatStep, n));
                ::utimensat(AT_FDCWD, folder.constData(), nullptr, 0);
            }
        });
        const auto findings = store::check(share.root(), QDateTime::currentDateTimeUtc(),
                                           std::chrono::milliseconds(1000));
        // The thread is stopped and joined before the first assertion. A failed one would leave
        // the test at once, and destroying a thread that is still running ends the whole program.
        stop = true;
        keeper.join();
        // The record does change, so the lock counts as held and not as left behind. Only the
        // message tells the suspicious case from the normal one.
        ASSERT_EQ(kindsAndPaths(findings), (Expected{{Kind::HeldLock, lock}})) << describe(findings).toStdString();
        EXPECT_EQ(findings[0].message, store::Finding::Message::LockSuspicious);
        const QString problem = findings[0].problem();
        EXPECT_TRUE(problem.contains(QStringLiteral("held by Вася on computer \"hostb\" (process 4242) with a "
                                                    "suspicious record: it ") +
                                     QString::fromUtf8(c.sign)))
            << problem.toStdString();
        EXPECT_TRUE(findings[0].remedy(share.root()).contains(QStringLiteral("60 seconds after they first saw")))
            << findings[0].remedy(share.root()).toStdString();
        EXPECT_TRUE(QFileInfo(share.path(lock)).isDir()) << "the check removed the lock";
    }
}

TEST(ShareCheck, FindingsNameTheLineAndTheFolder)
{
    TempShare share;
    share.writeProfile(QStringLiteral("a"), "1", "0", "pw", "0", cp("сто"));
    // Nine bytes in three lines, the third with nothing but a NUL. The file is therefore both
    // damaged and too short, and gives two of the three findings.
    share.write(QStringLiteral("Users/b.fil"), QByteArray("1\r\n0\r\n\0\r\n", 9));
    const auto findings = store::check(share.root());
    ASSERT_EQ(findings.size(), 3) << describe(findings).toStdString();
    // Lines as an editor numbers them: points removed is the fifth line; its text is decoded.
    EXPECT_TRUE(findings[0].problem().contains(QStringLiteral("line 5 (points removed) is \"сто\"")))
        << findings[0].problem().toStdString();
    EXPECT_TRUE(findings[1].problem().contains(QStringLiteral("line 3"))) << findings[1].problem().toStdString();
    EXPECT_EQ(findings[2].kind, Kind::ShortProfile);
    EXPECT_TRUE(findings[2].problem().contains(QStringLiteral("it has 3 of its ten lines")))
        << findings[2].problem().toStdString();

    remove(share, "Comms.fil");
    const auto missing = store::check(share.root());
    ASSERT_FALSE(missing.isEmpty());
    // The folder given to text() is put into the suggested command. It need not be the folder that
    // was checked, which lets the test expect a fixed path.
    EXPECT_TRUE(missing[0].text(QStringLiteral("/srv/chat")).contains(QStringLiteral("razeve-share init /srv/chat")))
        << missing[0].text().toStdString();
}

TEST(ShareCheck, ALinkIsNamedWithWhereItPointsAndWhatToDo)
{
    TempShare share;
    // Nothing has to exist at the target: its name is read from the link, and the link is not
    // followed.
    link(share, QStringLiteral("/srv/old chat/text.fil"), "text.fil");
    const auto findings = store::check(share.root());
    ASSERT_EQ(findings.size(), 1) << describe(findings).toStdString();
    EXPECT_TRUE(findings[0].problem().contains(QStringLiteral("symbolic link to /srv/old chat/text.fil")))
        << findings[0].problem().toStdString();
    // The command must replace the link itself and not write through it, hence the option. The
    // target has a blank and is quoted, while the plain path behind it is not.
    EXPECT_TRUE(findings[0]
                    .text(QStringLiteral("/srv/chat"))
                    .contains(QStringLiteral("cp --remove-destination '/srv/old chat/text.fil' /srv/chat/text.fil")))
        << findings[0].text(QStringLiteral("/srv/chat")).toStdString();
}

// What a leftover temporary file says, by what became of its data file.
TEST(ShareCheck, ALeftoverTemporaryFileSaysWhatItHoldsAndWhatToDo)
{
    const QString temp = QStringLiteral(".text.fil.tmp-ab12CD");
    // The advice follows from the two sizes and times. With the log missing, a filled temporary
    // file is moved back and an empty one deleted. With the log present, a larger and newer one is
    // compared first, a larger but older one needs a look, and one that is not larger can go.
    const struct {
        const char* name;
        qint64 tempBytes;
        qint64 logBytes;      // -1: text.fil is missing
        qint64 logAgeSeconds; // at the moment of the check; the temporary file is 2 min old
        // Parts of the text that must all appear, in no fixed order.
        std::vector<const char*> says;
    } cases[] = {
        {"the log is missing",
         5 << 20,
         -1,
         0,
         {".text.fil.tmp-ab12CD: text.fil is missing, but this temporary file (5 MB, 2 min old) holds the chat log",
          "mv -n /srv/chat/.text.fil.tmp-ab12CD /srv/chat/text.fil"}},
        {"the log is missing and the temporary file empty",
         0,
         -1,
         0,
         {"an empty temporary file (0 bytes, 2 min old) of text.fil, which is missing",
          "rm /srv/chat/.text.fil.tmp-ab12CD"}},
        {"the temporary file is newer and larger",
         1500,
         1000,
         3 * 3600,
         {"(1.5 KB, 2 min old) of text.fil, newer and larger than text.fil (1000 bytes, 3 h old)",
          "diff /srv/chat/text.fil /srv/chat/.text.fil.tmp-ab12CD",
          "mv /srv/chat/.text.fil.tmp-ab12CD /srv/chat/text.fil"}},
        {"a new log was started after it",
         5 << 20,
         200,
         60,
         {"it is larger than text.fil (200 bytes, 60 s old), which is newer", "Look into it first"}},
        {"the log was written after it",
         100,
         100,
         60,
         {"text.fil (100 bytes, 60 s old) is not smaller", "Delete it: rm /srv/chat/.text.fil.tmp-ab12CD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempShare share;
        share.write(temp, QByteArray(c.tempBytes, 'x'));
        // The moment of the check is counted from the time the file really got, so it is exactly
        // 120 seconds old however long the test takes.
        const QDateTime tempTime = QFileInfo(share.path(temp)).lastModified();
        const QDateTime now = tempTime.addSecs(120);
        if (c.logBytes >= 0) {
            share.write(QStringLiteral("text.fil"), QByteArray(c.logBytes, 'y'));
            QFile log(share.path(QStringLiteral("text.fil")));
            ASSERT_TRUE(log.open(QIODevice::ReadWrite));
            // With an age of 60 seconds the log is a minute newer than the temporary file, and
            // with three hours it is much older. These two relations select the advice.
            ASSERT_TRUE(log.setFileTime(now.addSecs(-c.logAgeSeconds), QFileDevice::FileModificationTime));
        }
        // text.fil may be missing: it is no file clients need before they start.
        const auto findings = store::check(share.root(), now);
        ASSERT_EQ(kindsAndPaths(findings), (Expected{{Kind::LeftoverTemp, temp}})) << describe(findings).toStdString();
        const QString text = findings[0].text(QStringLiteral("/srv/chat"));
        for (const char* part : c.says)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString() << "\nlacks: " << part;
    }
}

TEST(ShareCheck, AMissingRequiredFileWithAFullTemporaryFileIsMovedBackNotLaidOutAgain)
{
    TempShare share;
    remove(share, "Users/Default.fil");
    // The temporary file is spelled with a small d while the required profile has a capital. It
    // must still be recognised as belonging to it. Its five short lines come to 3 + 3 + 2 + 3 + 3
    // = 14 bytes, the size named below.
    share.write(QStringLiteral("Users/.default.fil.tmp-Zz9Zz9"), crlf({"1", "0", "", "0", "0"}));
    const QDateTime now =
        QFileInfo(share.path(QStringLiteral("Users/.default.fil.tmp-Zz9Zz9"))).lastModified().addSecs(600);
    const auto findings = store::check(share.root(), now);
    ASSERT_EQ(kindsAndPaths(findings),
              (Expected{{Kind::MissingFile, QStringLiteral("Users/Default.fil")},
                        {Kind::LeftoverTemp, QStringLiteral("Users/.default.fil.tmp-Zz9Zz9")}}))
        << describe(findings).toStdString();
    // The order of the steps matters: laying the folder out first would create a new Default.fil,
    // and moving the old content back without overwriting would then do nothing.
    EXPECT_TRUE(findings[0].remedy().startsWith(
        QStringLiteral("A temporary file of it is left in its folder: move that back first")))
        << findings[0].remedy().toStdString();
    EXPECT_TRUE(
        findings[1]
            .text(QStringLiteral("/srv/chat"))
            .contains(QStringLiteral(
                "Users/default.fil is missing, but this temporary file (14 bytes, 10 min old) holds the profile")))
        << findings[1].text().toStdString();
    EXPECT_TRUE(
        findings[1]
            .text(QStringLiteral("/srv/chat"))
            .contains(QStringLiteral("mv -n /srv/chat/Users/.default.fil.tmp-Zz9Zz9 /srv/chat/Users/default.fil")));

    // An empty one, or one written a moment ago, holds nothing to move back.
    share.write(QStringLiteral("Users/.default.fil.tmp-Zz9Zz9"), QByteArray());
    // Once the file is empty there is nothing to move back, so the remedy returns to laying out
    // what is missing.
    EXPECT_EQ(store::check(share.root(), now).first().remedy(),
              store::check(share.root(), now.addSecs(-600)).first().remedy());
    EXPECT_TRUE(
        store::check(share.root(), now).first().remedy().contains(QStringLiteral("can run \"razeve-share init DIR\"")));
}

TEST(ShareCheck, TemporaryFilesAreToldFromTheirDataFiles)
{
    // The part before the suffix must end in .fil, and the suffix must be exactly six letters or
    // digits. The owner comes back in the spelling of the temporary name, as with Comms.FIL.
    const struct {
        const char* name;
        const char* owner; // empty: no temporary file
    } cases[] = {
        {".text.fil.tmp-ab12CD", "text.fil"},
        {".Анна Петрова.fil.tmp-000000", "Анна Петрова.fil"},
        {"..fil.tmp-zzzzzz", ".fil"},
        {"text.fil.a1B2c3", "text.fil"},
        {"Comms.FIL.ZZZZZZ", "Comms.FIL"},
        {"a.b.fil.123456", "a.b.fil"},
        {"text.fil", ""},
        {".text.fil.tmp-ab12C", ""},
        {".text.fil.tmp-ab12CDE", ""},
        {".text.fil.tmp-ab_2CD", ""},
        {"text.fil.tmp-ab12CD", ""},
        {".tmp-ab12CD", ""},
        {"notes.backup", ""},
        {"text.fil.a1B2c", ""},
        {"text.fil.a1B2c3d", ""},
        {".fil.a1B2c3", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::temporaryFileOwner(QString::fromUtf8(c.name)), QString::fromUtf8(c.owner)) << c.name;
}

TEST(ShareCheck, ParametersAndTheFolderAreFilledInOnce)
{
    // Neither a parameter nor the folder is read again for "%1" or the word DIR.
    using Arg = store::Finding::Arg;
    // The first parameter contains the word DIR and a "%2", and the path contains DIR again.
    // Filling the placeholders in one after the other would replace these as well, so the text
    // must be filled in a single pass.
    const store::Finding f{
        Kind::Link,
        store::Finding::Message::LinkOther,
        QStringLiteral("x"),
        {{Arg::Type::Plain, QStringLiteral("DIR %2"), 0}, {Arg::Type::Path, QStringLiteral("Users/a DIR b.fil"), 0}}};
    // The folder's own "%1" survives too. Folder and path are joined before quoting, so the
    // command gets one quoted word.
    EXPECT_EQ(
        f.text(QStringLiteral("/srv/%1 chat")),
        QStringLiteral(
            "x: a symbolic link to DIR %2; nothing inside the shared folder may be a link, clients never follow one. "
            "Remove it (rm '/srv/%1 chat/Users/a DIR b.fil'), or put what it points to in its place."));
    // A phrase parameter is translated together with the message, as the Russian text below shows,
    // whereas a plain one is taken as it is.
    const store::Finding init{
        Kind::MissingFile,
        store::Finding::Message::RequiredMissing,
        QStringLiteral("Comms.fil"),
        {{Arg::Type::Phrase, QStringLiteral("the rating journal, which every button of the registration window loads"),
          0}}};
    EXPECT_TRUE(
        init.text(QStringLiteral("/srv/DIRK"))
            .endsWith(QStringLiteral(
                "\"razeve-share init /srv/DIRK\": it creates what is missing and keeps every file that exists.")))
        << init.text().toStdString();
    EXPECT_EQ(init.text(QStringLiteral("/srv/chat"), store::Language::Russian),
              QStringLiteral("Comms.fil: нет файла: журнал оценок, который загружает каждая кнопка окна регистрации. "
                             "Выполнить \"razeve-share init /srv/chat\" может любая учётная запись, которой разрешено "
                             "писать в папку (участник, её владелец или root): команда создаст недостающее и сохранит "
                             "все существующие файлы."));
    // Plain letters, digits and the usual path characters stay unquoted so that commands remain
    // readable. Anything else, Cyrillic included, puts the whole word in single quotes.
    EXPECT_EQ(store::shellWord(QStringLiteral("/srv/chat-1/a_b.fil")), QStringLiteral("/srv/chat-1/a_b.fil"));
    EXPECT_EQ(store::shellWord(QStringLiteral("Users/Анна.fil")), QStringLiteral("'Users/Анна.fil'"));
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new quote opened.
    EXPECT_EQ(store::shellWord(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    // In single quotes the shell runs no command substitution, so a file name cannot turn into a
    // command when the advice is pasted.
    EXPECT_EQ(store::shellWord(QStringLiteral("$(rm -rf ~)")), QStringLiteral("'$(rm -rf ~)'"));
}

// A group id that no account of this machine uses; root may give files to it all the same.
constexpr gid_t Group = 4242;

// Sets the whole mode, special bits included: a mode given without 02000 takes the setgid bit
// away. An empty path means the shared folder itself.
void chmodAt(const TempShare& share, const char* relative, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(share.path(s(relative))).constData(), mode), 0);
}

void chgrpAt(const TempShare& share, const char* relative, gid_t group)
{
    // A user id of -1 leaves the owner as it is, so only the group changes.
    ASSERT_EQ(::chown(QFile::encodeName(share.path(s(relative))).constData(), uid_t(-1), group), 0);
}

TEST(ShareCheck, WhatTheFolderGroupCannotUseIsReported)
{
    // An ordinary user may give files only to groups he belongs to, so the cases could not be set
    // up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to a group of no account";
    const std::vector<Case> cases = {
        {"laid out for the group", [](const TempShare&) {}, {}},
        {"a chat log only its owner may write",
         [](const TempShare& share) {
             // Mode 0644 lets the group read but not write. That is already a finding, because
             // members have to write the log.
             share.write(s("text.fil"), crlf({"a"}));
             chmodAt(share, "text.fil", 0644);
         },
         {{Kind::GroupAccess, s("text.fil")}}},
        {"a profile the group may not even read",
         [](const TempShare& share) {
             share.writeProfile(s("Анна"));
             chmodAt(share, "Users/Анна.fil", 0600);
         },
         {{Kind::GroupAccess, s("Users/Анна.fil")}}},
        {"a profile of another group",
         [](const TempShare& share) {
             // The mode grants writing to the file's group, but that is group 4001. Members of the
             // folder's group count as others here and may only read.
             share.writeProfile(s("Анна"));
             chmodAt(share, "Users/Анна.fil", 0664);
             chgrpAt(share, "Users/Анна.fil", 4001);
         },
         {{Kind::GroupAccess, s("Users/Анна.fil")}}},
        {"a file of another group that everyone may write",
         [](const TempShare& share) {
             // The group is just as wrong as in the case before, but 0666 lets everyone write, so
             // no member is kept out.
             chgrpAt(share, "Comms.fil", 4001);
             chmodAt(share, "Comms.fil", 0666);
         },
         {}},
        {"a folder with the sticky bit, and one without setgid (what members create there gets their own group)",
         [](const TempShare& share) {
             // Two different defects at once: Users loses its setgid bit, while the shared folder
             // keeps it and gains the sticky bit (01000 + 02000 + 0775 = 03775).
             chmodAt(share, "Users", 0775);
             chmodAt(share, "", 03775);
         },
         {{Kind::GroupAccess, s(".")}, {Kind::GroupAccess, s("Users")}}},
        {"the shared folder alone without setgid",
         [](const TempShare& share) { chmodAt(share, "", 0770); },
         {{Kind::GroupAccess, s(".")}}},
        {"a setgid folder its group may not write",
         [](const TempShare& share) { chmodAt(share, "", 02755); },
         {{Kind::GroupAccess, s(".")}}},
        {"a folder of one owner is not checked for its group",
         [](const TempShare& share) {
             // With neither the setgid bit nor write access for the group, the folder is taken as
             // one not shared through a group. The narrow modes inside it are then no findings,
             // unlike the case of 02755 above.
             chmodAt(share, "", 0755);
             chmodAt(share, "Users", 0700);
             chmodAt(share, "Banner.fil", 0600);
         },
         {}},
        {"what is not a line file is not checked",
         [](const TempShare& share) {
             // Only names ending in .fil are used by clients as line files, so the modes of other
             // files do not matter.
             share.write(s("readme.txt"), "x");
             chmodAt(share, "readme.txt", 0600);
             share.write(s("Users/notes"), "x");
             chmodAt(share, "Users/notes", 0600);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempShare share;
        // Done before the setup, so that each case starts from a share its group can use fully and
        // takes away just one thing.
        store::layout::shareWithGroup(share.root(), Group);
        c.setUp(share);
        if (testing::Test::HasFatalFailure())
            return;
        const QList<store::Finding> findings = store::check(share.root());
        EXPECT_EQ(kindsAndPaths(findings), c.expected) << describe(findings).toStdString();
    }

    // The findings name the group, the mode and the commands that repair them.
    TempShare share;
    store::layout::shareWithGroup(share.root(), Group);
    chgrpAt(share, "Banner.fil", 4001);
    chmodAt(share, "Banner.fil", 0644);
    chmodAt(share, "", 0775);
    // Has the sticky bit and lacks the setgid bit. One finding covers the folder and speaks of the
    // sticky bit, while its command repairs both.
    chmodAt(share, "Users", 01775);
    // The owner is changed as well, to show that the remedy names the file's real owner. The group
    // id of -1 keeps group 4001.
    ASSERT_EQ(::chown(QFile::encodeName(share.path(s("Banner.fil"))).constData(), 65534, uid_t(-1)), 0);
    const auto findings = store::check(share.root());
    ASSERT_EQ(findings.size(), 3) << describe(findings).toStdString();
    EXPECT_EQ(findings[0].path, QStringLiteral("."));
    // The shared folder stays writable for its group, so its only fault is that new files will not
    // inherit that group.
    EXPECT_EQ(findings[0].message, store::Finding::Message::NoSetgid);
    EXPECT_EQ(findings[0].text(QStringLiteral("/srv/chat")),
              QStringLiteral("No setgid bit on the shared folder itself (mode 0775): a file a member makes in it with "
                             "another program than the chat's client (an editor, cp) gets that member's own group "
                             "instead of the folder's group 4242, and the other members cannot read it. Its owner "
                             "(root) or root can give it to the group: chmod g+rwxs,-t /srv/chat. Root can fix the "
                             "whole folder at once: razeve-share init --group 4242 /srv/chat"));
    EXPECT_EQ(findings[1].path, QStringLiteral("Users"));
    EXPECT_EQ(findings[1].problem(),
              QStringLiteral("the folder has the sticky bit: a member cannot replace a file another member created"));
    EXPECT_TRUE(
        findings[1].text(QStringLiteral("/srv/chat")).contains(QStringLiteral("chmod g+rwxs,-t /srv/chat/Users")));
    EXPECT_EQ(findings[2].path, QStringLiteral("Banner.fil"));
    // Only the file's owner (and root) may change it: the remedy says so.
    EXPECT_TRUE(findings[2].remedy().startsWith(QStringLiteral("Its owner (nobody) or root can give it to the group")))
        << findings[2].remedy().toStdString();
    // Two causes are told in one sentence: what is wrong with the file now, and why new files in
    // that folder would go wrong again.
    EXPECT_EQ(
        findings[2].problem(),
        QStringLiteral(
            "it belongs to group 4001, not to the folder's group 4242, whose members may not write it (mode 0644);"
            " its folder has no setgid bit, so a file a member creates there gets that member's own group"));
    // The group comes first and the mode second, joined so that the mode changes only if the new
    // group was accepted.
    EXPECT_TRUE(findings[2]
                    .text(QStringLiteral("/srv/chat"))
                    .contains(QStringLiteral("chgrp 4242 /srv/chat/Banner.fil && chmod g+rw /srv/chat/Banner.fil")));
    EXPECT_TRUE(findings[2]
                    .text(QStringLiteral("/srv/chat"))
                    .contains(QStringLiteral("razeve-share init --group 4242 /srv/chat")));
}

// While it lives, this process runs as "nobody" when it was root, so that file permissions
// apply to it (the saved user id 0 lets it switch back). Otherwise it changes nothing.
class WithoutRoot {
public:
    // Only the user ids change. The group ids of the process remain, so a file that root's group
    // may read stays readable to it.
    WithoutRoot() : m_wasRoot(::geteuid() == 0)
    {
        if (m_wasRoot)
            m_switched = ::setresuid(65534, 65534, 0) == 0;
    }
    ~WithoutRoot()
    {
        // A test that cannot become root again would run on as nobody: stop instead.
        if (m_switched && ::setresuid(0, 0, 0) != 0)
            std::abort();
    }
    // A copy would become root again at its own end, while the original still counts on being
    // nobody.
    WithoutRoot(const WithoutRoot&) = delete;
    WithoutRoot& operator=(const WithoutRoot&) = delete;
    // False only if the process was root and could not give that up, in which case root would pass
    // every permission and the test would prove nothing.
    bool ok() const { return !m_wasRoot || m_switched; }

private:
    bool m_wasRoot;
    // Set only after a successful switch, so the destructor leaves alone a process that was never
    // changed.
    bool m_switched = false;
};

// The check of root as user nobody sees it (root again after); reachable is whether nobody
// could reach root at all.
void checkAsNobody(const QString& root, QList<store::Finding>* findings, bool* reachable)
{
    // The results go out through pointers because a function with an assertion must return void.
    // The switch lasts until the function ends, so the caller is root again when it looks at them.
    WithoutRoot user;
    ASSERT_TRUE(user.ok());
    *reachable = QFileInfo(root).isDir();
    *findings = store::check(root);
}

TEST(ShareCheck, WhatCannotBeReadIsReported)
{
    // Mode 0755, which gives the group no write access. The folder therefore counts as not shared
    // through a group, and no group findings mix into the result.
    constexpr auto Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    const struct {
        const char* locked; // made inaccessible to everyone but root
        Expected expected;
    } cases[] = {
        {"Comms.fil", {{Kind::Unreadable, QStringLiteral("Comms.fil")}}},
        {"Users/Default.fil", {{Kind::Unreadable, QStringLiteral("Users/Default.fil")}}},
        {"Users", {{Kind::Unreadable, QStringLiteral("Users")}}},
        {"", {}}, // the folder itself: only what this account may not do, and what to ask for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        TempShare share;
        // Opened one by one, the folder first, so that a later failure can come only from the
        // single entry locked after this.
        const QStringList everything = {QString(),
                                        QStringLiteral("Users"),
                                        QStringLiteral("Users/Default.fil"),
                                        QStringLiteral("Comms.fil"),
                                        QStringLiteral("Banner.fil"),
                                        QStringLiteral("History.fil")};
        for (const QString& path : everything)
            ASSERT_TRUE(QFile::setPermissions(share.path(path), Open));
        const QString locked = share.path(s(c.locked));
        // Takes away every right. An ordinary owner is shut out by this as well, so the test also
        // works without root.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
        QList<store::Finding> findings;
        bool reachable = true;
        checkAsNobody(share.root(), &findings, &reachable);
        if (testing::Test::HasFatalFailure())
            return;
        // The parent of the temporary folder may be closed to nobody. Every finding would then be
        // about that and not about the locked entry.
        if (!reachable)
            GTEST_SKIP() << "the temporary folder lies where user nobody cannot reach it";
        // Given back before the expectations, since an ordinary user could not empty a locked
        // folder when the share is removed.
        QFile::setPermissions(locked, Open);
        // Besides, nobody may write none of root's files: each is a finding of its own, but not
        // for what is reported as unreadable already (nor inside a folder that cannot be entered).
        // A member who runs the test owns the files: nothing but that one is to be told.
        QList<store::Finding> own;
        // Runs backwards so that taking an entry out does not shift those still to be visited.
        // Prepending then restores the original order.
        for (qsizetype i = findings.size() - 1; i >= 0; --i) {
            if (findings[i].kind == Kind::OwnAccess)
                own.prepend(findings.takeAt(i));
        }
        EXPECT_EQ(kindsAndPaths(findings), c.expected) << describe(findings).toStdString();
        // With the shared folder itself locked there is a single finding, about what this account
        // may not do. Nothing inside is listed on top of it.
        if (c.expected.empty()) {
            ASSERT_EQ(own.size(), 1) << describe(own).toStdString();
            EXPECT_EQ(own.first().path, QStringLiteral("."));
            continue;
        }
        // Without root the process still owns the files, so beside the locked entry there is
        // nothing it may not do.
        if (::geteuid() != 0) {
            EXPECT_TRUE(own.isEmpty()) << describe(own).toStdString();
            continue;
        }
        ASSERT_FALSE(own.isEmpty());
        EXPECT_EQ(own.first().path, QStringLiteral("."));
        for (const store::Finding& f : own) {
            // An entry reported as unreadable must not appear a second time as one that cannot be
            // written.
            EXPECT_NE(f.path, c.expected.front().second) << "reported twice: " << f.text().toStdString();
            EXPECT_TRUE(f.problem().startsWith(QStringLiteral("you (nobody) may not "))) << f.problem().toStdString();
        }
    }
}

// Where files have no Unix owners, groups and modes (Windows), the share's rights decide: the
// check finds nothing in what the folder's group, the setgid and sticky bits or others may do,
// and tells this account (an administrator too) what it may not do, without a group to join.

// The client's check at its start reads of the chat log only its first part: what lies past it
// is razeve-share check's to find, and a log that cannot be read is found all the same.
TEST(ShareCheck, TheClientsCheckReadsOnlyTheLogsStart)
{
    constexpr qint64 Part = 64 * 1024;
    // A line has 31 characters and its CR LF, 33 bytes. 131072 / 33 gives 3971 whole lines or
    // 131043 bytes, about twice the part that is read, so what is appended lies well past it.
    const QByteArray lines = crlf({"a message of an ordinary length"}).repeated(int(2 * Part / 33));
    const QByteArray nul("b\0c\r\n", 5);
    const struct {
        const char* what;
        QByteArray log;
        // The first list is what the complete check must find, the second what the limited one may
        // still see of the same log.
        Expected whole, client;
    } cases[] = {
        {"a NUL byte past the part", lines + nul, {{Kind::NulByte, s("text.fil")}}, {}},
        {"a NUL byte in the part", nul + lines, {{Kind::NulByte, s("text.fil")}}, {{Kind::NulByte, s("text.fil")}}},
        {"a clean log", lines, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempShare share;
        share.write(s("text.fil"), c.log);
        EXPECT_EQ(kindsAndPaths(store::check(share.root())), c.whole);
        // The watch of zero leaves out the waiting for a lock record. The last argument limits how
        // much of the log is read.
        EXPECT_EQ(kindsAndPaths(
                      store::check(share.root(), QDateTime::currentDateTimeUtc(), std::chrono::milliseconds(0), Part)),
                  c.client);
    }

    TempShare share;
    share.write(s("text.fil"), lines);
    constexpr auto Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    for (const QString& path :
         {QString(), s("Users"), s("Users/Default.fil"), s("Comms.fil"), s("Banner.fil"), s("History.fil")})
        ASSERT_TRUE(QFile::setPermissions(share.path(path), Open));
    // The limit must not hide this: even the first part cannot be read, so the log is reported as
    // unreadable.
    ASSERT_TRUE(QFile::setPermissions(share.path(s("text.fil")), QFileDevice::Permissions()));
    QList<store::Finding> findings;
    {
        // The block ends the switch of user right after the check, so the rest of the test runs as
        // the original user again.
        WithoutRoot user;
        ASSERT_TRUE(user.ok());
        findings = store::check(share.root(), QDateTime::currentDateTimeUtc(), std::chrono::milliseconds(0), Part);
    }
    // When root runs the test, nobody may not write root's files either. Those findings are true
    // but beside the point here.
    findings.removeIf([](const store::Finding& f) { return f.kind == Kind::OwnAccess; });
    EXPECT_EQ(kindsAndPaths(findings), (Expected{{Kind::Unreadable, s("text.fil")}}))
        << describe(findings).toStdString();
}

TEST(ShareCheck, WithoutUnixOwnersOnlyWhatThisAccountMayDoIsChecked)
{
    // Both preparations need root: a group that root does not belong to, and the later switch to
    // nobody.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to a group of no account and to run as nobody";
    TempShare share;
    store::layout::shareWithGroup(share.root(), Group);
    chgrpAt(share, "Banner.fil", 4001);
    chmodAt(share, "Banner.fil", 0644);
    chmodAt(share, "", 0775);
    chmodAt(share, "Users", 01775);
    // Written after Users has lost its setgid bit, so the profile does not take over the folder's
    // group.
    share.writeProfile(s("Анна"));
    chmodAt(share, "Users/Анна.fil", 0644);
    // The same damage seen with Unix owners first, to prove that there is something to leave out
    // below. Mode 0644 counts against the profile twice, for others reading it and for the group
    // not writing it, while Banner.fil with that mode gets only the group finding.
    const Expected withOwners = {{Kind::GroupAccess, s(".")},
                                 {Kind::GroupAccess, s("Users")},
                                 {Kind::GroupAccess, s("Banner.fil")},
                                 {Kind::OthersRead, s("Users/Анна.fil")},
                                 {Kind::GroupAccess, s("Users/Анна.fil")}};
    EXPECT_EQ(kindsAndPaths(store::check(share.root())), withOwners);

    // The switch is global to the process, so a guard resets it. It must also be undone when the
    // test returns early, or later tests would run without owners.
    struct WithoutOwners {
        WithoutOwners() { store::setOwnersForTesting(false); }
        ~WithoutOwners() { store::setOwnersForTesting(std::nullopt); }
    } windows;
    // Root may read and write everything whatever the modes say, so all five findings from above
    // are gone.
    const QList<store::Finding> asRoot = store::check(share.root());
    EXPECT_TRUE(asRoot.isEmpty()) << describe(asRoot).toStdString();

    // Nobody may read everything and write nothing; root is bound by nothing, but it counts as
    // a member here.
    QList<store::Finding> findings;
    bool reachable = true;
    checkAsNobody(share.root(), &findings, &reachable);
    if (testing::Test::HasFatalFailure())
        return;
    if (!reachable)
        GTEST_SKIP() << "the temporary folder lies where user nobody cannot reach it";
    // What the group may use (0660) nobody cannot read; the rest it cannot write.
    const Expected expected = {{Kind::Unreadable, s("Comms.fil")},
                               {Kind::Unreadable, s("History.fil")},
                               {Kind::Unreadable, s("Users/Default.fil")},
                               {Kind::OwnAccess, s(".")},
                               {Kind::OwnAccess, s("Users")},
                               {Kind::OwnAccess, s("Banner.fil")},
                               {Kind::OwnAccess, s("Users/Анна.fil")}};
    EXPECT_EQ(kindsAndPaths(findings), expected) << describe(findings).toStdString();
    // The message speaks of the share's rights and not of a group to join, because here a group
    // would not help the account.
    for (const store::Finding& f : findings) {
        if (f.kind != Kind::OwnAccess)
            continue;
        EXPECT_EQ(f.message, store::Finding::Message::OwnShareRights);
        EXPECT_TRUE(f.problem().startsWith(QStringLiteral("this account may not write "))) << f.problem().toStdString();
    }
    // The count is asserted before an entry is picked by its position. Index 3 is the shared
    // folder, the first finding after the three unreadable files.
    ASSERT_EQ(findings.size(), qsizetype(expected.size()));
    EXPECT_EQ(findings.at(3).text(QStringLiteral("/srv/chat"), store::Language::Russian),
              QStringLiteral("Эта учётная запись не может изменять общую папку, поэтому её клиент не может здесь "
                             "работать. Попросите администратора общего ресурса дать этой учётной записи право на "
                             "чтение и запись общей папки и всего, что в ней (в настройках общего доступа и "
                             "безопасности)."));
}

} // namespace

namespace {

TEST(ShareCheck, TheMountProbePassesOnALocalFolderAndLeavesNothingBehind)
{
    TempShare share;
    // Hidden entries are listed too, since a probe file or a lock with a leading dot would
    // otherwise be left unnoticed.
    const QStringList before = QDir(share.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QList<store::Finding> findings = store::probeMount(share.root());
    EXPECT_TRUE(findings.isEmpty()) << describe(findings).toStdString();
    EXPECT_EQ(QDir(share.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // A failed probe names the file system and the fix, in either language.
    using Arg = store::Finding::Arg;
    // Built by hand, because a local folder passes the probe and gives no finding whose text could
    // be tested.
    const store::Finding smb{Kind::Mount,
                             store::Finding::Message::MountStale,
                             QStringLiteral("."),
                             {{Arg::Type::Plain, QStringLiteral("fuse.smbnetfs"), 0},
                              {Arg::Type::Phrase,
                               QStringLiteral("Mount the share with smbnetfs -o attr_timeout=0,entry_timeout=0 (no "
                                              "cached sizes), or with the kernel's cifs."),
                               0}}};
    EXPECT_TRUE(smb.text().contains(QStringLiteral("(fuse.smbnetfs) a fresh stat"))) << smb.text().toStdString();
    EXPECT_TRUE(smb.text().endsWith(
        QStringLiteral("smbnetfs -o attr_timeout=0,entry_timeout=0 (no cached sizes), or with the kernel's cifs.")));
    // The advice is a phrase parameter, so it must come out translated while the mount options
    // inside it stay as they are.
    EXPECT_TRUE(smb.text(QStringLiteral("DIR"), store::Language::Russian)
                    .contains(QStringLiteral("Подключите ресурс через smbnetfs -o attr_timeout=0,entry_timeout=0")))
        << smb.text(QStringLiteral("DIR"), store::Language::Russian).toStdString();
}

// Whose owners and modes a mount's server decides, by the type check names it with: the mount
// table's on Linux, the volume's on Windows ("network." and the server's file system for a
// network drive or a UNC path).
TEST(ShareCheck, NetworkAndFuseMountsAreToldByTheirType)
{
    // The word network counts alone or followed by a dot, so "network.NTFS" is one and "networkfs"
    // is not. A plain "NTFS" is a local volume, and the unknown type "?" is not taken for a
    // network.
    const struct {
        const char* type;
        bool networkOrFuse;
    } rows[] = {
        {"ext4", false},   {"tmpfs", false},       {"NTFS", false},      {"?", false},
        {"cifs", true},    {"nfs4", true},         {"fuse.sshfs", true}, {"fuse.smbnetfs", true},
        {"network", true}, {"network.NTFS", true}, {"networkfs", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(store::isNetworkOrFuse(QString::fromLatin1(row.type)), row.networkOrFuse) << row.type;
    // This folder's own mount, as the mount table names it.
    TempShare share;
    // Run against a real folder: the type must have been found, as an empty text or "?" would tell
    // nothing about who decides owners and modes.
    EXPECT_FALSE(store::fileSystemType(share.root()).isEmpty());
    EXPECT_NE(store::fileSystemType(share.root()), QStringLiteral("?"));
}

} // namespace
