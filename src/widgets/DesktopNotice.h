#pragma once

#include <QString>

// Desktop notifications: on Linux through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus (DesktopNoticePosix.cpp), on Windows from the
// taskbar's notification area (DesktopNoticeWin32.cpp). Sent without waiting for an answer: the
// GUI thread never waits on the service, and where none runs nothing happens and nothing fails.
namespace desktopnotice {

// summary: the title line (the sender); body: plain text, shown as it stands.
void show(const QString& summary, const QString& body);

} // namespace desktopnotice
