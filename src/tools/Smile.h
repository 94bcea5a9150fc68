#pragma once

#include "widgets/Window.h"

class QPushButton;
class QTimer;

// The quick messages window: phrase buttons set the main window's message line, emoticon
// buttons add to its end, action buttons post a line about the participant to the chat.
class TQM : public Window {
    Q_OBJECT
public:
    explicit TQM(Client& client);

    // Emoticons.
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
                *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr;
    // Phrases.
    QPushButton *Button10 = nullptr, *Button11 = nullptr, *Button12 = nullptr, *Button13 = nullptr, *Button14 = nullptr,
                *Button15 = nullptr, *Button16 = nullptr, *Button17 = nullptr, *Button18 = nullptr, *Button19 = nullptr,
                *Button24 = nullptr, *Button25 = nullptr, *Button26 = nullptr;
    // Actions, and "Выход".
    QPushButton *Button20 = nullptr, *Button21 = nullptr, *Button22 = nullptr, *Button23 = nullptr;
    QTimer* Timer1 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();
    void Button24Click();
    void Button25Click();
    void Button26Click();
    void Timer1Timer();

private:
    // The message line's text becomes the phrase (the focus stays where it is).
    void setPhrase(const QString& phrase);
    // The emoticon goes at the end of the message line's text.
    void addEmoticon(const QString& emoticon);
    // Posts nickname + ending to the chat log and hides the window; nothing at all
    // while the current profile is blocked.
    void act(const QString& ending);
};
