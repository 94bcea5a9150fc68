#pragma once

#include <functional>

class QWidget;

// The keyboard focus moving between the controls of one window, as the handlers named
// "focus gained" and "focus lost" expect. A move is the window's focused control changing
// from one control to another: by a click, by the Tab key, or by a click into a window that
// was not active. Switching to another window and back, a popup or the menu bar that leaves
// the same control focused raises nothing; setting a control's text raises nothing.
//
// Each window also gets two things of the platform the program was made for: its first
// activation puts the focus on the first control of its tab order (running that control's
// focus-gained handler), and Enter presses the focused button, as Space does.
namespace focus {
void onGained(QWidget* control, std::function<void()> handler);
void onLost(QWidget* control, std::function<void()> handler);
// The control the window's first activation gives the focus to.
void setFirst(QWidget* control);
} // namespace focus
