#include "support/SystemEnd.h"

#include "app/Program.h"

#include <QGuiApplication>
#include <QWidget>
#include <windows.h>

QList<SystemEnd> systemEnds()
{
    return {{"logoff (WM_QUERYENDSESSION, WM_ENDSESSION)",
             [](Program& program) {
                 const auto window = reinterpret_cast<HWND>(program.mainWindow()->winId());
                 ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                 ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
             },
             [] {
                 // Only the Windows platform's windows get the system's messages.
                 return QGuiApplication::platformName() == QLatin1String("windows")
                            ? nullptr
                            : "the system's messages reach only windows of QT_QPA_PLATFORM=windows";
             }}};
}
