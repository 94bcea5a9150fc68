#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class Window;

// Building blocks of the secondary windows: window set-up, fonts, buttons, edits, tab order.
namespace controls {

// Whether a window lets what lies behind it show through: Alpha200 is the transparency
// of alpha 200 of 255.
enum class Opacity { Opaque, Alpha200 };

// Names the window, gives it its caption, its outer size, the window font
// (MS Sans Serif 8 pt) and its opacity.
void setUpWindow(Window* window, const char* name, const QString& caption, int outerWidth, int outerHeight,
                 Opacity opacity);

// Maps the Windows family names the windows ask for to installed faces of the same
// metrics, so texts take the room they were laid out for. Called once at start.
void substituteFonts();

// A font by family name and point size (substituteFonts maps the Windows family names).
QFont font(const char* family, int pointSize, bool bold = false, bool italic = false);

QPushButton* button(QWidget* parent, const char* name, const QRect& geometry, const QString& caption,
                    const QFont& font);
// The same for a button made elsewhere (one that a layout places): name, font, no default.
void setUpButton(QPushButton* button, const char* name, const QFont& font);
QLineEdit* lineEdit(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                    bool readOnly = false);

// A password field: every character shown as mask, whatever the style's own mask character
// is. Its text cannot be copied out (Qt's password mode).
void maskInput(QLineEdit* field, char mask);

// Tab order in the order given; the first control is where the window's first activation
// puts the focus.
void tabOrder(const QList<QWidget*>& controls);

// A multi-line field whose Enter key breaks no line (Ctrl+Enter does): Enter is the
// window's, not the field's.
void enterBreaksNoLine(QPlainTextEdit* field);

// A multi-line field's text as typed: lines joined by "\n", no blanks replaced.
QString plainText(const QPlainTextEdit* field);

} // namespace controls
