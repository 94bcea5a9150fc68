// "init DIR" and "check DIR".

#include "Commands.h"

#include "store/Check.h"
#include "store/Error.h"
#include "store/Layout.h"

#include <QRegularExpression>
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
        *exitCode = usageError(operands.isEmpty() ? QStringLiteral("%1: no folder given (usage: razeve-share %1 DIR)").arg(command)
                                                  : QStringLiteral("%1: give exactly one folder (usage: razeve-share %1 DIR)").arg(command));
        return std::nullopt;
    }
    return operands.first();
}

// The folder as a shell word, for the commands the findings suggest.
QString shellWord(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + QString(text).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Prints the findings, one line each, and a closing line; the exit code they give.
int report(const QString& dir, const QList<store::Finding>& findings)
{
    for (const store::Finding& finding : findings)
        printOut(finding.text(shellWord(dir)));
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
    int exitCode = ExitUsage;
    const auto dir = folderArgument(QStringLiteral("init"), args, &exitCode);
    if (!dir)
        return exitCode;
    try {
        const QStringList created = store::layout::init(*dir);
        for (const QString& path : created)
            printOut(QStringLiteral("created %1").arg(path));
        if (created.isEmpty())
            printOut(QStringLiteral("%1: every file exists; nothing was written.").arg(*dir));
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
