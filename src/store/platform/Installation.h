#pragma once

#include <QString>

// The machine's own settings that an administrator makes for every account on it (the
// administrator password's hash): where they live and whether a file there may be believed.
// posix/PosixInstallation.cpp: /etc/razeve-chat, which only root may write. win32/
// Win32Installation.cpp: %ProgramData%\Razeve-Chat, where by ProgramData's own rights every
// account may create files, so the folder gets rights of its own and a file counts only when
// it is the administrators'.
namespace store::os {

// The folder, in the system's own notation.
QString installationFolder();
// Gives the folder (made already) rights that let only administrators write in it and every
// account read it. Empty on success, else the system's reason.
QString protectInstallationFolder(const QString& folder);
// Whether file, which exists, was written by an administrator of this machine.
bool writtenByAdministrator(const QString& file);

} // namespace store::os
