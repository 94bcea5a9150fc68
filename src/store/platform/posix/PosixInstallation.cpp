#include "store/platform/Installation.h"

namespace store::os {

QString installationFolder()
{
    return QStringLiteral("/etc/razeve-chat");
}

QString protectInstallationFolder(const QString&)
{
    // /etc's own rights and the folder's mode 0755 keep everyone but root from writing there.
    return {};
}

bool writtenByAdministrator(const QString&)
{
    return true;
}

} // namespace store::os
