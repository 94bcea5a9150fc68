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

// One running client: its shared folder, its boxes and dialogs, and the eleven windows,
// one instance each, named after the window. Created from the working folder at start,
// and from a temporary folder in tests (two can run side by side in one process).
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
    bool run(const std::function<void()>& steps, const QString& key = {});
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
    QList<QWidget*> windows() const;

    // Shows the main window maximised, as program start does.
    void start();

signals:
    void ended();

private:
    Options m_options;
    std::unique_ptr<store::SharedFolder> m_folder;
    store::AdminPassword m_admin;
    QHash<QString, QString> m_failing;   // key -> message last reported
    QSet<QString> m_open;                // messages whose box is open now
    bool m_ended = false;
};
