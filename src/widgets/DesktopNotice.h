#pragma once

#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus. Sent without waiting for an answer: the
// GUI thread never waits on the service, and where no session bus or no service runs nothing
// happens and nothing fails.
namespace desktopnotice {

// summary: the title line (the sender); body: plain text, shown as it stands.
void show(const QString& summary, const QString& body);

} // namespace desktopnotice
