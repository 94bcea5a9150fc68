// "check DIR".

#include "Commands.h"
#include "folder_argument.h"

namespace share {

// Help counts only as the first argument; in "DIR --help" it reaches folderArgument and is refused
// as an unknown option.
int checkCommand(const QStringList& args)
{
    if (!args.isEmpty() && isHelp(args.first())) {
        printOut(ShareText::tr("Usage: razeve-share check DIR\n"
                               "\n"
                               "Reports, one line each, what would make clients fail in the shared folder DIR\n"
                               "and what to do about it; tries in a temporary folder inside DIR what the lock\n"
                               "and the chat log rely on from the file system. Exit code 0 when nothing is\n"
                               "found, 1 when something is."));
        return ExitOk;
    }
    const auto dir = folderArgument(QStringLiteral("check"), QStringLiteral("check DIR"), args);
    // The usage error is already on stderr here, so only the exit code is left to give.
    if (!dir)
        return ExitUsage;
    // The result is ExitFailed as soon as there is one finding, otherwise ExitOk.
    return checkAndReport(*dir);
}

} // namespace share
