#include "widgets/DesktopNotice.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace desktopnotice {

// On Windows a notice comes from an icon in the taskbar's notification area, which Windows shows
// as a toast. The icon appears with the first notice and stays for the rest of the run (a notice
// whose icon went away would vanish with it). Where the taskbar has no notification area nothing
// happens and nothing fails.
void show(const QString& summary, const QString& body)
{
    static QSystemTrayIcon* icon = nullptr;
    if (!icon) {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        icon = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
        icon->setToolTip(QStringLiteral("Razeve-Chat"));
        icon->show();
    }
    icon->showMessage(summary, body, QSystemTrayIcon::Information);
}

} // namespace desktopnotice
