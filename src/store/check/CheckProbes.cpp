// The check's probes of the shared folder's files: what is missing or damaged, links (clients
// never follow one), leftover temporary files, the lock, and what the group and this account
// may read and write. Each adds findings as data; Findings.cpp writes them out.

#include "store/check/Check.h"

#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/CreationMode.h"
#include "store/files/FileIo.h"
#include "store/files/Journals.h"
#include "store/files/Profile.h"
#include "store/files/ProfileList.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "store/formats/Integer.h"
#include "store/formats/Lines.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace store {

QString temporaryFileOwner(const QString& name)
{
    static const QRegularExpression current(QStringLiteral("^\\.(.+)\\.tmp-[A-Za-z0-9]{6}$"));
    static const QRegularExpression older(QStringLiteral("^(.+\\.[Ff][Ii][Ll])\\.[A-Za-z0-9]{6}$"));
    for (const QRegularExpression* pattern : {&current, &older}) {
        const QRegularExpressionMatch match = pattern->match(name);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

namespace {

using Kind = Finding::Kind;

bool endsWithFil(const QString& name)
{
    return name.endsWith(QStringLiteral(".fil"), Qt::CaseInsensitive);
}

// Every entry of a folder, hidden ones included, by name with letter case ignored (the
// same order on every machine). Nothing when it cannot be listed.
QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    listing::sortByName(names);
    return names;
}

bool looksLikeUtf8(const QByteArray& bytes)
{
    // Windows-1251 Russian text is almost never valid UTF-8: its lower-case letters are
    // UTF-8 lead bytes that would need continuation bytes after them. Valid UTF-8 that
    // decodes to Cyrillic letters was written by an editor set to UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// One entry as lstat sees it: a link is never followed.
struct Entry {
    enum class Type { Missing, File, Folder, Link, Other };
    Type type = Type::Missing;
    os::Stat st{};
};

Entry entryAt(const QString& full)
{
    Entry entry;
    if (os::statAt(os::CurrentFolder, os::encodeName(full).constData(), &entry.st, os::StatNoFollow) != 0)
        return entry;
    const unsigned mode = entry.st.mode;
    entry.type = os::isLink(mode)     ? Entry::Type::Link
                 : os::isFile(mode)   ? Entry::Type::File
                 : os::isFolder(mode) ? Entry::Type::Folder
                                      : Entry::Type::Other;
    return entry;
}

// What a symbolic link points to, as written in it; empty text when it cannot be read.
QString linkTarget(const QString& full)
{
    constexpr qsizetype LongestPath = 4096; // PATH_MAX
    QByteArray target(LongestPath, '\0');
    const std::int64_t length = os::readLinkAt(os::CurrentFolder, os::encodeName(full).constData(), target.data(),
                                               target.size());
    return length < 0 ? QString() : os::decodeName(target.left(qsizetype(length)));
}

QDateTime modified(const os::Stat& st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.mtimeSec) * 1000 + st.mtimeNsec / 1000000, QTimeZone::utc());
}

bool newerThan(const os::Stat& a, const os::Stat& b)
{
    return a.mtimeSec != b.mtimeSec ? a.mtimeSec > b.mtimeSec : a.mtimeNsec > b.mtimeNsec;
}

// Whether the account running the check is bound by the folder's rights as a member is: any
// account but root; on Windows every account, an administrator too (the share's rights rule).
bool runsAsMember()
{
    return !filesHaveOwners() || os::userId() != 0;
}

// What a data file holds, for the findings about its temporary files.
using Message = Finding::Message;
using Arg = Finding::Arg;

Arg plain(const QString& text)
{
    return {Arg::Type::Plain, text, 0};
}

Arg plain(qint64 number)
{
    return {Arg::Type::Plain, QString::number(number), number};
}

// One of the check's own English phrases, marked for translation where it is written.
Arg phrase(const char* text)
{
    return {Arg::Type::Phrase, QString::fromUtf8(text), 0};
}

Arg pathArg(const QString& relativePath)
{
    return {Arg::Type::Path, relativePath, 0};
}

Arg bytesArg(qint64 bytes)
{
    return {Arg::Type::Bytes, QString(), bytes};
}

Arg secondsArg(qint64 seconds)
{
    return {Arg::Type::Seconds, QString(), seconds};
}

// What a data file holds, for the findings about its temporary files.
Arg contentOf(const QString& relativePath)
{
    const struct {
        const QString& path;
        const char* content;
    } known[] = {
        {chatlog::FileName, QT_TRANSLATE_NOOP("store::Finding", "the chat log")},
        {journal::Ratings, QT_TRANSLATE_NOOP("store::Finding", "the rating journal")},
        {journal::Complaints, QT_TRANSLATE_NOOP("store::Finding", "the complaint journal")},
        {journal::Comments, QT_TRANSLATE_NOOP("store::Finding", "the comments")},
        {journal::History, QT_TRANSLATE_NOOP("store::Finding", "the version history")},
    };
    for (const auto& file : known) {
        if (relativePath.compare(file.path, Qt::CaseInsensitive) == 0)
            return phrase(file.content);
    }
    return relativePath.contains(QLatin1Char('/')) ? phrase(QT_TRANSLATE_NOOP("store::Finding", "the profile"))
                                                   : phrase(QT_TRANSLATE_NOOP("store::Finding", "the file"));
}

// What the permission bits rwx lack of need: "read", "write", "enter" (search), or two or
// three of them; nothing when nothing lacks.
std::optional<Arg> lacking(unsigned need, unsigned granted)
{
    static const char* const words[8] = {
        nullptr,
        QT_TRANSLATE_NOOP("store::Finding", "enter"),
        QT_TRANSLATE_NOOP("store::Finding", "write"),
        QT_TRANSLATE_NOOP("store::Finding", "write or enter"),
        QT_TRANSLATE_NOOP("store::Finding", "read"),
        QT_TRANSLATE_NOOP("store::Finding", "read or enter"),
        QT_TRANSLATE_NOOP("store::Finding", "read or write"),
        QT_TRANSLATE_NOOP("store::Finding", "read, write or enter"),
    };
    const unsigned missing = need & ~granted & 7;
    if (!missing)
        return std::nullopt;
    return phrase(words[missing]);
}

// The word for an entry in a problem: the folder itself or "it".
Arg called(const QString& rel)
{
    return rel == QLatin1String(".") ? phrase(QT_TRANSLATE_NOOP("store::Finding", "the shared folder"))
                                     : phrase(QT_TRANSLATE_NOOP("store::Finding", "it"));
}

QString modeText(const os::Stat& st)
{
    return QString::asprintf("%04o", st.mode & os::mode::Permissions);
}

// Who may remove a folder of the lock and what is in it, and its owner: any member where the
// folder's group may write both it and the shared folder (as clients make them), else only its
// owner or root (one an older client made at its member's umask, or the folder is not shared).
// Without Unix owners (Windows) the share's rights decide: any account they let write the folder.
QList<Arg> removers(const os::Stat& folder, const os::Stat& root)
{
    if (!filesHaveOwners())
        return {phrase(QT_TRANSLATE_NOOP("store::Finding", "any account the share lets write the shared folder")),
                phrase(QT_TRANSLATE_NOOP("store::Finding", "not told on this system"))};
    const bool members = creation::isGroupFolder(root.mode) && (root.mode & 030) == 030 &&
                         !(root.mode & os::mode::Sticky) && folder.gid == root.gid && (folder.mode & 030) == 030;
    return {members ? phrase(QT_TRANSLATE_NOOP("store::Finding", "any member of the folder's group"))
                    : phrase(QT_TRANSLATE_NOOP("store::Finding", "its owner or root alone")),
            plain(shellWord(userName(folder.uid)))};
}

enum class LinkRole { ProfileFolder, DataFile, Other };

class Doctor {
public:
    Doctor(const QString& root, const QDateTime& now, std::chrono::milliseconds lockWatch,
           std::optional<qint64> logPart)
        : m_folder(root),
          m_now(now),
          m_lockWatch(lockWatch),
          m_logPart(logPart)
    {
    }

    QList<Finding> run();

private:
    void add(Kind kind, const QString& path, Message message, QList<Arg> args = {})
    {
        m_findings.append(Finding{kind, message, path, std::move(args)});
    }
    // The relative path of a full path under the shared folder.
    QString relative(const QString& full) const { return QDir(m_folder.root()).relativeFilePath(full); }
    // The full path of a relative path, in the spelling given; "." is the folder itself.
    QString full(const QString& relativePath) const
    {
        return relativePath == QLatin1String(".") ? m_folder.root() : m_folder.root() + QLatin1Char('/') + relativePath;
    }

    void checkRequiredFile(const QString& path, const char* what);
    void checkEntries(const QString& folderPath, const QStringList& names, bool profiles);
    void checkLink(const QString& relativePath, LinkRole role);
    void checkEntry(const QString& relativePath, const Entry& entry, bool isProfile);
    void checkLeftover(const QString& relativePath, const QString& ownerPath, const Entry& entry);
    void checkContent(const QString& relativePath, const QByteArray& bytes);
    void checkProfile(const QString& relativePath, const Lines& lines);
    void checkDuplicates(const QString& folderPath, const QStringList& names, bool profiles);
    void checkLock(const QStringList& rootEntries);
    void checkAccess();
    bool checkGroupAccess(const QString& rel, const Entry& entry, unsigned group,
                          const QHash<QString, bool>& setgidFolders);
    void checkOwnAccess(const QString& rel, const Entry& entry, unsigned group);
    void checkOthersRead(const QString& rel, const Entry& entry, const os::Stat& rootStat);

    SharedFolder m_folder;
    QDateTime m_now;
    std::chrono::milliseconds m_lockWatch;
    std::optional<qint64> m_logPart;
    QList<Finding> m_findings;
    QSet<QString> m_notFiles;         // paths already reported as not being files
    QSet<QString> m_links;            // paths already reported as links
    QSet<QString> m_unreadable;       // paths already reported as unreadable
    QStringList m_used;               // the folders and line files clients use: the access checks' paths
    bool m_localModes = true;         // modes and groups on a local disk mean what they say (not a mount's)
    bool m_usersOpenToOthers = false; // whether accounts outside the group may enter Users
};

QList<Finding> Doctor::run()
{
    const QFileInfo rootInfo(m_folder.root());
    if (!rootInfo.exists()) {
        add(Kind::MissingFolder, QStringLiteral("."), Message::FolderMissing, {plain(m_folder.root())});
        return m_findings;
    }
    if (!rootInfo.isDir()) {
        add(Kind::NotAFolder, QStringLiteral("."), Message::FolderIsFile, {plain(m_folder.root())});
        return m_findings;
    }
    if (!rootInfo.isReadable() || !rootInfo.isExecutable()) {
        // A member kept out of the folder is told what to ask for: the group, or a new login.
        const Entry root = entryAt(m_folder.root());
        if (runsAsMember() && root.type == Entry::Type::Folder)
            checkOwnAccess(QStringLiteral("."), root, root.st.gid);
        if (m_findings.isEmpty())
            add(Kind::Unreadable, QStringLiteral("."), Message::FolderUnlistable);
        return m_findings;
    }
    m_used.append(QStringLiteral("."));
    const QStringList rootEntries = entriesOf(m_folder.root());

    // The Users folder in whatever letter case it has on disk.
    const QString usersFull = m_folder.resolve(QStringLiteral("Users"));
    const Entry usersEntry = entryAt(usersFull);
    QString users; // its relative name when it is a folder that can be listed
    if (usersEntry.type == Entry::Type::Missing) {
        add(Kind::MissingFolder, QStringLiteral("Users"), Message::UsersMissing);
    } else if (usersEntry.type == Entry::Type::Link) {
        checkLink(relative(usersFull), LinkRole::ProfileFolder);
    } else if (usersEntry.type != Entry::Type::Folder) {
        add(Kind::NotAFolder, relative(usersFull), Message::UsersIsFile);
    } else {
        m_used.append(relative(usersFull));
        m_usersOpenToOthers = (usersEntry.st.mode & os::mode::OtherExec) != 0;
        const QFileInfo usersInfo(usersFull);
        if (!usersInfo.isReadable() || !usersInfo.isExecutable()) {
            m_unreadable.insert(relative(usersFull));
            add(Kind::Unreadable, relative(usersFull), Message::UsersUnlistable);
        } else {
            users = relative(usersFull);
        }
    }

    if (!users.isEmpty())
        checkRequiredFile(
            profile::path(QStringLiteral("Default")),
            QT_TRANSLATE_NOOP("store::Finding", "the profile every client works under until its first login"));
    checkRequiredFile(
        journal::Ratings,
        QT_TRANSLATE_NOOP("store::Finding", "the rating journal, which every button of the registration window loads"));
    checkRequiredFile(journal::Complaints,
                      QT_TRANSLATE_NOOP("store::Finding", "the complaint journal, which every complaint loads"));
    checkRequiredFile(
        journal::History,
        QT_TRANSLATE_NOOP("store::Finding", "the version history, which the version history window loads"));

    checkEntries(QString(), rootEntries, false);
    QStringList userEntries;
    if (!users.isEmpty()) {
        userEntries = entriesOf(usersFull);
        checkEntries(users, userEntries, true);
    }

    checkDuplicates(QString(), rootEntries, false);
    if (!users.isEmpty())
        checkDuplicates(users, userEntries, true);
    checkLock(rootEntries);
    checkAccess();
    return m_findings;
}

void Doctor::checkRequiredFile(const QString& path, const char* what)
{
    const QString full = m_folder.resolve(path);
    const Entry entry = entryAt(full);
    // A link in its place is reported with the entries of its folder.
    if (entry.type == Entry::Type::File || entry.type == Entry::Type::Link)
        return;
    if (entry.type != Entry::Type::Missing) {
        const QString rel = relative(full);
        m_notFiles.insert(rel);
        add(Kind::NotAFile, rel, Message::RequiredNotAFile, {phrase(what)});
        return;
    }
    // A temporary file left while a client wrote it may hold its last content: init would put
    // an empty file in the way of moving that back.
    const QString folder = QFileInfo(full).path();
    const QString name = QFileInfo(full).fileName();
    for (const QString& entry : entriesOf(folder)) {
        if (temporaryFileOwner(entry).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const Entry temp = entryAt(folder + QLatin1Char('/') + entry);
        if (temp.type == Entry::Type::File && temp.st.size > 0 &&
            modified(temp.st).secsTo(m_now) > LeftoverTempSeconds) {
            add(Kind::MissingFile, path, Message::RequiredMissingWithTemp, {phrase(what)});
            return;
        }
    }
    add(Kind::MissingFile, path, Message::RequiredMissing, {phrase(what)});
}

void Doctor::checkEntries(const QString& folderPath, const QStringList& names, bool profiles)
{
    const QString prefix = folderPath.isEmpty() ? QString() : folderPath + QLatin1Char('/');
    for (const QString& name : names) {
        const QString rel = prefix + name;
        // The lock, whatever is at its name, is checkLock's.
        if (m_links.contains(rel) || (!profiles && name == SharedFolder::lockFileName()))
            continue;
        const Entry entry = entryAt(full(rel));
        if (entry.type == Entry::Type::Link) {
            checkLink(rel, endsWithFil(name) ? LinkRole::DataFile : LinkRole::Other);
        } else if (endsWithFil(name)) {
            checkEntry(rel, entry, profiles);
        } else if (const QString owner = temporaryFileOwner(name);
                   !owner.isEmpty() && entry.type == Entry::Type::File) {
            checkLeftover(rel, prefix + owner, entry);
        }
    }
}

void Doctor::checkLink(const QString& relativePath, LinkRole role)
{
    m_links.insert(relativePath);
    const QString target = linkTarget(full(relativePath));
    const Arg to = plain(target.isEmpty() ? QStringLiteral("?") : target);
    const Arg here = pathArg(relativePath);
    const Arg there = target.isEmpty() ? phrase(QT_TRANSLATE_NOOP("store::Finding", "FOLDER"))
                                       : plain(shellWord(target));
    const Message message = role == LinkRole::ProfileFolder ? Message::LinkProfileFolder
                            : role == LinkRole::DataFile    ? Message::LinkDataFile
                                                            : Message::LinkOther;
    add(Kind::Link, relativePath, message, {to, here, there});
}

void Doctor::checkEntry(const QString& relativePath, const Entry& entry, bool isProfile)
{
    if (m_notFiles.contains(relativePath))
        return;
    if (entry.type != Entry::Type::File) {
        // A folder (or pipe, device) named like a data file: the clients never find it, and
        // every step that writes that name fails.
        add(Kind::NotAFile, relativePath,
            entry.type == Entry::Type::Folder ? Message::FolderNamedLikeFile : Message::SpecialNamedLikeFile);
        return;
    }
    m_used.append(relativePath);
    if (entry.st.links > 1)
        add(Kind::HardLink, relativePath, Message::HardLink, {plain(qint64(entry.st.links)), pathArg(relativePath)});
    if (isProfile) {
        const QString name = relativePath.section(QLatin1Char('/'), -1).chopped(4);
        if (!profile::isValidName(name))
            add(Kind::BadName, relativePath, Message::BadName);
    }
    QByteArray bytes;
    try {
        if (m_logPart && relativePath.compare(chatlog::FileName, Qt::CaseInsensitive) == 0) {
            const fileio::Fd fd(m_folder.openReadOnly(relativePath));
            if (!fd.valid() || !fileio::readAt(fd.get(), 0, *m_logPart, bytes)) {
                const int err = errno;
                throw StoreError::open(m_folder.resolve(relativePath), systemReason(err), err);
            }
        } else {
            bytes = m_folder.loadBytes(relativePath);
        }
    } catch (const StoreError& error) {
        m_unreadable.insert(relativePath);
        // The system's reason alone: the finding names the file already.
        QString reason = error.message();
        const qsizetype afterPath = reason.indexOf(QLatin1String("\". "));
        if (afterPath >= 0)
            reason = reason.mid(afterPath + 3);
        add(Kind::Unreadable, relativePath, Message::FileUnreadable, {{Arg::Type::Phrase, reason, 0}});
        return;
    }
    checkContent(relativePath, bytes);
    if (isProfile)
        checkProfile(relativePath, splitLines(bytes));
}

void Doctor::checkLeftover(const QString& relativePath, const QString& ownerPath, const Entry& entry)
{
    const qint64 age = modified(entry.st).secsTo(m_now);
    if (age <= LeftoverTempSeconds)
        return; // maybe a client writing right now
    // The data file in its spelling on disk.
    const QString owner = relative(m_folder.resolve(ownerPath));
    const Entry data = entryAt(full(owner));
    const qint64 size = entry.st.size;
    const bool plainFile = data.type == Entry::Type::File;
    const qint64 dataSize = plainFile ? qint64(data.st.size) : 0;
    QList<Arg> args{bytesArg(size),     secondsArg(age),
                    plain(owner),       pathArg(relativePath),
                    pathArg(owner),     contentOf(owner),
                    bytesArg(dataSize), secondsArg(plainFile ? modified(data.st).secsTo(m_now) : 0)};

    Message message;
    if (data.type == Entry::Type::Missing)
        message = size == 0 ? Message::TempEmptyOfMissing : Message::TempOfMissing;
    else if (!plainFile)
        message = Message::TempOfNoPlainFile;
    else if (size > dataSize && newerThan(entry.st, data.st))
        message = Message::TempNewerAndLarger;
    else if (size > dataSize)
        message = Message::TempLarger;
    else
        message = Message::TempNotSmaller;
    add(Kind::LeftoverTemp, relativePath, message, std::move(args));
}

void Doctor::checkContent(const QString& relativePath, const QByteArray& bytes)
{
    bool utf16 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        add(Kind::ByteOrderMark, relativePath, Message::Utf8Bom);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        utf16 = true;
        add(Kind::ByteOrderMark, relativePath, Message::Utf16Bom);
    } else if (looksLikeUtf8(bytes)) {
        add(Kind::Utf8Text, relativePath, Message::Utf8Text);
    }
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0 && !utf16) {
        const qsizetype line = std::count(bytes.cbegin(), bytes.cbegin() + nul, '\n') + 1;
        add(Kind::NulByte, relativePath, Message::NulByte, {plain(qint64(line)), plain(qint64(nul))});
    }
}

