// razeve-share: lays out and checks the shared folder of Razeve-Chat clients, and sets the
// administrator password of an installation. Picks the language and dispatches to the command.

#include "Commands.h"
#include "store/Error.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    // A write past the file-size limit fails with EFBIG and rolls back instead of killing us.
    store::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    // In Russian also the system's reasons Qt words (qtbase: "Permission denied" …).
    QTranslator russian;
    QTranslator qtbase;
    if (share::language() == store::Language::Russian) {
        if (russian.load(QStringLiteral(":/i18n/razeve-share_ru.qm")))
            QCoreApplication::installTranslator(&russian);
        if (qtbase.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qtbase);
    }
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
