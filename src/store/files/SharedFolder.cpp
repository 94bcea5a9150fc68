#include "store/files/SharedFolder.h"

#include "store/Error.h"
#include "store/check/Check.h"
#include "store/files/Answers.h"
#include "store/files/AppendWatch.h"
#include "store/files/FileIo.h"
#include "store/files/ShareRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <system_error>

namespace store {

using namespace std::chrono_literals;

namespace {

bool pathHasNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

// Whether there is an entry at path; a symbolic link counts as itself, whatever it points to.
bool entryExists(const QString& path)
{
    os::Stat st;
    return os::statAt(os::CurrentFolder, os::encodeName(path).constData(), &st, os::StatNoFollow) == 0;
}

// The entry of the folder open at dirFd (which stays open) whose name equals name without
// regard to letter case; the first in name order when several do. Empty when there is none or
// the folder cannot be listed.
QString caseBlindEntryAt(int dirFd, const QString& name)
{
    QList<QByteArray> names;
    if (!os::listNames(dirFd, names))
        return {};
    QString best;
    for (const QByteArray& raw : std::as_const(names)) {
        const QString candidate = os::decodeName(raw);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || candidate < best))
            best = candidate;
    }
    return best;
}

// The same in the folder at the path folder.
QString caseBlindEntry(const QString& folder, const QString& name)
{
    const fileio::Fd dir(
        os::openAt(os::CurrentFolder, os::encodeName(folder).constData(), os::ReadOnly | os::FolderOnly));
    return dir.valid() ? caseBlindEntryAt(dir.get(), name) : QString();
}

// A stat's flags, with the attributes of the name's own lookup where fromLookup.
constexpr unsigned statFlags(unsigned flags, bool fromLookup)
{
    return fromLookup ? flags | os::StatFromLookup : flags;
}

QStringList components(const QString& path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString joined(const QString& folder, const QString& name)
{
    return fileio::joinedPath(folder, name);
}

// An absolute path (a save dialog's): "/..." on POSIX; on Windows a drive ("C:\", "C:/"), a
// UNC share or a long path ("\\?\") too.
bool isAbsolute(const QString& relativePath)
{
    return os::pathRootLength(relativePath) > 0;
}

// Errors of a descriptor whose file system is gone: a FUSE mount whose process ended
// (sshfs after its server went away), a device removed.
bool isGoneError(int err)
{
    return err == ENOTCONN || err == ENODEV || err == ECONNABORTED;
}

// The file opened at place is a regular data file to use (its stat in st), or the reason
// it is refused; fromLookup as for os::StatFromLookup (the open's lookup brought the attributes).
QString refusalAt(const fileio::Place& place, int fd, os::Stat& st, bool fromLookup)
{
    if (fileio::statAt(fd, "", &st, statFlags(os::StatEmptyPath, fromLookup)) != 0)
        return systemReason(errno);
    if (os::isFolder(st.mode))
        return systemReason(EISDIR);
    // The folder's owner matters only for a file with more than one name.
    os::Stat folder;
    if (st.links > 1 && os::statOf(place.dir.get(), &folder) != 0)
        return systemReason(errno);
    return fileio::refusalOf(st, folder);
}

int openAtFlags(int dir, const char* name, unsigned flags)
{
    const int fd = os::openAt(dir, name, flags | os::NonBlock | os::NoFollow);
    noteAnswer(fd);
    return fd;
}

} // namespace

// The descriptors every step works from: one open of the shared folder and of Users for the
// whole run instead of a walk along the path at each step (each component a request to the
// server on a network share).
namespace {
std::atomic<quint64> anchorsMade{0};
} // namespace

struct SharedFolder::Anchor {
    const quint64 serial = ++anchorsMade; // tells an anchor made anew from the one before
    fileio::Fd root;
    unsigned rootMode = 0; // as the shared folder was opened
    fileio::Fd users;      // invalid while there is no Users folder
    QByteArray usersName;  // its name on disk (or the name that failed to open)
    QString usersFull;
    int usersError = 0; // why Users could not be opened
};

// Where one relative path leads: the folder's descriptor and the file's name in it (in the
// spelling on disk once an operation found it), and the key its spelling is kept under.
struct SharedFolder::Target {
    fileio::Place place;
    QString asked; // the last component as asked for
    QString key;   // folder and name as asked for, for m_names; empty: not remembered
    QString folderFull;
};

SharedFolder::SharedFolder(QString root) : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
    // A write past the file-size limit fails (and rolls back) instead of killing the client.
    ignoreFileSizeSignal();
}

SharedFolder::~SharedFolder() = default;

void SharedFolder::gone(bool forWrite, bool dropDescriptors) const
{
    // Descriptors whose file system is gone are given up, so that the next step opens the
    // path again and finds the share if it is back. Working ones are kept, for when the path
    // leads to the very folder again; until it does, calls through them fail as this one
    // (m_gone), so that the client does not take their answers for the share's.
    if (dropDescriptors)
        m_anchor.reset();
    m_gone = true;
    const QString source = forWrite ? QStringLiteral(QT_TRANSLATE_NOOP(
                                          "store", "The shared folder \"%1\" is no longer reachable. Nothing "
                                                   "was written"))
                                    : QStringLiteral(QT_TRANSLATE_NOOP(
                                          "store", "The shared folder \"%1\" is no longer reachable"));
    throw StoreError(forWrite ? StoreError::Kind::Create : StoreError::Kind::Open,
                     Text::of(source, {Text::plain(m_root)}), ENOTCONN);
}