void Doctor::checkProfile(const QString& relativePath, const Lines& lines)
{
    // Editors count lines from 1; the profile's line 1 (points received) is an editor's line 2.
    const struct {
        int line;
        const char* meaning;
    } counters[] = {
        {profile::PointsReceived, QT_TRANSLATE_NOOP("store::Finding", "points received")},
        {profile::MessagesWritten, QT_TRANSLATE_NOOP("store::Finding", "messages written")},
        {profile::PointsRemoved, QT_TRANSLATE_NOOP("store::Finding", "points removed")},
    };
    for (const auto& counter : counters) {
        if (counter.line >= lines.size() || parseInteger(lines.at(counter.line)))
            continue;
        add(Kind::NotInteger, relativePath, Message::NotInteger,
            {plain(qint64(counter.line + 1)), phrase(counter.meaning), plain(decode(lines.at(counter.line).left(40)))});
    }
    if (lines.size() < 10)
        add(Kind::ShortProfile, relativePath,
            lines.size() < 5 ? Message::ShortProfileNoCounters : Message::ShortProfile, {plain(qint64(lines.size()))});
}

void Doctor::checkDuplicates(const QString& folderPath, const QStringList& names, bool profiles)
{
    QHash<QString, QStringList> byFolded;
    QStringList order;
    for (const QString& name : names) {
        // In the shared folder itself the data files and the Users folder clash; in Users every profile.
        if (!endsWithFil(name) && (profiles || name.compare(QStringLiteral("Users"), Qt::CaseInsensitive) != 0))
            continue;
        const QString folded = name.toCaseFolded();
        if (!byFolded.contains(folded))
            order.append(folded);
        byFolded[folded].append(name);
    }
    for (const QString& folded : std::as_const(order)) {
        const QStringList& group = byFolded[folded];
        if (group.size() < 2)
            continue;
        const QString prefix = folderPath.isEmpty() ? QString() : folderPath + QLatin1Char('/');
        QStringList quoted;
        for (const QString& name : group)
            quoted.append(QLatin1Char('"') + prefix + name + QLatin1Char('"'));
        add(Kind::DuplicateName, prefix + group.first(),
            profiles ? Message::DuplicateProfiles : Message::DuplicateNames,
            {plain(quoted.join(QStringLiteral(", ")))});
    }
}

