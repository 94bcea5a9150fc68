#pragma once

#include "store/formats/Lines.h"
#include "widgets/Window.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The complaint window: announces a complaint in the chat, takes one point from the
// participant complained about and adds a record to the complaint journal.
class TBANNER : public Window {
    Q_OBJECT
public:
    explicit TBANNER(Client& client);

    QLineEdit* E1 = nullptr;        // the name complained about
    QPlainTextEdit* M3 = nullptr;   // the comment
    QPushButton* Button1 = nullptr; // "Пожаловаться"
    QPushButton* Button2 = nullptr; // "Передумать"
    QPushButton* Button3 = nullptr; // "Отказаться"
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Timer1Timer();

private:
    store::Lines M1; // the target's profile as last written
    store::Lines M2; // the complaint journal as last written
};