SharedFolder::Anchor* SharedFolder::anchor() const
{
    if (m_gone) {
        m_gone = false;
        checkShare(false); // fails as the share gone (and marks it so) until it is back
    }
    if (m_anchor && m_anchor->users.valid())
        return m_anchor.get();
    if (!m_anchor) {
        // The shared folder itself may be a link (an administrator's mount point): followed.
        fileio::Fd root(fileio::openFolder(os::CurrentFolder, os::encodeName(m_root), true));
        os::Stat st;
        if (!root.valid() || os::statOf(root.get(), &st) != 0) {
            // Once opened, a shared folder that is missing now has gone away; before, it is
            // the steps' own failure to report.
            if (m_started.root)
                gone(false);
            return nullptr;
        }
        if (m_started.root && !sameAs(st, m_started.rootDevice, m_started.rootInode)) {
            if (!renewAtPath())
                gone(false);
            return m_anchor.get();
        }
        if (!m_started.root) {
            const os::FileSystem fs = os::fileSystemOf(root.get());
            m_started.fuse = fs.known && fs.fuse;
            m_started.stableInodes = !m_started.fuse;
            // Network clients that take requests side by side: sshfs, NFS, the kernel's SMB, a
            // Windows network drive. smbnetfs was seen to hang under calls of one client's
            // threads side by side.
            const bool smbnetfs = m_started.fuse && mountTypeOf(m_root).contains(QLatin1String("smbnetfs"));
            m_started.sideBySide = m_started.fuse ? !smbnetfs : fs.known && fs.network;
            m_started.smb = smbnetfs || (fs.known && fs.network && fs.name == QLatin1String("smb"));
            m_started.pinsOpen = smbnetfs || (fs.known && fs.pinsOpen);
        }
        m_started.root = true;
        m_started.rootDevice = st.device;
        m_started.rootInode = st.inode;
        m_anchor = std::make_unique<Anchor>();
        m_anchor->root = std::move(root);
        m_anchor->rootMode = st.mode;
    }
    // Users, looked for until it is there: in its own spelling, else in any letter case.
    Anchor& a = *m_anchor;
    QByteArray name = "Users";
    fileio::Fd users(fileio::openFolder(a.root.get(), name, false));
    int err = users.valid() ? 0 : errno;
    if (err == ENOENT) {
        const QString match = caseBlindEntryAt(a.root.get(), QStringLiteral("Users"));
        if (!match.isEmpty()) {
            name = os::encodeName(match);
            users = fileio::Fd(fileio::openFolder(a.root.get(), name, false));
            err = users.valid() ? 0 : errno;
        }
    }
    a.usersName = name;
    a.usersFull = joined(m_root, os::decodeName(name));
    a.usersError = err;
    os::Stat st;
    if (users.valid() && os::statOf(users.get(), &st) == 0) {
        if (m_started.users && !sameAs(st, m_started.usersDevice, m_started.usersInode))
            gone(false);
        m_started.users = true;
        m_started.usersDevice = st.device;
        m_started.usersInode = st.inode;
        a.users = std::move(users);
    } else if (m_started.users) {
        gone(false); // Users was there and is not: not the share it was
    }
    return m_anchor.get();
}

bool SharedFolder::renewAtPath() const
{
    // Within a hold the lock was taken in the folder opened before: that step fails.
    if (m_lockDepth > 0 || !isSharedFolder(m_root))
        return false;
    m_anchor.reset();
    m_started = {};
    m_names.clear();
    m_spellings.clear();
    m_missing.clear();
    m_loadedInHold.clear();
    return anchor() != nullptr;
}

bool SharedFolder::sameAs(const os::Stat& st, quint64 device, quint64 inode) const
{
    return st.device == device && (!m_started.stableInodes || st.inode == inode);
}

void SharedFolder::checkShare(bool forWrite) const
{
    try {
        if (!anchor())
            return; // never opened: the step's own open reports why
    } catch (const StoreError&) {
        gone(forWrite, false);
    }
    // On FUSE the attributes come with the names' lookups, which a mount without a name cache
    // makes at every call anyway: no second request per name.
    const bool fromLookup = m_started.fuse;
    Anchor& a = *m_anchor;
    const bool checkUsers = m_started.users && a.users.valid();
    struct Look {
        int r = 0, err = 0;
        os::Stat st;
    };
    const auto lookAtUsers = [&a, fromLookup] {
        Look look;
        look.r = fileio::statAt(a.root.get(), a.usersName.constData(), &look.st,
                                statFlags(os::StatNoFollow, fromLookup));
        look.err = errno;
        return look;
    };
    // Where the share takes calls side by side, the look at Users goes on beside the one at
    // the root: a round trip less before every step's first call.
    std::future<Look> usersAhead;
    if (checkUsers && readsSideBySide()) {
        try {
            usersAhead = std::async(std::launch::async, lookAtUsers);
        } catch (const std::system_error&) {
        }
    }
    os::Stat st;
    if (fileio::statAt(os::CurrentFolder, os::encodeName(m_root).constData(), &st, statFlags(0, fromLookup)) != 0) {
        // Only a path that leads nowhere is a share gone; a share that stalls or fails for an
        // instant (EIO, EBUSY on SMB) is left to the step's own calls to report.
        if (isGoneError(errno) || errno == ENOENT || errno == ENOTDIR)
            gone(forWrite, false);
        return;
    }
    if (!sameAs(st, m_started.rootDevice, m_started.rootInode)) {
        if (usersAhead.valid())
            usersAhead.wait();
        if (renewAtPath())
            return;
        gone(forWrite, false);
    }
    if (checkUsers) {
        const Look look = usersAhead.valid() ? usersAhead.get() : lookAtUsers();
        int r = look.r;
        st = look.st;
        errno = look.err;
        if (r != 0 && errno == ENOENT) {
            // Renamed to other letter case, it is the same folder if it is the same inode.
            const QString match = caseBlindEntryAt(a.root.get(), QStringLiteral("Users"));
            if (!match.isEmpty() &&
                (r = os::statAt(a.root.get(), os::encodeName(match).constData(), &st, os::StatNoFollow)) == 0) {
                a.usersName = os::encodeName(match);
                a.usersFull = joined(m_root, match);
            }
        }
        if (r == 0 && os::isLink(st.mode)) {
            // A link put in its place is refused as a walk along the path refuses one.
            const QString reason = fileio::symbolicLinkReason();
            throw forWrite ? StoreError::create(a.usersFull, reason) : StoreError::open(a.usersFull, reason);
        }
        if (r != 0 ? (isGoneError(errno) || errno == ENOENT || errno == ENOTDIR)
                   : !sameAs(st, m_started.usersDevice, m_started.usersInode))
            gone(forWrite, false);
    }
}

SharedFolder::Target SharedFolder::targetOf(const QString& relativePath) const
{
    Target t;
    const QStringList parts = components(relativePath);
    const bool inRoot = parts.size() == 1;
    const bool inUsers = parts.size() == 2 && parts.at(0).compare(QLatin1String("Users"), Qt::CaseInsensitive) == 0;
    if (isAbsolute(relativePath) || parts.isEmpty() || (!inRoot && !inUsers) ||
        parts.constLast() == QLatin1String(".") || parts.constLast() == QLatin1String("..")) {
        // Outside the shared folder (a save dialog's path) or deeper below it: walked by path.
        const QString full = resolve(relativePath);
        t.place = isAbsolute(relativePath) ? fileio::placeOutside(full)
                                           : fileio::placeBelow(m_root, components(full.mid(m_root.size())));
        return t;
    }
    t.asked = parts.constLast();
    Anchor* a = anchor();
    if (!a) {
        t.place = fileio::placeBelow(m_root, parts); // fails as a walk along the path does
        return t;
    }
    if (inUsers && !a->users.valid()) {
        // Fails as a walk along the path would: a link at Users is named itself.
        t.place.full = joined(a->usersError == ENOENT ? joined(m_root, parts.at(0)) : a->usersFull, t.asked);
        t.place.error = a->usersError ? a->usersError : ENOENT;
        t.place.failedPath = a->usersError == ENOENT ? t.place.full : a->usersFull;
        return t;
    }
    t.folderFull = inUsers ? a->usersFull : m_root;
    t.key = inUsers ? QStringLiteral("Users/") + t.asked : t.asked;
    t.place.dir = fileio::DirRef::borrowed(inUsers ? a->users.get() : a->root.get());
    const auto remembered = m_names.constFind(t.key);
    t.place.name = remembered != m_names.cend() ? *remembered : os::encodeName(t.asked);
    t.place.full = joined(t.folderFull, os::decodeName(t.place.name));
    return t;
}

