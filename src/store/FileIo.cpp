#include "store/FileIo.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace store::fileio {

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int openForReading(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return id;
}

bool readAt(int fd, qint64 offset, qint64 size, QByteArray& out)
{
    out = QByteArray(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    out.truncate(done);
    return true;
}

bool readToEnd(int fd, qint64 offset, qint64 sizeHint, QByteArray& out)
{
    if (!readAt(fd, offset, qMax<qint64>(sizeHint - offset, 0), out))
        return false;
    // The file may be longer than fstat said (a writer that appends in place): read on.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, off_t(offset + out.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(chunk, n);
    }
}

bool isTransientOpenError(int err)
{
    return err == ENOENT || err == EBUSY || err == ETXTBSY || err == EAGAIN || err == ESTALE;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace store::fileio
