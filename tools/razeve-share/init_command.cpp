// "init [--group GROUP [--others-read]] DIR".

#include "Commands.h"
#include "folder_argument.h"

#include "store/Error.h"
#include "store/files/Layout.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include <QDir>
#include <cerrno>
#include <optional>

namespace share {

namespace {

const QString Usage = QStringLiteral("init [--group GROUP [--others-read]] DIR");

// The id of an existing group, by name or number; nothing when there is no such group.
std::optional<unsigned> groupId(const QString& text)
{
    bool number = false;
    const uint id = text.toUInt(&number);
    if (number)
        return store::os::groupName(id).isEmpty() ? std::nullopt : std::optional<unsigned>(id);
    const int named = store::os::groupIdOf(text);
    return named < 0 ? std::nullopt : std::optional<unsigned>(unsigned(named));
}

int helpText()
{
    printOut(ShareText::tr("Usage: razeve-share init [--group GROUP [--others-read]] DIR\n"
                           "\n"
                           "Lays out DIR as a shared folder and keeps every file that exists, then checks it.\n"
                           "  --group GROUP   give DIR, DIR/Users and every .fil file to GROUP (a group made\n"
                           "                  for the chat): folders 2770 with the setgid bit, files 0660\n"
                           "  --others-read   with --group: let accounts outside the group read (2775, 0664);\n"
                           "                  they could then read the passwords in the profiles"));
    return ExitOk;
}

} // namespace

int initCommand(const QStringList& args)
{
    // "--group GROUP" or "--group=GROUP" and "--others-read" before any "--"; the rest as for every command.
    QString groupText;
    bool othersRead = false;
    QStringList rest;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || arg == QLatin1String("--")) {
            optionsEnded = true;
            rest.append(arg);
        } else if (isHelp(arg)) {
            return helpText();
        } else if (arg == QLatin1String("--others-read")) {
            othersRead = true;
        } else if (arg == QLatin1String("--group")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return usageError(ShareText::tr("init: --group needs a group name or number"));
            groupText = args[++i];
        } else if (arg.startsWith(QLatin1String("--group="))) {
            groupText = arg.mid(8);
            if (groupText.isEmpty())
                return usageError(ShareText::tr("init: --group needs a group name or number"));
        } else {
            rest.append(arg);
        }
    }
    const auto dir = folderArgument(QStringLiteral("init"), Usage, rest);
    if (!dir)
        return ExitUsage;
    if (othersRead && groupText.isEmpty())
        return usageError(ShareText::tr("init: --others-read goes with --group"));
    std::optional<unsigned> group;
    if (!groupText.isEmpty()) {
        group = groupId(groupText);
        if (!group)
            return usageError(ShareText::tr("init: there is no group \"%1\"").arg(groupText));
        QString owner;
        if (store::groupSort(*group, &owner) != store::GroupSort::Shareable) {
            // Widening root's, a system or an account's own group for the chat would open
            // the profiles' passwords to whoever else is in it.
            printErr(
                ShareText::tr(
                    "razeve-share: init: \"%1\" is no group to share a chat in (root's, a system group or one "
                    "account's own). "
                    "Create one for the chat: groupadd razeve-chat, then usermod -aG razeve-chat NAME for each member "
                    "(who must then log out and log in again), then razeve-share init --group razeve-chat %2")
                    .arg(groupText, store::shellWord(*dir)));
            return ExitFailed;
        }
    }
    try {
        const QStringList created = store::layout::init(*dir);
        for (const QString& path : created)
            printOut(
                ShareText::tr("created %1").arg(path == QLatin1String(".") ? *dir : QDir::toNativeSeparators(path)));
        if (created.isEmpty())
            printOut(ShareText::tr("%1: every file exists; nothing was written.").arg(*dir));
        if (group) {
            for (const QString& path : store::layout::shareWithGroup(*dir, *group, othersRead))
                printOut(ShareText::tr("gave %1 to group %2").arg(path == QLatin1String(".") ? *dir : path, groupText));
        }
    } catch (const store::StoreError& error) {
        printErr(ShareText::tr("razeve-share: init: %1.").arg(error.text()));
        // Only root and a file's owner may change its group and mode: a member who owns the
        // folder but not every profile in it cannot give the folder to the group alone.
        if (group && (error.systemError() == EPERM || error.systemError() == EACCES) && store::os::userId() != 0)
            printErr(ShareText::tr("Only root or the owner of a file may change its group and mode: run "
                                   "\"razeve-share init --group %1 %2\" as root.")
                         .arg(store::shellWord(groupText), store::shellWord(*dir)));
        return ExitFailed;
    }
    // On a network share the lock's releases remove their folders beside the next step: the
    // check waits for them, or it would find this run's own lock folder moved aside.
    store::FolderLock::awaitReleases();
    // A folder no member can write, and what init cannot repair (a damaged profile, a folder
    // named like a file), still keep clients from working: say so, and fail.
    return checkAndReport(*dir);
}

} // namespace share
