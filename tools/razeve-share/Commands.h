#pragma once

// The subcommands of razeve-share. Each takes the arguments after its own name and
// returns the process's exit code.

#include "store/check/Check.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The context of razeve-share's own texts in the translation file.
class ShareText {
    Q_DECLARE_TR_FUNCTIONS(ShareText)
};

namespace share {

// Exit codes of every subcommand (documented in the README).
constexpr int ExitOk = 0;     // done; for "check": no problem found
constexpr int ExitFailed = 1; // the operation failed, or "check" found problems
constexpr int ExitUsage = 2;  // wrong command line: nothing was done

// Text to standard output / standard error, each followed by a line end.
void printOut(const QString& text);
void printErr(const QString& text);
// "razeve-share: " + message on standard error, then a pointer to --help; returns ExitUsage.
int usageError(const QString& message);
// Whether arg asks for help: "--help" or "-h".
bool isHelp(const QString& arg);

// The language razeve-share writes in: the locale's.
store::Language language();

// Checks the folder as init and check do: what keeps members from using it at all (a
// folder of root's shared with no group; run as root, a line first names the accounts the
// group's access was checked for), the check's findings and the mount's probe. Prints
// the findings, one line each, and a closing line; returns the exit code they give.
int checkAndReport(const QString& dir);

int helpCommand();
int versionCommand();
int initCommand(const QStringList& args);
int checkCommand(const QStringList& args);
// "admin-password [--config FILE] [--remove]": sets or removes the administrator password.
int adminPasswordCommand(const QStringList& args);

} // namespace share
