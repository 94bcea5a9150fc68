#include "store/FileIo.h"

#include "store/Error.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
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
        // O_NONBLOCK changes nothing for regular files; it only keeps a FIFO from blocking.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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

QString notARegularFileReason()
{
    return QStringLiteral("Not a regular file");
}

void writeWhole(const QString& full, const QByteArray& bytes)
{
    for (int attempt = 0;; ++attempt) {
        struct stat st;
        if (::stat(QFile::encodeName(full).constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw StoreError::create(full, systemReason(EISDIR));
            // A rename would put a regular file in place of a FIFO or a device (through a
            // symbolic link even outside the shared folder): refuse it.
            if (!S_ISREG(st.st_mode))
                throw StoreError::create(full, notARegularFileReason());
            // A replace by rename would ignore a read-only file; refuse it as a write would.
            if (::access(QFile::encodeName(full).constData(), W_OK) != 0)
                throw StoreError::create(full, systemReason(errno));
        }
        // QSaveFile's temporary file lies beside the old one (its name never ends in ".fil");
        // a writer that dies leaves the old file. Unbuffered, and synced here: QSaveFile's
        // commit() does not notice a failed final flush or sync and would rename a cut-short
        // file over the old one.
        QSaveFile file(full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw StoreError::create(full, trimmedReason(file.errorString()));
        errno = 0;
        if (file.write(bytes) != bytes.size() || ::fsync(file.handle()) != 0) {
            const int err = errno ? errno : EIO;
            file.cancelWriting();
            throw StoreError::create(full, systemReason(err));
        }
        if (file.commit())
            return;
        // On a network share the rename fails for a moment while another client holds the
        // old file open: write again after a short pause.
        if (file.error() == QFileDevice::RenameError && attempt < int(std::size(RetryDelaysMs))) {
            sleepMs(RetryDelaysMs[attempt]);
            continue;
        }
        throw StoreError::create(full, trimmedReason(file.errorString()));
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
