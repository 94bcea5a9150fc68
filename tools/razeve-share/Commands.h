#pragma once

// The subcommands of razeve-share. Each takes the arguments after its own name and
// returns the process's exit code.

#include <QString>
#include <QStringList>

namespace share {

// Exit codes of every subcommand (documented in the README).
constexpr int ExitOk = 0;       // done; for "check": no problem found
constexpr int ExitFailed = 1;   // the operation failed, or "check" found problems
constexpr int ExitUsage = 2;    // wrong command line: nothing was done

// Text to standard output / standard error, each followed by a line end.
void printOut(const QString& text);
void printErr(const QString& text);
// "razeve-share: " + message on standard error, then a pointer to --help; returns ExitUsage.
int usageError(const QString& message);

int initCommand(const QStringList& args);
int checkCommand(const QStringList& args);
// "admin-password [--config FILE] [--remove]": sets or removes the administrator password.
int adminPasswordCommand(const QStringList& args);

} // namespace share
