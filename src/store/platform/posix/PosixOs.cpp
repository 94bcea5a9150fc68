// The POSIX side of the store's door to the system: each call is the kernel's own, with the
// door's flags turned into the kernel's and EINTR answered by calling again.

#include "store/platform/Os.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace store::os {
namespace {

static_assert(CurrentFolder == AT_FDCWD);
static_assert(mode::TypeFile == S_IFREG && mode::TypeFolder == S_IFDIR && mode::TypeLink == S_IFLNK &&
              mode::SetGid == S_ISGID && mode::TypeFifo == S_IFIFO);

template<typename Call> auto again(Call call)
{
    decltype(call()) r;
    do
        r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

int openFlags(unsigned flags)
{
    int f = O_CLOEXEC | O_NOCTTY;
    switch (flags & AccessMask) {
    case WriteOnly:
        f |= O_WRONLY;
        break;
    case ReadWrite:
        f |= O_RDWR;
        break;
    default:
        f |= O_RDONLY;
    }
    if (flags & Create)
        f |= O_CREAT;
    if (flags & Exclusive)
        f |= O_EXCL;
    if (flags & Append)
        f |= O_APPEND;
    if (flags & Truncate)
        f |= O_TRUNC;
    if (flags & NoFollow)
        f |= O_NOFOLLOW;
    if (flags & FolderOnly)
        f |= O_DIRECTORY;
    if (flags & NonBlock)
        f |= O_NONBLOCK;
    if (flags & PathOnly)
        f |= O_PATH;
    return f;
}

void fill(Stat* st, const struct stat& s)
{
    *st = {};
    st->mode = s.st_mode;
    st->device = s.st_dev;
    st->inode = s.st_ino;
    st->links = s.st_nlink;
    st->uid = s.st_uid;
    st->gid = s.st_gid;
    st->size = s.st_size;
    st->mtimeSec = s.st_mtim.tv_sec;
    st->mtimeNsec = s.st_mtim.tv_nsec;
}

} // namespace

QByteArray encodeName(const QString& name)
{
    return QFile::encodeName(name);
}

QString decodeName(const QByteArray& name)
{
    return QFile::decodeName(name);
}

qsizetype pathRootLength(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? 1 : 0;
}

int openAt(int dir, const char* name, unsigned flags, unsigned createMode)
{
    const int f = openFlags(flags);
    if (flags & NoLinksBelow) {
        open_how how{};
        how.flags = quint64(f);
        how.mode = (flags & Create) ? createMode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS;
        const int fd = int(again([&] { return long(::syscall(SYS_openat2, dir, name, &how, sizeof how)); }));
        if (fd >= 0 || (errno != ENOSYS && errno != EINVAL && errno != EPERM))
            return fd;
        // A kernel without openat2: the caller walks the path itself.
        errno = ENOSYS;
        return -1;
    }
    return again([&] { return ::openat(dir, name, f, mode_t(createMode)); });
}

int close(int fd)
{
    return ::close(fd);
}

int duplicate(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int statAt(int dir, const char* name, Stat* st, unsigned flags)
{
    int at = 0;
    if (flags & StatNoFollow)
        at |= AT_SYMLINK_NOFOLLOW;
    if (flags & StatEmptyPath)
        at |= AT_EMPTY_PATH;
    if (!(flags & StatFromLookup)) {
        struct stat s;
        if (again([&] { return ::fstatat(dir, name, &s, at); }) != 0)
            return -1;
        fill(st, s);
        return 0;
    }
    struct statx sx;
    if (again([&] { return ::statx(dir, name, at | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &sx); }) != 0)
        return -1;
    *st = {};
    st->mode = sx.stx_mode;
    st->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->inode = sx.stx_ino;
    st->links = sx.stx_nlink;
    st->uid = sx.stx_uid;
    st->gid = sx.stx_gid;
    st->size = std::int64_t(sx.stx_size);
    st->mtimeSec = sx.stx_mtime.tv_sec;
    st->mtimeNsec = long(sx.stx_mtime.tv_nsec);
    return 0;
}

int statOf(int fd, Stat* st)
{
    struct stat s;
    if (::fstat(fd, &s) != 0)
        return -1;
    fill(st, s);
    return 0;
}

std::int64_t read(int fd, void* into, std::int64_t size)
{
    return again([&] { return ::read(fd, into, size_t(size)); });
}

std::int64_t readAt(int fd, void* into, std::int64_t size, std::int64_t offset)
{
    return again([&] { return ::pread(fd, into, size_t(size), off_t(offset)); });
}

std::int64_t write(int fd, const void* bytes, std::int64_t size)
{
    return again([&] { return ::write(fd, bytes, size_t(size)); });
}

std::int64_t writeAt(int fd, const void* bytes, std::int64_t size, std::int64_t offset)
{
    return again([&] { return ::pwrite(fd, bytes, size_t(size), off_t(offset)); });
}

std::int64_t position(int fd)
{
    return ::lseek(fd, 0, SEEK_CUR);
}

bool setPosition(int fd, std::int64_t offset)
{
    return ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}

int setAppend(int fd, bool append)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    return ::fcntl(fd, F_SETFL, append ? (flags | O_APPEND) : (flags & ~O_APPEND));
}

int truncate(int fd, std::int64_t size)
{
    return again([&] { return ::ftruncate(fd, off_t(size)); });
}

int sync(int fd)
{
    return again([&] { return ::fsync(fd); });
}

int renameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (flags & NoReplace)
        return again([&] { return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE); });
    return again([&] { return ::renameat(fromDir, from, toDir, to); });
}

