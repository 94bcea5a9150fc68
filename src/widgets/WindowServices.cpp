#include "widgets/WindowServices.h"

#include "widgets/Client.h"

#include <QWidget>

namespace windows {

QWidget* findTopLevel(const Client& client, const QString& caption)
{
    for (QWidget* w : client.windows())
        if (w && w->isWindow() && w->windowTitle() == caption)
            return w;
    return nullptr;
}

void deleteCloseCommand(QWidget* window)
{
    const bool visible = window->isVisible();
    const Qt::WindowStates state = window->windowState();
    Qt::WindowFlags flags = window->windowFlags();
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
    flags &= ~Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    // Changing the flags hides a window and makes a new one on the screen: put it back as it
    // was, maximised included.
    window->setWindowState(state);
    if (visible)
        window->show();
}

} // namespace windows