namespace {

// Runs op on the target's name; where that name is missing, on the name asked for, then on
// the folder's entry of that name in other letter case, which is remembered. The place's
// name and path become the one op last ran on. op returns -1 with errno on failure.
template<typename Op>
int onName(fileio::Place& place, const QString& asked, const QString& key, const QString& folderFull,
           QHash<QString, QByteArray>& names, Op op)
{
    int r = op(place.dir.get(), place.name.constData());
    if (r >= 0 || errno != ENOENT || key.isEmpty())
        return r;
    const auto setName = [&](const QByteArray& name) {
        place.name = name;
        place.full = joined(folderFull, os::decodeName(name));
    };
    const QByteArray exact = os::encodeName(asked);
    if (place.name != exact) {
        names.remove(key); // the spelling found earlier is gone
        setName(exact);
        r = op(place.dir.get(), place.name.constData());
        if (r >= 0 || errno != ENOENT)
            return r;
    }
    const QString match = caseBlindEntryAt(place.dir.get(), asked);
    if (match.isEmpty() || os::encodeName(match) == exact) {
        errno = ENOENT;
        return -1;
    }
    // Bounded: a folder of many profiles asked for in ever new spellings stays small.
    if (names.size() >= 4096)
        names.clear();
    names.insert(key, os::encodeName(match));
    setName(os::encodeName(match));
    return op(place.dir.get(), place.name.constData());
}

} // namespace

QString SharedFolder::resolve(const QString& relativePath) const
{
    // A path from a save dialog may be absolute; every path of the shared files is relative.
    const qsizetype rootLength = os::pathRootLength(relativePath);
    const bool absolute = rootLength > 0;
    const QString base = absolute ? QDir::fromNativeSeparators(relativePath.left(rootLength)) : m_root;
    const QStringList parts = components(relativePath.mid(rootLength));
    if (parts.isEmpty())
        return base;

    const QString exact = joined(base, parts.join(QLatin1Char('/')));
    // A spelling found earlier, as long as it exists (one stat). A file created later in the
    // exact spelling asked for is not looked for while the remembered one stays.
    const auto remembered = m_spellings.constFind(exact);
    if (remembered != m_spellings.cend()) {
        if (entryExists(*remembered))
            return *remembered;
        m_spellings.erase(remembered);
    }
    // Fast path: the path exists in the spelling given.
    if (entryExists(exact))
        return exact;

    QString current = base;
    bool below = true; // false once a component is missing: nothing under it exists
    for (const QString& part : parts) {
        QString next = joined(current, part);
        if (below && !entryExists(next)) {
            const QString match = caseBlindEntry(current, part);
            if (match.isEmpty())
                below = false;
            else
                next = joined(current, match);
        }
        current = next;
    }
    if (below && !absolute) {
        // Bounded: a folder of many profiles asked for in ever new spellings stays small.
        if (m_spellings.size() >= 4096)
            m_spellings.clear();
        m_spellings.insert(exact, current);
    }
    return current;
}

int SharedFolder::onEntry(const QString& relativePath, const std::function<int(int, const char*)>& op) const
{
    if (pathHasNul(relativePath)) {
        errno = EINVAL;
        return -1;
    }
    Target t = targetOf(relativePath);
    if (!t.place.dir.valid()) {
        errno = t.place.error;
        return -1;
    }
    const int r = onName(t.place, t.asked, t.key, t.folderFull, m_names, op);
    noteAnswer(r);
    if (r < 0 && isGoneError(errno))
        gone(false);
    return r;
}

int SharedFolder::statEntry(const QString& relativePath, os::Stat* st) const
{
    const unsigned flags = statFlags(os::StatNoFollow, m_started.fuse);
    return onEntry(relativePath,
                   [st, flags](int dir, const char* name) { return fileio::statAt(dir, name, st, flags); });
}

struct SharedFolder::AheadPlace {
    std::shared_ptr<fileio::Fd> dir;
    QByteArray name; // in dir, as on disk
    QString full;    // the file's path as the call beside spells it
};

std::optional<SharedFolder::AheadPlace> SharedFolder::aheadPlace(const QString& relativePath) const
{
    if (pathHasNul(relativePath) || isAbsolute(relativePath) || !readsSideBySide())
        return std::nullopt;
    Target t = targetOf(relativePath);
    if (!t.place.dir.valid() || t.key.isEmpty())
        return std::nullopt;
    auto dir = std::make_shared<fileio::Fd>(os::duplicate(t.place.dir.get()));
    if (!dir->valid())
        return std::nullopt;
    return AheadPlace{std::move(dir), t.place.name, t.place.full};
}

struct SharedFolder::StatAhead {
    struct Look {
        int r = -1;
        os::Stat st;
    };
    QString relativePath;
    std::future<Look> look;
};

