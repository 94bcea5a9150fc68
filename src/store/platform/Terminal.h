#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <optional>

// The terminal of razeve-share's prompts (the echo itself: os::setInputEcho). What differs is how
// text travels: posix/PosixTerminal.cpp as the locale's bytes, win32/Win32Terminal.cpp as the
// console's UTF-16 (its code page, 866 on a Russian Windows, is neither UTF-8 nor the locale's).
namespace store::os {

// text on the terminal of standard error.
void tellTerminal(const QString& text);
// One line typed on the terminal of standard input, as UTF-8 without its line end; nothing at
// the end of input before any character.
std::optional<QByteArray> readTerminalLine();

// One line of stream as its bytes stand, without its line end ("\n" or "\r\n"); nothing at the
// end of input before any byte.
inline std::optional<QByteArray> readLineOf(std::FILE* stream)
{
    QByteArray line;
    int c;
    while ((c = std::getc(stream)) != EOF && c != '\n')
        line.append(char(c));
    if (c == EOF && line.isEmpty())
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace store::os
