#pragma once

#include "store/files/ProfileList.h"
#include "store/formats/Lines.h"
#include "widgets/Window.h"
#include "work/Queue.h"

#include <functional>
#include <memory>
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

    QPlainTextEdit* M1 = nullptr;   // the editor
    QPushButton* Button1 = nullptr; // "Загрузить"
    QPushButton* Button2 = nullptr; // "Сохранить"
    QPushButton* Button3 = nullptr; // "Найти первый"
    QPushButton* Button4 = nullptr; // "Найти следующий"
    QLineEdit* E1 = nullptr;        // profile name
    QLineEdit* E2 = nullptr;        // name pattern
    QLineEdit* E3 = nullptr;        // folder
    QPushButton* Button5 = nullptr; // "Найти всех и записать"
    QPushButton* Button6 = nullptr; // "ЗАБЛОКИРОВАТЬ"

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
    // The name typed in E1, when it is one (no "/", "\" or ":").
    std::optional<QString> typedName() const;
    // On the work queue: LocateFile finds the named profile's file.
    static bool found(const store::SharedFolder& folder, const std::optional<QString>& name);
    // On the work queue: "users/" + fileName.
    static store::Lines loadEntry(const store::SharedFolder& folder, const QString& fileName);
    // The editor takes the entry's lines.
    void showEntry(const QString& fileName, store::Lines lines);
    struct Read;
    void showRead(Read& read);
    // Posts a button's step; then follows also after a failure.
    void post(QPushButton* button, work::Queue::Work work, std::function<void()> then);

    // The open listing and the entry read last belong to the file work (the work queue).
    struct Search {
        store::Listing listing;
        QString entry;
    };
    std::shared_ptr<Search> m_search = std::make_shared<Search>();
    // The entry read last, as the window last heard of it.
    QString m_entry;
    // The profile whose file the editor's lines came from, while they still do.
    std::optional<QString> m_heldProfile;
    store::Lines m_lines; // the lines last put into the editor
    QString m_shownText;  // and the text they showed as
};
