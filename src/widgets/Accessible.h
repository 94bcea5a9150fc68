#pragma once

class QWidget;

namespace accessibility {

// Gives every field and button of the window that has no accessible name one, in Russian:
// its hint, else its caption, else the caption of the label beside it or above it. Screen
// readers then say what a control is for.
void nameControls(QWidget* window);

// The window is a dialog to assistive technology (a secondary window of the program).
void markAsDialog(QWidget* window);

} // namespace accessibility
