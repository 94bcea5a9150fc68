#include "app/Program.h"
#include "app/SessionEnd.h"
#include "app/ShareChoice.h"
#include "store/Error.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// The help is Russian, like every text the participant reads, whatever the locale.
const char* const HelpText = "Использование: razeve-chat [ПАПКА]\n"
                             "\n"
                             "Чат небольшой группы через общую папку.\n"
                             "\n"
                             "  ПАПКА              общая папка чата. Без неё клиент работает в текущей папке, если\n"
                             "                     это общая папка чата; иначе в папке, запомненной при прошлом\n"
                             "                     запуске, а если такой нет, спрашивает папку и запоминает её.\n"
                             "  -h, --help         показать эту справку и выйти\n"
                             "  -V, -v, --version  показать версию и выйти";

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("razeve-chat: ") + message);
    print(stderr, QStringLiteral("Справка: razeve-chat --help"));
    return 2;
}

// The command line, read in full before any window system is touched, so that help, version
// and every wrong command line answer without a display. Qt's own options (-platform,
// -style …) are known too and left for QApplication. Returns the exit code, or -1 to go on
// with the folder (empty when none was given).
int readCommandLine(int argc, char** argv, QString* folder)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "style", "stylesheet",
          "session", "display", "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle", "name", "title"}) {
        QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qt(QString::fromLatin1(name));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
    parser.addPositionalArgument(QStringLiteral("folder"), QString());
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        return usageError(unknown.isEmpty() ? QStringLiteral("неверный параметр (%1)").arg(parser.errorText())
                                            : QStringLiteral("неизвестный параметр «%1»").arg(unknown.first()));
    }
    if (parser.isSet(help)) {
        print(stdout, QString::fromUtf8(HelpText));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("razeve-chat " RAZEVE_VERSION));
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(QStringLiteral("можно указать только одну папку"));
    if (!positional.isEmpty() && !QFileInfo(positional.first()).isDir())
        return usageError(QStringLiteral("папка «%1» не найдена").arg(positional.first()));
    *folder = positional.value(0);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit fails with EFBIG and rolls back instead of killing us.
    store::ignoreFileSizeSignal();
    QString folder;
    if (const int code = readCommandLine(argc, argv, &folder); code >= 0)
        return code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Razeve-Chat"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The windows, Qt's own buttons and dialogs, and command-line errors speak Russian.
    translations::install();

    QtDialogs dialogs;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("razeve-chat"),
                       QStringLiteral("razeve-chat"));
    QString root;
    if (!folder.isEmpty()) {
        root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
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
    options.settingsFile = settings.fileName();
    Program client(std::move(options));
    QObject::connect(&client, &Client::ended, &app, &QApplication::quit);
    sessionend::watch(client);
    client.start();
    return app.exec();
}
