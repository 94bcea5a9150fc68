#include "store/Export.h"

#include "store/Error.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

namespace store {

void saveLinesTo(const QString& absolutePath, const Lines& lines)
{
    const QString full = QFileInfo(absolutePath).absoluteFilePath();
    const QFileInfo existing(full);
    if (existing.isDir())
        throw StoreError::create(full, systemReason(EISDIR));
    // Renaming over a read-only file would replace it; refuse it as a plain write would.
    if (existing.exists() && ::access(QFile::encodeName(full).constData(), W_OK) != 0)
        throw StoreError::create(full, systemReason(errno));

    const QByteArray bytes = joinLines(lines);
    QSaveFile file(full);
    if (!file.open(QIODevice::WriteOnly))
        throw StoreError::create(full, trimmedReason(file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = trimmedReason(file.errorString());
        file.cancelWriting();
        throw StoreError::create(full, reason);
    }
    if (!file.commit())
        throw StoreError::create(full, trimmedReason(file.errorString()));
}

} // namespace store
