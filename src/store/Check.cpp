/*
 * Examines a shared folder and reports what it finds as a list of problems, with a remedy for each
 * that a person runs by hand. check() makes the path absolute and hands it to one Doctor, whose
 * run() stops at once when the folder itself cannot be used. Its order of steps matters: the
 * required files and the entries come first, because they record which paths are already reported
 * and which ones clients use, and the later steps rely on those records. Remedies carry the word
 * "DIR", which Finding::text() replaces with the folder's path when the text is made.
 */
#include "store/Check.h"

#include "store/ChatLog.h"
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
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store {

namespace {

// The remedy with each word "DIR" replaced by folder: "DIR" preceded by the start, a blank,
// "(" or a double quote, followed by the end, "/", a blank, ".", ",", ")" or a double quote,
// and not inside a single-quoted shell word (where shellWord puts every name that is not
// plain). An apostrophe inside a word of prose ("participant's") opens no quote.
QString withFolder(const QString& remedy, const QString& folder)
{
    // Three separate sets: what may stand before the word, what may follow it, and what must
    // precede an apostrophe for it to open a shell word.
    static const QString before = QStringLiteral(" (\"");
    static const QString after = QStringLiteral("/ .,)\"");
    static const QString opensQuote = QStringLiteral(" /(=");
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < remedy.size(); ++i) {
        const QChar c = remedy.at(i);
        // The four characters are copied together (i += 3 and the loop's own step). Taken one by
        // one, the first quote would end the quoted state, and a "DIR" later in a name such as
        // 'it'\''s DIR' would be replaced.
        if (quoted) {
            // shellWord writes a quote inside a quoted word as '\'': the word goes on.
            if (QStringView(remedy).mid(i, 4) == QLatin1String("'\\''")) {
                out += QStringView(remedy).mid(i, 4);
                i += 3;
                continue;
            }
            // The closing quote ends the state but is still copied, so the shell word stays whole.
            quoted = c != QLatin1Char('\'');
            out += c;
            continue;
        }
        // In DIR/'a b.fil' the quote follows a slash and opens a word; in "participant's" it
        // follows a letter and is plain text.
        if (c == QLatin1Char('\'') && (i == 0 || opensQuote.contains(remedy.at(i - 1)))) {
            quoted = true;
            out += c;
            continue;
        }
        const bool word = QStringView(remedy).mid(i, 3) == QLatin1String("DIR")
                          && (i == 0 || before.contains(remedy.at(i - 1)))
                          && (i + 3 == remedy.size() || after.contains(remedy.at(i + 3)));
        // The checks on both neighbours keep a longer word such as "DIRECTORY" as it is. With the
        // loop's own step, i += 2 passes the three letters.
        if (word) {
            out += folder;
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString Finding::text(const QString& folder) const
{
    // A finding about the folder itself names it in its problem already.
    const QString prefix = path == QLatin1String(".") ? QString() : path + QStringLiteral(": ");
    // The full stop after the problem is added here, so problem texts are written without one. The
    // folder is put into the remedy alone: a "DIR" that belongs to a file name in the problem
    // stays.
    return prefix + problem + QStringLiteral(". ") + withFolder(remedy, folder);
}

QString shellWord(const QString& text)
{
    // The plus sign makes empty text fail the match, so it comes out as '' and still counts as a
    // word in the command.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    // A quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
    // added and the word opened again: it's becomes 'it'\''s'. withFolder() recognises exactly
    // this form and must change together with it.
    return QLatin1Char('\'') + QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

QString temporaryFileOwner(const QString& name)
{
    // Both ".text.fil.tmp-Ab12Cd" and "text.fil.Ab12Cd" give "text.fil". The older form is
    // accepted for names ending in .fil, in any letter case. An empty result tells the callers
    // that the name is not a temporary file's.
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

const QString RunInit = QStringLiteral("Run \"razeve-share init DIR\": it creates what is missing and keeps every file that exists.");

bool endsWithFil(const QString& name)
{
    return name.endsWith(QStringLiteral(".fil"), Qt::CaseInsensitive);
}

// Every entry of a folder, hidden ones included, by name with letter case ignored (the
// same order on every machine). Nothing when it cannot be listed.
QStringList entriesOf(const QString& folder)
{
    // Hidden is needed for the temporary files, whose names may start with a dot. System adds
    // broken links, pipes and sockets, which Qt leaves out otherwise and which the entry checks
    // have to see.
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
    // The result must be a QString, not auto: decode() returns a lazy object, and hasError() knows
    // of an error only after the conversion has run.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    // Plain ASCII is valid UTF-8 too, but reads the same in Windows-1251, so at least one
    // character of the Cyrillic block (U+0400 to U+04FF) is required before a file is reported.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// One entry as lstat sees it: a link is never followed.
struct Entry {
    enum class Type { Missing, File, Folder, Link, Other };
    Type type = Type::Missing;
    struct stat st {};
};

Entry entryAt(const QString& full)
{
    Entry entry;
    // Any failure of lstat, not just an absent name, leaves the type at Missing and the attributes
    // zeroed.
    if (::lstat(QFile::encodeName(full).constData(), &entry.st) != 0)
        return entry;
    const mode_t mode = entry.st.st_mode;
    entry.type = S_ISLNK(mode)   ? Entry::Type::Link
                 : S_ISREG(mode) ? Entry::Type::File
                 : S_ISDIR(mode) ? Entry::Type::Folder
                                 : Entry::Type::Other;
    return entry;
}

// What a symbolic link points to, as written in it; empty text when it cannot be read.
QString linkTarget(const QString& full)
{
    // readlink() adds no terminating zero, so its return value alone says how much of the buffer
    // counts.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(full).constData(), target.data(), size_t(target.size()));
    return length < 0 ? QString() : QFile::decodeName(target.left(length));
}

QDateTime modified(const struct stat& st)
{
    // Cut to whole milliseconds, which is enough for ages in seconds; newerThan() compares the raw
    // stamps for the finer order.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
}

bool newerThan(const struct stat& a, const struct stat& b)
{
    // Nanoseconds count only when the seconds are equal. Two equal stamps are not newer either way
    // round, so checkLeftover() then treats the temporary file as not newer.
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// "300 bytes", "12 KB", "5 MB", "1.5 GB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    // Starts below the first unit because the first division already gives KB. 1536 bytes become
    // 1.5 KB, and 12288 become 12 KB. The limit of 3 stops at TB, however large the value.
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
    // Applies below ten, where one decimal is written: 1024 bytes give "1.0" and end as "1 KB",
    // and 9.96 is rounded to "10.0" and ends as "10".
    if (number.endsWith(QStringLiteral(".0")))
        number.chop(2);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// "45 s old", "2 min old", "3 h old", "4 days old".
QString ageText(qint64 seconds)
{
    // A stamp ahead of this machine's clock gives a negative age. It is worded separately, so no
    // text shows a negative number.
    if (seconds < 0)
        return QStringLiteral("dated %1 s ahead of this machine's clock").arg(-seconds);
    // A unit is used until two of the next one are full: 119 s stays in seconds, 120 s is "2 min
    // old", 7200 s is "2 h old". So "days" is never put after a 1.
    if (seconds < 120)
        return QStringLiteral("%1 s old").arg(seconds);
    if (seconds < 2 * 3600)
        return QStringLiteral("%1 min old").arg(seconds / 60);
    if (seconds < 2 * 86400)
        return QStringLiteral("%1 h old").arg(seconds / 3600);
    return QStringLiteral("%1 days old").arg(seconds / 86400);
}

// What a data file holds, for the findings about its temporary files.
QString contentOf(const QString& relativePath)
{
    const struct {
        const QString& path;
        const char* content;
    } known[] = {
        {chatlog::FileName, "the chat log"},      {journal::Ratings, "the rating journal"},
        {journal::Complaints, "the complaint journal"}, {journal::Comments, "the comments"},
        {journal::History, "the version history"},
    };
    for (const auto& file : known) {
        if (relativePath.compare(file.path, Qt::CaseInsensitive) == 0)
            return QLatin1String(file.content);
    }
    // The named files lie in the shared folder itself, so a path with a slash is one in the Users
    // folder, which makes it a profile.
    return relativePath.contains(QLatin1Char('/')) ? QStringLiteral("the profile") : QStringLiteral("the file");
}

QString groupName(gid_t group)
{
    const struct group* entry = ::getgrgid(group);
    // A group this machine has no name for is shown by its number, which chgrp accepts as well.
    // The name is copied at once, since a later getgrgid() may overwrite the entry.
    return entry ? QFile::decodeName(entry->gr_name) : QString::number(group);
}

QString userName(uid_t user)
{
    const struct passwd* entry = ::getpwuid(user);
    return entry ? QFile::decodeName(entry->pw_name) : QString::number(user);
}

bool inGroup(gid_t group)
{
    // Checked on its own because POSIX leaves open whether getgroups() lists the effective group.
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    // The search ends at the number of groups really returned. A failed call counts as none, and
    // the zeros the vector was filled with are not taken for group 0.
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) != groups.begin() + std::max(got, 0);
}

// "read", "write" and "enter" (search), as many as lack from the permission bits rwx.
QString lacking(mode_t need, mode_t granted)
{
    // need and granted are one rwx digit each. Need 6 with 4 granted gives "write"; need 7 with 0
    // granted gives "read, write or enter". Empty text means nothing is lacking, and the callers
    // test for that.
    QStringList words;
    const struct {
        mode_t bit;
        const char* word;
    } bits[] = {{4, "read"}, {2, "write"}, {1, "enter"}};
    for (const auto& b : bits) {
        if ((need & b.bit) && !(granted & b.bit))
            words.append(QLatin1String(b.word));
    }
    const QString last = words.isEmpty() ? QString() : words.takeLast();
    return words.isEmpty() ? last : words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

enum class LinkRole { ProfileFolder, DataFile, Other };

// Serves a single run: the findings and the sets of reported paths grow from step to step and are
// not cleared. The sets keep a path that one step has explained from being reported again, with
// other advice, by a later one.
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
    // The full path of a relative path, in the spelling given; "." is the folder itself.
    QString full(const QString& relativePath) const
    {
        // Joins the names as they are and does not go through resolve(), which looks for the
        // spelling on disk. So of two files that differ only in letter case, each is examined
        // itself.
        return relativePath == QLatin1String(".") ? m_folder.root() : m_folder.root() + QLatin1Char('/') + relativePath;
    }

    void checkRequiredFile(const QString& path, const QString& what);
    void checkEntries(const QString& folderPath, const QStringList& names, bool profiles);
    void checkLink(const QString& relativePath, LinkRole role);
    void checkEntry(const QString& relativePath, const Entry& entry, bool isProfile);
    void checkLeftover(const QString& relativePath, const QString& ownerPath, const Entry& entry);
    void checkContent(const QString& relativePath, const QByteArray& bytes);
    void checkProfile(const QString& relativePath, const Lines& lines);
    void checkDuplicates(const QString& folderPath, const QStringList& names, bool profiles);
    void checkLock(const QStringList& rootEntries);
    void checkAccess();
    // true when it reported the entry
    bool checkGroupAccess(const QString& rel, const Entry& entry, gid_t group, const QHash<QString, bool>& setgidFolders);
    void checkOwnAccess(const QString& rel, const Entry& entry, gid_t group);

    SharedFolder m_folder;
    // One moment for the whole run, given by the caller, so all ages in a report are measured from
    // the same time.
    QDateTime m_now;
    QList<Finding> m_findings;
    QSet<QString> m_notFiles;   // paths already reported as not being files
    QSet<QString> m_links;      // paths already reported as links
    QSet<QString> m_unreadable; // paths already reported as unreadable
    QStringList m_used;         // the folders and line files clients use: the access checks' paths
};

QList<Finding> Doctor::run()
{
    // QFileInfo follows links, so the shared folder itself may be reached through one. Inside the
    // folder the checks use lstat and report links.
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
    m_used.append(QStringLiteral("."));
    // Listed only now that the folder is known to be readable: a listing that fails comes back
    // empty and would look like an empty folder.
    const QStringList rootEntries = entriesOf(m_folder.root());

    // The Users folder in whatever letter case it has on disk.
    const QString usersFull = m_folder.resolve(QStringLiteral("Users"));
    const Entry usersEntry = entryAt(usersFull);
    // Stays empty when the profile folder is missing, is a link or not a folder, or cannot be
    // entered. The steps inside it are then skipped, so Default.fil is not called missing on top
    // of the real cause.
    QString users;   // its relative name when it is a folder that can be listed
    if (usersEntry.type == Entry::Type::Missing) {
        add(Kind::MissingFolder, QStringLiteral("Users"), QStringLiteral("the profile folder is missing; no client can register, and no client can work before it has Users/Default.fil"),
            RunInit);
    } else if (usersEntry.type == Entry::Type::Link) {
        // Reported here with its own role. checkLink() also records the path, so checkEntries()
        // passes over it and does not report it a second time as some other link.
        checkLink(relative(usersFull), LinkRole::ProfileFolder);
    } else if (usersEntry.type != Entry::Type::Folder) {
        add(Kind::NotAFolder, relative(usersFull), QStringLiteral("a file where the profile folder must be"),
            QStringLiteral("Move the file away, then run \"razeve-share init DIR\" to create the folder."));
    } else {
        // Noted before the test for reading, so the group's rights on the folder are checked even
        // when this account cannot enter it.
        m_used.append(relative(usersFull));
        const QFileInfo usersInfo(usersFull);
        if (!usersInfo.isReadable() || !usersInfo.isExecutable()) {
            m_unreadable.insert(relative(usersFull));
            add(Kind::Unreadable, relative(usersFull), QStringLiteral("the profile folder cannot be listed or entered"),
                QStringLiteral("Give every participant's account read, write and search permission on it."));
        } else {
            users = relative(usersFull);
        }
    }

    if (!users.isEmpty())
        checkRequiredFile(profile::path(QStringLiteral("Default")), QStringLiteral("the profile every client works under until its first login"));
    // These run before checkEntries(), because a folder or pipe in the place of a required file is
    // recorded in m_notFiles with the more exact wording, and checkEntry() then leaves it alone.
    checkRequiredFile(journal::Ratings, QStringLiteral("the rating journal, which every button of the registration window loads"));
    checkRequiredFile(journal::Complaints, QStringLiteral("the complaint journal, which every complaint loads"));
    checkRequiredFile(journal::History, QStringLiteral("the version history, which the version history window loads"));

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
    // Last, since it walks m_used and skips the paths in m_unreadable, both of which the steps
    // above fill.
    checkAccess();
    return m_findings;
}

void Doctor::checkRequiredFile(const QString& path, const QString& what)
{
    const QString full = m_folder.resolve(path);
    const Entry entry = entryAt(full);
    // A link in its place is reported with the entries of its folder.
    if (entry.type == Entry::Type::File || entry.type == Entry::Type::Link)
        return;
    if (entry.type != Entry::Type::Missing) {
        const QString rel = relative(full);
        // Recorded in the spelling found on disk, as checkEntry() looks it up by the listed name.
        m_notFiles.insert(rel);
        add(Kind::NotAFile, rel, QStringLiteral("not a file, but %1 must be a file here").arg(what),
            QStringLiteral("Move it away, then run \"razeve-share init DIR\" to create the file."));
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
        // An empty temporary file has nothing to move back, and a recent one may belong to a
        // client writing now; neither changes the advice. An old ".Default.fil.tmp-Ab12Cd" with
        // content does: running init first would create an empty Default.fil where that content
        // belongs.
        if (temp.type == Entry::Type::File && temp.st.st_size > 0 && modified(temp.st).secsTo(m_now) > LeftoverTempSeconds) {
            add(Kind::MissingFile, path, QStringLiteral("missing: %1").arg(what),
                QStringLiteral("A temporary file of it is left in its folder: move that back first (see its finding), before running \"razeve-share init DIR\"."));
            return;
        }
    }
    add(Kind::MissingFile, path, QStringLiteral("missing: %1").arg(what), RunInit);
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
        // The link test comes before the test of the name, so a link called text.fil is not read
        // as a data file and does not enter m_used.
        if (entry.type == Entry::Type::Link) {
            checkLink(rel, endsWithFil(name) ? LinkRole::DataFile : LinkRole::Other);
        } else if (endsWithFil(name)) {
            // Names ending in .fil go here whatever their type, so a folder of that name is
            // reported too. The branch for temporary files takes regular files only.
            checkEntry(rel, entry, profiles);
        } else if (const QString owner = temporaryFileOwner(name); !owner.isEmpty() && entry.type == Entry::Type::File) {
            checkLeftover(rel, prefix + owner, entry);
        }
    }
}

void Doctor::checkLink(const QString& relativePath, LinkRole role)
{
    m_links.insert(relativePath);
    const QString target = linkTarget(full(relativePath));
    const QString to = target.isEmpty() ? QString() : QStringLiteral(" to %1").arg(target);
    const QString here = QStringLiteral("DIR/") + shellWord(relativePath);
    // When the link cannot be read, the remedy speaks of its target in words. The profile folder's
    // remedy puts FOLDER there instead, so that its mv command keeps its shape.
    const QString there = target.isEmpty() ? QStringLiteral("the file it points to") : shellWord(target);
    switch (role) {
    case LinkRole::ProfileFolder:
        add(Kind::Link, relativePath,
            QStringLiteral("the profile folder is a symbolic link%1; clients never follow a link inside the shared folder, so no client can log in, register or work").arg(to),
            QStringLiteral("Put the folder itself in its place: rm %1, then move the folder it points to there (mv %2 %1), or run \"razeve-share init DIR\" for a new one.")
                .arg(here, target.isEmpty() ? QStringLiteral("FOLDER") : there));
        break;
    case LinkRole::DataFile:
        // --remove-destination matters in this remedy: a plain cp would go through the link and
        // find source and destination to be the same file. Both texts are filled in by one arg()
        // call, so a "%2" inside a file name is not taken for a place to fill.
        add(Kind::Link, relativePath,
            QStringLiteral("a symbolic link%1 in place of a line file; clients refuse to read, write or replace a file through a link").arg(to),
            QStringLiteral("Put the file itself in its place (cp --remove-destination %1 %2), or remove the link (rm %2).").arg(there, here));
        break;
    case LinkRole::Other:
        add(Kind::Link, relativePath,
            QStringLiteral("a symbolic link%1; nothing inside the shared folder may be a link, clients never follow one").arg(to),
            QStringLiteral("Remove it (rm %1), or put what it points to in its place.").arg(here));
        break;
    }
}

void Doctor::checkEntry(const QString& relativePath, const Entry& entry, bool isProfile)
{
    if (m_notFiles.contains(relativePath))
        return;
    if (entry.type != Entry::Type::File) {
        // A folder (or pipe, device) named like a data file: the clients never find it, and
        // every step that writes that name fails.
        add(Kind::NotAFile, relativePath,
            entry.type == Entry::Type::Folder ? QStringLiteral("a folder named like a data file; clients cannot read or write this file")
                                              : QStringLiteral("neither a file nor a folder; clients cannot read or write it"),
            QStringLiteral("Move it out of the shared folder."));
        return;
    }
    // Entered before the file is read, so an unreadable file still has its group rights checked.
    m_used.append(relativePath);
    // Copying and renaming gives this name a file of its own, while the other names keep the old
    // one. No client may write in between, because what it adds after the copy would be lost with
    // the rename.
    if (entry.st.st_nlink > 1) {
        const QString here = QStringLiteral("DIR/") + shellWord(relativePath);
        add(Kind::HardLink, relativePath,
            QStringLiteral("the file has %1 names (hard links); under its other names, maybe outside the shared folder, the same file can be read and changed").arg(entry.st.st_nlink),
            QStringLiteral("When no client is writing, give it a file of its own: cp -p %1 %1.new && mv %1.new %1").arg(here));
    }
    if (isProfile) {
        // Drops the four characters of ".fil"; checkEntries() sends only names with that ending
        // here.
        const QString name = relativePath.section(QLatin1Char('/'), -1).chopped(4);
        if (!profile::isValidName(name)) {
            add(Kind::BadName, relativePath, QStringLiteral("a profile name holding \"\\\" or \":\", which no client can log in to or look up"),
                QStringLiteral("Rename the file so that its name holds neither character."));
        }
    }
    QByteArray bytes;
    try {
        // A failed read becomes a finding and the run goes on with the next entry. The path is
        // recorded so that checkAccess() does not report this account's missing rights a second
        // time.
        bytes = m_folder.loadBytes(relativePath);
    } catch (const StoreError& error) {
        m_unreadable.insert(relativePath);
        add(Kind::Unreadable, relativePath, QStringLiteral("cannot be read (%1)").arg(error.message()),
            QStringLiteral("Give every participant's account read and write permission on it."));
        return;
    }
    checkContent(relativePath, bytes);
    if (isProfile)
        checkProfile(relativePath, splitLines(bytes));
}

// Compares a temporary file with its data file by presence, size and time to choose the advice:
// move it back, compare the two, or delete it. Contents are not compared here, so where the
// temporary file is larger the remedy asks for a diff first.
void Doctor::checkLeftover(const QString& relativePath, const QString& ownerPath, const Entry& entry)
{
    const qint64 age = modified(entry.st).secsTo(m_now);
    // The limit itself still counts as recent, and so does a time ahead of this machine's clock,
    // which gives a negative age.
    if (age <= LeftoverTempSeconds)
        return;   // maybe a client writing right now
    // The data file in its spelling on disk.
    const QString owner = relative(m_folder.resolve(ownerPath));
    const Entry data = entryAt(full(owner));
    const qint64 size = entry.st.st_size;
    const QString temp = QStringLiteral("DIR/") + shellWord(relativePath);
    const QString target = QStringLiteral("DIR/") + shellWord(owner);
    const QString about = sizeText(size) + QStringLiteral(", ") + ageText(age);

    // With the data file gone, the temporary file may be the last copy. Only an empty one is
    // advised for deletion; for the other the remedy uses mv -n, which does not overwrite a file a
    // client has created meanwhile.
    if (data.type == Entry::Type::Missing) {
        if (size == 0) {
            add(Kind::LeftoverTemp, relativePath,
                QStringLiteral("an empty temporary file (%1) of %2, which is missing; a client stopped while creating it").arg(about, owner),
                QStringLiteral("Delete it: rm %1").arg(temp));
        } else {
            add(Kind::LeftoverTemp, relativePath,
                QStringLiteral("%1 is missing, but this temporary file (%2) holds %3 as a client was writing it when it stopped").arg(owner, about, contentOf(owner)),
                QStringLiteral("Move it back before a client starts a new file: mv -n %1 %2").arg(temp, target));
        }
        return;
    }
    if (data.type != Entry::Type::File) {
        add(Kind::LeftoverTemp, relativePath,
            QStringLiteral("a temporary file (%1) of %2, left by a client that stopped while writing; %2 is no plain file").arg(about, owner),
            QStringLiteral("Deal with %1 first (see its own finding), then move this file in its place or delete it (rm %2).").arg(owner, temp));
        return;
    }
    const qint64 dataSize = data.st.st_size;
    const QString dataAbout = sizeText(dataSize) + QStringLiteral(", ") + ageText(modified(data.st).secsTo(m_now));
    // A 12 KB temporary file newer than a 3 KB data file may hold the lost lines, so it is to be
    // compared. If it is larger but not newer, a look comes before deleting. If it is the same
    // size or smaller, it falls to the last branch.
    if (size > dataSize && newerThan(entry.st, data.st)) {
        add(Kind::LeftoverTemp, relativePath,
            QStringLiteral("a temporary file (%1) of %2, newer and larger than %2 (%3): it may hold what %2 lost when a client stopped while writing").arg(about, owner, dataAbout),
            QStringLiteral("Compare them (diff %1 %2). When no client is writing, put it in place if it holds more (mv %2 %1), else delete it (rm %2).").arg(target, temp));
    } else if (size > dataSize) {
        add(Kind::LeftoverTemp, relativePath,
            QStringLiteral("a temporary file (%1) of %2, left by a client that stopped while writing; it is larger than %2 (%3), which is newer").arg(about, owner, dataAbout),
            QStringLiteral("Look into it first (diff %1 %2); then delete it: rm %2").arg(target, temp));
    } else {
        add(Kind::LeftoverTemp, relativePath,
            QStringLiteral("a temporary file (%1) of %2, left by a client that stopped while writing; %2 (%3) is not smaller").arg(about, owner, dataAbout),
            QStringLiteral("Delete it: rm %1").arg(temp));
    }
}

void Doctor::checkContent(const QString& relativePath, const QByteArray& bytes)
{
    const QString resave = QStringLiteral("Save it again as Windows-1251 text with no byte-order mark, or restore it from a copy.");
    bool utf16 = false;
    // The marks are tested before looksLikeUtf8(), which would match such a file with Russian text
    // as well; the chain gives at most one finding about the encoding.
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
    // UTF-16 stores an ASCII letter with a zero byte beside it, so there the NUL bytes are part of
    // the encoding and get no finding of their own.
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
        // A counter line that is not there is left to the finding about short profiles below;
        // parsing covers the lines that exist.
        if (counter.line >= lines.size() || parseInteger(lines.at(counter.line)))
            continue;
        add(Kind::NotInteger, relativePath,
            QStringLiteral("line %1 (%2) is \"%3\", not an integer; every client that uses this profile fails")
                .arg(QString::number(counter.line + 1), QString::fromUtf16(counter.meaning),
                     decode(lines.at(counter.line).left(40))),
            QStringLiteral("Put a whole number there, e.g. 0 (the administrator's profile editor can do it)."));
    }
    // Ten lines make a full profile. The last counter is the fifth line, so with fewer than five
    // at least one counter is missing, which is worse than missing text lines and is worded so.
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
    // A QHash has no fixed order. This list keeps the folded names in the order first met, so two
    // runs over the same folder report alike.
    QStringList order;
    for (const QString& name : names) {
        // In the shared folder itself the data files and the Users folder clash; in Users every profile.
        if (!endsWithFil(name) && (profiles || name.compare(QStringLiteral("Users"), Qt::CaseInsensitive) != 0))
            continue;
        // "Text.FIL" and "text.fil" fold to the same key and land in one group; a group of one is
        // no finding.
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

void Doctor::checkLock(const QStringList& rootEntries)
{
    // The lock between clients is a folder with an owner record that its holder rewrites
    // every second; clients take over one left unrefreshed by themselves.
    const QString name = SharedFolder::lockFileName();
    // Built from the exact name without resolve(), like the test in checkEntries() that leaves
    // this name to this step.
    const QString full = m_folder.root() + QLatin1Char('/') + name;
    const Entry lock = entryAt(full);
    if (lock.type != Entry::Type::Missing) {
        if (lock.type != Entry::Type::Folder) {
            add(Kind::NotAFolder, name,
                QStringLiteral("%1 in place of the clients' lock folder; every step that writes a file fails at once")
                    .arg(lock.type == Entry::Type::Link ? QStringLiteral("a symbolic link") : lock.type == Entry::Type::File ? QStringLiteral("a file") : QStringLiteral("a special file")),
                QStringLiteral("Remove it (a lock file of an older version of the program is one): rm DIR/%1").arg(name));
        } else {
            const QString recordPath = full + QLatin1Char('/') + FolderLock::recordName();
            const Entry record = entryAt(recordPath);
            // Stays empty when the record is missing, is not a regular file, cannot be opened or
            // does not parse. The lock is then described as having no owner record.
            std::optional<LockOwner> owner;
            if (record.type == Entry::Type::File) {
                QFile f(recordPath);
                if (f.open(QIODevice::ReadOnly))
                    owner = FolderLock::parseRecord(f.read(4096));
            }
            // The record's time is the one the holder renews, so it shows whether the holder still
            // runs. Without a usable record the time of the folder itself is the best there is.
            const QDateTime refreshed = modified(owner ? record.st : lock.st);
            const qint64 age = refreshed.secsTo(m_now);
            // A lock refreshed within the limit is normal use by a running client and gives no
            // finding.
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
    for (const QString& entry : rootEntries) {
        // Reported without regard to age, since a folder under this prefix is no longer the lock
        // of any client.
        if (entry.startsWith(FolderLock::leftoverPrefix()))
            add(Kind::StaleLock, entry,
                QStringLiteral("a lock folder a client moved aside and could not remove; no client uses it"),
                QStringLiteral("Remove it: rm -r DIR/%1").arg(entry));
    }
}

// The path as the remedies write it, and the word for it in a problem.
QString inFolder(const QString& rel)
{
    // The slash is a plain character for shellWord(), so Users/Default.fil gives
    // DIR/Users/Default.fil, while a name with a blank gives DIR/'Users/a b.fil'. withFolder()
    // still replaces the DIR in front of the quote.
    return rel == QLatin1String(".") ? QStringLiteral("DIR") : QStringLiteral("DIR/") + shellWord(rel);
}

QString called(const QString& rel)
{
    return rel == QLatin1String(".") ? QStringLiteral("the shared folder") : QStringLiteral("it");
}

QString modeText(const struct stat& st)
{
    // The mask keeps the setuid, setgid and sticky bits along with the nine rights: a setgid
    // folder open to owner and group shows as 2770.
    return QString::asprintf("%04o", unsigned(st.st_mode & 07777));
}

// The command that lays the whole folder out for its group again.
QString wholeFolderFor(gid_t group)
{
    return QStringLiteral("razeve-share init --group %1 DIR").arg(shellWord(groupName(group)));
}

// Checks the paths in m_used from two sides: whether the folder's group may work with them, and
// whether the account running this may. The group side comes first, and a path it reports is not
// tested for the account, as the same remedy would be given twice.
void Doctor::checkAccess()
{
    struct stat rootStat;
    if (::stat(QFile::encodeName(m_folder.root()).constData(), &rootStat) != 0)
        return;
    // A group-writable or setgid folder is meant for its group: everything clients use must be theirs.
    const bool forGroup = (rootStat.st_mode & (S_IWGRP | S_ISGID)) != 0;
    // Root normally passes the permission tests whatever the mode bits say, so testing its own
    // access would show nothing about the clients.
    const bool asMember = ::geteuid() != 0;
    QHash<QString, bool> setgidFolders;   // the folders met so far (they come first): setgid or not
    for (const QString& rel : std::as_const(m_used)) {
        // The shared folder is taken from the stat() above, which follows a link. entryAt() would
        // see a link there, and the folder would be skipped.
        const Entry entry = rel == QLatin1String(".") ? Entry{Entry::Type::Folder, rootStat} : entryAt(full(rel));
        if (entry.type != Entry::Type::File && entry.type != Entry::Type::Folder)
            continue;
        // "." and the profile folder are entered in m_used before any file, so a file's folder is
        // already in this table when checkGroupAccess() looks it up.
        if (entry.type == Entry::Type::Folder)
            setgidFolders[rel] = (entry.st.st_mode & S_ISGID) != 0;
        const bool reported = forGroup && checkGroupAccess(rel, entry, rootStat.st_gid, setgidFolders);
        // What could not be read is reported already, with what to do.
        if (asMember && !reported && !m_unreadable.contains(rel))
            checkOwnAccess(rel, entry, rootStat.st_gid);
    }
}

bool Doctor::checkGroupAccess(const QString& rel, const Entry& entry, gid_t group, const QHash<QString, bool>& setgidFolders)
{
    const bool folder = entry.type == Entry::Type::Folder;
    const mode_t mode = entry.st.st_mode;
    const bool groupsOwn = entry.st.st_gid == group;
    // Folders need rwx (7), files rw (6). A member gets the group digit if the group matches, else
    // the digit for others. Mode 0640 in the right group grants 4, so "write" is lacking; 0664 in
    // a foreign group grants 4 as well, with the same result.
    const QString lacks = lacking(folder ? 7 : 6, groupsOwn ? (mode >> 3) & 7 : mode & 7);
    // Counts even when no right is lacking: in a sticky folder only the owner of a file or of the
    // folder may rename over it, and saving replaces files by renaming.
    const bool sticky = folder && (mode & S_ISVTX);
    if (lacks.isEmpty() && !sticky)
        return false;
    const QString groupText = shellWord(groupName(group));
    QStringList problems;
    if (!lacks.isEmpty() && groupsOwn)
        problems.append(QStringLiteral("the folder's group %1 may not %2 %3 (mode %4)").arg(groupText, lacks, called(rel), modeText(entry.st)));
    else if (!lacks.isEmpty())
        problems.append(QStringLiteral("%1 belongs to group %2, not to the folder's group %3, whose members may not %4 it (mode %5)")
                            .arg(called(rel), shellWord(groupName(entry.st.st_gid)), groupText, lacks, modeText(entry.st)));
    // Without the setgid bit, what a member creates gets that member's own group.
    const QString parent = rel.contains(QLatin1Char('/')) ? rel.section(QLatin1Char('/'), 0, -2) : QStringLiteral(".");
    // Explains how the file came by a foreign group. A folder that is not in the table counts as
    // setgid, so the text makes no claim about a folder that was not examined.
    if (!groupsOwn && !folder && !setgidFolders.value(parent, true))
        problems.append(QStringLiteral("its folder has no setgid bit, so a file a member creates there gets that member's own group"));
    if (sticky)
        problems.append(QStringLiteral("%1 has the sticky bit: a member cannot replace a file another member created")
                            .arg(rel == QLatin1String(".") ? called(rel) : QStringLiteral("the folder")));
    // chgrp comes first, and && stops at its failure, so the wider rights are not opened to the
    // old group. On a folder the command also sets the setgid bit and clears the sticky bit.
    const QString commands = (groupsOwn ? QString() : QStringLiteral("chgrp %1 %2 && ").arg(groupText, inFolder(rel)))
                             + QStringLiteral("chmod %1 %2").arg(folder ? QStringLiteral("g+rwxs,-t") : QStringLiteral("g+rw"), inFolder(rel));
    add(Kind::GroupAccess, rel, problems.join(QStringLiteral("; ")),
        QStringLiteral("Give it to the group (%1), or fix the whole folder at once: %2").arg(commands, wholeFolderFor(group)));
    return true;
}

void Doctor::checkOwnAccess(const QString& rel, const Entry& entry, gid_t group)
{
    const QByteArray path = QFile::encodeName(full(rel));
    mode_t granted = 0;
    // Asks the system and does not work it out from the mode, so the owner's rights, access lists
    // and a read-only mount count too. AT_EACCESS tests the effective user, the one checkAccess()
    // and the text below go by.
    for (const auto& [bit, test] : {std::pair{4, R_OK}, std::pair{2, W_OK}, std::pair{1, X_OK}}) {
        if (::faccessat(AT_FDCWD, path.constData(), test, AT_EACCESS) == 0)
            granted |= mode_t(bit);
    }
    const QString lacks = lacking(entry.type == Entry::Type::Folder ? 7 : 6, granted);
    if (lacks.isEmpty())
        return;
    const QString user = shellWord(userName(::geteuid()));
    const QString groupText = shellWord(groupName(group));
    // A member of the group lacks rights that only a change to the folder can give. Anyone else
    // must join the group first, and log in again because a session takes its groups at login.
    add(Kind::OwnAccess, rel,
        QStringLiteral("you (%1) may not %2 %3 (owner %4, group %5, mode %6), so your client cannot work here")
            .arg(user, lacks, called(rel), shellWord(userName(entry.st.st_uid)), shellWord(groupName(entry.st.st_gid)), modeText(entry.st)),
        inGroup(group) ? QStringLiteral("Ask the folder's administrator to let its group %1 write it: %2").arg(groupText, wholeFolderFor(group))
                       : QStringLiteral("Ask the folder's administrator to add your account to the folder's group %1 (usermod -aG %1 %2, then log in again) and to run %3")
                             .arg(groupText, user, wholeFolderFor(group)));
}

} // namespace

QList<Finding> check(const QString& root, const QDateTime& now)
{
    // An absolute path without "..", doubled or trailing slashes lets full() join names with a
    // single slash, and keeps the paths valid if the current directory changes.
    return Doctor(QDir::cleanPath(QDir(root).absolutePath()), now).run();
}

} // namespace store
