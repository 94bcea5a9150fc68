#pragma once

#include "store/files/ChatLog.h"
#include "store/files/Profile.h"
#include "store/formats/Lines.h"
#include "widgets/Client.h"
#include "widgets/Colour.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <atomic>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class LogView;

// The main window: the chat view, the nickname and message lines, the buttons that send
// and open the other windows, the status displays, the chat-time clock and the main menu.
class TCAT : public QMainWindow {
    Q_OBJECT
public:
    explicit TCAT(Client& client);
    ~TCAT() override;

    static const QString Caption;

    // Client state.
    QString CurrentUser;
    bool ChatShown = false;
    QString PreviousNick;

    // The profile buffer: the current profile's lines as last loaded.
    store::Lines PP;

    // The chat view as a line list: a copy built on demand (M1 holds the log's bytes once),
    // for other windows and tests; the view's own steps never need it.
    store::Lines viewLines() const;
    qsizetype viewLineCount() const;
    // Replaces the chat view's lines. refreshBlank: the lines end with the empty line a
    // refresh appends. The next reload reads the log whole.
    void setViewLines(store::Lines lines, bool refreshBlank = false);

    // Appends an announcement line to the chat view and writes it to the chat log without
    // losing what other clients wrote since the view was loaded; the write runs on the work
    // queue. after(written) follows on the GUI thread; a failure is reported after it. False
    // when not started (once is pending).
    bool announce(const QByteArray& line, std::function<void(bool written)> after = {}, QWidget* busy = nullptr,
                  const void* once = nullptr);

    // This client's own lines written to the log by a step on the work queue, then shown: the
    // view catches up through the follower, reading only what was added since its last look
    // (no full reread). Lines that did not reach the log are shown in the view only, until
    // the next reload: after the view's lines, or with afterLog after the log's as they are
    // now. afterLog: the lines follow the log directly (sending), not the refresh's empty line.
    struct OwnWrite {
        bool show = true;     // the view takes the lines (false: nothing changed, e.g. no lock)
        bool written = false; // the lines reached the log
    };
    // write runs on the work queue with the view's lines (when withView) for a log that has
    // to be made new, and whether the view ends with the refresh's empty line; a write that
    // throws says in own how far it got. step carries then, key, once and busy.
    using WriteOwn = std::function<void(const store::SharedFolder& folder, const store::ViewCopy& view,
                                        bool viewEndsWithRefreshBlank, OwnWrite& own)>;
    bool writeOwnLines(store::Lines lines, bool afterLog, bool withView, WriteOwn write, Client::Step step);

    // The view ends with the empty line a refresh appends.
    bool viewEndsWithRefreshBlank() const { return m_viewRefreshBlank; }

    // StyleColour: the colour of col (the window's while col has none of its own).
    Colour styleColour() const;

    // Controls, bottom of the stacking order first.
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QPlainTextEdit* col = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    LogView* M1 = nullptr;
    QLineEdit* M2 = nullptr;
    QLineEdit* M3 = nullptr;
    QPushButton* B1 = nullptr;
    QProgressBar* R1 = nullptr;
    QPushButton* B3 = nullptr;
    QPushButton* B2 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Panel3 = nullptr;
    QPushButton* B4 = nullptr;
    QComboBox* CB1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    // The chat-time clock inside GroupBox2 and its unit letters.
    QLabel* P1 = nullptr;
    QLabel* P2 = nullptr;
    QLabel* P3 = nullptr;
    QLabel* Hours = nullptr;
    QLabel* Minutes = nullptr;
    QLabel* Seconds = nullptr;

    // Main menu.
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr;  // "Окно чата"
    QMenu* N6 = nullptr;  // "Стили"
    QMenu* N17 = nullptr; // "Дополнительно"
    QMenu* N8 = nullptr;  // "Помощь"
    QAction *N2 = nullptr, *N3 = nullptr, *N16 = nullptr, *N15 = nullptr, *N5 = nullptr;
    QAction *N7 = nullptr, *N4 = nullptr, *N9 = nullptr, *N10 = nullptr, *N11 = nullptr, *N12 = nullptr, *N14 = nullptr,
            *N13 = nullptr, *N21 = nullptr, *N31 = nullptr, *N29 = nullptr, *N30 = nullptr;
    QAction *N18 = nullptr, *N19 = nullptr, *N20 = nullptr, *N28 = nullptr, *N27 = nullptr;
    // "Дополнительно": desktop notifications of new messages on or off (checked: on).
    QAction* NNotify = nullptr;
    QAction *N23 = nullptr, *N24 = nullptr, *N25 = nullptr, *N26 = nullptr, *N22 = nullptr;

    // Timers: the refresh cycle, the start-up tick, the chat-time clock.
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Time = nullptr;

    // The colour dialog's last confirmed colour (it opens on white the first time).
    QColor Color1 = QColor(255, 255, 255);

