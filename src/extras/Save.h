#pragma once

#include "widgets/Window.h"

class QPushButton;
class QTimer;

// The log export window: writes the chat view's lines to a file the participant picks,
// with ".txt" or ".fil" appended whatever the name ends in.
class TSCB : public Window {
    Q_OBJECT
public:
    explicit TSCB(Client& client);

    // The save dialog's filters, in Qt's "description (pattern)" form.
    static const QString TextFilter; // "Textfile", "*.fil"
    static const QString FilFilter;  // "Fixed Information Lines", "*.fil"

    QPushButton* Button1 = nullptr; // ".txt"
    QPushButton* Button2 = nullptr; // ".fil"
    QTimer* Timer1 = nullptr;

    void Button1Click();
    void Button2Click();
    void Timer1Timer();

private:
    void exportView(const QString& filter, const QString& extension);
};
