/*
 * Sorts a command's arguments into options and operands and yields the single non-empty folder.
 * Each failure prints its usage error before returning nothing, so callers add no message.
 */
#include "folder_argument.h"

#include "Commands.h"

namespace share {

std::optional<QString> folderArgument(const QString& command, const QString& usage, const QStringList& args)
{
    QStringList operands;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        // Only the first "--" is dropped, so "-- -x" gives the folder "-x". A lone "-" is an
        // operand.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            usageError(ShareText::tr("%1: unknown option \"%2\"").arg(command, arg));
            return std::nullopt;
        } else {
            operands.append(arg);
        }
    }
    if (operands.size() != 1 || operands.first().isEmpty()) {
        // A single empty operand gets the "exactly one" message.
        usageError(operands.isEmpty()
                       ? ShareText::tr("%1: no folder given (usage: razeve-share %2)").arg(command, usage)
                       : ShareText::tr("%1: give exactly one folder (usage: razeve-share %2)").arg(command, usage));
        return std::nullopt;
    }
    return operands.first();
}

} // namespace share
