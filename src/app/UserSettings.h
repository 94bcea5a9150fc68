#pragma once

#include <QSettings>
#include <memory>

// The member's own settings (the folder chosen, the attention and notification choices, the
// chat view's size, what was not sent at exit), in each system's usual place and form:
// UserSettingsPosix.cpp an INI file, ~/.config/razeve-chat/razeve-chat.conf;
// UserSettingsWin32.cpp the registry, HKEY_CURRENT_USER\Software\Razeve-Chat\Razeve-Chat.
// The windows reopen them by fileName() and format().
std::unique_ptr<QSettings> userSettings();
