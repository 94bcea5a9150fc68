#include "store/Export.h"

#include "store/FileIo.h"

#include <QFileInfo>

namespace store {

void saveLinesTo(const QString& absolutePath, const Lines& lines)
{
    saveBytesTo(absolutePath, joinLines(lines));
}

void saveBytesTo(const QString& absolutePath, const QByteArray& bytes)
{
    fileio::writeWhole(QFileInfo(absolutePath).absoluteFilePath(), bytes);
}

} // namespace store
