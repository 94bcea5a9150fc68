#pragma once

#include "store/Error.h"
#include "store/files/AdminPassword.h"
#include "store/files/SharedFolder.h"
#include "work/Queue.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Dialogs;
class QTimer;
class QWidget;
class TCAT;
class TBANNER;
class TSCB;
class TQM;
class TIntP;
class TCadm;
class TPPos;
class Thist;
class TReg;
class TAdmin;
class TDev;

class Colour;

// One running client as its windows see it: its shared folder, its boxes and dialogs, the
// one reporting point for failures, and the eleven windows, one instance each, named after
// the window. The windows are made by the program's root (app/Program), which derives from
// this; a window reaches another window or the root only through here.
class Client : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString root;               // the shared folder
        Dialogs* dialogs = nullptr; // not owned
        QString adminSettingsPath = store::AdminPassword::defaultSettingsPath();
        bool runTimers = true; // tests that drive ticks by hand switch the timers off
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // A monotonic clock in ms, for what counts time (the chat-time clock): it goes on
        // whatever the wall clock or the timer events do.
        std::function<qint64()> monotonicMs;
        QLocale locale = QLocale::system();
        // A tick that draws lines another client wrote asks for attention (the window
        // manager's urgency hint) while the main window is inactive.
        bool notifyAttention = true;
        std::function<void(QWidget*)> alert; // how attention is asked for; QApplication::alert when empty
        // Such lines also raise a desktop notification (one per burst); the main menu turns it
        // on and off, and keepDesktopNotices keeps the choice (the user settings).
        bool desktopNotices = true;
        std::function<void(bool on)> keepDesktopNotices;
        // The client's settings (a file, or on Windows a registry key), where what a member
        // chose is kept between runs, and their form; empty: nothing is kept.
        QString settingsFile;
        QSettings::Format settingsFormat = QSettings::IniFormat;
        // Where the file work runs: on the work queue's thread, or at once on the GUI thread
        // (tests that call a handler and look at its result when it returns).
        work::Queue::Mode work = work::Queue::Mode::Threaded;
    };

    explicit Client(Options options);
    ~Client() override;

    // StyleColour, the main window's style colour, for the windows that follow it.
    virtual Colour styleColour() const = 0;
    // The main window, once made.
    QWidget* mainWindow() const;

    // The shared folder. The file work of every step uses it on the work queue; the GUI
    // thread touches it only before the windows are made and in inline mode (tests).
    const store::SharedFolder& folder() const { return *m_folder; }
    // The participant this client works as, named by the lock to those who wait for it.
    void setParticipant(const QString& name) { m_folder->setParticipant(name); }
    Dialogs& dialogs() const { return *m_options.dialogs; }
    const store::AdminPassword& adminPassword() const { return m_admin; }
    // The journals' time stamp, now.
    QString timeStamp() const;
    QDateTime now() const { return m_options.now(); }
    qint64 monotonicMs() const;
    const QString& settingsFile() const { return m_options.settingsFile; }
    // The client's settings, opened afresh; nullptr when nothing is kept.
    std::unique_ptr<QSettings> settings() const;
    // Asks for attention to the window, when the options allow it.
    void requestAttention(QWidget* window) const;
    // A desktop notification, while they are on.
    void noticeOnDesktop(const QString& summary, const QString& body) const;
    bool desktopNotices() const { return m_options.desktopNotices; }
    void setDesktopNotices(bool on);

    // One step of a handler or tick: its file work, queued behind every step posted before,
    // then what it shows, on the GUI thread. A StoreError ends the work; then runs after it
    // (done false, with whatever the work left in the state the two share) and the error is
    // reported here, under key.
    struct Step {
        work::Queue::Work work;
        std::function<void(bool done)> then;
        QString key;
        // While a step with this token is pending, a step with the same token is not
        // started: a tick skipped, a second click on a button ignored.
        const void* once = nullptr;
        // Shows a busy cursor while the step is pending (the button it came from).
        QWidget* busy = nullptr;
        // The failure is reported before then runs (then ends the program).
        bool reportFirst = false;
        // Runs on the GUI thread once every step posted before has come back, just before
        // the work is handed to the queue, and sets work and then from the window state that
        // those steps change (the chat view, the current user), as the program's one thread
        // would have found it. Steps posted after one that waits for this wait behind it.
        std::function<void(Step& step)> prepare;
    };
    // Posts the step; false when it was not started (its token is pending).
    bool post(Step step);
    // Runs work behind the work already queued and waits for it, up to waitMs, without going
    // back to the event loop: for an end that no event loop follows (the display lost). A
    // failure is not reported. Late in the wait, a step before it that still waits for the
    // lock gives up its wait, as in finishBeforeEnd. True when the work ran within the wait.
    bool runBeforeExit(work::Queue::Work work, int waitMs);
    // The program's end ("ВЫХОД", the session's end): the steps already posted are carried
    // out, then leaving (its work marks the profile absent), within graceMs in all, the event
    // loop running meanwhile without the member's input. Once most of the grace is gone, a
    // step posted before leaving that still waits for the lock gives up its wait (it fails
    // with StoreError::cancelled(), which is never reported): leaving gets its turn at the
    // lock. At the grace's end every wait is given up. True when leaving came back in time.
    bool finishBeforeEnd(Step leaving, int graceMs);
    bool pending(const void* once) const { return m_once.contains(once); }
    // Steps posted whose result has not come back yet.
    int stepsPending() const { return m_queue->pending() + int(m_held.size()); }
    // A source named by key (a timer's tick) reports a given failure once until the source
    // runs clean again, so a cause that recurs every tick shows one box; a failure to reach
    // the share shows none (the status line says it).
    void report(const store::StoreError& error, const QString& key = {});

    // Since when (local time) the step running now has had no answer from the share to a call
    // it made, when that is over a few seconds, or since when steps fail for want of the share
    // (a cut link, a server down); nothing while the share answers, however long a step of
    // many calls takes. shareStateChanged() follows each change.
    std::optional<QDateTime> shareSilentSince() const { return m_silentSince; }
    // When the share last answered again after not answering.
    std::optional<QDateTime> shareAnsweredAt() const { return m_answeredAt; }
    // How long a call may wait for the share's answer before the windows say it does not answer.
    static constexpr int SilentAfterMs = 3000;

    // Starts a timer when this client runs its timers.
    void startTimer(QTimer* timer);
    bool timersRun() const { return m_options.runTimers; }

    // Ends the program: closes the main window and every other one. Emits ended().
    void end();
    bool hasEnded() const { return m_ended; }

    // The windows, in the order of their creation.
    TCAT* CAT = nullptr;
    TBANNER* BANNER = nullptr;
    TSCB* SCB = nullptr;
    TQM* QM = nullptr;
    TIntP* IntP = nullptr;
    TCadm* Cadm = nullptr;
    TPPos* PPos = nullptr;
    Thist* hist = nullptr;
    TReg* Reg = nullptr;
    TAdmin* Admin = nullptr;
    TDev* Dev = nullptr;

    // The eleven windows in the order of their creation.
    QList<QWidget*> windows() const { return m_windows; }

    // Shows the main window maximised, as program start does.
    void start();

