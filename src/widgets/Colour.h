#pragma once

#include <QColor>
#include <QPalette>
#include <optional>

class QWidget;

// A colour as the windows keep it: an RGB triple, or a reference to a system colour
// that follows the desktop's scheme. Only the RGB triple (0, 0, 0) is exactly black.
class Colour {
public:
    static Colour rgb(int r, int g, int b) { return Colour(QColor(r, g, b)); }
    static Colour fromQColor(const QColor& c) { return Colour(QColor(c.red(), c.green(), c.blue())); }
    static Colour buttonFace() { return Colour(QPalette::Button); }
    static Colour buttonHighlight() { return Colour(QPalette::Light); }

    bool isSystem() const { return !m_rgb.has_value(); }
    QPalette::ColorRole systemRole() const { return m_role; }
    // The RGB triple (0, 0, 0); a system colour never is, whatever it looks like.
    bool isExactlyBlack() const { return m_rgb && *m_rgb == QColor(0, 0, 0); }
    // What it looks like now.
    QColor resolved() const;
    bool operator==(const Colour& o) const { return m_rgb == o.m_rgb && (m_rgb || m_role == o.m_role); }

private:
    explicit Colour(QColor c) : m_rgb(c) { }
    explicit Colour(QPalette::ColorRole role) : m_role(role) { }
    std::optional<QColor> m_rgb;
    QPalette::ColorRole m_role = QPalette::Button;
};

// Background and text colours of a control. A control without a colour of its own shows
// its parent's: ownBackground() is nothing until setBackground() gives it one. Whatever paints
// a background paints the text on it readable (textOn), so no colour leaves a text unread.
namespace colours {
void setBackground(QWidget* w, const Colour& c);
// Paints the colour without making it the control's own (a control that shows its parent's),
// with the text drawn on it in textOn's colour; the controls inside that keep a text colour of
// their own (setOwnText) have it adjusted to the new background.
void paintBackground(QWidget* w, const QColor& c);
std::optional<Colour> ownBackground(const QWidget* w);
// The colour the control shows: its own, else its parent's, up to the window's.
Colour background(const QWidget* w);
void setText(QWidget* w, const QColor& c);
QColor text(const QWidget* w);
// A text colour of the control's own (the clock's blue), shown as readableOn the background
// painted behind the control, now and whenever that background is painted again.
void setOwnText(QWidget* w, const QColor& own);
// The colour painted behind the control: its own background when it fills one, else the
// nearest enclosing control's that does, up to the window's.
QColor paintedBehind(const QWidget* w);

// Relative luminance (0 black to 1 white) and the contrast ratio of two colours (1 to 21), by
// the WCAG 2 formulas.
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);
// The least contrast a text keeps against its background.
constexpr double ReadableContrast = 4.5;
// Black or white, whichever stands out more on the background (at least 4.58:1 on any colour).
QColor textOn(const QColor& background);
QColor textOn(const Colour& background);
// own when it reads at ReadableContrast on the background; else own mixed with the black or
// white of textOn, as little as it takes to read.
QColor readableOn(const QColor& background, const QColor& own);
// Gives the control the system's colours for good: the window's colours no longer reach it.
void keepSystemColours(QWidget* w);
} // namespace colours
