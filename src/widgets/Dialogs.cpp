/*
 * Puts messages, questions and choosers to the user in two interchangeable ways. QtDialogs shows
 * real dialogs: the caller waits in exec() while events go on being handled, except in
 * errorAside(), which returns at once and leaves its box open. ScriptedDialogs opens nothing: it
 * appends every call to shown and takes the answers from queues that must be filled before the
 * call. In both, a cancelled chooser is nullopt, and an empty queue counts as a cancel or a No.
 */
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
const QString ProgramTitle = QStringLiteral("Razeve-Chat");

// Looked up at each call, so a box raised from within another dialog gets that dialog as its
// parent. Null when no window of the program is active; the box then has no parent.
QWidget* activeParent()
{
    return QApplication::activeWindow();
}
} // namespace

void QtDialogs::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, ProgramTitle, text, QMessageBox::Ok, activeParent());
    box.exec();
}

void QtDialogs::errorAside(const QString& text)
{
    // A text never shown and one whose box was closed both give null here, because closing deletes
    // the box and QPointer then clears itself. Only a box that still exists holds back a new one.
    if (m_aside.value(text))
        return; // the same text is on the screen already
    // On the heap and without a parent: it has to outlast this call, and closing whichever window
    // is active now must not take it along.
    auto* box = new QMessageBox(QMessageBox::Critical, ProgramTitle, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without this the box would take the keyboard focus from the window the user is typing in.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    // Entries of closed boxes stay in the map until the next new text arrives; dropping them here
    // keeps the map from growing with every different message.
    m_aside.removeIf([](const auto& entry) { return entry.value().isNull(); }); // closed since
    m_aside.insert(text, box);
    box->show();
}

QtDialogs::~QtDialogs()
{
    // Boxes still open have no parent to delete them. Entries of closed ones are null, and
    // deleting null does nothing.
    for (const QPointer<QWidget>& box : std::as_const(m_aside))
        delete box.data();
}

void QtDialogs::information(const QString& text)
{
    QMessageBox box(QMessageBox::Information, ProgramTitle, text, QMessageBox::Ok, activeParent());
    box.exec();
}

Dialogs::Button QtDialogs::errorNoCancel(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::No | QMessageBox::Cancel, activeParent());
    // Escape and the window's close button count as Cancel, so No is returned only when that
    // button was pressed.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::No ? Button::No : Button::Cancel;
}

bool QtDialogs::askYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Question, ProgramTitle, text, QMessageBox::Yes | QMessageBox::No, activeParent());
    // Enter on the freshly opened box and Escape both answer No; Yes takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QColor> QtDialogs::chooseColour(const QColor& initial)
{
    QColorDialog dialog(initial, activeParent());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Cancelling gives nullopt rather than the initial colour, so the caller can tell it from
    // confirming that colour unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<Dialogs::SaveChoice> QtDialogs::saveFile(const QString& title, const QStringList& filters)
{
    QFileDialog dialog(activeParent(), title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file is replaced without a question; the name last confirmed is offered again.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    // The stored name is a full path, so the dialog also opens in the folder of the last save. A
    // cancelled dialog leaves it as it was.
    if (!m_lastSaveName.isEmpty())
        dialog.selectFile(m_lastSaveName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_lastSaveName = dialog.selectedFiles().constFirst();
    // The second value is the chosen filter's position in the caller's list: 1 for the second of
    // two filters, -1 if it is not in the list.
    return SaveChoice{m_lastSaveName, int(filters.indexOf(dialog.selectedNameFilter()))};
}

std::optional<QString> QtDialogs::chooseFolder(const QString& title, const QString& start)
{
    // Qt's own dialog on every system, as the other dialogs: its texts are Russian (Qt's own
    // translation), where the system's (on Windows the shell's folder picker) speaks the
    // system's language. A network folder is typed into its line (\\server\share\chat) or
    // reached through a drive letter it is mapped to.
    const QString folder = QFileDialog::getExistingDirectory(
        activeParent(), title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void QtDialogs::beep()
{
    QApplication::beep();
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    // Questions, choosers and beeps are left out; messages from errorAside() are included, as they
    // are recorded as Error.
    for (const Shown& s : shown)
        if (s.kind == Shown::Error || s.kind == Shown::Information || s.kind == Shown::ErrorNoCancel)
            out << s.text;
    return out;
}

void ScriptedDialogs::error(const QString& text)
{
    shown.append({Shown::Error, text, ProgramTitle, {}, {}});
}

void ScriptedDialogs::errorAside(const QString& text)
{
    // Repeated texts are recorded every time, where QtDialogs would show just one box while the
    // first is open.
    error(text);
}

void ScriptedDialogs::information(const QString& text)
{
    shown.append({Shown::Information, text, ProgramTitle, {}, {}});
}

Dialogs::Button ScriptedDialogs::errorNoCancel(const QString& text, const QString& title)
{
    shown.append({Shown::ErrorNoCancel, text, title, {}, {}});
    // Answers are used up in the order they were queued.
    return noCancelAnswers.isEmpty() ? Button::Cancel : noCancelAnswers.dequeue();
}

std::optional<QColor> ScriptedDialogs::chooseColour(const QColor& initial)
{
    shown.append({Shown::Colour, {}, {}, initial, {}});
    // The queue holds optionals, so a cancel can be scripted between two colours by queueing
    // nullopt.
    return colourAnswers.isEmpty() ? std::nullopt : colourAnswers.dequeue();
}

std::optional<Dialogs::SaveChoice> ScriptedDialogs::saveFile(const QString& title, const QStringList& filters)
{
    shown.append({Shown::Save, {}, title, {}, filters});
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.dequeue();
}

std::optional<QString> ScriptedDialogs::chooseFolder(const QString& title, const QString& start)
{
    // The start folder goes into the field that holds the message text in other entries.
    shown.append({Shown::Folder, start, title, {}, {}});
    return folderAnswers.isEmpty() ? std::nullopt : folderAnswers.dequeue();
}

bool ScriptedDialogs::askYesNo(const QString& text)
{
    shown.append({Shown::Question, text, ProgramTitle, {}, {}});
    // The emptiness test has to come first, since dequeue() needs an element; with nothing queued
    // the answer is No.
    return !yesNoAnswers.isEmpty() && yesNoAnswers.dequeue();
}

void ScriptedDialogs::beep()
{
    shown.append({Shown::Beep, {}, {}, {}, {}});
}
