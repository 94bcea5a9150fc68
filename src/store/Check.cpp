#include "store/Check.h"

#include "store/Codec.h"
#include "store/Error.h"
#include "store/Integer.h"
#include "store/Journals.h"
#include "store/Lines.h"
#include "store/Profile.h"
#include "store/ProfileList.h"
#include "store/FolderLock.h"
#include "store/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <sys/stat.h>

namespace store {

QString Finding::text(const QString& folder) const
{
    // A finding about the folder itself names it in its problem already.
    const QString prefix = path == QLatin1String(".") ? QString() : path + QStringLiteral(": ");
    return prefix + problem + QStringLiteral(". ") + QString(remedy).replace(QStringLiteral("DIR"), folder);
}

namespace {

using Kind = Finding::Kind;

const QString RunInit = QStringLiteral("Run \"razeve-share init DIR\": it creates what is missing and keeps every file that exists.");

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
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

class Doctor {
public:
    Doctor(const QString& root, const QDateTime& now) : m_folder(root), m_now(now) {}

    QList<Finding> run();

private:
    void add(Kind kind, const QString& path, const QString& problem, const QString& remedy)
    {
        m_findings.append(Finding{kind, path, problem, remedy});
    }
    // The relative path of a full path under the shared folder.
    QString relative(const QString& full) const { return QDir(m_folder.root()).relativeFilePath(full); }

    void checkRequiredFile(const QString& path, const QString& what);
    void checkEntry(const QString& relativePath, bool isProfile);
    void checkContent(const QString& relativePath, const QByteArray& bytes);
    void checkProfile(const QString& relativePath, const Lines& lines);
    void checkDuplicates(const QString& folderPath, const QStringList& names, bool profiles);
    void checkLock();

