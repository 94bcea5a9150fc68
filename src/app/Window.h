#pragma once

#include <QWidget>

class Client;
class QTimer;

// A secondary window: created once, only shown and hidden. Closing it by its close box
// hides it; its controls keep their contents.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(Client& client);

    Client& client() const { return m_client; }

    // Shown without modality and brought to the front.
    void showFront();
    // Centred on the primary screen, as the windows that say so are when shown.
    void centreOnScreen();
    // Centres the window each time the program shows it.
    void setCentredWhenShown(bool centred) { m_centred = centred; }
    // The window's outer size as a desktop draws it; the client area is what remains inside
    // a frame of FrameWidth on each side and a title bar of CaptionHeight.
    void setOuterSize(int width, int height);
    static constexpr int FrameWidth = 4;
    static constexpr int CaptionHeight = 23;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The 1000 ms colour-following timer of the windows that follow the style colour;
    // it sets the window's background to StyleColour at every tick, shown or hidden.
    QTimer* makeTimer(int intervalMs, bool enabled);
    // Sets this window's background to the main window's StyleColour.
    void followStyleColour();

    Client& m_client;

private:
    bool m_centred = false;
};
