#include "store/platform/Terminal.h"

#include <cstdio>
#include <iterator>
#include <windows.h>

namespace store::os {

void tellTerminal(const QString& text)
{
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(err, &mode)) {
        ::WriteConsoleW(err, text.utf16(), DWORD(text.size()), &written, nullptr);
    } else {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
}

std::optional<QByteArray> readTerminalLine()
{
    // The console gives what was typed as UTF-16 whatever its code page; the bytes std::getchar
    // would give are of that code page, not UTF-8.
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    QString line;
    bool any = false;
    while (!line.contains(QLatin1Char('\n'))) {
        wchar_t chunk[256];
        DWORD got = 0;
        if (!::ReadConsoleW(input, chunk, DWORD(std::size(chunk)), &got, nullptr) || got == 0)
            break;
        any = true;
        line += QString::fromWCharArray(chunk, int(got));
    }
    // The line end the console did not echo.
    tellTerminal(QStringLiteral("\n"));
    if (!any)
        return std::nullopt;
    if (const qsizetype end = line.indexOf(QLatin1Char('\n')); end >= 0)
        line.truncate(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line.toUtf8();
}

} // namespace store::os
