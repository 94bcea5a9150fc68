/*
 * Gives secondary windows their shared behaviour: placing and showing, hiding in place of closing,
 * timers started through the client, and colours taken from the main window's current style.
 */
#include "app/Window.h"

#include "app/Client.h"
#include "app/Colour.h"
#include "chat/CHAT.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

Window::Window(Client& client) : QWidget(nullptr), m_client(client)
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
    // An outer size of 400 by 300 leaves a client area of 392 by 269.
    resize(width - 2 * FrameWidth, height - CaptionHeight - 2 * FrameWidth);
}

void Window::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // skipping them keeps the window where the participant moved it.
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

void Window::followStyleColour()
{
    // CAT must already exist here; Program creates it before the other windows.
    colours::setBackground(this, m_client.CAT->styleColour());
}

void Window::followStyleColour(std::initializer_list<QWidget*> labels)
{
    // Read once, so the background and the label text come from the same colour.
    const Colour style = m_client.CAT->styleColour();
    colours::setBackground(this, style);
    const QColor text = colours::textOn(style);
    for (QWidget* label : labels)
        colours::setText(label, text);
}
