#pragma once

#include "store/check/Check.h"

#include <QString>

class Dialogs;
class QSettings;

// Which shared folder a client works in, and the user settings that remember it.
namespace sharechoice {

// Keys of the user settings file.
inline const QString FolderKey = QStringLiteral("share/folder");        // the remembered shared folder
inline const QString AttentionKey = QStringLiteral("notify/attention"); // new-message notice on (default) or off
inline const QString DesktopKey = QStringLiteral("notify/desktop");     // desktop notifications on (default) or off

// How the mount under a folder is tried (store::probeMount; a stand-in in tests).
using MountProbe = QList<store::Finding> (*)(const QString& folder);

// The folder the client works in, or why there is none.
struct Choice {
    QString folder;       // absolute and clean; empty when there is none
    bool refused = false; // the folder given or the working folder failed the check (named in an error box)
    QString problem;      // then the error box's text
};

// The folder the client works in. Every folder is checked (problemWith) before the client
// uses it, however it came:
// - the folder given on the command line, when there is one (nothing asked, nothing remembered);
// - else the working folder when it is a shared folder (nothing asked, nothing remembered);
// - else the remembered one, when it is still there and passes the check;
// - else the one picked in the folder dialog that passes the check, which is then
//   remembered; a remembered folder that is gone or unusable is named in an error box first,
//   and a pick that fails the check gets an error box and the dialog again.
// The folder given or the working folder that fails the check is named in an error box and
// refused: the participant named that folder, and no other is offered in its place (the
// others of the group work there). No folder, not refused: the participant cancelled the dialog.
Choice choose(const QString& given, const QString& workingFolder, QSettings& settings, Dialogs& dialogs,
              MountProbe probe = store::probeMount);

// Whether the new-message notice is on: the settings' AttentionKey, on when not set.
bool notifyAttention(const QSettings& settings);
// Whether desktop notifications of new messages are on: DesktopKey, on when not set.
bool desktopNotices(const QSettings& settings);

// Why this client cannot work in the folder (Russian, for an error box), or empty text when
// it can: missing, a folder this account may not enter or list (as the check names it), no
// shared folder at all, or the findings of the folder check and the mount's probe that touch
// what this client itself uses (the folders, the guest profile, the chat log and the
// journals, the mount), rendered in Russian whatever the locale. Another participant's
// unreadable profile does not count.
QString problemWith(const QString& folder, MountProbe probe = store::probeMount);

} // namespace sharechoice
