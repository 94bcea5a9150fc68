#include "store/Check.h"
#include "store/SharedFolder.h"

#include "support/Share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "StoreTesting.h"

using Kind = store::Finding::Kind;

namespace {

using Expected = std::vector<std::pair<Kind, QString>>;

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

void mkdir(const TempShare& share, const char* relative)
{
    ASSERT_TRUE(QDir().mkpath(share.path(s(relative))));
}

void remove(const TempShare& share, const char* relative)
{
    ASSERT_TRUE(QFile::remove(share.path(s(relative))));
}

void rename(const TempShare& share, const char* from, const char* to)
{
    ASSERT_TRUE(QFile::rename(share.path(s(from)), share.path(s(to))));
}

Expected kindsAndPaths(const QList<store::Finding>& findings)
{
    Expected out;
    for (const store::Finding& f : findings)
        out.emplace_back(f.kind, f.path);
    return out;
}

QString describe(const QList<store::Finding>& findings)
{
    QString out;
    for (const store::Finding& f : findings)
        out += f.text() + QLatin1Char('\n');
    return out;
}

struct Case {
    const char* name;
    std::function<void(const TempShare&)> setUp;   // on a freshly laid-out folder
    Expected expected;
};

// One fixture per kind of finding, plus the look-alikes that must not be reported.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"freshly laid out", [](const TempShare&) {}, {}},
        {"required names in other letter cases",
         [](const TempShare& share) {
             rename(share, "Users", "users");
             rename(share, "users/Default.fil", "users/DEFAULT.fil");
             rename(share, "Comms.fil", "comms.fil");
             rename(share, "History.fil", "HISTORY.FIL");
         },
         {}},
        {"a chat log and further profiles in order",
         [](const TempShare& share) {
             share.write(s("text.fil"), crlf({"---Анна---", "Привет", " "}));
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
             share.write(s("users"), "x");
         },
         {{Kind::NotAFolder, s("users")}}},
        {"Default profile missing", [](const TempShare& share) { remove(share, "Users/Default.fil"); },
         {{Kind::MissingFile, s("Users/Default.fil")}}},
        {"rating journal missing", [](const TempShare& share) { remove(share, "Comms.fil"); },
         {{Kind::MissingFile, s("Comms.fil")}}},
        {"complaint journal missing", [](const TempShare& share) { remove(share, "Banner.fil"); },
         {{Kind::MissingFile, s("Banner.fil")}}},
        {"version history missing", [](const TempShare& share) { remove(share, "History.fil"); },
         {{Kind::MissingFile, s("History.fil")}}},

        {"a required file is a folder",
         [](const TempShare& share) {
             remove(share, "Comms.fil");
             mkdir(share, "comms.FIL");
         },
         {{Kind::NotAFile, s("comms.FIL")}}},
        {"the chat log is a folder", [](const TempShare& share) { mkdir(share, "text.fil"); },
         {{Kind::NotAFile, s("text.fil")}}},
        {"a profile is a folder", [](const TempShare& share) { mkdir(share, "Users/Анна.fil"); },
         {{Kind::NotAFile, s("Users/Анна.fil")}}},
        {"the lock file is a folder",
         [](const TempShare& share) { mkdir(share, store::SharedFolder::lockFileName().toUtf8().constData()); },
         {{Kind::NotAFile, store::SharedFolder::lockFileName()}}},

