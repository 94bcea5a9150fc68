#pragma once

#include "store/formats/Lines.h"
#include "widgets/Window.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The participant information window: state, score, rank and the free-text lines of
// any profile, read on request. It writes nothing.
class TPPos : public Window {
    Q_OBJECT
public:
    explicit TPPos(Client& client);

    QLineEdit* E1 = nullptr;        // the name to look up
    QLineEdit* E2 = nullptr;        // state
    QLineEdit* E3 = nullptr;        // Total
    QLineEdit* E4 = nullptr;        // rank title
    QLineEdit* E5 = nullptr;        // extra line
    QLineEdit* E6 = nullptr;        // home address
    QLineEdit* E7 = nullptr;        // e-mail
    QLineEdit* E8 = nullptr;        // about
    QPushButton* Button1 = nullptr; // "Проверить"
    QProgressBar* P1 = nullptr;
    QTimer* Timer1 = nullptr;

    void Button1Click();
    void Timer1Timer();

private:
    store::Lines M1; // the profile last read
};
