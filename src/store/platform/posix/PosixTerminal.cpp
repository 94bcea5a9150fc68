#include "store/platform/Terminal.h"

#include <cstdio>

namespace store::os {

void tellTerminal(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

std::optional<QByteArray> readTerminalLine()
{
    // The terminal's bytes, in the locale's encoding (UTF-8); it echoes the line end (ECHONL).
    return readLineOf(stdin);
}

} // namespace store::os