        {"counters that are not integers",
         [](const TempShare& share) {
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
         [](const TempShare& share) { share.writeProfile(s("e"), "три", "0", "пароль"); }, {}},
        {"profiles shorter than ten lines",
         [](const TempShare& share) {
             share.write(s("Users/nine.fil"), crlf({"1", "0", "pw", "0", "0", "x", "h", "e@m", "a"}));
             share.write(s("Users/three.fil"), crlf({"1", "0", "pw"}));
             share.write(s("Users/empty.fil"), QByteArray());
         },
         {{Kind::ShortProfile, s("Users/empty.fil")},
          {Kind::ShortProfile, s("Users/nine.fil")},
          {Kind::ShortProfile, s("Users/three.fil")}}},

        {"a NUL byte", [](const TempShare& share) { share.write(s("Banner.fil"), QByteArray("a\r\nb\0c\r\n", 8)); },
         {{Kind::NulByte, s("Banner.fil")}}},
        {"a NUL byte in a profile", [](const TempShare& share) { share.writeProfile(s("n"), QByteArray("1\0", 2)); },
         {{Kind::NulByte, s("Users/n.fil")}}},
        {"a UTF-8 byte-order mark",
         [](const TempShare& share) { share.write(s("History.fil"), "\xEF\xBB\xBF" + QString::fromUtf8("Версия 1.0").toUtf8() + "\r\n"); },
         {{Kind::ByteOrderMark, s("History.fil")}}},
        {"a UTF-8 byte-order mark before plain ASCII",
         [](const TempShare& share) { share.write(s("Comms.fil"), "\xEF\xBB\xBFok\r\n"); },
         {{Kind::ByteOrderMark, s("Comms.fil")}}},
        {"UTF-16 text with its mark",
         [](const TempShare& share) { share.write(s("History.fil"), QByteArray("\xFF\xFEv\0.\0" "1\0", 8)); },
         {{Kind::ByteOrderMark, s("History.fil")}}},
        {"UTF-8 text without a mark",
         [](const TempShare& share) { share.write(s("History.fil"), QString::fromUtf8("Версия 1.0: первый выпуск\r\n").toUtf8()); },
         {{Kind::Utf8Text, s("History.fil")}}},
        {"Windows-1251 capitals and punctuation are not taken for UTF-8",
         [](const TempShare& share) { share.write(s("Comms.fil"), crlf({"22.12.2026 14:05:09 Отлично", "Ёлка, «ура»"})); },
         {}},

        {"profiles that differ only in letter case",
         [](const TempShare& share) {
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
        {"a profile name no client can reach", [](const TempShare& share) { share.writeProfile(s("a:b")); },
         {{Kind::BadName, s("Users/a:b.fil")}}},
    };
    return all;
}

TEST(ShareCheck, EachKindOfProblemIsFoundOnce)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempShare share;
        c.setUp(share);
        if (testing::Test::HasFatalFailure())
            return;
        const QList<store::Finding> findings = store::check(share.root());
        EXPECT_EQ(kindsAndPaths(findings), c.expected) << describe(findings).toStdString();
        for (const store::Finding& f : findings) {
            EXPECT_FALSE(f.problem.isEmpty());
            EXPECT_FALSE(f.remedy.isEmpty()) << "every finding says what to do";
            EXPECT_FALSE(f.text().contains(QLatin1Char('\n'))) << "one line per finding";
        }
    }
}

