// TEMPORARY stand-in for SharedFolder::appendBytes / surelyMissing until the file-I/O
// work lands; deleted when it is merged.

#include "store/Error.h"
#include "store/FileIo.h"
#include "store/SharedFolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

void SharedFolder::appendBytes(const QString& relativePath, const QByteArray& bytes) const
{
    const QString full = resolve(relativePath);
    const QByteArray name = QFile::encodeName(full);
    struct stat st;
    // Refuses a link, folder, pipe or device before open() is reached, so the caller gets the
    // plain reason. A missing file makes lstat fail and goes on to be created below.
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw StoreError::create(full, fileio::notARegularFileReason());
    fileio::Fd fd(::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.valid())
        throw StoreError::create(full, systemReason(errno));
    if (::fstat(fd.get(), &st) != 0)
        throw StoreError::create(full, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        throw StoreError::create(full, fileio::notARegularFileReason());
    // The size taken here is the end the block is written at and the length the file is cut back
    // to on failure.
    const off_t size = st.st_size;
    QByteArray out;
    if (size > 0) {
        char last = 0;
        if (::pread(fd.get(), &last, 1, size - 1) != 1)
            throw StoreError::create(full, systemReason(errno));
        // Completes the last line first: a file ending in "a\r" gets "\n", one ending in "a" gets
        // "\r\n", and one ending in "\n" or empty gets nothing.
        if (last == '\r')
            out = "\n";
        else if (last != '\n')
            out = "\r\n";
    }
    out += bytes;
    qint64 done = 0;
    int err = 0;
    while (done < out.size()) {
        const ssize_t n = ::pwrite(fd.get(), out.constData() + done, size_t(out.size() - done), size + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += n;
    }
    if (err == 0 && ::fsync(fd.get()) != 0)
        err = errno;
    // Cuts off a partly written block, so that a failed append leaves no half line behind.
    if (err != 0) {
        (void)::ftruncate(fd.get(), size);
        throw StoreError::create(full, systemReason(err));
    }
}

bool SharedFolder::surelyMissing(const QString& relativePath) const
{
    // Five looks spread over 750 ms in total; a single sight of the file settles that it is there.
    for (int delay : {0, 50, 100, 200, 400}) {
        fileio::sleepMs(delay);
        if (fileExists(relativePath))
            return false;
    }
    return true;
}

} // namespace store
