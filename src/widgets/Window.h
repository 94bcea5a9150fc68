#pragma once

#include <QWidget>
#include <functional>
#include <initializer_list>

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
    // a frame of FrameWidth on each side and a title bar of CaptionHeight. The size is fixed.
    void setOuterSize(int width, int height);
    static constexpr int FrameWidth = 4;
    static constexpr int CaptionHeight = 23;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A timer of this window, started now when enabled and the client runs its timers. It
    // ticks whether the window is shown or hidden.
    QTimer* makeTimer(int intervalMs, bool enabled);
    // The same, named name, each tick calling tick.
    QTimer* makeTimer(const char* name, int intervalMs, bool enabled, std::function<void()> tick);
    // Sets this window's background to the main window's StyleColour.
    void followStyleColour();
    // The same, and each label's text to the colour that stands out on it (colours::textOn).
    void followStyleColour(std::initializer_list<QWidget*> labels);

    Client& m_client;

private:
    bool m_centred = false;
};
