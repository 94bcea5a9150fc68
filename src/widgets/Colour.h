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
// its parent's: ownBackground() is nothing until setBackground() gives it one.
namespace colours {
void setBackground(QWidget* w, const Colour& c);
// Paints the colour without making it the control's own (a control that shows its parent's).
void paintBackground(QWidget* w, const QColor& c);
std::optional<Colour> ownBackground(const QWidget* w);
// The colour the control shows: its own, else its parent's, up to the window's.
Colour background(const QWidget* w);
void setText(QWidget* w, const QColor& c);
QColor text(const QWidget* w);
// The text colour that stands out on a background: white on exactly black, black on any other.
QColor textOn(const Colour& background);
// Gives the control the system's colours for good: the window's colours no longer reach it.
void keepSystemColours(QWidget* w);
} // namespace colours
