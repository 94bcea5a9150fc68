/*
 * Builds the per-user INI store anew on each call, owned by the caller.
 */
#include "app/UserSettings.h"

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("razeve-chat"),
                                       QStringLiteral("razeve-chat"));
}
