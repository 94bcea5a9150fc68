#include "widgets/Client.h"

#include "store/formats/TimeStamp.h"
#include "widgets/Controls.h"
#include "widgets/DesktopNotice.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>

Client::Client(Options options)
    : m_options(std::move(options)),
      m_folder(std::make_shared<store::SharedFolder>(m_options.root)),
      m_queue(std::make_unique<work::Queue>(m_folder, m_options.work)),
      m_admin(m_options.adminSettingsPath)
{
    Q_ASSERT(m_options.dialogs);
    controls::substituteFonts();
    // A lock wait blocks the worker only; the store's wait hook gives it up as the program
    // ends (finishBeforeEnd).
    if (m_options.work == work::Queue::Mode::Threaded) {
        m_folder->setWaitHook([waits = m_waits] {
            const int state = waits->load();
            if (state == GiveUpBeforeLeaving || state == GiveUpAll)
                throw store::StoreError::cancelled();
        });
        m_shareWatch = new QTimer(this);
        m_shareWatch->setInterval(200);
        connect(m_shareWatch, &QTimer::timeout, this, &Client::watchShare);
        m_shareWatch->start();
    }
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

std::unique_ptr<QSettings> Client::settings() const
{
    if (m_options.settingsFile.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(m_options.settingsFile, m_options.settingsFormat);
}

void Client::noticeOnDesktop(const QString& summary, const QString& body) const
{
    if (m_options.desktopNotices)
        desktopnotice::show(summary, body);
}

void Client::setDesktopNotices(bool on)
{
    m_options.desktopNotices = on;
    if (m_options.keepDesktopNotices)
        m_options.keepDesktopNotices(on);
}

qint64 Client::monotonicMs() const
{
    if (m_options.monotonicMs)
        return m_options.monotonicMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString Client::timeStamp() const
{
    return store::timeStamp(m_options.now(), m_options.locale);
}

bool Client::post(Step step)
{
    if (step.once) {
        if (m_once.contains(step.once))
            return false;
        m_once.insert(step.once);
    }
    if (step.busy)
        step.busy->setCursor(Qt::BusyCursor);
    if (!m_held.isEmpty() || (step.prepare && m_queue->pending() > 0))
        m_held.append(std::move(step));
    else
        submit(std::move(step));
    return true;
}

bool Client::runBeforeExit(work::Queue::Work work, int waitMs)
{
    // Released on the worker: the completion would come through the event loop. As at the
    // end of a session, a step before it still waiting for the lock late in the wait gives up.
    auto ran = std::make_shared<QSemaphore>();
    m_queue->post(
        [work = std::move(work), ran, waits = m_waits](const store::SharedFolder& folder) {
            waits->store(Leaving);
            try {
                if (work)
                    work(folder);
            } catch (const store::StoreError&) {
            }
            ran->release();
        },
        {});
    const int stepsMs = waitMs * 3 / 5;
    if (ran->tryAcquire(1, stepsMs))
        return true;
    int state = WaitsGoOn;
    m_waits->compare_exchange_strong(state, GiveUpBeforeLeaving);
    const bool done = ran->tryAcquire(1, waitMs - stepsMs);
    m_waits->store(GiveUpAll);
    return done;
}

bool Client::finishBeforeEnd(Step leaving, int graceMs)
{
    // Leaving's own wait for the lock is not given up until the grace is over. Its work is
    // set once the steps before it came back (they may change the current profile).
    leaving.prepare = [waits = m_waits, before = std::move(leaving.prepare)](Step& step) {
        if (before)
            before(step);
        step.work = [waits, work = std::move(step.work)](const store::SharedFolder& folder) {
            waits->store(Leaving);
            if (work)
                work(folder);
        };
    };
    auto finished = std::make_shared<bool>(false);
    leaving.then = [finished, then = std::move(leaving.then)](bool done) {
        *finished = true;
        if (then)
            then(done);
    };
    post(std::move(leaving));
    // The steps before leaving have most of the grace; leaving's wait for the lock the rest.
    const int stepsMs = graceMs * 3 / 5;
    QElapsedTimer waited;
    waited.start();
    const auto runUntil = [&](int ms) {
        while (!*finished && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
    };
    runUntil(stepsMs);
    int state = WaitsGoOn;
    if (!*finished)
        m_waits->compare_exchange_strong(state, GiveUpBeforeLeaving);
    runUntil(graceMs);
    m_waits->store(GiveUpAll);
    // The waits given up come back within a look or two at the lock.
    constexpr int GivenUpMs = 300;
    QElapsedTimer settling;
    settling.start();
    while (stepsPending() > 0 && settling.elapsed() < GivenUpMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 20);
    return *finished;
}

void Client::releaseHeld()
{
    while (!m_held.isEmpty() && !(m_held.constFirst().prepare && m_queue->pending() > 0))
        submit(m_held.takeFirst());
}

void Client::submit(Step step)
{
    if (step.prepare)
        std::exchange(step.prepare, {})(step);
    QPointer<QWidget> busy = step.busy;
    m_queue->post(std::move(step.work),
                  [this, then = std::move(step.then), key = step.key, once = step.once, busy,
                   reportFirst = step.reportFirst](const std::optional<store::StoreError>& error) {
                      m_once.remove(once);
                      if (busy)
                          busy->unsetCursor();
                      // Each step's result is the sign that the share answers, unless it says
                      // the share cannot be reached.
                      noteShareAnswer(error && error->shareUnreachable());
                      bool reported = false;
                      if (error && reportFirst) {
                          report(*error, key);
                          reported = true;
                      }
                      std::optional<store::StoreError> failure = error;
                      try {
                          if (then)
                              then(!error);
                      } catch (const store::StoreError& e) {
                          // What a step shows may fail too (a counter line that is no integer).
                          if (!failure)
                              failure = e;
                      }
                      // The steps waiting for this one go on while its box is open, as timers
                      // and handlers went on while a handler waited on its box.
                      releaseHeld();
                      if (failure && !reported)
                          report(*failure, key);
                      else if (!failure && !key.isEmpty())
                          m_failing.remove(key);
                  });
}

void Client::noteShareAnswer(bool unreachable)
{
    if (unreachable && !m_unreachable && !m_silentSince) {
        m_silentSince = now();
        emit shareStateChanged();
    }
    m_unreachable = unreachable;
    watchShare();
}

void Client::watchShare()
{
    // Silence is a call the share has not answered for a few seconds, not a step that takes
    // long: on a slow link a step of many calls does, each call answered in its round trip.
    const std::optional<qint64> silent = m_queue->silentFor();
    if (silent && *silent > SilentAfterMs) {
        if (!m_silentSince) {
            m_silentSince = now().addMSecs(-*silent);
            emit shareStateChanged();
        }
        return;
    }
    if (m_silentSince && !m_unreachable) {
        m_silentSince.reset();
        m_answeredAt = now();
        emit shareStateChanged();
    }
}

void Client::report(const store::StoreError& error, const QString& key)
{
    // A wait given up as the program ends: nobody is there to read a box.
    if (error.kind() == store::StoreError::Kind::Cancelled)
        return;
    // A timer's step that cannot reach the share shows no box: the status line says the share
    // does not answer until a step gets through again. A member's own step that cannot reach
    // it gets its box beside the windows: it comes back long after the click (a cut link gives
    // up after seconds), and the keys typed meanwhile stay where they were typed.
    if (error.shareUnreachable()) {
        if (key.isEmpty())
            m_options.dialogs->errorAside(error.text() + QLatin1Char('.'));
        return;
    }
    const QString text = error.text() + QLatin1Char('.');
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
