#pragma once

#include "store/AdminPassword.h"
#include "store/Error.h"
#include "store/SharedFolder.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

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
        QString root;                  // the shared folder
        Dialogs* dialogs = nullptr;    // not owned
        QString adminSettingsPath = store::AdminPassword::defaultSettingsPath();
        bool runTimers = true;         // tests that drive ticks by hand switch the timers off
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        QLocale locale = QLocale::system();
        // A tick that draws lines another client wrote asks for attention (the window
        // manager's urgency hint) while the main window is inactive.
        bool notifyAttention = true;
        std::function<void(QWidget*)> alert;   // how attention is asked for; QApplication::alert when empty
    };

    explicit Client(Options options);
    ~Client() override;

    // StyleColour, the main window's style colour, for the windows that follow it.
    virtual Colour styleColour() const = 0;
    // The main window, once made.
    QWidget* mainWindow() const;

    const store::SharedFolder& folder() const { return *m_folder; }
    Dialogs& dialogs() const { return *m_options.dialogs; }
    const store::AdminPassword& adminPassword() const { return m_admin; }
    // The journals' time stamp, now.
    QString timeStamp() const;
    QDateTime now() const { return m_options.now(); }
    // Asks for attention to the window, when the options allow it.
    void requestAttention(QWidget* window) const;

    // Runs a handler's or tick's steps; a StoreError ends them and is reported here.
    // A source named by key (a timer's tick) reports a given failure once until the
    // source runs clean again, so a cause that recurs every tick shows one box.
    // While a step waits for the lock between clients the windows paint, but no handler
    // runs inside it: a tick (keyed) that comes meanwhile is dropped, as its timer brings
    // it again; other steps are kept (a copy of steps: they must not refer to the caller's
    // locals) and run once the waiting step is done. Both then return false.
    bool run(const std::function<void()>& steps, const QString& key = {});
    // A step of this client is waiting for the lock now.
    bool waitingForLock() const { return m_waiting; }
    void report(const store::StoreError& error, const QString& key = {});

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
    // The root calls this once every window is made.
    void windowsMade();

signals:
    void ended();

private:
    QList<QWidget*> m_windows;
    Options m_options;
    std::unique_ptr<store::SharedFolder> m_folder;
    store::AdminPassword m_admin;
    QHash<QString, QString> m_failing;   // key -> message last reported
    QSet<QString> m_open;                // messages whose box is open now
    bool m_ended = false;
    bool m_waiting = false;              // a step waits for the lock (its hook paints)
    QList<std::function<void()>> m_deferred;   // steps that came during that wait
    bool m_runningDeferred = false;

    void waitForLock();
    void waitEnded();
    void runDeferred();
};