void Doctor::checkLock(const QStringList& rootEntries)
{
    // The lock between clients is a folder with an owner record that its holder rewrites
    // every second; clients take over one left unrefreshed by themselves.
    const QString name = SharedFolder::lockFileName();
    const QString full = m_folder.root() + QLatin1Char('/') + name;
    const Entry lock = entryAt(full);
    os::Stat rootStat{};
    os::statAt(os::CurrentFolder, os::encodeName(m_folder.root()).constData(), &rootStat, 0);
    if (lock.type != Entry::Type::Missing && lock.type != Entry::Type::Folder) {
        add(Kind::NotAFolder, name, Message::LockNotAFolder,
            {lock.type == Entry::Type::Link   ? phrase(QT_TRANSLATE_NOOP("store::Finding", "a symbolic link"))
             : lock.type == Entry::Type::File ? phrase(QT_TRANSLATE_NOOP("store::Finding", "a file"))
                                              : phrase(QT_TRANSLATE_NOOP("store::Finding", "a special file")),
             pathArg(name)});
    } else if (lock.type == Entry::Type::Folder) {
        // The record's bytes (its beat counter changes them every second), or nothing when the
        // lock folder is gone; the bytes are empty when the record is missing or unreadable.
        const QString recordPath = full + QLatin1Char('/') + FolderLock::recordName();
        os::Stat recordStat{};
        const auto look = [&]() -> std::optional<QByteArray> {
            if (entryAt(full).type != Entry::Type::Folder)
                return std::nullopt;
            const Entry record = entryAt(recordPath);
            QFile f(recordPath);
            if (record.type != Entry::Type::File || !f.open(QIODevice::ReadOnly))
                return QByteArray();
            recordStat = record.st;
            return f.read(4096);
        };
        std::optional<QByteArray> seen = look();
        const std::optional<LockOwner> firstOwner = seen ? FolderLock::parseRecord(*seen) : std::nullopt;
        // Watched without comparing clocks: the record changes while its holder works.
        bool changed = false;
        const auto watchStart = std::chrono::steady_clock::now();
        while (seen && !changed && std::chrono::steady_clock::now() - watchStart < m_lockWatch) {
            QThread::msleep(100);
            const std::optional<QByteArray> again = look();
            changed = again != seen;
            seen = again;
        }
        const std::optional<LockOwner> owner = seen ? FolderLock::parseRecord(*seen) : std::nullopt;
        const Arg participant = owner && !owner->participant.isEmpty()
                                    ? plain(owner->participant)
                                    : phrase(QT_TRANSLATE_NOOP("store::Finding", "a participant not named"));
        const qint64 takeOver = qint64(SharedFolder::staleLockTime().count() / 1000);
        const qint64 watched =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - watchStart).count();
        const qint64 age = modified(owner ? recordStat : lock.st).secsTo(m_now);
        const QList<Arg> who = removers(lock.st, rootStat);
        // A client's record counts one beat a second (a late beat made up by a fence, one more),
        // and only while it holds the lock, for the maximum hold at most; each rewrite counts.
        const LockTimes times = SharedFolder::lockTimes();
        const qint64 mostBeats = 2 * times.maxHold.count() / std::max<qint64>(times.beat.count(), 1);
        const char* suspicious = nullptr;
        if (changed && owner && firstOwner && owner->token == firstOwner->token && owner->beat <= firstOwner->beat)
            suspicious = QT_TRANSLATE_NOOP("store::Finding", "it changed while its count of beats did not go on");
        else if (changed && owner && owner->beat > mostBeats)
            suspicious = QT_TRANSLATE_NOOP("store::Finding", "it counts more beats than any client's hold reaches");
        if (!seen) {
            // Released while the check looked: an ordinary step.
        } else if (suspicious) {
            add(Kind::HeldLock, name, Message::LockSuspicious,
                QList<Arg>{participant, plain(owner->host), plain(owner->pid), phrase(suspicious),
                           plain(qint64(times.maxHold.count() / 1000)), pathArg(name)} +
                    who);
        } else if (changed) {
            // The beat counts the holder's own seconds.
            add(Kind::HeldLock, name, Message::LockHeld,
                {participant, plain(owner ? owner->host : QStringLiteral("?")), plain(owner ? owner->pid : 0),
                 plain(owner ? std::max<qint64>(owner->beat, 0) : 0),
                 plain(qint64(SharedFolder::lockTimes().maxHold.count() / 1000))});
        } else if (age > StaleLockSeconds) {
            add(Kind::StaleLock, name, owner ? Message::StaleLockOwned : Message::StaleLockUnowned,
                QList<Arg>{plain(owner ? owner->pid : 0), plain(owner ? owner->host : QString()), plain(age),
                           plain(takeOver), pathArg(name)} +
                    who);
        } else if (m_lockWatch.count() == 0) {
            // One look cannot tell a working holder from one that has stopped.
        } else if (owner) {
            add(Kind::StaleLock, name, Message::LockLeft,
                QList<Arg>{participant, plain(owner->host), plain(owner->pid), plain(watched), plain(takeOver),
                           pathArg(name)} +
                    who);
        } else {
            add(Kind::StaleLock, name, Message::LockLeftUnowned,
                QList<Arg>{plain(watched), plain(takeOver), pathArg(name)} + who);
        }
    }
    // A folder a client moved aside while taking over a stale lock or releasing its own, and
    // could not remove (a reader on another host held it open).
    for (const QString& entry : rootEntries) {
        if (entry.startsWith(FolderLock::leftoverPrefix()))
            add(Kind::StaleLock, entry, Message::LockMovedAside,
                QList<Arg>{pathArg(entry)} + removers(entryAt(this->full(entry)).st, rootStat));
    }
}

