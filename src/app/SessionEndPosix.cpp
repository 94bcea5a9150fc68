#include "app/SessionEnd.h"

#include "app/Program.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace sessionend {

namespace {

int pipeEnds[2] = {-1, -1};

Program* watched = nullptr;
QtMessageHandler nextHandler = nullptr;
std::atomic_flag displayGone = ATOMIC_FLAG_INIT;

// What Qt's platform plugins log right before they end the process on a lost display
// connection: xcb from its event processing and from Xlib's IO error handler (then exit(1)),
// Wayland from its event dispatch. No signal or hook comes before that exit.
bool saysDisplayLost(const QString& text)
{
    return text.startsWith(QLatin1String("The X11 connection broke")) ||
           text.startsWith(QLatin1String("The Wayland connection broke"));
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    nextHandler(type, context, text);
    // Only on the GUI thread, where the windows' state (the current profile) may be read.
    if (type == QtWarningMsg && watched && saysDisplayLost(text) &&
        QThread::currentThread() == QCoreApplication::instance()->thread() && !displayGone.test_and_set())
        watched->displayLost();
}

void onSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

} // namespace

// SIGTERM and SIGHUP (logout, shutdown, a closed terminal). The handler itself only writes
// one byte to a socket pair, which is async-signal-safe; a notifier on the other end makes the
// call. SIGKILL cannot be caught: a client killed by it stays "present" in its profile. A lost
// display connection (the X server or the Wayland compositor gone), after which Qt ends the
// process itself, marks the profile absent first (Program::displayLost), seen from the warning
// Qt logs just before.
void watchSystem(Program& program)
{
    if (pipeEnds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    auto* notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, &program);
    QObject::connect(notifier, &QSocketNotifier::activated, &program, [&program] {
        char bytes[16];
        while (::read(pipeEnds[1], bytes, sizeof bytes) > 0) { }
        program.endSession();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // A lost display connection ends the process from inside Qt (exit(1)) once it has said so.
    watched = &program;
    QObject::connect(&program, &QObject::destroyed, [] { watched = nullptr; });
    if (!nextHandler)
        nextHandler = qInstallMessageHandler(onMessage);
}

} // namespace sessionend