    // Handlers.
    void Timer1Timer();
    void Timer2Timer();
    void TimeTimer();
    void B1Click();
    void dm2Click();
    void CNClick();
    void dm1Click();
    void Panel1Click();
    void CB1Change();
    void B2Click();
    void Button1Click();
    void B4Click();
    // Menu.
    void N2Click();
    void N3Click();
    void N16Click();
    void N5Click();
    // What leaving writes: the profile's state line "1" (absent) unless it is blocked.
    // Fails with the store's messages.
    // The file work of marking the current profile absent, as leaving does; none for a
    // blocked profile.
    work::Queue::Work absentWork() const;
    // Leaves the chat as the program ends ("ВЫХОД", the session's end): the steps already
    // posted are carried out and the profile marked absent, within graceMs (Client::
    // finishBeforeEnd); the texts of the sends that did not get out by then are kept in the
    // client's settings, and the next start puts them back into the message line with a
    // note. reportFailure: a profile that cannot be marked absent says so in a box.
    void leave(int graceMs, bool reportFailure);
    // Keeps the texts of the sends that did not get out for the next start (leave does it).
    // A send whose work started and has not come back may have landed: the note says so.
    void keepUnsent();
    void N7Click();
    void N4Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N21Click();
    void N31Click();
    void N30Click();
    void N18Click();
    void N19Click();
    void N20Click();
    void N27Click();
    void NNotifyClick(bool on);
    void N23Click();
    void N24Click();
    void N25Click();
    void N22Click();

    // The chat view's text size in points: the window's (8) until the member makes it larger
    // or smaller (Ctrl+plus, Ctrl+minus, Ctrl+0 back to the window's), kept in the client's
    // settings between runs.
    int viewPointSize() const;
    static constexpr int ViewPointSizeMin = 6;
    static constexpr int ViewPointSizeMax = 28;
    // keep: written to the settings.
    void setViewPointSize(int pointSize, bool keep);

    // Whether the title bar's close button is refused (from the start-up tick on).
    bool closeRefused() const { return m_closeRefused; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void layOut();
    void buildZoom();
    void buildMenu();
    void keepMenuColours();

public:
    // A style command: StyleColour and the background of M1, M2 and M3.
    void setStyle(const Colour& style, const Colour& fields);

private:
    // The follower of the chat log belongs to the file work: only steps on the work queue
    // touch it. It forgets what it saw when the view was replaced since (a new generation).
    // The tick's reader of the current profile goes with it.
    struct LogFollow {
        store::ChatLogFollower log;
        quint64 generation = 0;
        store::ProfileReader profile;
    };
    using LogSeen = std::optional<store::ChatLogFollower::Result>;
    // On the work queue: the follower's look at the log now.
    static store::ChatLogFollower::Result followLog(LogFollow& follow, quint64 generation,
                                                    const store::SharedFolder& folder,
                                                    store::SharedFolder::StatAhead* ahead = nullptr);
    // On the work queue, after this client's own write: the look that catches the view up;
    // nothing when the log cannot be read now (the next tick reports it).
    static LogSeen catchUpLook(LogFollow& follow, quint64 generation, const store::SharedFolder& folder);

    // The tick's steps after its file work: seen is what the work found, in step order.
    struct TickSeen;
    // Posts the sweep of old temporary files every few minutes.
    void sweepLeftovers();
    qint64 m_lastSweepMs = -1;
    void refreshSteps(const TickSeen& seen);
    void reloadChat(const store::ChatLogFollower::Result& r);
    // A Replaced result into the view; endOnly: the log's end alone, the whole log to come.
    void takeWholeLog(QByteArray bytes, bool endOnly);
    bool m_viewEndOnly = false; // the view's log part is the log's end alone
    // After this client wrote own (the bytes it appended): the view takes what the log
    // gained (seen), its own lines and any another client wrote just before them. True when
    // own arrived.
    bool catchUp(const QByteArray& own, LogSeen seen);
    void showOwnLines(const store::Lines& lines, bool written, bool afterLog, LogSeen seen, quint64 generation);
    // Lines another client wrote were drawn: ask for attention while the window is inactive,
    // and raise a desktop notification of what they say first, once per burst.
    void noticeOtherClientsLines(QByteArrayView lines);
    // When lines of another client last came in while the window was inactive (monotonic ms;
    // -1: not since the window was last active).
    qint64 m_otherLinesAtMs = -1;
    // The share's state in the status line.
    void showShareState();
    // The status line's mark while a send is pending.
    void showSending();
    // The sends posted whose step has not come back, oldest first.
    struct SendState {
        std::atomic<bool> began{false}; // its work started (set on the worker)
        bool givenUp = false;           // its wait for the lock was given up as the program ends
    };
    struct Sending {
        QString text;
        std::shared_ptr<SendState> state;
    };
    QList<Sending> m_sending;
    // The texts of the sends given up as the program ends, and the sends still pending then,
    // kept for the next start; that start puts them back with a note.
    QStringList m_unsent;
    void restoreUnsent();
    QString m_unsentNote;
    bool m_leaving = false;
    qint64 m_sendingSerial = 0; // sends posted so far: the newest pending one's number
    QLabel* m_sendingMark = nullptr;
    void buildStatusLine();
    // Sets a clock panel's text only when it changes (no repaint otherwise).
    static void setDigits(QLabel* panel, qint64 value);

    Client& m_client;
    bool m_viewRefreshBlank = false;
    bool m_loadedOnce = false;
    std::shared_ptr<LogFollow> m_follower = std::make_shared<LogFollow>();
    quint64 m_viewGeneration = 0;
    // The chat-time clock counts from this origin of a monotonic clock (ms).
    qint64 m_clockOrigin = 0;
    bool m_closeRefused = false;
    // Shown maximised until the participant restores the window.
    bool m_keepMaximised = true;
};
