#include "app/WindowServices.h"

#include "app/Client.h"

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
    Qt::WindowFlags flags = window->windowFlags();
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinMaxButtonsHint;
    flags &= ~Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    // Changing the flags hides a window; put it back as it was.
    if (visible)
        window->show();
}

} // namespace windows