TEST(ShareCheck, AMissingOrMistypedFolderIsTheOnlyFinding)
{
    TempShare share(false);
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

TEST(ShareCheck, ALockFileIsStaleAfterAMinute)
{
    TempShare share;
    share.write(store::SharedFolder::lockFileName(), "12345\nrazeve-chat\nhost\n");
    const QDateTime written = QFileInfo(share.path(store::SharedFolder::lockFileName())).lastModified();
    EXPECT_TRUE(store::check(share.root(), written.addSecs(30)).isEmpty());
    EXPECT_TRUE(store::check(share.root(), written.addSecs(store::StaleLockSeconds)).isEmpty());
    const auto findings = store::check(share.root(), written.addSecs(store::StaleLockSeconds + 1));
    EXPECT_EQ(kindsAndPaths(findings), (Expected{{Kind::StaleLock, store::SharedFolder::lockFileName()}}));
}

TEST(ShareCheck, ALockHeldByAClientRightNowIsNoFinding)
{
    TempShare share;
    store::SharedFolder folder(share.root());
    const auto held = folder.lock();
    EXPECT_TRUE(store::check(share.root()).isEmpty()) << describe(store::check(share.root())).toStdString();
}

TEST(ShareCheck, FindingsNameTheLineAndTheFolder)
{
    TempShare share;
    share.writeProfile(QStringLiteral("a"), "1", "0", "pw", "0", cp("сто"));
    share.write(QStringLiteral("Users/b.fil"), QByteArray("1\r\n0\r\n\0\r\n", 9));
    const auto findings = store::check(share.root());
    ASSERT_EQ(findings.size(), 3) << describe(findings).toStdString();
    // Lines as an editor numbers them: points removed is the fifth line; its text is decoded.
    EXPECT_TRUE(findings[0].problem.contains(QStringLiteral("line 5 (points removed) is \"сто\""))) << findings[0].problem.toStdString();
    EXPECT_TRUE(findings[1].problem.contains(QStringLiteral("line 3"))) << findings[1].problem.toStdString();
    EXPECT_EQ(findings[2].kind, Kind::ShortProfile);
    EXPECT_TRUE(findings[2].problem.contains(QStringLiteral("only 3 lines"))) << findings[2].problem.toStdString();

    remove(share, "Comms.fil");
    const auto missing = store::check(share.root());
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_TRUE(missing[0].text(QStringLiteral("/srv/chat")).contains(QStringLiteral("razeve-share init /srv/chat")))
        << missing[0].text().toStdString();
}

// While it lives, this process runs as "nobody" when it was root, so that file permissions
// apply to it (the saved user id 0 lets it switch back). Otherwise it changes nothing.
class WithoutRoot {
public:
    WithoutRoot() : m_wasRoot(::geteuid() == 0)
    {
        if (m_wasRoot)
            m_switched = ::setresuid(65534, 65534, 0) == 0;
    }
    ~WithoutRoot()
    {
        if (m_switched && ::setresuid(0, 0, 0) != 0)
            ADD_FAILURE() << "cannot switch back to root";
    }
    WithoutRoot(const WithoutRoot&) = delete;
    WithoutRoot& operator=(const WithoutRoot&) = delete;
    bool ok() const { return !m_wasRoot || m_switched; }

private:
    bool m_wasRoot;
    bool m_switched = false;
};

TEST(ShareCheck, WhatCannotBeReadIsReported)
{
    constexpr auto Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const struct {
        const char* locked;   // made inaccessible to everyone but root
        Expected expected;
    } cases[] = {
        {"Comms.fil", {{Kind::Unreadable, QStringLiteral("Comms.fil")}}},
        {"Users/Default.fil", {{Kind::Unreadable, QStringLiteral("Users/Default.fil")}}},
        {"Users", {{Kind::Unreadable, QStringLiteral("Users")}}},
        {"", {{Kind::Unreadable, QStringLiteral(".")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locked);
        TempShare share;
        const QStringList everything = {QString(), QStringLiteral("Users"), QStringLiteral("Users/Default.fil"),
                                        QStringLiteral("Comms.fil"), QStringLiteral("Banner.fil"), QStringLiteral("History.fil")};
        for (const QString& path : everything)
            ASSERT_TRUE(QFile::setPermissions(share.path(path), Open));
        const QString locked = share.path(s(c.locked));
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
        QList<store::Finding> findings;
        bool reachable = true;
        {
            WithoutRoot user;
            ASSERT_TRUE(user.ok());
            reachable = QFileInfo(share.root()).isDir();
            findings = store::check(share.root());
        }
        if (!reachable)
            GTEST_SKIP() << "the temporary folder lies where user nobody cannot reach it";
        QFile::setPermissions(locked, Open);
        EXPECT_EQ(kindsAndPaths(findings), c.expected) << describe(findings).toStdString();
    }
}

} // namespace
