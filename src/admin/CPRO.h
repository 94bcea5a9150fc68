#pragma once

#include "widgets/Window.h"

class QLineEdit;
class QPushButton;
class QTimer;

// The administrator gate: asks for the administrator password and opens the profile editor.
class TCadm : public Window {
    Q_OBJECT
public:
    explicit TCadm(Client& client);

    // Shown when the installation has no administrator password.

    QLineEdit* E1 = nullptr;        // the password, shown as "#"
    QPushButton* Button1 = nullptr; // "Подтверждаю"
    QTimer* Timer1 = nullptr;       // colour following

    void Button1Click();
    void Timer1Timer();
};
