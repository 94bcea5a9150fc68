#pragma once

// Reading a password: one line of standard input, typed on a terminal without echo. The
// terminal's own side is the store's door to the system (store::os::setInputEcho,
// store/platform/Terminal.h).

#include <QByteArray>
#include <QString>
#include <optional>

namespace share {

// Whether standard input is a terminal (on Windows a console).
bool inputIsTerminal();
// One line of standard input as it stands, without its line end ("\n" or "\r\n"); nothing at
// the end of input before any byte.
std::optional<QByteArray> readInputLine();
// prompt on standard error, then one line typed on the terminal without echo, as UTF-8; the
// terminal's echo is back afterwards, also when a signal or Ctrl+C ends the program.
std::optional<QByteArray> readHidden(const QString& prompt);

} // namespace share
