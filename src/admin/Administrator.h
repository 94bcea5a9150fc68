#pragma once

#include "widgets/Window.h"
#include "store/Lines.h"
#include "store/ProfileList.h"

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The profile editor: loads a profile file into a free-text editor, writes it back, lists
// the files of a folder and blocks a profile. It checks nothing about the lines it writes.
class TAdmin : public Window {
    Q_OBJECT
public:
    explicit TAdmin(Client& client);

    QPlainTextEdit* M1 = nullptr;    // the editor
    QPushButton* Button1 = nullptr;  // "Загрузить"
    QPushButton* Button2 = nullptr;  // "Сохранить"
    QPushButton* Button3 = nullptr;  // "Найти первый"
    QPushButton* Button4 = nullptr;  // "Найти следующий"
    QLineEdit* E1 = nullptr;         // profile name
    QLineEdit* E2 = nullptr;         // name pattern
    QLineEdit* E3 = nullptr;         // folder
    QPushButton* Button5 = nullptr;  // "Найти всех и записать"
    QPushButton* Button6 = nullptr;  // "ЗАБЛОКИРОВАТЬ"

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

    // The editor's lines: as loaded while the text is untouched, else the text as edited.
    store::Lines editorLines() const;
    void setEditorLines(store::Lines lines);

    // The entry "Найти первый" or "Найти следующий" read last.
    const QString& rememberedEntry() const { return m_entry; }

private:
    // The profile named in E1, when the name is one (no "/", "\" or ":") and LocateFile
    // finds its file; nothing otherwise.
    std::optional<QString> foundName() const;
    // Loads "users/" + fileName into the editor.
    void loadEntry(const QString& fileName);

    store::Listing m_listing;
    QString m_entry;
    // The profile whose file the editor's lines came from, while they still do.
    std::optional<QString> m_heldProfile;
    store::Lines m_lines;      // the lines last put into the editor
    QString m_shownText;       // and the text they showed as
};
