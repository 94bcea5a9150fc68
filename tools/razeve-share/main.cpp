// razeve-share: lays out and checks the shared folder of Razeve-Chat clients, and sets the
// administrator password of an installation. Only wires the command line to the commands.

#include "Commands.h"

#include "store/AdminPassword.h"

#include <QCoreApplication>
#include <cstdio>

namespace share {

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString helpText()
{
    return QStringLiteral(
               "Usage: razeve-share COMMAND [ARGUMENTS]\n"
               "\n"
               "Sets up and checks the shared folder that Razeve-Chat clients work in.\n"
               "\n"
               "Commands:\n"
               "  init [--group GROUP] DIR\n"
               "                Lay out DIR as a shared folder: create DIR and DIR/Users when\n"
               "                missing, then Users/Default.fil, Comms.fil, Banner.fil and\n"
               "                History.fil where no file of that name exists in any letter\n"
               "                case. Never overwrites a file. Then checks the folder as\n"
               "                \"check\" does.\n"
               "                With --group (a group name or number), the folder is laid out\n"
               "                for every member of GROUP: DIR and DIR/Users get the group,\n"
               "                the setgid bit (so that files created in them keep the group)\n"
               "                and mode 2775, every .fil file in them the group and mode 0664.\n"
               "                Run it as root or as the owner of the files, a member of GROUP.\n"
               "                Clients keep the mode and group of a file they replace, and give\n"
               "                group write to a file they create in a group-writable folder.\n"
               "  check DIR     Report, one line each, what would make clients fail in DIR,\n"
               "                and what to do about it: missing or damaged files, symbolic\n"
               "                and hard links (clients never follow a link inside DIR),\n"
               "                temporary files a stopped client left, and, when DIR is\n"
               "                group-writable, every folder or .fil file its group cannot\n"
               "                read or write. Run by a member (not root), it also reports\n"
               "                what that member cannot read or write.\n"
               "  admin-password [--config FILE] [--remove]\n"
               "                Set the administrator password (read from standard input,\n"
               "                stored only as a salted hash) or remove it. FILE defaults\n"
               "                to %1.\n"
               "  help, --help  Show this text.\n"
               "  --version     Show the version.\n"
               "\n"
               "Exit codes:\n"
               "  0  done; for \"check\": no problem found\n"
               "  1  the operation failed, or \"check\" found problems\n"
               "  2  wrong command line; nothing was done")
        .arg(store::AdminPassword::defaultSettingsPath());
}

} // namespace

void printOut(const QString& text)
{
    print(stdout, text);
}

void printErr(const QString& text)
{
    print(stderr, text);
}

int usageError(const QString& message)
{
    printErr(QStringLiteral("razeve-share: ") + message);
    printErr(QStringLiteral("Run \"razeve-share --help\" for the commands."));
    return ExitUsage;
}

} // namespace share

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();

    if (args.isEmpty())
        return share::usageError(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        share::printOut(share::helpText());
        return share::ExitOk;
    }
    if (command == QLatin1String("--version")) {
        share::printOut(QStringLiteral("razeve-share " RAZEVE_VERSION));
        return share::ExitOk;
    }
    if (command == QLatin1String("init"))
        return share::initCommand(args);
    if (command == QLatin1String("check"))
        return share::checkCommand(args);
    if (command == QLatin1String("admin-password"))
        return share::adminPasswordCommand(args);
    return share::usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
