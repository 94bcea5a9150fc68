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
    // A file of the view's lines under a name of the participant's: written whole, atomically.
    fileio::writeWhole(QFileInfo(absolutePath).absoluteFilePath(), bytes);
}

} // namespace store