void Doctor::checkAccess()
{
    os::Stat rootStat;
    if (os::statAt(os::CurrentFolder, os::encodeName(m_folder.root()).constData(), &rootStat, 0) != 0)
        return;
    // A group-writable or setgid folder is meant for its group: everything clients use must be theirs.
    // Without Unix owners and modes (Windows) the share's rights decide: no group and no mode to check.
    const bool owners = filesHaveOwners();
    bool forGroup = owners && (rootStat.mode & (os::mode::GroupWrite | os::mode::SetGid)) != 0;
    QString owner;
    const GroupSort sort = groupSort(rootStat.gid, &owner);
    if (forGroup && sort != GroupSort::Shareable) {
        // Root's group, a system group or one account's own: telling its members how to use
        // the folder would widen it for the chat. One finding says to make a group instead.
        const Arg what = sort == GroupSort::Root ? phrase(QT_TRANSLATE_NOOP("store::Finding", "the group of root"))
                         : sort == GroupSort::System
                             ? phrase(QT_TRANSLATE_NOOP("store::Finding", "a system group with work of its own"))
                             : phrase(QT_TRANSLATE_NOOP("store::Finding", "the private group of one account"));
        add(Kind::Setup, QStringLiteral("."), Message::UnsuitableGroup,
            {plain(shellWord(groupName(rootStat.gid))), what});
        forGroup = false;
    }
    const bool asMember = runsAsMember();
    m_localModes = !isNetworkOrFuse(fileSystemType(m_folder.root()));
    QHash<QString, bool> setgidFolders; // the folders met so far (they come first): setgid or not
    for (const QString& rel : std::as_const(m_used)) {
        const Entry entry = rel == QLatin1String(".") ? Entry{Entry::Type::Folder, rootStat} : entryAt(full(rel));
        if (entry.type != Entry::Type::File && entry.type != Entry::Type::Folder)
            continue;
        if (entry.type == Entry::Type::Folder)
            setgidFolders[rel] = (entry.st.mode & os::mode::SetGid) != 0;
        else if (owners)
            checkOthersRead(rel, entry, rootStat);
        const bool reported = forGroup && checkGroupAccess(rel, entry, rootStat.gid, setgidFolders);
        // What could not be read is reported already, with what to do.
        if (asMember && !reported && !m_unreadable.contains(rel))
            checkOwnAccess(rel, entry, rootStat.gid);
    }
}

