#include "app/Program.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "app/SessionEnd.h"
#include "app/ShareChoice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>
#include <cstdio>
#include <cstring>

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

const char* const HelpText =
    "Использование: razeve-chat [ПАПКА]\n"
    "\n"
    "Чат небольшой группы через общую папку.\n"
    "\n"
    "  ПАПКА          общая папка чата. Без неё клиент работает в текущей папке, если\n"
    "                 это общая папка чата; иначе в папке, запомненной при прошлом\n"
    "                 запуске, а если такой нет, спрашивает папку и запоминает её.\n"
    "  -h, --help     показать эту справку и выйти\n"
    "  -v, --version  показать версию и выйти";

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("razeve-chat: ") + message);
    print(stderr, QStringLiteral("Справка: razeve-chat --help"));
    return 2;
}

// --help and --version answer before any window system is touched, so they work
// without a display. Returns the exit code, or -1 to go on.
int answerWithoutDisplay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            print(stdout, QString::fromUtf8(HelpText));
            return 0;
        }
        if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            print(stdout, QStringLiteral("razeve-chat " RAZEVE_VERSION));
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int code = answerWithoutDisplay(argc, argv); code >= 0)
        return code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Razeve-Chat"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons, dialogs and command-line errors speak Russian like the rest of the program.
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtbase);

    // What is left after Qt took its own options: at most the folder.
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QString());
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(QStringLiteral("можно указать только одну папку"));
    if (!positional.isEmpty() && !QFileInfo(positional.first()).isDir())
        return usageError(QStringLiteral("папка «%1» не найдена").arg(positional.first()));

    QtDialogs dialogs;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("razeve-chat"),
                       QStringLiteral("razeve-chat"));
    QString root;
    if (!positional.isEmpty()) {
        root = QDir::cleanPath(QFileInfo(positional.first()).absoluteFilePath());
    } else {
        const std::optional<QString> chosen = sharechoice::choose(QDir::currentPath(), settings, dialogs);
        if (!chosen)
            return 0;
        root = *chosen;
    }
    // The shared folder becomes the working folder, as when the client is started in it.
    if (!QDir::setCurrent(root))
        return usageError(QStringLiteral("не удалось перейти в папку «%1»").arg(root));

    Client::Options options;
    options.root = root;
    options.dialogs = &dialogs;
    options.notifyAttention = sharechoice::notifyAttention(settings);
    Program client(std::move(options));
    QObject::connect(&client, &Client::ended, &app, &QApplication::quit);
    sessionend::watch(client);
    client.start();
    return app.exec();
}
