#pragma once

// Small tools the store tests share.

#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#ifndef _WIN32 // the helpers that reach POSIX; the Windows build of the tests has the rest
#include "store/lock/FolderLock.h"
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Runs f and gives the StoreError it raised; a test failure when it raised none.
inline std::optional<store::StoreError> storeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const store::StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no StoreError was raised";
    return std::nullopt;
}

// The message of the StoreError f raises, empty text when it raises none.
inline QString messageOf(const std::function<void()>& f)
{
    const auto error = storeErrorOf(f);
    return error ? error->message() : QString();
}

// Every entry of a folder, hidden ones included, sorted.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifndef _WIN32
// While it lives, writes past `bytes` in any regular file fail with EFBIG ("File too
// large"): a full disk for this process, without root or a special file system.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Runs f on another thread. When it is still running after half a minute (far longer than
// any load takes, even on a busy machine), it is taken to wait for a writer on the FIFO at
// fifoPath: the test fails, and the FIFO's writing end is opened for a moment so that f can
// return instead of hanging the test.
inline void withoutWaitingOn(const QString& fifoPath, const std::function<void()>& f)
{
    std::future<void> done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "waited for a writer on the FIFO " << fifoPath.toStdString();
        const int writer = ::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK);
        done.wait();
        if (writer >= 0)
            ::close(writer);
    }
    done.get();
}

// Renames from to to after 100 ms on another thread, as another host's replace puts a file
// back on a network share that showed it missing for an instant; the rename's result.
inline std::future<int> renameLater(const QString& from, const QString& to)
{
    return std::async(std::launch::async, [from, to] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
    });
}

// The mode bits (with set-group-ID and sticky) and the group of an entry, a link not
// followed; {0, 0} when it is missing.
inline std::pair<unsigned, unsigned> modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {unsigned(st.st_mode & 07777), unsigned(st.st_gid)};
}

// Sets or clears the immutable flag of a folder: then nobody, root included, makes anything
// in it, renames it or removes it. False where the file system has no such flag.
inline bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

#endif

// Lets gtest print QStrings and QByteArrays readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

#ifndef _WIN32
// A small tmpfs mounted over a folder while it lives (root only). ok() is false, with the
// reason in why(), where mounting is not allowed.
class TinyTmpfs {
public:
    TinyTmpfs(const QString& where, const char* size) : m_where(QFile::encodeName(where))
    {
        if (::geteuid() != 0) {
            m_why = "needs root to mount a tmpfs";
            return;
        }
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", m_where.constData(), "tmpfs", 0, options.constData()) != 0)
            m_why = std::string("mount failed: ") + std::strerror(errno);
        else
            m_mounted = true;
    }
    ~TinyTmpfs()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    TinyTmpfs(const TinyTmpfs&) = delete;
    TinyTmpfs& operator=(const TinyTmpfs&) = delete;
    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // Mounted again read-only, as a share exported read-only.
    bool makeReadOnly()
    {
        return m_mounted && ::mount("tmpfs", m_where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_where;
    bool m_mounted = false;
    std::string m_why;
};

// Fills the file system under folder until a write fails.
inline void fillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(1024, 'f');
    while (filler.write(chunk) == chunk.size()) { }
    ASSERT_EQ(::fsync(filler.handle()), 0);
}
#endif