void Doctor::checkOthersRead(const QString& rel, const Entry& entry, const os::Stat& rootStat)
{
    // A profile holds its password in clear: accounts outside the group must not read it. They
    // can when the file, Users and the folder itself are all open to others. The guest profile
    // has no password.
    const bool profileFile = rel.contains(QLatin1Char('/'));
    if (!profileFile ||
        rel.section(QLatin1Char('/'), -1).compare(QStringLiteral("Default.fil"), Qt::CaseInsensitive) == 0)
        return;
    if ((entry.st.mode & os::mode::OtherRead) && m_usersOpenToOthers && (rootStat.mode & os::mode::OtherExec))
        add(Kind::OthersRead, rel, Message::ProfileReadableByOthers,
            {plain(modeText(entry.st)), pathArg(rel), plain(shellWord(userName(entry.st.uid)))});
}

bool Doctor::checkGroupAccess(const QString& rel, const Entry& entry, unsigned group,
                              const QHash<QString, bool>& setgidFolders)
{
    const bool folder = entry.type == Entry::Type::Folder;
    const unsigned mode = entry.st.mode;
    const bool groupsOwn = entry.st.gid == group;
    const std::optional<Arg> lacks = lacking(folder ? 7 : 6, groupsOwn ? (mode >> 3) & 7 : mode & 7);
    const bool sticky = folder && (mode & os::mode::Sticky);
    // A folder without the setgid bit gives what a member creates in it that member's own group
    // (the clients give it the folder's group themselves, other programs do not). On a network
    // or FUSE mount the server decides the group of a new file (Samba's force group), and the
    // modes shown are the mount's: nothing to tell from the bit there.
    const bool noSetgid = folder && !(mode & os::mode::SetGid) && m_localModes;
    if (!lacks && !sticky && !noSetgid)
        return false;
    const Arg groupArg = plain(shellWord(groupName(group)));
    const Arg chmod = plain(folder ? QStringLiteral("g+rwxs,-t") : QStringLiteral("g+rw"));
    const Arg entryGroup = plain(shellWord(groupName(entry.st.gid)));
    const Arg owner = plain(shellWord(userName(entry.st.uid)));
    const Arg what = rel == QLatin1String(".") ? phrase(QT_TRANSLATE_NOOP("store::Finding", "the shared folder itself"))
                                               : phrase(QT_TRANSLATE_NOOP("store::Finding", "the folder"));
    if (lacks) {
        // Without the setgid bit, what a member creates gets that member's own group.
        const QString parent = rel.contains(QLatin1Char('/')) ? rel.section(QLatin1Char('/'), 0, -2)
                                                              : QStringLiteral(".");
        const Message message = groupsOwn                                       ? Message::GroupMayNot
                                : !folder && !setgidFolders.value(parent, true) ? Message::OtherGroupNoSetgid
                                                                                : Message::OtherGroupMayNot;
        add(Kind::GroupAccess, rel, message,
            {groupArg, *lacks, called(rel), plain(modeText(entry.st)), chmod, pathArg(rel), entryGroup, owner});
    }
    // The chmod of either finding above sets the setgid bit too.
    if (sticky)
        add(Kind::GroupAccess, rel, Message::Sticky,
            {groupArg, plain(QString()), what, plain(modeText(entry.st)), chmod, pathArg(rel), entryGroup, owner});
    else if (noSetgid && !lacks)
        add(Kind::GroupAccess, rel, Message::NoSetgid,
            {groupArg, plain(QString()), what, plain(modeText(entry.st)), chmod, pathArg(rel), entryGroup, owner});
    return true;
}

