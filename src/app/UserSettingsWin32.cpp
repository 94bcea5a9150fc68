/*
 * Opens the per-user registry store; changing either name would leave saved settings unread.
 */
#include "app/UserSettings.h"

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Razeve-Chat"),
                                       QStringLiteral("Razeve-Chat"));
}
