/*
 * Recognises a shared folder by the regular file "Users/Default.fil" in it, whatever its letter
 * case.
 */
#include "store/ShareRoot.h"

#include "store/Profile.h"
#include "store/SharedFolder.h"

#include <QFileInfo>

namespace store {

bool isSharedFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return SharedFolder(folder).fileExists(profile::path(QStringLiteral("Default")));
}

} // namespace store
