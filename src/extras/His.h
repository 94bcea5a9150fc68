#pragma once

#include "store/files/SharedFolder.h"
#include "store/formats/Lines.h"
#include "widgets/Window.h"

#include <QStringList>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The version history window: the text of each of six versions from "History.fil", and
// the participants' comments in "Comments.fil".
class Thist : public Window {
    Q_OBJECT
public:
    explicit Thist(Client& client);

    QPushButton* Button1 = nullptr; // "v.1.0" ... "v.4.0": lines 0 to 5 of the history
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPlainTextEdit* M1 = nullptr;   // the version text
    QPlainTextEdit* M2 = nullptr;   // the comments
    QLineEdit* Edit1 = nullptr;     // the new comment
    QPushButton* Button7 = nullptr; // "<- Добавить ->"
    QTimer* Timer1 = nullptr;       // the one-shot comments load

    // The history as loaded at the last opening (the hidden line list M3).
    const store::Lines& historyLines() const { return M3; }
    // The comments as M2 holds them now, the participant's edits included.
    store::Lines commentLines() const;

    // The opening by the main menu: shows the window, loads the history, and starts the
    // timer that loads the comments a second later. Throws StoreError.
    void open();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Timer1Timer();
    void Edit1Change();
    void Button7Click();

private:
    void showVersion(int line);
    // What a comment's write works on, on the work queue, and leaves for the window.
    struct PendingWrite {
        std::optional<store::FileIdentity> identity;
        QStringList pending;
        std::optional<store::Lines> shown;
    };
    // added: how many of the pending comments the press that calls it added.
    static void writePending(const store::SharedFolder& folder, PendingWrite& write, const store::Lines& before,
                             qsizetype added);
    void setCommentLines(store::Lines lines);

    store::Lines M3;
    // M2's lines as last set; valid while the participant has not edited M2.
    store::Lines m_comments;
    // What "Comments.fil" was when this window last loaded or wrote it (nothing: missing).
    std::optional<store::FileIdentity> m_identity;
    // Comments added here that no write has yet reached the file with.
    QStringList m_pending;
};