    SharedFolder m_folder;
    QDateTime m_now;
    QList<Finding> m_findings;
    QSet<QString> m_notFiles;   // paths already reported as not being files
};

QList<Finding> Doctor::run()
{
    const QFileInfo rootInfo(m_folder.root());
    if (!rootInfo.exists()) {
        add(Kind::MissingFolder, QStringLiteral("."), QStringLiteral("the shared folder %1 does not exist").arg(m_folder.root()),
            QStringLiteral("Check the path, or lay the folder out with \"razeve-share init DIR\"."));
        return m_findings;
    }
    if (!rootInfo.isDir()) {
        add(Kind::NotAFolder, QStringLiteral("."), QStringLiteral("%1 is a file, not a folder").arg(m_folder.root()),
            QStringLiteral("Give the path of the shared folder itself."));
        return m_findings;
    }
    if (!rootInfo.isReadable() || !rootInfo.isExecutable()) {
        add(Kind::Unreadable, QStringLiteral("."), QStringLiteral("the shared folder cannot be listed or entered"),
            QStringLiteral("Give every participant's account read, write and search permission on it."));
        return m_findings;
    }
    const QStringList rootEntries = entriesOf(m_folder.root());

    // The Users folder in whatever letter case it has on disk.
    const QString usersFull = m_folder.resolve(QStringLiteral("Users"));
    const QFileInfo usersInfo(usersFull);
    QString users;   // its relative name when it is a folder
    if (!usersInfo.exists()) {
        add(Kind::MissingFolder, QStringLiteral("Users"), QStringLiteral("the profile folder is missing; no client can register, and no client can work before it has Users/Default.fil"),
            RunInit);
    } else if (!usersInfo.isDir()) {
        add(Kind::NotAFolder, relative(usersFull), QStringLiteral("a file where the profile folder must be"),
            QStringLiteral("Move the file away, then run \"razeve-share init DIR\" to create the folder."));
    } else if (!usersInfo.isReadable() || !usersInfo.isExecutable()) {
        add(Kind::Unreadable, relative(usersFull), QStringLiteral("the profile folder cannot be listed or entered"),
            QStringLiteral("Give every participant's account read, write and search permission on it."));
    } else {
        users = relative(usersFull);
    }

    if (!users.isEmpty())
        checkRequiredFile(profile::path(QStringLiteral("Default")), QStringLiteral("the profile every client works under until its first login"));
    checkRequiredFile(journal::Ratings, QStringLiteral("the rating journal, which every button of the registration window loads"));
    checkRequiredFile(journal::Complaints, QStringLiteral("the complaint journal, which every complaint loads"));
    checkRequiredFile(journal::History, QStringLiteral("the version history, which the version history window loads"));

    for (const QString& name : rootEntries) {
        if (endsWithFil(name))
            checkEntry(name, false);
    }
    QStringList userEntries;
    if (!users.isEmpty()) {
        userEntries = entriesOf(usersFull);
        for (const QString& name : std::as_const(userEntries)) {
            if (endsWithFil(name))
                checkEntry(users + QLatin1Char('/') + name, true);
        }
    }

    checkDuplicates(QString(), rootEntries, false);
    if (!users.isEmpty())
        checkDuplicates(users, userEntries, true);
    checkLock();
    return m_findings;
}

void Doctor::checkRequiredFile(const QString& path, const QString& what)
{
    if (m_folder.fileExists(path))
        return;
    const QString full = m_folder.resolve(path);
    if (QFileInfo::exists(full)) {
        const QString rel = relative(full);
        m_notFiles.insert(rel);
        add(Kind::NotAFile, rel, QStringLiteral("not a file, but %1 must be a file here").arg(what),
            QStringLiteral("Move it away, then run \"razeve-share init DIR\" to create the file."));
        return;
    }
    add(Kind::MissingFile, path, QStringLiteral("missing: %1").arg(what), RunInit);
}

void Doctor::checkEntry(const QString& relativePath, bool isProfile)
{
    if (m_notFiles.contains(relativePath))
        return;
    const QFileInfo info(m_folder.root() + QLatin1Char('/') + relativePath);
    if (!info.isFile()) {
        // A folder (or pipe, device) named like a data file: the clients never find it, and
        // every step that writes that name fails.
        add(Kind::NotAFile, relativePath,
            info.isDir() ? QStringLiteral("a folder named like a data file; clients cannot read or write this file")
                         : QStringLiteral("neither a file nor a folder; clients cannot read or write it"),
            QStringLiteral("Move it out of the shared folder."));
        return;
    }
    if (isProfile) {
        const QString name = info.fileName().chopped(4);
        if (!profile::isValidName(name)) {
            add(Kind::BadName, relativePath, QStringLiteral("a profile name holding \"\\\" or \":\", which no client can log in to or look up"),
                QStringLiteral("Rename the file so that its name holds neither character."));
        }
    }
    QByteArray bytes;
    try {
        bytes = m_folder.loadBytes(relativePath);
    } catch (const StoreError& error) {
        add(Kind::Unreadable, relativePath, QStringLiteral("cannot be read (%1)").arg(error.message()),
            QStringLiteral("Give every participant's account read and write permission on it."));
        return;
    }
    checkContent(relativePath, bytes);
    if (isProfile)
        checkProfile(relativePath, splitLines(bytes));
}

void Doctor::checkContent(const QString& relativePath, const QByteArray& bytes)
{
    const QString resave = QStringLiteral("Save it again as Windows-1251 text with no byte-order mark, or restore it from a copy.");
    bool utf16 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        add(Kind::ByteOrderMark, relativePath, QStringLiteral("starts with a UTF-8 byte-order mark; clients show it as the letters \"\u043F\u00BB\u0457\" and read the first line wrongly"),
            resave);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        utf16 = true;
        add(Kind::ByteOrderMark, relativePath, QStringLiteral("starts with a UTF-16 byte-order mark: the file is UTF-16 text, which clients cannot read"),
            resave);
    } else if (looksLikeUtf8(bytes)) {
        add(Kind::Utf8Text, relativePath, QStringLiteral("written in UTF-8; clients read Windows-1251 and show its Russian letters garbled"),
            QStringLiteral("Convert it, e.g. iconv -f UTF-8 -t WINDOWS-1251, or restore it from a copy."));
    }
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0 && !utf16) {
        const qsizetype line = std::count(bytes.cbegin(), bytes.cbegin() + nul, '\n') + 1;
        add(Kind::NulByte, relativePath, QStringLiteral("holds a NUL byte (line %1 as an editor counts lines, byte %2); the file is damaged or not text").arg(line).arg(nul),
            QStringLiteral("Restore it from a copy, or remove the NUL bytes (e.g. tr -d '\\000')."));
    }
}

