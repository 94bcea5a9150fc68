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
               "  init DIR      Lay out DIR as a shared folder: create DIR and DIR/Users when\n"
               "                missing, then Users/Default.fil, Comms.fil, Banner.fil and\n"
               "                History.fil where no file of that name exists in any letter\n"
               "                case. Never overwrites a file. Then checks the folder as\n"
               "                \"check\" does.\n"
               "  check DIR     Report, one line each, what would make clients fail in DIR,\n"
               "                and what to do about it.\n"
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
