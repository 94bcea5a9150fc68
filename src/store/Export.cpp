#include "store/Export.h"

#include "store/FileIo.h"

#include <QFileInfo>

namespace store {

void saveLinesTo(const QString& absolutePath, const Lines& lines)
{
    // A file of the view's lines under a name of the participant's: written whole, atomically.
    fileio::writeWhole(QFileInfo(absolutePath).absoluteFilePath(), joinLines(lines));
}

} // namespace store