std::shared_ptr<SharedFolder::StatAhead> SharedFolder::statAhead(const QString& relativePath) const
{
    std::optional<AheadPlace> place = aheadPlace(relativePath);
    if (!place)
        return nullptr;
    auto ahead = std::make_shared<StatAhead>();
    ahead->relativePath = relativePath;
    const unsigned flags = statFlags(os::StatNoFollow, m_started.fuse);
    try {
        ahead->look = std::async(std::launch::async, [dir = place->dir, name = place->name, flags] {
            StatAhead::Look look;
            look.r = fileio::statAt(dir->get(), name.constData(), &look.st, flags);
            return look;
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ahead;
}

int SharedFolder::statEntry(const QString& relativePath, os::Stat* st, StatAhead* ahead) const
{
    if (ahead && ahead->relativePath == relativePath && ahead->look.valid()) {
        const StatAhead::Look look = ahead->look.get();
        if (look.r == 0) {
            *st = look.st;
            return 0;
        }
    }
    return statEntry(relativePath, st);
}

int SharedFolder::openReadOnly(const QString& relativePath) const
{
    return onEntry(relativePath, [](int dir, const char* name) { return openAtFlags(dir, name, os::ReadOnly); });
}

int SharedFolder::openForUpdate(const QString& relativePath) const
{
    return onEntry(relativePath, [](int dir, const char* name) { return openAtFlags(dir, name, os::ReadWrite); });
}

namespace {
std::atomic<int> sideBySideForTesting{-1}; // -1: as the share is
}

void SharedFolder::setSideBySideForTesting(std::optional<bool> sideBySide)
{
    sideBySideForTesting = sideBySide ? int(*sideBySide) : -1;
}

namespace {
std::atomic<int> syncAgainForTesting{-1}; // -1: as the share is
}

void SharedFolder::setSyncAgainForTesting(std::optional<bool> again)
{
    syncAgainForTesting = again ? int(*again) : -1;
}

bool SharedFolder::asksSyncAgain() const
{
    const int forced = syncAgainForTesting;
    return forced >= 0 ? forced == 1 : m_started.fuse;
}

namespace {
std::atomic<int> writesAtOffsetForTesting{-1}; // -1: as the share is
}

void SharedFolder::setWritesAtOffsetForTesting(std::optional<bool> atOffset)
{
    writesAtOffsetForTesting = atOffset ? int(*atOffset) : -1;
}

bool SharedFolder::writesAtOffset() const
{
    const int forced = writesAtOffsetForTesting;
    return forced >= 0 ? forced == 1 : m_started.smb;
}

bool SharedFolder::readsSideBySide() const
{
    const int forced = sideBySideForTesting;
    return forced >= 0 ? forced == 1 : m_started.sideBySide;
}

int SharedFolder::statOpened(int fd, os::Stat* st) const
{
    return fileio::statAt(fd, "", st, statFlags(os::StatEmptyPath, m_started.fuse));
}

bool SharedFolder::fileExists(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return false;
    // A share that cannot answer for a moment (EIO, EBUSY on smbnetfs) is asked again; one that
    // still cannot fails the step aloud. Taken for "no such file", the answer would let a
    // registration replace a profile that exists, or a login do nothing without a word.
    // smbnetfs answers EIO for 3 to 8 s at a time while several clients on one host make and
    // remove files: waited through for 8 s by the clock (a stat over a cut link can itself
    // take seconds), as a read is.
    fileio::IoRetry ioRetry(true);
    for (;;) {
        // Following a link as the last component: a link to a regular file counts (and is
        // refused by the load or write that follows), a link to a FIFO or a device does not.
        os::Stat st;
        if (onEntry(relativePath, [this, &st](int dir, const char* name) {
                return fileio::statAt(dir, name, &st, statFlags(0, m_started.fuse));
            }) == 0)
            return os::isFile(st.mode);
        const int err = errno;
        // A link on the way counts as what it leads to, so that the step that follows refuses
        // it aloud.
        if (err == ELOOP)
            return os::statAt(os::CurrentFolder, os::encodeName(resolve(relativePath)).constData(), &st, 0) == 0 &&
                   os::isFile(st.mode);
        if (!fileio::isMomentaryError(err))
            return false;
        if (!ioRetry.again(err))
            throw StoreError::open(resolve(relativePath), fileio::reasonFor(err), err);
    }
}

QString SharedFolder::locateFile(const QString& name, const QString& folders) const
{
    if (fileExists(name))
        return name;
    const QStringList entries = folders.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const bool ends = entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\')) ||
                          entry.endsWith(QLatin1Char(':'));
        const QString candidate = ends ? QString(entry + name) : QString(entry + QLatin1Char('\\') + name);
        if (fileExists(candidate))
            return candidate;
    }
    return {};
}

Lines SharedFolder::load(const QString& relativePath) const
{
    return splitLines(loadBytes(relativePath));
}

struct SharedFolder::ReadAhead {
    struct Read {
        bool usable = false; // a regular file of one name, read to its end
        os::Stat st;
        QByteArray bytes;
    };
    QString relativePath;
    QByteArray name; // in its folder, as the read ahead spelled it
    QString full;    // the file's path as the read ahead spelled it
    std::future<Read> read;
};

std::shared_ptr<SharedFolder::ReadAhead> SharedFolder::readAhead(const QString& relativePath) const
{
    std::optional<AheadPlace> place = aheadPlace(relativePath);
    if (!place)
        return nullptr;
    auto ahead = std::make_shared<ReadAhead>();
    ahead->relativePath = relativePath;
    ahead->name = place->name;
    ahead->full = place->full;
    const unsigned flags = statFlags(os::StatEmptyPath, m_started.fuse);
    try {
        ahead->read = std::async(std::launch::async, [dir = place->dir, name = place->name, flags] {
            ReadAhead::Read read;
            const fileio::Fd fd(openAtFlags(dir->get(), name.constData(), os::ReadOnly));
            if (!fd.valid() || fileio::statAt(fd.get(), "", &read.st, flags) != 0 || !os::isFile(read.st.mode) ||
                read.st.links != 1)
                return read;
            read.usable = fileio::readToEnd(fd.get(), 0, qint64(read.st.size), read.bytes);
            return read;
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ahead;
}

Lines SharedFolder::load(const QString& relativePath, const std::shared_ptr<ReadAhead>& ahead) const
{
    return splitLines(loadBytes(relativePath, nullptr, ahead.get()));
}

QByteArray SharedFolder::loadBytes(const QString& relativePath, FileIdentity* identity, ReadAhead* ahead) const
{
    if (pathHasNul(relativePath))
        throw StoreError::open(resolve(relativePath), systemReason(EINVAL));
    if (ahead && ahead->relativePath == relativePath && ahead->read.valid()) {
        ReadAhead::Read read = ahead->read.get();
        const os::Stat noFolder; // a file of one name: its folder's owner does not matter
        if (read.usable && fileio::refusalOf(read.st, noFolder).isEmpty()) {
            m_missing.remove(ahead->full);
            rememberLoaded(targetOf(relativePath).key, ahead->name, ahead->full, read.st);
            if (identity) {
                *identity = fileio::identityOf(read.st);
                identity->size = read.bytes.size();
            }
            return std::move(read.bytes);
        }
    }
    std::optional<fileio::Backoff> backoff;
    fileio::IoRetry ioRetry; // a read changes nothing: made again while the share answers EIO
    for (;;) {
        // Looked up again on each later attempt: the file may come back under another spelling.
        Target t = targetOf(relativePath);
        fileio::Place& place = t.place;
        if (!backoff)
            backoff.emplace(m_missing.contains(place.full) ? 15 : 1000);
        // A file that is missing because its folder is missing will not come back.
        if (!place.dir.valid()) {
            if (place.error != ENOENT && fileio::isTransientOpenError(place.error) && backoff->pause())
                continue;
            fileio::failUnreached(place, StoreError::open);
        }
        fileio::Fd fd(onName(place, t.asked, t.key, t.folderFull, m_names,
                             [](int dir, const char* name) { return openAtFlags(dir, name, os::ReadOnly); }));
        if (!fd.valid()) {
            // On SMB a file is missing or busy for an instant while another host replaces it.
            const int err = errno;
            if (isGoneError(err))
                gone(false);
            if (fileio::isTransientOpenError(err) && backoff->pause())
                continue;
            if (ioRetry.again(err))
                continue;
            if (err == ENOENT && m_missing.size() < 4096)
                m_missing.insert(place.full);
            throw StoreError::open(place.full, fileio::reasonFor(err), err);
        }
        m_missing.remove(place.full);
        os::Stat st;
        // A FIFO would give whatever some writer sends, a device possibly endless bytes.
        errno = 0;
        const QString refusal = refusalAt(place, fd.get(), st, m_started.fuse);
        if (!refusal.isEmpty()) {
            if (ioRetry.again(errno))
                continue;
            throw StoreError::open(place.full, refusal);
        }
        QByteArray bytes;
        if (!fileio::readToEnd(fd.get(), 0, qint64(st.size), bytes)) {
            const int err = errno;
            if (isGoneError(err))
                gone(false);
            if (ioRetry.again(err))
                continue;
            throw StoreError::open(place.full, systemReason(err), err);
        }
        rememberLoaded(t.key, place.name, place.full, st);
        if (identity) {
            // The identity of what was read: its stat's, with the size read (a file that grew
            // while it was read is looked at again by the next poll).
            *identity = fileio::identityOf(st);
            identity->size = bytes.size();
        }
        return bytes;
    }
}

void SharedFolder::save(const QString& relativePath, const Lines& lines) const
{
    saveBytes(relativePath, joinLines(lines));
}

void SharedFolder::saveBytes(const QString& relativePath, const QByteArray& bytes) const
{
    if (pathHasNul(relativePath))
        throw StoreError::create(resolve(relativePath), systemReason(EINVAL));
    if (!isAbsolute(relativePath) && m_lockDepth == 0)
        checkShare(true); // under the lock, lock() has made sure
    const WriteFence fence(heldLock());
    // The fence's look at the lock goes on beside the temporary file's create and write.
    if (readsSideBySide())
        prepareWriteFence();
    Target t = targetOf(relativePath);
    std::optional<fileio::Seen> seen;
    const auto loaded = t.key.isEmpty() ? m_loadedInHold.cend() : m_loadedInHold.constFind(t.key);
    if (t.place.dir.valid() && loaded != m_loadedInHold.cend()) {
        // Read in this hold: replaced as it was found then.
        t.place.name = loaded->name;
        t.place.full = loaded->full;
        seen.emplace();
        seen->exists = true;
        seen->st = loaded->st;
        m_loadedInHold.remove(t.key);
    } else if (t.place.dir.valid()) {
        // An existing file is replaced under its own name, in whatever letter case it has.
        seen.emplace();
        const unsigned flags = statFlags(os::StatNoFollow, m_started.fuse);
        if (onName(t.place, t.asked, t.key, t.folderFull, m_names, [&seen, flags](int dir, const char* name) {
                return fileio::statAt(dir, name, &seen->st, flags);
            }) == 0) {
            seen->exists = true;
        } else if (errno == ENOENT) {
            // A new file, in the spelling given.
            if (!t.key.isEmpty()) {
                t.place.name = os::encodeName(t.asked);
                t.place.full = joined(t.folderFull, t.asked);
            }
        } else {
            if (isGoneError(errno))
                gone(true);
            seen.reset(); // the replace looks itself and fails with the reason
        }
    }
    if (seen)
        seen->writableByMode = m_started.fuse;
    fileio::replaceAt(t.place, bytes, seen ? &*seen : nullptr);
}

struct SharedFolder::SaveAhead {
    QString relativePath;
    QByteArray bytes;
    std::future<std::shared_ptr<fileio::PreparedReplace>> made;
};

std::shared_ptr<SharedFolder::SaveAhead> SharedFolder::saveAhead(const QString& relativePath, const Lines& lines) const
{
    const FolderLock* const lock = heldLock();
    if (!lock || !readsSideBySide() || pathHasNul(relativePath) || isAbsolute(relativePath))
        return nullptr;
    Target t = targetOf(relativePath);
    const auto loaded = t.key.isEmpty() ? m_loadedInHold.cend() : m_loadedInHold.constFind(t.key);
    if (!t.place.dir.valid() || loaded == m_loadedInHold.cend())
        return nullptr; // only a file read in this hold, replaced as it was found then
    t.place.name = loaded->name;
    t.place.full = loaded->full;
    fileio::Seen seen;
    seen.exists = true;
    seen.st = loaded->st;
    seen.writableByMode = m_started.fuse;
    m_loadedInHold.remove(t.key);
    // A descriptor of its own: the share's may be dropped meanwhile (a mount gone).
    t.place.dir = fileio::DirRef(fileio::Fd(os::duplicate(t.place.dir.get())));
    if (!t.place.dir.valid())
        return nullptr;
    auto ahead = std::make_shared<SaveAhead>();
    ahead->relativePath = relativePath;
    ahead->bytes = joinLines(lines);
    try {
        ahead->made = std::async(std::launch::async,
                                 [lock, place = std::move(t.place), bytes = ahead->bytes, seen]() mutable {
                                     const WriteFence fence(lock); // the lock folder it is made in is this hold's
                                     return fileio::prepareReplace(std::move(place), bytes, &seen);
                                 });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ahead;
}

void SharedFolder::save(const QString& relativePath, const Lines& lines, const std::shared_ptr<SaveAhead>& ahead) const
{
    if (!ahead || ahead->relativePath != relativePath || !ahead->made.valid() || m_lockDepth == 0) {
        save(relativePath, lines);
        return;
    }
    if (ahead->bytes != joinLines(lines)) {
        ahead->made = {}; // other lines: the file made ahead is removed, these saved as ever
        save(relativePath, lines);
        return;
    }
    const std::shared_ptr<fileio::PreparedReplace> made = ahead->made.get(); // its failure, if it failed
    const WriteFence fence(heldLock());
    fileio::finishReplace(*made);
}

void SharedFolder::rememberLoaded(const QString& key, const QByteArray& name, const QString& full,
                                  const os::Stat& st) const
{
    if (m_lockDepth > 0 && !key.isEmpty())
        m_loadedInHold.insert(key, Loaded{name, full, st});
}

void SharedFolder::appendBytes(const QString& relativePath, const QByteArray& bytes, bool* mayHaveLanded) const
{
    appendBytes(relativePath, bytes, AppendOptions{}, mayHaveLanded);
}

void SharedFolder::appendBytes(const QString& relativePath, const QByteArray& bytes, const AppendOptions& options,
                               bool* mayHaveLanded) const
{
    if (mayHaveLanded)
        *mayHaveLanded = false;
    if (pathHasNul(relativePath))
        throw StoreError::create(resolve(relativePath), systemReason(EINVAL));
    if (!isAbsolute(relativePath) && m_lockDepth == 0)
        checkShare(true);
    Target t = targetOf(relativePath);
    fileio::Place& place = t.place;
    const WriteFence fence(heldLock());
    // The fence's look at the lock goes on beside the open and the reads below.
    if (readsSideBySide())
        prepareWriteFence();
    // A file that must exist and cannot be opened fails as its load fails; when the load
    // goes through (a file that can be read but not written), the step's reads still come
    // first, as they did after a load, and then the write's own failure.
    const auto failAsLoad = [&](const StoreError& own) {
        if (!options.existing)
            throw own;
        (void)loadBytes(relativePath);
        if (options.beforeWrite)
            options.beforeWrite();
        throw own;
    };
    if (!place.dir.valid()) {
        if (options.existing)
            (void)loadBytes(relativePath);
        fileio::failUnreached(place, StoreError::create);
    }
    const auto openExisting = [&] {
        return fileio::Fd(onName(place, t.asked, t.key, t.folderFull, m_names, [](int dir, const char* name) {
            return openAtFlags(dir, name, os::ReadWrite | os::Append);
        }));
    };

    // Opened for reading too: the last byte tells whether the last line is complete.
    bool created = false;
    std::optional<unsigned> mayHaveMade; // a create answered EIO: the file may be this one's
    fileio::Fd fd = openExisting();
    fileio::Backoff backoff;
    // Everything before the write changes nothing: made again while the share answers EIO.
    fileio::IoRetry ioRetry;
    for (int races = 0; !fd.valid();) {
        if (isGoneError(errno))
            gone(true);
        // Busy for an instant on a network share (another host's open or replace).
        if ((errno != ENOENT && fileio::isTransientOpenError(errno) && backoff.pause()) || ioRetry.again(errno)) {
            fd = openExisting();
            continue;
        }
        if (errno != ENOENT || options.existing) {
            const int err = errno;
            failAsLoad(StoreError::create(place.full, fileio::reasonFor(err), err));
        }
        os::Stat folder;
        if (os::statOf(place.dir.get(), &folder) != 0)
            throw StoreError::create(place.full, systemReason(errno), errno);
        const unsigned mode = fileio::creationMode(folder);
        fd = fileio::Fd(fileio::createFile(place.dir.get(), place.name.constData(),
                                           os::ReadWrite | os::Append | os::Create | os::Exclusive | os::NoFollow,
                                           mode));
        if (fd.valid()) {
            created = !mayHaveMade;
            // A group folder without the setgid bit gave the member's own group: the folder's
            // back, as a setgid folder would have given it (read from what the create answered).
            fileio::giveFolderGroup(fd.get(), folder);
            // The umask took group write away; a group-writable folder wants it back.
            fileio::bestEffort(os::changeMode(fd.get(), mode));
        } else if (errno == EIO && ioRetry.again(errno)) {
            // smbnetfs answers a create with EIO now and then although the server made the
            // file: looked at again, and given the new file's mode once open (it may be this
            // step's, which then counts as found, not made: not removed if the write fails).
            mayHaveMade = mode;
            fd = openExisting();
        } else if (errno != EEXIST || ++races > 3) {
            throw StoreError::create(place.full, fileio::reasonFor(errno), errno);
        } else {
            fd = openExisting(); // made by someone else meanwhile
        }
    }
    if (mayHaveMade && !created)
        fileio::bestEffort(os::changeMode(fd.get(), *mayHaveMade)); // refused where another member made it
    // The size is taken from the server right before the write; a look that only refuses
    // what is no regular file may take the open's lookup, when the step reads on first.
    os::Stat st;
    const auto look = [&](bool fromLookup) {
        for (;;) {
            errno = 0;
            QString refusal = refusalAt(place, fd.get(), st, fromLookup);
            if (refusal.isEmpty() || !ioRetry.again(errno))
                return refusal;
        }
    };
    QString refusal = look(options.beforeWrite && m_started.fuse);
    if (!refusal.isEmpty())
        failAsLoad(StoreError::create(place.full, refusal));
    if (options.beforeWrite) {
        options.beforeWrite();
        refusal = look(false); // the end as it is now, for the kernel too
        if (!refusal.isEmpty())
            throw StoreError::create(place.full, refusal);
    }

    // The last byte as the file ends now tells how to complete a torn last line. The write
    // itself does not go where this size says: an append puts it at the end as the file system
    // has it at that moment, so bytes another writer added meanwhile (a host that lost the
    // lock without knowing it) are followed, not overwritten. On a FUSE mount the kernel takes
    // that end from the size it last saw, which this stat of the open descriptor has just
    // fetched (with the attribute cache off, as the README asks). The window that stays is
    // the torn-line test: bytes added between it and the write make the completion wrong (an
    // empty line too many), never lost.
    const qint64 size = qint64(st.size);
    QByteArray out;
    if (size > 0) {
        QByteArray last;
        if (const std::optional<char> known = options.lastByte ? options.lastByte(fileio::identityOf(st))
                                                               : std::nullopt)
            last = QByteArray(1, *known);
        else
            for (errno = 0; !fileio::readAt(fd.get(), size - 1, 1, last); errno = 0)
                if (!ioRetry.again(errno))
                    throw StoreError::create(place.full, systemReason(errno), errno);
        if (last == "\r")
            out = "\n";
        else if (last != "\n")
            out = "\r\n";
    }
    out += bytes;

    // What the log holds where a write answered EIO went (see below): out, found at or after
    // size (an appending write follows what another writer added before it), nothing yet (the
    // log still ends at size), or only another writer's bytes; Unread where the look fails.
    enum class There { Ours, Nothing, Other, Unread };
    qint64 foundAt = -1;
    const auto lookWhereItWent = [&] {
        for (;;) {
            os::Stat now;
            QByteArray there;
            errno = 0;
            if (os::statOf(fd.get(), &now) == 0 &&
                (now.size <= size || fileio::readAt(fd.get(), size, now.size - size, there))) {
                if (now.size < size)
                    return There::Unread; // cut shorter meanwhile: size is no place any more
                if (there.isEmpty())
                    return There::Nothing;
                const qsizetype at = there.indexOf(out);
                if (at < 0)
                    return There::Other;
                foundAt = size + at;
                return There::Ours;
            }
            if (!ioRetry.again(errno))
                return There::Unread;
        }
    };

    qint64 written = 0;
    int err = 0;
    bool unconfirmed = false; // answered EIO, and the log does not tell whether it landed
    qint64 fencedAt = 0;
    for (bool atPlace = false;;) {
        checkWriteFence(); // fence: the lock is still this client's, right before the write
        fencedAt = writeFenceClockNs();
        if (options.fenceFollows && !atPlace && readsSideBySide())
            prepareWriteFence();
        // Made again at the place the first write went, not at the end as the file has it now.
        if (atPlace && !fileio::writeFromOffset(fd.get(), size)) {
            err = errno;
            unconfirmed = true;
            break;
        }
        while (written < out.size()) {
            const std::int64_t n = fileio::appendWrite(fd.get(), out.constData() + written, out.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0) { // written from the file's end, or from the place
                os::Stat now;
                err = fileio::noRoomCause(atPlace                           ? size + written
                                          : os::statOf(fd.get(), &now) == 0 ? qint64(now.size)
                                                                            : -1);
                break;
            }
            written += n;
        }
        if (err != EIO || written != 0)
            break;
        // smbnetfs answers a write with EIO now and then under load, having written it or not,
        // and a share may still put the bytes of a write it answered so in the file later. It
        // is judged by what the log holds where it went: out there, it landed and only the
        // answer was lost. It is never written again while a late landing could double it: on
        // SMB a write carries its offset (the end the look above fetched), so while the log
        // still ends there it is made again at that very place, where a late one puts the same
        // bytes over it. A share that appends at its own end (sshfs, a local disk) would put a
        // late one after the second: there it is looked at for a moment, not written again.
        // Another writer's bytes at the place (a host that lost the lock) leave it unknown too,
        // and the step says the bytes may be in the log.
        There there = lookWhereItWent();
        for (fileio::Backoff landing(250);
             !writesAtOffset() && (there == There::Nothing || there == There::Other) && landing.pause();)
            there = lookWhereItWent();
        if (there == There::Ours) {
            err = 0;
            written = out.size();
            break;
        }
        if (there != There::Nothing || !writesAtOffset() || !ioRetry.again(err)) {
            unconfirmed = true;
            break;
        }
        err = 0;
        atPlace = true;
    }
    // Where out starts in the file: the position after a confirmed write is the end it made.
    const qint64 ourStart = foundAt >= 0 ? foundAt : qint64(os::position(fd.get())) - written;
    // Whether out is in the file where this write put it.
    const auto ourBytesThere = [&] {
        QByteArray tail;
        return ourStart >= 0 && fileio::readAt(fd.get(), ourStart, out.size(), tail) && tail == out;
    };
    // smbnetfs answers a flush with EIO now and then under load too. On a FUSE share the
    // written bytes are with the file system's server already (no page cache of the kernel
    // holds them back), so the sync is asked again, and then the bytes are read back where
    // they landed. Not on a local disk, where a failed sync may have dropped the pages it could
    // not write, and a second one would not say so.
    const qint64 returnedAt = writeFenceClockNs();
    // Where a write goes to the client's offset, what landed is kept (AppendWatch), and a write
    // that took longer than the fence allows, once the lock is another's, may stand over what
    // that client appended meanwhile: the step says so.
    const auto landed = [&] {
        if (!writesAtOffset())
            return;
        if (!m_watch)
            m_watch = std::make_unique<AppendWatch>();
        if (!isAbsolute(relativePath))
            m_watch->note(relativePath, ourStart + (out.size() - bytes.size()), bytes);
        const FolderLock* const held = currentWriteFence();
        if (!held || !held->mayHavePassed(fencedAt))
            return;
        const bool there = ourBytesThere();
        if (options.late)
            *options.late = there;
        if (mayHaveLanded)
            *mayHaveLanded = true;
        throw lateAppend(place.full, (returnedAt - fencedAt) / 1'000'000, there);
    };
    for (bool again = false; err == 0;) {
        if (fileio::syncFile(fd.get()) == 0) {
            if (!again || ourBytesThere())
                return landed();
            err = EIO;
            break;
        }
        err = errno ? errno : EIO;
        if (!asksSyncAgain() || !ioRetry.again(err))
            break;
        again = true;
        err = 0;
    }
    if (isGoneError(err))
        gone(true);
    if (written == 0 && !unconfirmed)
        throw StoreError::create(place.full, systemReason(err), err); // nothing landed

    // Some or all of it landed, or may land yet. What landed is taken out again only while it
    // is the file's end: a size beyond it means another writer's bytes follow ours, which a
    // truncate would cut away.
    const qint64 ourEnd = ourStart + written;
    os::Stat now;
    bool undone = false;
    if (!unconfirmed && ourStart >= 0 && os::statOf(fd.get(), &now) == 0 && now.size == ourEnd) {
        if (created && ourStart == 0)
            undone = os::removeAt(place.dir.get(), place.name.constData(), 0) == 0;
        else
            undone = os::truncate(fd.get(), ourStart) == 0 && fileio::syncFile(fd.get()) == 0;
    }
    if (undone)
        throw StoreError::create(place.full, systemReason(err), err);
    if (mayHaveLanded)
        *mayHaveLanded = true;
    throw StoreError(
        StoreError::Kind::Create,
        Text::of(QStringLiteral(QT_TRANSLATE_NOOP("store", "The write to the file \"%1\" was not confirmed "
                                                           "(%2): what was added may be in the file already, "
                                                           "do not repeat it")),
                 {Text::plain(place.full), Text::of(systemReason(err))}));
}

QStringList SharedFolder::sweepTemporaries(std::chrono::seconds olderThan) const
{
    const auto held = lock();
    Anchor* a = anchor();
    QStringList removed;
    if (!a)
        return removed;
    const qint64 now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const struct {
        int fd;
        QString prefix;
    } folders[] = {{a->root.get(), QString()}, {a->users.get(), os::decodeName(a->usersName) + QLatin1Char('/')}};
    for (const auto& folder : folders) {
        if (folder.fd < 0)
            continue;
        QList<QByteArray> names;
        if (!os::listNames(folder.fd, names))
            continue;
        for (const QByteArray& name : std::as_const(names)) {
            os::Stat st;
            // Only regular files of the replace's own naming or sshfs's stand-ins, written long
            // enough ago.
            if (!(fileio::isTemporaryName(name) || fileio::isStandInName(name)) ||
                os::statAt(folder.fd, name.constData(), &st, os::StatNoFollow) != 0 || !os::isFile(st.mode) ||
                now - qint64(st.mtimeSec) < qint64(olderThan.count()))
                continue;
            if (os::removeAt(folder.fd, name.constData(), 0) == 0)
                removed.append(folder.prefix + os::decodeName(name));
        }
    }
    return removed;
}

bool SharedFolder::surelyMissing(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return true;
    fileio::Backoff backoff;
    for (;;) {
        Target t = targetOf(relativePath);
        int err = t.place.error;
        if (t.place.dir.valid()) {
            os::Stat st;
            if (onName(t.place, t.asked, t.key, t.folderFull, m_names,
                       [&st](int dir, const char* name) { return os::statAt(dir, name, &st, os::StatNoFollow); }) == 0)
                return !os::isFile(st.mode);
            err = errno;
            if (isGoneError(err))
                gone(false);
        }
        // A missing folder does not come back for an instant the way a replaced file does.
        // What is there but no regular file (a link, a FIFO, a folder), or what cannot be
        // looked at, is answered at once: the write that follows refuses it with its reason.
        const bool fleeting = t.place.dir.valid() ? fileio::isTransientOpenError(err) || err == EIO
                                                  : err != ENOENT && fileio::isTransientOpenError(err);
        if (!fleeting || !backoff.pause())
            return true;
    }
}

std::optional<FileIdentity> SharedFolder::identity(const QString& relativePath) const
{
    if (pathHasNul(relativePath))
        return std::nullopt;
    Target t = targetOf(relativePath);
    if (!t.place.dir.valid())
        return std::nullopt;
    fileio::Fd fd(onName(t.place, t.asked, t.key, t.folderFull, m_names,
                         [](int dir, const char* name) { return openAtFlags(dir, name, os::ReadOnly); }));
    if (!fd.valid() && isGoneError(errno))
        gone(false);
    os::Stat st;
    if (!fd.valid() || !refusalAt(t.place, fd.get(), st, m_started.fuse).isEmpty())
        return std::nullopt;
    return fileio::identityOf(st);
}

SharedFolder::Lock::Lock(const SharedFolder* owner) : m_owner(owner)
{
}

SharedFolder::Lock::Lock(Lock&& other) noexcept : m_owner(other.m_owner)
{
    other.m_owner = nullptr;
}

SharedFolder::Lock::~Lock()
{
    if (m_owner)
        m_owner->unlock();
}

namespace {

// The lock times of the process: set by tests, read by every lock on any thread.
std::mutex lockTimesMutex;
LockTimes& processLockTimes()
{
    static LockTimes times;
    return times;
}

} // namespace

const FolderLock* SharedFolder::heldLock() const
{
    return m_lockDepth > 0 ? m_held.get() : nullptr;
}

SharedFolder::Lock SharedFolder::lock() const
{
    if (m_lockDepth == 0) {
        // A handler run from the wait hook would wait inside this very wait.
        if (m_waiting)
            throw StoreError::busy();
        // Whether others wait for the lock is looked at beside the share's check where the share
        // takes calls side by side (a round trip less before the lock's folder is made), from a
        // descriptor of its own: the check may open the share anew.
        std::future<std::optional<bool>> queueAhead;
        quint64 lookedFrom = 0;
        if (m_anchor && m_anchor->root.valid() && readsSideBySide()) {
            auto root = std::make_shared<fileio::Fd>(os::duplicate(m_anchor->root.get()));
            lookedFrom = m_anchor->serial;
            try {
                queueAhead = std::async(std::launch::async, [root]() -> std::optional<bool> {
                    os::Stat st;
                    if (root->valid() &&
                        fileio::statAt(root->get(), os::encodeName(FolderLock::queueName()).constData(), &st,
                                       os::StatNoFollow) == 0)
                        return true;
                    if (root->valid() && errno == ENOENT)
                        return false;
                    return std::nullopt; // not known: the lock looks itself
                });
            } catch (const std::system_error&) {
                // no thread to be had: the lock looks itself
            }
        }
        // The lock is made from the share's descriptor; where the path no longer leads to the
        // share (a mount gone, an empty local folder in its place) the step is refused all the
        // same, as every write is.
        checkShare(true);
        const Anchor* a = anchor();
        // Only a look through the folder the check kept counts, not one the check made anew.
        std::optional<bool> othersWaiting;
        if (queueAhead.valid()) {
            const std::optional<bool> seen = queueAhead.get();
            if (a && a->serial == lookedFrom)
                othersWaiting = seen;
        }
        std::function<void()> waitHook, waitDone;
        QString participant;
        {
            const std::lock_guard<std::mutex> settings(m_settingsMutex);
            waitHook = m_waitHook;
            waitDone = m_waitDone;
            participant = m_participant;
        }
        bool hooked = false;
        const auto hook = [this, &hooked, &waitHook] {
            // Each round of a wait comes after the share answered the last one's calls: a
            // wait for another client's hold is no silence of the share.
            noteAnswer();
            if (!waitHook)
                return;
            hooked = true;
            struct Waiting {
                bool& flag;
                explicit Waiting(bool& f) : flag(f) { flag = true; }
                ~Waiting() { flag = false; }
            } waiting(m_waiting);
            waitHook();
        };
        try {
            LockTimes times = lockTimes();
            if (!times.recordBeside)
                times.recordBeside = readsSideBySide();
            if (!times.releaseBeside)
                times.releaseBeside = readsSideBySide();
            if (!times.stageBeside)
                times.stageBeside = m_started.pinsOpen;
            m_held = FolderLock::acquire(m_root, a ? a->root.get() : -1, a ? unsigned(a->rootMode) : 0u, times, hook,
                                         participant, othersWaiting);
        } catch (...) {
            if (hooked && waitDone)
                waitDone();
            throw;
        }
        if (hooked && waitDone)
            waitDone();
    }
    ++m_lockDepth;
    return Lock(this);
}

void SharedFolder::unlock() const
{
    if (m_lockDepth > 0 && --m_lockDepth == 0) {
        m_loadedInHold.clear();
        m_held.reset();
    }
}

void SharedFolder::setWaitHook(std::function<void()> hook, std::function<void()> done)
{
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_waitHook = std::move(hook);
    m_waitDone = std::move(done);
}

void SharedFolder::setParticipant(const QString& name)
{
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_participant = name;
}

std::optional<LockState> SharedFolder::describeLock() const
{
    return FolderLock::describe(m_root);
}

QString SharedFolder::lockFileName()
{
    return FolderLock::name();
}

std::chrono::milliseconds SharedFolder::lockWait()
{
    return lockTimes().wait;
}

std::chrono::milliseconds SharedFolder::staleLockTime()
{
    return lockTimes().stale;
}

void SharedFolder::setLockTimes(const LockTimes& times)
{
    const std::lock_guard<std::mutex> lock(lockTimesMutex);
    processLockTimes() = times;
}

LockTimes SharedFolder::lockTimes()
{
    const std::lock_guard<std::mutex> lock(lockTimesMutex);
    return processLockTimes();
}

} // namespace store
