#include "Terminal.h"

#include <cstdio>
#include <windows.h>

namespace share {

namespace {

HANDLE input()
{
    return ::GetStdHandle(STD_INPUT_HANDLE);
}

// The console's input mode while echo is off, put back also when Ctrl+C ends the program.
DWORD g_saved = 0;
volatile LONG g_echoOff = 0;

BOOL WINAPI restoreConsole(DWORD)
{
    if (g_echoOff)
        ::SetConsoleMode(input(), g_saved);
    return FALSE; // the default handler ends the program
}

class EchoOff {
public:
    EchoOff()
    {
        if (!::GetConsoleMode(input(), &g_saved))
            return;
        ::SetConsoleCtrlHandler(restoreConsole, TRUE);
        g_echoOff = ::SetConsoleMode(input(), g_saved & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff()
    {
        if (g_echoOff)
            ::SetConsoleMode(input(), g_saved);
        g_echoOff = 0;
        ::SetConsoleCtrlHandler(restoreConsole, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

// Text on the console of standard error as UTF-16: its code page is not the one of the locale.
void tell(const QString& text)
{
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(err, &mode))
        ::WriteConsoleW(err, text.utf16(), DWORD(text.size()), &written, nullptr);
    else
        std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

bool inputIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(input(), &mode) != 0;
}

std::optional<QByteArray> readHidden(const QString& prompt)
{
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
    const EchoOff quiet;
    tell(prompt);
    // The console gives what was typed as UTF-16, whatever its code page.
    QString line;
    bool any = false;
    for (;;) {
        wchar_t chunk[256];
        DWORD got = 0;
        if (!::ReadConsoleW(input(), chunk, DWORD(std::size(chunk)), &got, nullptr) || got == 0)
            break;
        any = true;
        line += QString::fromWCharArray(chunk, int(got));
        if (line.contains(QLatin1Char('\n')))
            break;
    }
    // The line end the console did not echo.
    tell(QStringLiteral("\n"));
    if (!any)
        return std::nullopt;
    line.truncate(line.indexOf(QLatin1Char('\n')) < 0 ? line.size() : line.indexOf(QLatin1Char('\n')));
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line.toUtf8();
}

} // namespace share
