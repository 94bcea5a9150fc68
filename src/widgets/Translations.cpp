#include "widgets/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace translations {

void install()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Qt's own texts come from the system's Qt translations; without them Qt's few texts stay English.
    auto* qtbase = new QTranslator(app);
    if (qtbase->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtbase);
    else
        delete qtbase;
    // The client's own texts are compiled into the program.
    auto* client = new QTranslator(app);
    if (client->load(QStringLiteral(":/i18n/razeve-chat_ru.qm")))
        QCoreApplication::installTranslator(client);
    else
        qFatal("The client's Russian texts are missing from the program");
}

} // namespace translations
