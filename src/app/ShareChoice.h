#pragma once

#include <QString>
#include <optional>

class Dialogs;
class QSettings;

// Which shared folder a client works in, and the user settings that remember it.
namespace sharechoice {

// Keys of the user settings file.
inline const QString FolderKey = QStringLiteral("share/folder");        // the remembered shared folder
inline const QString AttentionKey = QStringLiteral("notify/attention"); // new-message notice on (default) or off
inline const QString DesktopKey = QStringLiteral("notify/desktop");     // desktop notifications on (default) or off

// The folder the client works in when no folder is given on the command line:
// - the working folder when it is a shared folder (nothing asked, nothing remembered);
// - else the remembered one, when it is still there and problemWith finds nothing;
// - else the one picked in the folder dialog that passes problemWith, which is then
//   remembered; a remembered folder that is gone or unusable is named in an error box first,
//   and a pick that fails the check gets an error box and the dialog again.
// Nothing when the participant cancels the dialog. Absolute, clean paths.
std::optional<QString> choose(const QString& workingFolder, QSettings& settings, Dialogs& dialogs);

// Whether the new-message notice is on: the settings' AttentionKey, on when not set.
bool notifyAttention(const QSettings& settings);
// Whether desktop notifications of new messages are on: DesktopKey, on when not set.
bool desktopNotices(const QSettings& settings);

// Why this client cannot work in the folder (Russian, for an error box), or empty text when
// it can: missing, no shared folder at all, or the findings of the folder check and the
// mount's probe that touch what this client itself uses (the folders, the guest profile,
// the chat log and the journals, the mount), rendered in Russian whatever the locale.
// Another participant's unreadable profile does not count.
QString problemWith(const QString& folder);

} // namespace sharechoice
