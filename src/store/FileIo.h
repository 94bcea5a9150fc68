#pragma once

// Small POSIX helpers the store's file code shares (internal to the store).

#include "store/SharedFolder.h"

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace store::fileio {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// open(2) for reading on a path given as text (UTF-8 on disk); -1 and errno on failure.
// Never waits: a FIFO named like a data file opens at once instead of waiting for a writer.
int openForReading(const QString& path);

// The reason given when a path names something other than a regular file or a folder
// (a FIFO, a device, a socket): the store neither reads nor replaces such a thing.
QString notARegularFileReason();

// A step that finds a file missing or busy for an instant (another client's replace on a
// network share) tries again after each of these pauses before it reports the failure.
inline constexpr int RetryDelaysMs[] = {1, 2, 4, 8};

// Replaces the file at full (absolute) by bytes, or creates it: a temporary file beside it,
// written, synced and renamed over it, so that readers see the old or the new file whole.
// Only a regular file is replaced. Fails with the create-failure message; then the old
// file is untouched and no temporary file stays.
void writeWhole(const QString& full, const QByteArray& bytes);

FileIdentity identityOf(const struct stat& st);

// Reads size bytes from offset (fewer at end of file); false and errno on a read error.
bool readAt(int fd, qint64 offset, qint64 size, QByteArray& out);

// Reads from offset to the end of the file; sizeHint is what fstat said.
bool readToEnd(int fd, qint64 offset, qint64 sizeHint, QByteArray& out);

// Errors that a network share gives for an instant while another client replaces a file.
bool isTransientOpenError(int err);

// Sleeps for the given number of milliseconds.
void sleepMs(int ms);

} // namespace store::fileio
