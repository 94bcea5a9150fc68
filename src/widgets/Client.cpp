#include "widgets/Client.h"

#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "store/TimeStamp.h"

#include <QApplication>
#include <QWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>

Client::Client(Options options)
    : m_options(std::move(options)),
      m_folder(std::make_unique<store::SharedFolder>(m_options.root)),
      m_admin(m_options.adminSettingsPath)
{
    Q_ASSERT(m_options.dialogs);
    controls::substituteFonts();
}

void Client::windowsMade()
{
    m_folder->setWaitHook([this] { waitForLock(); }, [this] { waitEnded(); });
}

Client::~Client() = default;

QWidget* Client::mainWindow() const
{
    return m_windows.isEmpty() ? nullptr : m_windows.first();
}

void Client::start()
{
    // Without a window manager "maximised" means nothing: fill the screen by hand too.
    QWidget* main = mainWindow();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry());
    main->showMaximized();
}

void Client::requestAttention(QWidget* window) const
{
    if (!m_options.notifyAttention)
        return;
    if (m_options.alert)
        m_options.alert(window);
    // The window's own alert: QApplication::alert keeps quiet whenever Qt counts the window
    // active, which it may while one of the program's other windows is.
    else if (QWindow* handle = window->windowHandle())
        handle->alert(0);
}

QString Client::timeStamp() const
{
    return store::timeStamp(m_options.now(), m_options.locale);
}

bool Client::run(const std::function<void()>& steps, const QString& key)
{
    if (m_waiting) {
        // Kept as a copy and run after the step: every caller captures what its steps use
        // by value (or this), so the copy outlives the handler that made it.
        if (key.isEmpty())
            m_deferred.append(steps);
        return false;
    }
    bool done = true;
    try {
        steps();
    } catch (const store::StoreError& error) {
        report(error, key);
        done = false;
    }
    if (done && !key.isEmpty())
        m_failing.remove(key);
    runDeferred();
    return done;
}

void Client::runDeferred()
{
    if (m_runningDeferred)
        return;
    m_runningDeferred = true;
    while (!m_deferred.isEmpty() && !m_waiting)
        run(m_deferred.takeFirst());
    m_runningDeferred = false;
}

void Client::waitForLock()
{
    // Called by the store every few tens of milliseconds while a step waits: the windows
    // paint and say they are busy, and no input reaches them until the step is done.
    if (!m_waiting) {
        m_waiting = true;
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Client::waitEnded()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}

void Client::report(const store::StoreError& error, const QString& key)
{
    const QString text = error.message() + QLatin1Char('.');
    if (!key.isEmpty()) {
        auto it = m_failing.find(key);
        if (it != m_failing.end() && *it == text)
            return;
        m_failing.insert(key, text);
    }
    // A box with this very text is still open (its handler waits in it): not another one.
    if (m_open.contains(text))
        return;
    m_open.insert(text);
    m_options.dialogs->error(text);
    m_open.remove(text);
}

void Client::startTimer(QTimer* timer)
{
    if (m_options.runTimers)
        timer->start();
}

void Client::end()
{
    if (m_ended)
        return;
    m_ended = true;
    for (QWidget* w : windows()) {
        for (QTimer* t : w->findChildren<QTimer*>())
            t->stop();
        w->hide();
    }
    emit ended();
}
