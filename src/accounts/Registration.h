#pragma once

#include "store/formats/Lines.h"
#include "widgets/Window.h"

#include <functional>

namespace store {
class SharedFolder;
}

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The registration window, the first one a participant sees: creates a profile, goes on
// to the login, or leaves the program. Each of the three buttons first adds the
// participant's rating of the program to the rating journal.
class TReg : public Window {
    Q_OBJECT
public:
    explicit TReg(Client& client);

    // The initial texts that count as "left untouched".
    static const QString NamePrompt;
    static const QString PasswordPrompt;
    static const QString AboutPrompt;
    static const QString RatingPrompt;

    QGroupBox* GroupBox1 = nullptr; // "Создание нового профиля"
    QLineEdit* E1 = nullptr;        // profile name
    QLineEdit* E2 = nullptr;        // password, shown as "*"
    QLineEdit* E3 = nullptr;        // home address
    QLineEdit* E4 = nullptr;        // e-mail
    QPlainTextEdit* M1 = nullptr;   // about
    QPushButton* Button2 = nullptr; // "Подтвердить и сохранить"
    QPushButton* Button3 = nullptr; // "Отменить и выйти"
    QComboBox* CB = nullptr;        // the rating, an item or any typed text
    QGroupBox* GroupBox2 = nullptr; // "Загрузка созданного профиля"
    QPushButton* Button1 = nullptr; // "Смена пользователя"

    // Scratch list: the new profile, then the rating journal as last written.
    const store::Lines& scratch() const { return M2; }

    void Button2Click();
    void Button1Click();
    void Button3Click();
    void M1Change();

private:
    // Posts the rating's append; then follows on the GUI thread (done false on a failure).
    void appendRating(std::function<bool(const store::SharedFolder&)> before, std::function<void(bool done)> then,
                      QPushButton* button);

    store::Lines M2;
};
