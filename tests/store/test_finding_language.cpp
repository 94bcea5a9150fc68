// Every message of the check, rendered with the kind of parameters the check gives it, in
// English and in Russian: each finding and each remedy opens with a capital letter, and the
// Russian holds no English word (Latin letters only in names, paths, options and commands).
// The messages are taken from the enumeration, so a message without sample parameters here
// is rendered all the same, each parameter being one of the check's phrases. And every Russian
// text of the tool's translation file holds no English word either.

#include "store/check/Check.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

#include "Wording.h"

namespace {

using Arg = store::Finding::Arg;
using M = store::Finding::Message;

Arg plain(const char* text)
{
    return {Arg::Type::Plain, QString::fromUtf8(text), 0};
}

Arg phrase(const char* english)
{
    return {Arg::Type::Phrase, QString::fromUtf8(english), 0};
}

Arg path(const char* relative)
{
    return {Arg::Type::Path, QString::fromUtf8(relative), 0};
}

Arg bytes(qint64 n)
{
    return {Arg::Type::Bytes, QString(), n};
}

Arg seconds(qint64 n)
{
    return {Arg::Type::Seconds, QString(), n};
}

// The parameters the check gives each message (CheckProbes.cpp, MountProbe.cpp, razeve-share's
// own), with sample values: names and numbers as plain text, the check's phrases as phrases.
const std::map<M, QList<Arg>>& samples()
{
    const QList<Arg> temp{bytes(300),         seconds(600),
                          plain("Comms.fil"), path(".Comms.fil.tmp-ab12CD"),
                          path("Comms.fil"),  phrase("the rating journal"),
                          bytes(5 << 20),     seconds(7200)};
    const QList<Arg> group{plain("chat"), phrase("read or write"), phrase("it"),  plain("0640"),
                           plain("g+rw"), path("Users/Анна.fil"),  plain("anna"), plain("bob")};
    const QList<Arg> own{plain("anna"),
                         phrase("read, write or enter"),
                         phrase("the shared folder"),
                         plain("bob"),
                         plain("bob"),
                         plain("0700"),
                         plain("chat")};
    const QList<Arg> stale{plain("4242"), plain("hostb"), plain("600"), plain("10"), path(".razeve-chat.lock")};
    const QList<Arg> left{plain("Петя"), plain("hostb"), plain("4242"),
                          plain("3"),    plain("10"),    path(".razeve-chat.lock")};
    const QList<Arg> mount{plain("fuse.smbnetfs"),
                           phrase("Mount the share with smbnetfs -o attr_timeout=0,entry_timeout=0 (no cached sizes), "
                                  "or with the kernel's cifs."),
                           phrase("Input/output error")};
    static const std::map<M, QList<Arg>> all = {
        {M::FolderMissing, {plain("/srv/chat")}},
        {M::FolderIsFile, {plain("/srv/chat")}},
        {M::FolderUnlistable, {}},
        {M::UsersMissing, {}},
        {M::UsersIsFile, {}},
        {M::UsersUnlistable, {}},
        {M::RequiredNotAFile, {phrase("the rating journal, which every button of the registration window loads")}},
        {M::RequiredMissing, {phrase("the profile every client works under until its first login")}},
        {M::RequiredMissingWithTemp, {phrase("the version history, which the version history window loads")}},
        {M::LinkProfileFolder, {plain("?"), path("Users"), phrase("FOLDER")}},
        {M::LinkDataFile, {plain("/srv/old/Comms.fil"), path("Comms.fil"), plain("/srv/old/Comms.fil")}},
        {M::LinkOther, {plain("/tmp/x"), path("x"), plain("/tmp/x")}},
        {M::FolderNamedLikeFile, {}},
        {M::SpecialNamedLikeFile, {}},
        {M::HardLink, {plain("5"), path("Comms.fil")}},
        {M::BadName, {}},
        {M::FileUnreadable, {phrase("Permission denied")}},
        {M::TempEmptyOfMissing, temp},
        {M::TempOfMissing, temp},
        {M::TempOfNoPlainFile, temp},
        {M::TempNewerAndLarger, temp},
        {M::TempLarger, temp},
        {M::TempNotSmaller, temp},
        {M::Utf8Bom, {}},
        {M::Utf16Bom, {}},
        {M::Utf8Text, {}},
        {M::NulByte, {plain("3"), plain("17")}},
        {M::NotInteger, {plain("5"), phrase("points removed"), plain("сто")}},
        {M::ShortProfileNoCounters, {plain("3")}},
        {M::ShortProfile, {plain("7")}},
        {M::DuplicateProfiles, {plain("\"Users/Анна.fil\", \"Users/АННА.fil\"")}},
        {M::DuplicateNames, {plain("\"Comms.fil\", \"COMMS.fil\"")}},
        {M::LockNotAFolder, {phrase("a file"), path(".razeve-chat.lock")}},
        {M::StaleLockOwned, stale},
        {M::StaleLockUnowned, stale},
        {M::LockHeld, {phrase("a participant not named"), plain("hostb"), plain("4242"), plain("2"), plain("30")}},
        {M::LockSuspicious,
         {phrase("a participant not named"), plain("hostb"), plain("4242"),
          phrase("it counts more beats than any client's hold reaches"), plain("60"), path(".razeve-chat.lock"),
          phrase("any member of the folder's group"), plain("anna")}},
        {M::LockLeft, left},
        {M::LockLeftUnowned, {plain("3"), plain("10"), path(".razeve-chat.lock")}},
        {M::LockMovedAside, {path(".razeve-chat.lock.stale-1")}},
        {M::GroupMayNot, group},
        {M::OtherGroupMayNot, group},
        {M::OtherGroupNoSetgid, group},
        {M::Sticky,
         {plain("chat"), plain(""), phrase("the shared folder itself"), plain("3770"), plain("g+rwxs,-t"), path(".")}},
        {M::OwnNotInGroup, own},
        {M::OwnGroupNotActive, own},
        {M::OwnInGroup, own},
        {M::OwnUnsharedGroup, own},
        {M::OwnShareRights, {phrase("read, write or enter"), phrase("the shared folder")}},
        {M::UnsuitableGroup, {plain("anna"), phrase("the private group of one account")}},
        {M::RootOnly, {plain("0755")}},
        {M::ProfileReadableByOthers, {plain("0644"), path("Users/Анна.fil")}},
        {M::MountMkdir, mount},
        {M::MountRename, mount},
        {M::MountAppend, mount},
        {M::MountStale, mount},
        {M::MountUnusable, mount},
        {M::MountRclone,
         {plain("fuse.rclone"), phrase("Do not use an rclone mount: mount the share with the kernel's cifs, with "
                                       "smbnetfs (-o attr_timeout=0,entry_timeout=0) or with sshfs.")}},
    };
    return all;
}

// A message this table does not know yet gets one of the check's phrases for each parameter.
QList<Arg> argsOf(M message)
{
    const auto known = samples().find(message);
    if (known != samples().end())
        return known->second;
    return QList<Arg>(9, phrase("the shared folder"));
}

bool opensWithCapital(const QString& text)
{
    return !text.isEmpty() && text.at(0).isUpper();
}

// Every finding in both forms: with Unix owners (Linux) and without (Windows).
class FindingLanguage : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { store::setOwnersForTesting(GetParam()); }
    void TearDown() override { store::setOwnersForTesting(std::nullopt); }
};

