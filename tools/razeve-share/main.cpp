// razeve-share: lays out and checks the shared folder of Razeve-Chat clients, and sets the
// administrator password of an installation. Picks the language and dispatches to the command.

#include "Commands.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTranslator russian;
    if (share::language() == store::Language::Russian && russian.load(QStringLiteral(":/i18n/razeve-share_ru.qm")))
        QCoreApplication::installTranslator(&russian);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    if (args.isEmpty())
        return share::usageError(ShareText::tr("no command given"));
    const QString command = args.takeFirst();
    if (share::isHelp(command) || command == QLatin1String("help"))
        return share::helpCommand();
    if (command == QLatin1String("--version") || command == QLatin1String("-V"))
        return share::versionCommand();
    if (command == QLatin1String("init"))
        return share::initCommand(args);
    if (command == QLatin1String("check"))
        return share::checkCommand(args);
    if (command == QLatin1String("admin-password"))
        return share::adminPasswordCommand(args);
    return share::usageError(ShareText::tr("unknown command \"%1\"").arg(command));
}
