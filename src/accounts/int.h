#pragma once

#include "store/formats/Lines.h"
#include "widgets/Window.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login window: makes an existing, unblocked profile the one this client works
// under, marks it present in the shared folder and puts its name into the nickname line.
class TIntP : public Window {
    Q_OBJECT
public:
    explicit TIntP(Client& client);

    QLabel* Label1 = nullptr; // "ИМЯ"
    QLineEdit* name = nullptr;
    QLabel* Label2 = nullptr;  // "ПАРОЛЬ"
    QLineEdit* pas = nullptr;  // shown as "*"
    QPushButton* OK = nullptr; // "Подтвердить"
    QPushButton* NO = nullptr; // "Отменить"
    QTimer* Timer1 = nullptr;  // colour following, 1000 ms

    // The profile of the name field as last read or written.
    const store::Lines& profileLines() const { return M1; }

    void OKClick();
    void NOClick();
    void nameChange();
    void pasChange();
    void Timer1Timer();

private:
    store::Lines M1;
    // A login of this client made CurrentUser current (it was no start-up default).
    bool m_loggedIn = false;
};
