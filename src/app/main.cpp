#include "app/Program.h"
#include "app/SessionEnd.h"
#include "app/ShareChoice.h"
#include "app/UserSettings.h"
#include "store/Error.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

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
                             "  -V, -v, --version  показать версию и выйти\n"
                             "\n"
                             "Код выхода 0: работа окончена; 2: неверная командная строка или нет графического\n"
                             "дисплея, на котором открыть окно.";

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("razeve-chat: ") + message);
    print(stderr, QStringLiteral("Справка: razeve-chat --help"));
    return 2;
}

// What is wrong with a command line whose options are all known: Qt's parser words it in
// English (no translation is installed yet), so it is told here from the arguments: an option
// of valued at the end without its value, or a value given to an option that takes none.
QString valueFault(const QStringList& args, const QStringList& valued)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')) || arg.size() == 1)
            continue;
        const QString option = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype assign = option.indexOf(QLatin1Char('='));
        const QString name = assign < 0 ? option : option.left(assign);
        if (valued.contains(name)) {
            if (assign < 0 && i + 1 == args.size())
                return QStringLiteral("после параметра «%1» нужно значение").arg(arg);
            if (assign < 0)
                ++i;
        } else if (assign >= 0) {
            return QStringLiteral("параметр «%1» не принимает значения").arg(arg.left(arg.indexOf(QLatin1Char('='))));
        }
    }
    return QStringLiteral("неверная командная строка");
}

// The program's arguments as text, as QCoreApplication::arguments() gives them: on Windows from
// the wide command line, as argv holds them in the ANSI code page, where a name outside it (a
// Cyrillic folder on a Western system) is lost. A core application touches no window system;
// it is gone before the windowed one is made.
QStringList commandArguments(int argc, char** argv)
{
    const QCoreApplication arguments(argc, argv);
    return QCoreApplication::arguments();
}

// The command line, read in full before any window system is touched, so that help, version
// and every wrong command line answer without a display. Qt's own options (-platform,
// -style …) are known too and left for QApplication. Returns the exit code, or -1 to go on
// with the folder (empty when none was given).
int readCommandLine(int argc, char** argv, QString* folder)
{
    const QStringList args = commandArguments(argc, argv);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    QStringList valued;
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "style", "stylesheet",
          "session", "display", "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle", "name", "title"}) {
        valued.append(QString::fromLatin1(name));
        QCommandLineOption qt(valued.last(), QString(), QStringLiteral("value"));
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
        return usageError(unknown.isEmpty() ? valueFault(args, valued)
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

// Qt's messages while the application object connects to the window system: held back, and
// printed once it has connected. Where it cannot (no display, or one that does not answer) Qt
// ends with a fatal message and an abort; the client instead says so in one line and exits 2.
QStringList startMessages;

void holdStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        startMessages.append(qFormatLogMessage(type, context, message));
        return;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    print(stderr, QStringLiteral("razeve-chat: нет графического дисплея, окну чата негде открыться (%1). "
                                 "Запустите клиент в графическом сеансе.")
                      .arg(display.isEmpty() ? QStringLiteral("переменная DISPLAY не задана")
                                             : QStringLiteral("дисплей «%1» не отвечает").arg(display)));
    std::_Exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the file-size limit fails with EFBIG and rolls back instead of killing us.
    store::ignoreFileSizeSignal();
    QString folder;
    if (const int code = readCommandLine(argc, argv, &folder); code >= 0)
        return code;

    const QtMessageHandler usual = qInstallMessageHandler(holdStartMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(usual);
    for (const QString& message : std::as_const(startMessages))
        print(stderr, message);
    QApplication::setApplicationName(QStringLiteral("Razeve-Chat"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The windows, Qt's own buttons and dialogs, and command-line errors speak Russian.
    translations::install();

    QtDialogs dialogs;
    const std::unique_ptr<QSettings> kept = userSettings();
    QSettings& settings = *kept;
    const sharechoice::Choice chosen = sharechoice::choose(folder, QDir::currentPath(), settings, dialogs);
    if (chosen.refused) {
        // Told in the box; here too for whoever started the client from a terminal or a script.
        print(stderr, QStringLiteral("razeve-chat: ") + chosen.problem);
        return 1;
    }
    if (chosen.folder.isEmpty())
        return 0;
    const QString root = chosen.folder;
    // The shared folder becomes the working folder, as when the client is started in it.
    if (!QDir::setCurrent(root))
        return usageError(QStringLiteral("не удалось перейти в папку «%1»").arg(root));

    Client::Options options;
    options.root = root;
    options.dialogs = &dialogs;
    options.notifyAttention = sharechoice::notifyAttention(settings);
    options.desktopNotices = sharechoice::desktopNotices(settings);
    options.keepDesktopNotices = [&settings](bool on) {
        settings.setValue(sharechoice::DesktopKey, on);
        settings.sync();
    };
    options.settingsFile = settings.fileName();
    options.settingsFormat = settings.format();
    Program client(std::move(options));
    QObject::connect(&client, &Client::ended, &app, &QApplication::quit);
    sessionend::watch(client);
    client.start();
    return app.exec();
}