int makeFolderAt(int dir, const char* name, unsigned createMode)
{
    return again([&] { return ::mkdirat(dir, name, mode_t(createMode)); });
}

int removeAt(int dir, const char* name, unsigned flags)
{
    return again([&] { return ::unlinkat(dir, name, (flags & RemoveFolder) ? AT_REMOVEDIR : 0); });
}

int linkAt(int fromDir, const char* from, int toDir, const char* to)
{
    return again([&] { return ::linkat(fromDir, from, toDir, to, 0); });
}

bool listNames(int dir, QList<QByteArray>& names)
{
    names.clear();
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int err = errno;
        ::close(copy);
        errno = err;
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0)
            names.append(QByteArray(n));
        errno = 0;
    }
    const int err = errno;
    ::closedir(listing);
    errno = err;
    return err == 0;
}

int touch(int fd)
{
    return ::futimens(fd, nullptr);
}

int touchAt(int dir, const char* name)
{
    return ::utimensat(dir, name, nullptr, AT_SYMLINK_NOFOLLOW);
}

int setTimes(int fd, std::int64_t sec, long nsec)
{
    const timespec at[2] = {{time_t(sec), nsec}, {time_t(sec), nsec}};
    return ::futimens(fd, at);
}

int setTimesAt(int dir, const char* name, std::int64_t sec, long nsec)
{
    const timespec at[2] = {{time_t(sec), nsec}, {time_t(sec), nsec}};
    return ::utimensat(dir, name, at, AT_SYMLINK_NOFOLLOW);
}

int mayWriteAt(int dir, const char* name, bool search)
{
    return ::faccessat(dir, name, W_OK | (search ? X_OK : 0), AT_EACCESS);
}

int mayAccessAt(int dir, const char* name, unsigned access)
{
    static_assert(MayRead == R_OK && MayWrite == W_OK && MayEnter == X_OK);
    return ::faccessat(dir, name, int(access & 7), AT_EACCESS);
}

std::int64_t readLinkAt(int dir, const char* name, char* into, std::int64_t size)
{
    return std::int64_t(::readlinkat(dir, name, into, size_t(size)));
}

int changeMode(int fd, unsigned permissions)
{
    return ::fchmod(fd, mode_t(permissions));
}