void Doctor::checkProfile(const QString& relativePath, const Lines& lines)
{
    // Editors count lines from 1; the profile's line 1 (points received) is an editor's line 2.
    const struct {
        int line;
        const char16_t* meaning;
    } counters[] = {
        {profile::PointsReceived, u"points received"},
        {profile::MessagesWritten, u"messages written"},
        {profile::PointsRemoved, u"points removed"},
    };
    for (const auto& counter : counters) {
        if (counter.line >= lines.size() || parseInteger(lines.at(counter.line)))
            continue;
        add(Kind::NotInteger, relativePath,
            QStringLiteral("line %1 (%2) is \"%3\", not an integer; every client that uses this profile fails")
                .arg(QString::number(counter.line + 1), QString::fromUtf16(counter.meaning),
                     decode(lines.at(counter.line).left(40))),
            QStringLiteral("Put a whole number there, e.g. 0 (the administrator's profile editor can do it)."));
    }
    if (lines.size() < 10) {
        add(Kind::ShortProfile, relativePath,
            lines.size() < 5
                ? QStringLiteral("only %1 lines of ten; its counter lines are missing, so every client that uses this profile fails").arg(lines.size())
                : QStringLiteral("only %1 lines of ten; its missing lines read as empty text").arg(lines.size()),
            QStringLiteral("Complete it to ten lines: state, points received, password, messages written, points removed, extra, home, e-mail, about, 1."));
    }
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
        if (profiles) {
            add(Kind::DuplicateName, prefix + group.first(),
                QStringLiteral("profiles that differ only in letter case: %1; which one a client reaches depends on how the name is typed").arg(quoted.join(QStringLiteral(", "))),
                QStringLiteral("Keep one of them (merge the counters by hand if needed) and move the others out of the folder."));
        } else {
            add(Kind::DuplicateName, prefix + group.first(),
                QStringLiteral("names that differ only in letter case: %1; clients may read one and write the other").arg(quoted.join(QStringLiteral(", "))),
                QStringLiteral("Keep the one that holds the data and move the others out of the folder."));
        }
    }
}

void Doctor::checkLock()
{
    // The lock between clients is a folder with an owner record that its holder rewrites
    // every second; clients take over one left unrefreshed by themselves.
    const QString name = SharedFolder::lockFileName();
    const QString full = m_folder.root() + QLatin1Char('/') + name;
    struct stat st;
    if (::lstat(QFile::encodeName(full).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            add(Kind::NotAFolder, name,
                QStringLiteral("%1 in place of the clients' lock folder; every step that writes a file fails at once")
                    .arg(S_ISLNK(st.st_mode) ? QStringLiteral("a symbolic link") : S_ISREG(st.st_mode) ? QStringLiteral("a file") : QStringLiteral("a special file")),
                QStringLiteral("Remove it (a lock file of an older version of the program is one): rm DIR/%1").arg(name));
        } else {
            const QString recordPath = full + QLatin1Char('/') + FolderLock::recordName();
            const QFileInfo record(recordPath);
            std::optional<LockOwner> owner;
            if (record.isFile() && !record.isSymLink()) {
                QFile f(recordPath);
                if (f.open(QIODevice::ReadOnly))
                    owner = FolderLock::parseRecord(f.read(4096));
            }
            const QDateTime refreshed = owner ? record.lastModified() : QFileInfo(full).lastModified();
            const qint64 age = refreshed.secsTo(m_now);
            if (age > StaleLockSeconds) {
                const QString by = owner ? QStringLiteral("held by process %1 on host \"%2\"").arg(owner->pid).arg(owner->host)
                                         : QStringLiteral("without an owner record");
                add(Kind::StaleLock, name,
                    QStringLiteral("a lock folder %1, not refreshed for %2 seconds; its holder has stopped (clients take it over by themselves %3 seconds after its last refresh)")
                        .arg(by).arg(age).arg(SharedFolder::staleLockTime().count() / 1000),
                    QStringLiteral("If it stays while clients run, remove it: rm -r DIR/%1").arg(name));
            }
        }
    }
    // A folder a client moved aside while taking over a stale lock or releasing its own, and
    // could not remove (a reader on another host held it open).
    for (const QString& entry : entriesOf(m_folder.root())) {
        if (entry.startsWith(FolderLock::leftoverPrefix()))
            add(Kind::StaleLock, entry,
                QStringLiteral("a lock folder a client moved aside and could not remove; no client uses it"),
                QStringLiteral("Remove it: rm -r DIR/%1").arg(entry));
    }
}

} // namespace

QList<Finding> check(const QString& root, const QDateTime& now)
{
    return Doctor(QDir::cleanPath(QDir(root).absolutePath()), now).run();
}

} // namespace store