// Whether the account is listed in the group (or has it as its primary group) in the group
// database, whether or not its login session has it yet.
bool listedIn(unsigned group, unsigned user)
{
    return os::primaryGroupOf(user) == int(group) || os::groupMembers(group).contains(user);
}

void Doctor::checkOwnAccess(const QString& rel, const Entry& entry, unsigned group)
{
    const QByteArray path = os::encodeName(full(rel));
    unsigned granted = 0;
    for (const unsigned bit : {os::MayRead, os::MayWrite, os::MayEnter}) {
        if (os::mayAccessAt(os::CurrentFolder, path.constData(), bit) == 0)
            granted |= bit;
    }
    const std::optional<Arg> lacks = lacking(entry.type == Entry::Type::Folder ? 7 : 6, granted);
    if (!lacks)
        return;
    if (!filesHaveOwners()) {
        // No owner, group or mode to name: the share's rights are its administrator's.
        add(Kind::OwnAccess, rel, Message::OwnShareRights, {*lacks, called(rel)});
        return;
    }
    const unsigned self = os::userId();
    // Never advice to join root's group, a system group or another account's own.
    const Message message = groupSort(group) != GroupSort::Shareable ? Message::OwnUnsharedGroup
                            : creation::hasGroup(group)              ? Message::OwnInGroup
                            : listedIn(group, self)                  ? Message::OwnGroupNotActive
                                                                     : Message::OwnNotInGroup;
    add(Kind::OwnAccess, rel, message,
        {plain(shellWord(userName(self))), *lacks, called(rel), plain(shellWord(userName(entry.st.uid))),
         plain(shellWord(groupName(entry.st.gid))), plain(modeText(entry.st)), plain(shellWord(groupName(group)))});
}

} // namespace

namespace {
std::atomic<int> ownersForTesting{-1}; // -1: as the system is
} // namespace

bool filesHaveOwners()
{
    const int forced = ownersForTesting;
    return forced < 0 ? os::hasOwners() : forced != 0;
}

void setOwnersForTesting(std::optional<bool> owners)
{
    ownersForTesting = owners ? int(*owners) : -1;
}

QList<Finding> check(const QString& root, const QDateTime& now, std::chrono::milliseconds lockWatch,
                     std::optional<qint64> logPart)
{
    return Doctor(QDir::cleanPath(QDir(root).absolutePath()), now, lockWatch, logPart).run();
}

} // namespace store
