// Shows every window of a client on a laid-out temporary shared folder and saves a PNG of
// each into the folder given, so that a person can look at them.
// Usage: screenshot_windows OUTDIR

#include "app/Program.h"
#include "chat/CHAT.h"
#include "store/files/Layout.h"
#include "widgets/Client.h"
#include "widgets/Dialogs.h"
#include "widgets/Translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    translations::install();
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_windows OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    QTemporaryDir share;
    store::layout::init(share.path());
    QFile log(share.path() + QStringLiteral("/text.fil"));
    log.open(QIODevice::WriteOnly);
    log.write(QByteArray("---\xC0\xED\xFF---\r\n\xCF\xF0\xE8\xE2\xE5\xF2!\r\n \r\n"));
    log.close();

    ScriptedDialogs dialogs;
    Client::Options options;
    options.root = share.path();
    options.dialogs = &dialogs;
    options.runTimers = false;
    // Driven step by step: each handler's result is there when it returns.
    options.work = work::Queue::Mode::Inline;
    Program client(std::move(options));
    client.CAT->Timer1Timer();

    const char* names[] = {"CAT", "BANNER", "SCB", "QM", "IntP", "Cadm", "PPos", "hist", "Reg", "Admin", "Dev"};
    const QList<QWidget*> windows = client.windows();
    int failures = 0;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QWidget* w = windows[i];
        if (i == 0)
            client.start();
        else
            w->show();
        // On the screen and drawn once, however long a busy machine takes to get there.
        if (!QTest::qWaitForWindowExposed(w, 60000)) {
            std::fprintf(stderr, "%s never reached the screen\n", names[i]);
            ++failures;
        }
        const QString file = out + QLatin1Char('/') + QLatin1String(names[i]) + QStringLiteral(".png");
        if (!w->grab().save(file)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
            ++failures;
        }
        if (i > 0)
            w->hide();
    }
    // The main window under the style "Черный" with its "Стили" menu open: the whole screen,
    // since the menu is a window of its own. The menu bar keeps the system's colours.
    // Two refreshes: the status panels take the chat view's colour one tick after it.
    client.CAT->N12Click();
    client.CAT->Timer1Timer();
    client.CAT->Timer1Timer();
    client.CAT->activateWindow();
    client.CAT->MainMenu1->setActiveAction(client.CAT->N6->menuAction());
    if (!QTest::qWaitFor([&] { return client.CAT->N6->isVisible(); }, 10000)) {
        std::fprintf(stderr, "the menu never opened\n");
        ++failures;
    }
    QTest::qWait(500);
    const QString black = out + QStringLiteral("/CAT-black.png");
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(black)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(black));
        ++failures;
    }
    client.CAT->N6->hide();

    // The main window in the styles whose texts need the most care: "Синий", "Смешаный 3", and
    // the own colour navy for the window and the fields.
    const struct {
        const char* name;
        std::function<void()> choose;
    } styles[] = {
        {"CAT-blue", [&] { client.CAT->N7Click(); }},
        {"CAT-mixed3", [&] { client.CAT->N31Click(); }},
        {"CAT-navy",
         [&] {
             dialogs.colourAnswers.enqueue(QColor(0, 0, 128));
             dialogs.colourAnswers.enqueue(QColor(0, 0, 128));
             client.CAT->N30Click();
         }},
    };
    for (const auto& style : styles) {
        style.choose();
        client.CAT->Timer1Timer();
        client.CAT->Timer1Timer();
        QTest::qWait(200);
        const QString file = out + QLatin1Char('/') + QLatin1String(style.name) + QStringLiteral(".png");
        if (!client.CAT->grab().save(file)) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
