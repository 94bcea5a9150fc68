#pragma once

#include <QString>

class Client;
class QWidget;

// The window services the start-up tick needs, over Qt: finding a top-level window by its
// exact caption, and taking the Close command away from it (its title bar's close button).
namespace windows {
// One of this client's windows whose caption is exactly caption, or nullptr. Looking only
// at the client's own windows keeps two clients in one test process apart.
QWidget* findTopLevel(const Client& client, const QString& caption);
// Removes the close button; the window's closeEvent refuses what still arrives.
void deleteCloseCommand(QWidget* window);
} // namespace windows
