#pragma once

class QWidget;

namespace accessibility {

// The program's own interfaces to assistive technology (an editable list named by its name,
// not its text): installed before the first window is made, as Qt keeps the first interface
// it hands out for a control.
void installInterfaces();

// Gives every field and button of the window that has no accessible name one, in Russian:
// what is written on it (a button's caption, a group's title), else the caption of the label
// beside it or above it, else its hint; a hint that is not the name becomes the description.
// Screen readers then say what a control is and what it is for.
void nameControls(QWidget* window);

// The window is a dialog to assistive technology (a secondary window of the program).
void markAsDialog(QWidget* window);

} // namespace accessibility
