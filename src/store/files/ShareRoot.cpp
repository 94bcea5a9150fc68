#include "store/files/ShareRoot.h"

#include "store/Error.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"

#include <QFileInfo>

namespace store {

bool isSharedFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    try {
        return SharedFolder(folder).fileExists(profile::path(QStringLiteral("Default")));
    } catch (const StoreError&) {
        return false; // a folder that cannot answer is not offered as a chat folder
    }
}

} // namespace store