protected:
    // The root adds each window as it makes it, the main window first.
    void addWindow(QWidget* window) { m_windows.append(window); }

signals:
    void ended();
    void shareStateChanged();

private:
    QList<QWidget*> m_windows;
    Options m_options;
    std::shared_ptr<store::SharedFolder> m_folder;
    std::unique_ptr<work::Queue> m_queue; // after the folder: ends before it
    store::AdminPassword m_admin;
    QHash<QString, QString> m_failing; // key -> message last reported
    QSet<QString> m_open;              // messages whose box is open now
    QSet<const void*> m_once;          // tokens of pending steps
    bool m_ended = false;
    QTimer* m_shareWatch = nullptr;
    std::optional<QDateTime> m_silentSince;
    std::optional<QDateTime> m_answeredAt;
    bool m_unreachable = false; // the last step came back unable to reach the share
    // Whether the lock waits of the worker are given up (the wait hook reads it there).
    enum WaitsState { WaitsGoOn, GiveUpBeforeLeaving, Leaving, GiveUpAll };
    std::shared_ptr<std::atomic<int>> m_waits = std::make_shared<std::atomic<int>>(WaitsGoOn);

    QList<Step> m_held; // steps waiting for the ones before them
    void watchShare();
    void noteShareAnswer(bool unreachable);
    void submit(Step step);
    void releaseHeld();
};