INSTANTIATE_TEST_SUITE_P(Forms, FindingLanguage, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unix" : "Windows"; });

TEST_P(FindingLanguage, EveryFindingOpensWithACapitalAndItsRussianHasNoEnglish)
{
    // The folder's path holds Latin letters of its own, as a real one does.
    const QString folder = GetParam() ? QStringLiteral("/srv/chat") : QStringLiteral("C:\\srv\\chat");
    for (int m = 0; m < int(M::MessageCount); ++m) {
        const M message = M(m);
        SCOPED_TRACE(testing::Message() << "message " << m);
        QStringList names{folder};
        for (const Arg& arg : argsOf(message)) {
            if (arg.type == Arg::Type::Plain)
                names.append(arg.text);
        }
        // The same message about the folder itself and about a profile in it.
        for (const QString& where : {QStringLiteral("."), QStringLiteral("Users/Анна.fil")}) {
            const store::Finding finding{store::Finding::Kind::Setup, message, where, argsOf(message)};
            for (const store::Language language : {store::Language::English, store::Language::Russian}) {
                const QString text = store::render(finding, folder, language);
                SCOPED_TRACE(text.toStdString());
                EXPECT_TRUE(opensWithCapital(finding.remedy(folder, language)));
                if (where == QLatin1String("."))
                    EXPECT_TRUE(opensWithCapital(text));
                else
                    EXPECT_TRUE(text.startsWith(where + QStringLiteral(": ")));
                if (language == store::Language::Russian) {
                    EXPECT_EQ(foreignWords(text, names), QStringList());
                    EXPECT_NE(text, store::render(finding, folder, store::Language::English)) << "no Russian";
                }
            }
        }
    }
}

// The messages only a check of files with Unix owners gives (the group's, the modes', the
// accounts'): their advice is Unix's on every system.
bool givenOnlyWithOwners(M message)
{
    switch (message) {
    case M::GroupMayNot:
    case M::OtherGroupMayNot:
    case M::OtherGroupNoSetgid:
    case M::Sticky:
    case M::NoSetgid:
    case M::OwnNotInGroup:
    case M::OwnGroupNotActive:
    case M::OwnInGroup:
    case M::OwnUnsharedGroup:
    case M::UnsuitableGroup:
    case M::RootOnly:
    case M::ProfileReadableByOthers:
        return true;
    default:
        return false;
    }
}

// Without Unix owners (Windows) the advice names no Unix command, and its paths are the
// command prompt's: "\" between names, in double quotes where a name needs them.
TEST(FindingWords, WindowsAdviceNamesWindowsCommands)
{
    store::setOwnersForTesting(false);
    static const QRegularExpression unixCommand(
        QStringLiteral("(?<![\\w-])(rm|mv|cp|chmod|chgrp|chown|diff|iconv|tr|sudo|usermod|groupadd)(?![\\w-])"));
    const QString folder = QStringLiteral("D:\\Общая папка\\chat");
    for (int m = 0; m < int(M::MessageCount); ++m) {
        const M message = M(m);
        if (givenOnlyWithOwners(message))
            continue;
        const store::Finding finding{store::Finding::Kind::Setup, message, QStringLiteral("Users/Анна.fil"),
                                     argsOf(message)};
        for (const store::Language language : {store::Language::English, store::Language::Russian}) {
            const QString text = store::render(finding, folder, language);
            EXPECT_FALSE(unixCommand.match(text).hasMatch()) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("'D:"))) << text.toStdString();
        }
    }
    const store::Finding temp{store::Finding::Kind::LeftoverTemp, M::TempEmptyOfMissing, QStringLiteral("Comms.fil"),
                              samples().at(M::TempEmptyOfMissing)};
    EXPECT_TRUE(temp.remedy(folder).endsWith(QStringLiteral("del \"D:\\Общая папка\\chat\\.Comms.fil.tmp-ab12CD\"")))
        << temp.remedy(folder).toStdString();
    EXPECT_TRUE(
        temp.remedy(QStringLiteral("C:\\chat")).endsWith(QStringLiteral("del C:\\chat\\.Comms.fil.tmp-ab12CD")));
    store::setOwnersForTesting(true);
    EXPECT_TRUE(temp.remedy(QStringLiteral("/srv/my chat"))
                    .endsWith(QStringLiteral("rm '/srv/my chat/.Comms.fil.tmp-ab12CD'")));
    store::setOwnersForTesting(std::nullopt);
}

