#include "widgets/Window.h"

#include "widgets/Client.h"
#include "widgets/Colour.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

// A dialog-type window: on X11 only those carry the owner (WM_TRANSIENT_FOR) to the window manager.
Window::Window(Client& client) : QWidget(nullptr, Qt::Dialog), m_client(client)
{
}

void Window::showFront()
{
    show();
    raise();
    activateWindow();
}

void Window::centreOnScreen()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame, not only the client area, is centred; move() places the frame.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void Window::setOuterSize(int width, int height)
{
    // Its controls stand at fixed places: the window keeps its size (the desktop offers no
    // resizing), so none is cut off and no empty margin grows.
    setFixedSize(width - 2 * FrameWidth, height - CaptionHeight - 2 * FrameWidth);
}

void Window::showEvent(QShowEvent* event)
{
    // Owned by the main window: the window manager keeps it in front of the main window.
    // Shown while the main window is off the screen (the registration at start) it stands alone.
    QWidget* main = m_client.mainWindow();
    if (QWindow* own = windowHandle(); own && main)
        own->setTransientParent(main->isVisible() ? main->windowHandle() : nullptr);
    if (m_centred && !event->spontaneous())
        centreOnScreen();
    QWidget::showEvent(event);
}

void Window::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

QTimer* Window::makeTimer(int intervalMs, bool enabled)
{
    auto* timer = new QTimer(this);
    timer->setInterval(intervalMs);
    if (enabled)
        m_client.startTimer(timer);
    return timer;
}

QTimer* Window::makeTimer(const char* name, int intervalMs, bool enabled, std::function<void()> tick)
{
    QTimer* timer = makeTimer(intervalMs, enabled);
    timer->setObjectName(QLatin1String(name));
    connect(timer, &QTimer::timeout, this, std::move(tick));
    return timer;
}

// Every second, shown or hidden: nothing is set (and nothing repainted) while the window
// already shows the style colour.
void Window::followStyleColour()
{
    const Colour style = m_client.styleColour();
    if (colours::ownBackground(this) != style)
        colours::setBackground(this, style);
}

void Window::followStyleColour(std::initializer_list<QWidget*> labels)
{
    followStyleColour();
    const QColor text = colours::textOn(m_client.styleColour());
    for (QWidget* label : labels)
        if (label->palette().color(QPalette::Text) != text || label->palette().color(QPalette::WindowText) != text)
            colours::setText(label, text);
}
