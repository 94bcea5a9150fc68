#include "support/SystemEnd.h"

#include "app/Program.h"

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <windows.h>

QList<SystemEnd> systemEnds()
{
    return {{"logoff (WM_QUERYENDSESSION, WM_ENDSESSION)",
             [](Program& program) {
                 const auto window = reinterpret_cast<HWND>(program.mainWindow()->winId());
                 // The client lets the session end (a refusal would hold up the logoff).
                 EXPECT_NE(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
                 ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
             },
             false,
             [] {
                 // Only the Windows platform's windows get the system's messages.
                 return QGuiApplication::platformName() == QLatin1String("windows")
                            ? nullptr
                            : "the system's messages reach only windows of QT_QPA_PLATFORM=windows";
             }}};
}