// Every Russian text of razeve-share and of the store, as the translation file holds it (help,
// usage errors, failures, the findings' phrases): no English word, whether or not a run shows it.
TEST(FindingTexts, EveryRussianTextOfTheToolHasNoEnglish)
{
    QFile file(QStringLiteral(RAZEVE_SOURCE_DIR "/translations/razeve-share_ru.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    int texts = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("translation"))
            continue;
        const QString russian = xml.readElementText();
        ++texts;
        EXPECT_EQ(foreignWords(QString(russian).replace(placeholder, QStringLiteral(" "))), QStringList())
            << russian.toStdString();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(texts, 200);
}

// The check for English left in Russian finds it, and lets commands, options and paths be.
TEST(FindingTexts, EnglishWordsAreToldFromCommandsAndPaths)
{
    EXPECT_EQ(foreignWords(QStringLiteral("Выполните \"razeve-share init --group chat /srv/chat\": chmod o-rwx "
                                          "Users/Анна.fil, mount -o attr_timeout=0 (UTF-8)."),
                           {QStringLiteral("chat")}),
              QStringList{QStringLiteral("mount")});
    EXPECT_EQ(foreignWords(QStringLiteral("Не удаётся сменить группу и режим \"/srv/a\". Permission denied")),
              (QStringList{QStringLiteral("Permission"), QStringLiteral("denied")}));
    EXPECT_EQ(foreignWords(QStringLiteral("адрес, e-mail, о себе")), QStringList{QStringLiteral("e-mail")});
    EXPECT_EQ(foreignWords(QStringLiteral("выполните sudo chmod g+s,-t Users, иначе fails")),
              QStringList{QStringLiteral("fails")});
}

} // namespace
