#include "store/Export.h"

#include "store/FileIo.h"

#include <QFileInfo>

namespace store {

void saveLinesTo(const QString& absolutePath, const Lines& lines)
{
    fileio::writeWhole(QFileInfo(absolutePath).absoluteFilePath(), joinLines(lines));
}

} // namespace store
