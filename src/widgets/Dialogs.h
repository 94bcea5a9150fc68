#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// Every modal box and dialog of the program goes through this interface, so that tests
// answer them by script. Never call one while holding the shared folder's lock.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    enum class Button { Ok, No, Cancel };

    // Error box: stop icon, one OK button, titled "Razeve-Chat".
    virtual void error(const QString& text) = 0;
    // The same box beside the windows: not modal and not made active, so that what the member
    // types goes on where it was; it stays until its OK. One per text at a time.
    virtual void errorAside(const QString& text) = 0;
    // Information box: one OK button, titled "Razeve-Chat".
    virtual void information(const QString& text) = 0;
    // Error box with the buttons No and Cancel under the given title; closing it answers Cancel.
    virtual Button errorNoCancel(const QString& text, const QString& title) = 0;
    // Question box with the buttons Yes and No, titled "Razeve-Chat"; No is the default and
    // closing the box answers No. True for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // The colour picker, opened on initial; nothing when cancelled.
    virtual std::optional<QColor> chooseColour(const QColor& initial) = 0;

    struct SaveChoice {
        QString path;    // as the participant picked it
        int filterIndex; // index into the filters given
    };
    // The save-file dialog (Qt's own, not the desktop's); nothing when cancelled. It offers
    // the name last confirmed in it and replaces an existing file without asking.
    virtual std::optional<SaveChoice> saveFile(const QString& title, const QStringList& filters) = 0;
    // The folder dialog (Qt's own), opened in start; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& start) = 0;

    // The system's default beep.
    virtual void beep() = 0;
};

// The real boxes and dialogs (QMessageBox, QColorDialog, QFileDialog).
class QtDialogs : public Dialogs {
public:
    QtDialogs() = default;
    QtDialogs(const QtDialogs&) = delete;
    QtDialogs& operator=(const QtDialogs&) = delete;
    // Closes the boxes beside the windows that are still open.
    ~QtDialogs() override;
    void error(const QString& text) override;
    void errorAside(const QString& text) override;
    void information(const QString& text) override;
    Button errorNoCancel(const QString& text, const QString& title) override;
    bool askYesNo(const QString& text) override;
    std::optional<QColor> chooseColour(const QColor& initial) override;
    std::optional<SaveChoice> saveFile(const QString& title, const QStringList& filters) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& start) override;
    void beep() override;

private:
    QString m_lastSaveName;
    QHash<QString, QPointer<QWidget>> m_aside; // boxes beside the windows, by text
};

// Answers by script and records what was shown. Boxes return at once.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        enum Kind { Error, Information, ErrorNoCancel, Colour, Save, Folder, Beep, Question } kind;
        QString text;
        QString title;
        QColor initialColour;
        QStringList filters;
    };

    QList<Shown> shown;
    QQueue<std::optional<QColor>> colourAnswers;   // empty queue: cancelled
    QQueue<std::optional<SaveChoice>> saveAnswers; // empty queue: cancelled
    QQueue<Button> noCancelAnswers;                // empty queue: Cancel
    QQueue<bool> yesNoAnswers;                     // empty queue: No
    QQueue<std::optional<QString>> folderAnswers;  // empty queue: cancelled

    // Texts of the error and information boxes shown so far, in order.
    QStringList texts() const;
    void clear() { shown.clear(); }

    void error(const QString& text) override;
    // Recorded as an error box.
    void errorAside(const QString& text) override;
    void information(const QString& text) override;
    Button errorNoCancel(const QString& text, const QString& title) override;
    bool askYesNo(const QString& text) override;
    std::optional<QColor> chooseColour(const QColor& initial) override;
    std::optional<SaveChoice> saveFile(const QString& title, const QStringList& filters) override;
    // Records the title, and the start folder as the text.
    std::optional<QString> chooseFolder(const QString& title, const QString& start) override;
    void beep() override;
};
