// "razeve-share --help" and "--version".

#include "Commands.h"

#include "store/files/AdminPassword.h"

namespace share {

// Help that was asked for goes to standard output and counts as a success, unlike usageError(),
// which writes to standard error and returns ExitUsage.
int helpCommand()
{
    // The whole text is one translation key, so a change to a single line needs the translation
    // brought up to date as well, or the English text shows. The command descriptions start after
    // 16 columns; keep that indent when adding lines. The %1 near the end is filled in by arg(),
    // so another percent sign followed by a digit would be taken for a place marker. The path
    // comes from the same defaultSettingsPath() that adminPasswordCommand() starts from, so the
    // default named here is the one used.
    printOut(ShareText::tr("Usage: razeve-share COMMAND [ARGUMENTS]\n"
                           "\n"
                           "Sets up and checks the shared folder that Razeve-Chat clients work in.\n"
                           "\n"
                           "Commands:\n"
                           "  init [--group GROUP [--others-read]] DIR\n"
                           "                Lay out DIR as a shared folder: create DIR and DIR/Users when\n"
                           "                missing, then Users/Default.fil, Comms.fil, Banner.fil and\n"
                           "                History.fil where no file of that name exists in any letter\n"
                           "                case. Never overwrites a file. Then checks the folder as\n"
                           "                \"check\" does.\n"
                           "                With --group (an existing group made for the chat), the folder\n"
                           "                is laid out for every member of GROUP: DIR and DIR/Users get\n"
                           "                the group, the setgid bit (files created in them keep the\n"
                           "                group) and mode 2770, every .fil file the group and mode 0660:\n"
                           "                no account outside the group reads the profiles, which hold\n"
                           "                passwords in clear. --others-read gives 2775 and 0664 instead.\n"
                           "                Run it as root or as the owner of the files, a member of GROUP.\n"
                           "                Without --group, a folder of root's is refused: no member\n"
                           "                could write it.\n"
                           "  check DIR     Report, one line each, what would make clients fail in DIR,\n"
                           "                and what to do about it: missing or damaged files, symbolic\n"
                           "                and hard links (clients never follow a link inside DIR),\n"
                           "                temporary files a stopped client left, profiles other accounts\n"
                           "                may read, a mount whose mkdir, rename or append the clients\n"
                           "                cannot rely on, and, when DIR is shared with a group, every\n"
                           "                folder or .fil file its group cannot read or write. Run by a\n"
                           "                member (not root), it also reports what that member cannot\n"
                           "                read or write; run as root, it names the group's members.\n"
                           "  admin-password [--config FILE] [--remove]\n"
                           "                Set the administrator password (read from standard input,\n"
                           "                stored only as a salted hash) or remove it. FILE defaults\n"
                           "                to %1.\n"
                           "  help, -h, --help     Show this text (after a command: that command's).\n"
                           "  -V, --version        Show the version.\n"
                           "\n"
                           "Exit codes:\n"
                           "  0  done; for \"check\": no problem found\n"
                           "  1  the operation failed, or \"check\" found problems\n"
                           "  2  wrong command line; nothing was done")
                 .arg(store::AdminPassword::defaultSettingsPath()));
    // This is the 0 that the text itself lists under its exit codes; those lines and the constants
    // in Commands.h have to change together.
    return ExitOk;
}

// Prints a single line and, like helpCommand(), takes no arguments and has no way to fail.
int versionCommand()
{
    // RAZEVE_VERSION must be a quoted string literal, since it is joined to the name at compile
    // time. The line does not pass through tr(), so it reads the same in every language.
    printOut(QStringLiteral("razeve-share " RAZEVE_VERSION));
    return ExitOk;
}

} // namespace share
