#include "app/SessionEnd.h"

#include "app/Program.h"

#include <QCoreApplication>
#include <QWidget>
#include <atomic>
#include <windows.h>

// Logoff and shutdown reach a Windows program as WM_QUERYENDSESSION and WM_ENDSESSION to its
// windows, not as console events (a process that loads user32 gets no CTRL_LOGOFF_EVENT or
// CTRL_SHUTDOWN_EVENT): Qt answers the first and emits aboutToQuit from the second, which
// sessionend::watch turns into Program::endSession. Once the message returns the system ends
// the process, so the leaving runs inside it; meanwhile the shutdown screen names the reason
// the client waits instead of saying only that it blocks.
//
// A console the client was started from sends its control events on a thread of its own:
// Ctrl+C and Ctrl+Break ask the client to end, as SIGTERM does; closing the console ends the
// process as soon as the handler returns (after at most five seconds whatever it does), so
// the handler waits there for the program to have ended.

namespace sessionend {

namespace {

std::atomic<Program*> watched = nullptr;
// Set once the program has ended or is gone; the console's thread waits on it.
HANDLE ended = nullptr;
// How long closing the console waits for the leaving; the system cuts it short at five seconds.
constexpr DWORD ConsoleCloseWaitMs = 10000;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !watched.load())
        return FALSE;
    // The program is reached on the GUI thread only, once there.
    QMetaObject::invokeMethod(
        app,
        [] {
            if (Program* program = watched.load())
                program->endSession();
        },
        Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(ended, ConsoleCloseWaitMs);
    return TRUE;
}

void setEnded()
{
    watched = nullptr;
    ::SetEvent(ended);
}

} // namespace

void watchSystem(Program& program)
{
    if (!ended)
        ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::ResetEvent(ended);
    watched = &program;
    QObject::connect(&program, &Client::ended, [] { ::SetEvent(ended); });
    QObject::connect(&program, &QObject::destroyed, [] { setEnded(); });
    static const bool handlerSet = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
    Q_UNUSED(handlerSet);
    // Connected before watch's own handler, so that the reason is there before the leaving.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &program, [&program] {
        if (QWidget* main = program.mainWindow()) {
            const QString reason = QCoreApplication::translate("SessionEnd",
                                                               "Razeve-Chat is marking you absent in the chat");
            ::ShutdownBlockReasonCreate(reinterpret_cast<HWND>(main->winId()),
                                        reinterpret_cast<const wchar_t*>(reason.utf16()));
        }
    });
}

} // namespace sessionend
