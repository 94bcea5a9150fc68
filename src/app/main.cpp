#include "app/Client.h"
#include "app/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Razeve-Chat"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons and dialogs speak Russian like the rest of the program.
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtbase);

    QtDialogs dialogs;
    Client::Options options;
    options.root = QDir::currentPath();
    options.dialogs = &dialogs;
    Client client(std::move(options));
    QObject::connect(&client, &Client::ended, &app, &QApplication::quit);
    client.start();
    return app.exec();
}
