#pragma once

#include <QObject>
#include <functional>

class QWidget;

// The keyboard focus moving into or out of a control by a click or the Tab key, as the
// handlers named "focus gained" and "focus lost" expect. Switching to another window and
// back, a popup opening or the menu bar taking the keyboard raises neither; setting a
// control's text raises nothing.
namespace focus {
void onGained(QWidget* control, std::function<void()> handler);
void onLost(QWidget* control, std::function<void()> handler);
} // namespace focus