int changeModeAt(int dir, const char* name, unsigned permissions)
{
    // fchmodat2 refuses a link itself where plain fchmodat would follow it; the same number on
    // every architecture.
    constexpr long Fchmodat2 = 452;
    if (::syscall(Fchmodat2, dir, name, mode_t(permissions), AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno != ENOSYS)
        return -1;
    return ::fchmodat(dir, name, mode_t(permissions), AT_SYMLINK_NOFOLLOW);
}

int changeOwner(int fd, int uid, int gid)
{
    return ::fchown(fd, uid_t(uid), gid_t(gid));
}

int changeOwnerAt(int dir, const char* name, int uid, int gid)
{
    return ::fchownat(dir, name, uid_t(uid), gid_t(gid), AT_SYMLINK_NOFOLLOW);
}

bool hasOwners()
{
    return true;
}

unsigned creationMask()
{
    // Read by setting it: the caller serialises (the store asks once per process).
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

unsigned userId()
{
    return ::geteuid();
}

unsigned groupId()
{
    return ::getegid();
}

QList<unsigned> groups()
{
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> ids(size_t(std::max(count, 0)));
    const int got = std::max(::getgroups(int(ids.size()), ids.data()), 0);
    QList<unsigned> out;
    for (int i = 0; i < got; ++i)
        out.append(ids[size_t(i)]);
    return out;
}

QString userName(unsigned uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

QString groupName(unsigned gid)
{
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrgid_r(gid_t(gid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->gr_name);
}

namespace {

// What read takes from the entry of the account or group database that call (getpwnam_r and its
// kin) finds for key; none where there is no such entry.
template<typename Entry, typename Key, typename Read>
int lookUp(int (*call)(Key, Entry*, char*, size_t, Entry**), Key key, Read read, int none = -1)
{
    Entry entry{};
    Entry* found = nullptr;
    std::vector<char> buffer(65536);
    if (call(key, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return none;
    return read(*found);
}

} // namespace

int userIdOf(const QString& name)
{
    const QByteArray bytes = name.toLocal8Bit();
    return lookUp(::getpwnam_r, bytes.constData(), [](const passwd& p) { return int(p.pw_uid); });
}

int groupIdOf(const QString& name)
{
    const QByteArray bytes = name.toLocal8Bit();
    return lookUp(::getgrnam_r, bytes.constData(), [](const group& g) { return int(g.gr_gid); });
}

int primaryGroupOf(unsigned uid)
{
    return lookUp(::getpwuid_r, uid_t(uid), [](const passwd& p) { return int(p.pw_gid); });
}

QList<unsigned> groupMembers(unsigned gid)
{
    QList<unsigned> out;
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrgid_r(gid_t(gid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return out;
    for (char** member = found->gr_mem; member && *member; ++member) {
        passwd account{};
        passwd* is = nullptr;
        std::vector<char> names(16384);
        if (::getpwnam_r(*member, &account, names.data(), names.size(), &is) == 0 && is && !out.contains(is->pw_uid))
            out.append(is->pw_uid);
    }
    // Accounts whose primary group it is are not listed in the group's entry.
    setpwent();
    while (const passwd* account = ::getpwent())
        if (account->pw_gid == gid_t(gid) && !out.contains(account->pw_uid))
            out.append(account->pw_uid);
    endpwent();
    return out;
}

std::int64_t fileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return std::int64_t(limit.rlim_cur);
}

FileSystem fileSystemOf(int fd)
{
    FileSystem fs;
    struct statfs s;
    if (::fstatfs(fd, &s) != 0)
        return fs;
    fs.known = true;
    constexpr decltype(statfs::f_type) Fuse = 0x65735546, Nfs = 0x6969, Cifs = 0xFF534D42, Smb2 = 0xFE534D42;
    fs.fuse = s.f_type == Fuse;
    fs.network = s.f_type == Nfs || s.f_type == Cifs || s.f_type == Smb2;
    fs.pinsOpen = s.f_type == Cifs || s.f_type == Smb2;
    fs.name = fs.fuse           ? QStringLiteral("fuse")
              : s.f_type == Nfs ? QStringLiteral("nfs")
              : fs.network      ? QStringLiteral("smb")
                                : QString();
    return fs;
}

int processId()
{
    return int(::getpid());
}

bool processAlive(int pid)
{
    return !(pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

namespace {

// The terminal's settings while echo is off, put back also when a signal ends the program.
struct termios g_saved;
volatile std::sig_atomic_t g_echoOff = 0;

void restoreTerminal(int sig)
{
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

bool inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

bool setInputEcho(bool on)
{
    if (on) {
        if (g_echoOff)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
        g_echoOff = 0;
        return true;
    }
    if (::tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return false;
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        std::signal(sig, restoreTerminal);
    g_echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    return g_echoOff != 0;
}

QString hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QByteArray bootId()
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    char ns[64];
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns);
    if (n <= 0 || !boot.open(QIODevice::ReadOnly))
        return {};
    return boot.readAll().trimmed() + QByteArray(ns, int(n));
}

std::int64_t bootClockNs()
{
    timespec now;
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + std::int64_t(now.tv_nsec);
}

QString errorText(int err)
{
    // Qt's words: strerror's, but for the commonest few, which Qt's own translation carries.
    return qt_error_string(err);
}

} // namespace store::os
