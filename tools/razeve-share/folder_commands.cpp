// "init DIR" and "check DIR".

#include "Commands.h"

#include "store/Check.h"
#include "store/Error.h"
#include "store/Layout.h"

#include <QFile>
#include <grp.h>
#include <optional>

namespace share {

namespace {

// The one DIR argument of a command, or nothing after a usage error was printed.
std::optional<QString> folderArgument(const QString& command, const QStringList& args, int* exitCode)
{
    QStringList operands;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            *exitCode = usageError(QStringLiteral("%1: unknown option \"%2\"").arg(command, arg));
            return std::nullopt;
        } else {
            operands.append(arg);
        }
    }
    if (operands.size() != 1 || operands.first().isEmpty()) {
        const QString usage = command == QLatin1String("init") ? QStringLiteral("init [--group GROUP] DIR") : command + QStringLiteral(" DIR");
        *exitCode = usageError(operands.isEmpty() ? QStringLiteral("%1: no folder given (usage: razeve-share %2)").arg(command, usage)
                                                  : QStringLiteral("%1: give exactly one folder (usage: razeve-share %2)").arg(command, usage));
        return std::nullopt;
    }
    return operands.first();
}

// The group id of a group name or number; nothing when there is no such group.
std::optional<unsigned> groupId(const QString& text)
{
    bool number = false;
    const uint id = text.toUInt(&number);
    if (number)
        return id;
    const struct group* entry = ::getgrnam(QFile::encodeName(text).constData());
    if (!entry)
        return std::nullopt;
    return unsigned(entry->gr_gid);
}

// Prints the findings, one line each, and a closing line; the exit code they give.
int report(const QString& dir, const QList<store::Finding>& findings)
{
    for (const store::Finding& finding : findings)
        printOut(finding.text(store::shellWord(dir)));
    if (findings.isEmpty()) {
        printOut(QStringLiteral("%1: no problems found.").arg(dir));
        return ExitOk;
    }
    printOut(QStringLiteral("%1: %2 problem(s) found.").arg(dir).arg(findings.size()));
    return ExitFailed;
}

} // namespace

int initCommand(const QStringList& args)
{
    // "--group GROUP" or "--group=GROUP" before any "--"; the rest as for every command.
    QString groupText;
    QStringList rest;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || arg == QLatin1String("--")) {
            optionsEnded = true;
            rest.append(arg);
        } else if (arg == QLatin1String("--group")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return usageError(QStringLiteral("init: --group needs a group name or number"));
            groupText = args[++i];
        } else if (arg.startsWith(QLatin1String("--group="))) {
            groupText = arg.mid(8);
            if (groupText.isEmpty())
                return usageError(QStringLiteral("init: --group needs a group name or number"));
        } else {
            rest.append(arg);
        }
    }
    int exitCode = ExitUsage;
    const auto dir = folderArgument(QStringLiteral("init"), rest, &exitCode);
    if (!dir)
        return exitCode;
    std::optional<unsigned> group;
    if (!groupText.isEmpty()) {
        group = groupId(groupText);
        if (!group)
            return usageError(QStringLiteral("init: there is no group \"%1\"").arg(groupText));
    }
    try {
        const QStringList created = store::layout::init(*dir);
        for (const QString& path : created)
            printOut(QStringLiteral("created %1").arg(path));
        if (created.isEmpty())
            printOut(QStringLiteral("%1: every file exists; nothing was written.").arg(*dir));
        if (group) {
            for (const QString& path : store::layout::shareWithGroup(*dir, *group))
                printOut(QStringLiteral("gave %1 to group %2").arg(path == QLatin1String(".") ? *dir : path, groupText));
        }
    } catch (const store::StoreError& error) {
        printErr(QStringLiteral("razeve-share: init: %1.").arg(error.message()));
        return ExitFailed;
    }
    // What init cannot repair (a damaged profile, a folder named like a file) still keeps
    // clients from working: say so, and fail.
    return report(*dir, store::check(*dir));
}

int checkCommand(const QStringList& args)
{
    int exitCode = ExitUsage;
    const auto dir = folderArgument(QStringLiteral("check"), args, &exitCode);
    if (!dir)
        return exitCode;
    return report(*dir, store::check(*dir));
}

} // namespace share
