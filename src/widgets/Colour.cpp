/*
 * Keeps a control's own background in two dynamic properties of the widget and shows colours
 * through its palette. setBackground() records and paints, while paintBackground() only paints, so
 * ownBackground() and background() go by the record and never read the palette. Both painting and
 * setText() end by handing a text area's scroll bars the system palette, since a widget's palette
 * also reaches its children.
 */
#include "widgets/Colour.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace {
// At most one of the two is set: setBackground() stores an invalid QVariant in the other, which
// removes that property. ownBackground() reads the RGB first, so a leftover one would hide the
// role.
const char* const OwnRgb = "razeveRgb";
const char* const OwnRole = "razeveRole";
} // namespace

QColor Colour::resolved() const
{
    if (m_rgb)
        return *m_rgb;
    return QApplication::palette().color(m_role);
}

namespace colours {

namespace {

// A text field's colours are for its text: its scroll bars keep the system's, so that their
// arrows stay visible whatever the field's background and text colours.
void keepScrollBarsSystem(QWidget* w)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            keepSystemColours(bar);
}

} // namespace

void paintBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    // Text fields and combo boxes paint Base; windows, panels and group boxes paint Window.
    if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) {
        p.setColor(QPalette::Base, c);
        if (qobject_cast<QComboBox*>(w))
            p.setColor(QPalette::Button, c);
    }
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    keepScrollBarsSystem(w);
}

void setBackground(QWidget* w, const Colour& c)
{
    if (c.isSystem()) {
        w->setProperty(OwnRgb, QVariant());
        w->setProperty(OwnRole, int(c.systemRole()));
    } else {
        w->setProperty(OwnRole, QVariant());
        w->setProperty(OwnRgb, c.resolved());
    }
    paintBackground(w, c.resolved());
}

std::optional<Colour> ownBackground(const QWidget* w)
{
    const QVariant rgb = w->property(OwnRgb);
    if (rgb.isValid())
        return Colour::fromQColor(rgb.value<QColor>());
    const QVariant role = w->property(OwnRole);
    // Every role but Light reads back as the button face. That covers the two system colours
    // Colour can make; a third would need its own case here.
    if (role.isValid())
        return role.toInt() == int(QPalette::Light) ? Colour::buttonHighlight() : Colour::buttonFace();
    return std::nullopt;
}

Colour background(const QWidget* w)
{
    // A label without a record, in a panel recorded as (0, 0, 128), yields the panel's colour. The
    // window itself is asked before the walk stops, so a dialog does not take the colour of its
    // parent window.
    for (const QWidget* at = w; at; at = at->parentWidget()) {
        if (auto own = ownBackground(at))
            return *own;
        if (at->isWindow())
            break;
    }
    return Colour::buttonFace();
}

void setText(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
    keepScrollBarsSystem(w);
}

QColor text(const QWidget* w)
{
    // One role is enough, since setText() gives all three the same colour.
    return w->palette().color(QPalette::WindowText);
}

void keepSystemColours(QWidget* w)
{
    // Every role set explicitly, so none of them is taken from the parent.
    const QPalette system = QApplication::palette();
    QPalette p;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            p.setBrush(g, r, system.brush(g, r));
        }
    w->setPalette(p);
}

QColor textOn(const Colour& background)
{
    return background.isExactlyBlack() ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

} // namespace colours
