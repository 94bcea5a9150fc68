#include "widgets/Colour.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
const char* const OwnRgb = "razeveRgb";
const char* const OwnRole = "razeveRole";
const char* const OwnText = "razeveOwnText";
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

// Text fields and combo boxes paint Base (a combo box its button too); windows, panels and
// group boxes paint Window.
bool paintsBase(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

bool paintsButton(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// A field's text is Text, a label's or a group box title's WindowText. withText false: a
// window or a panel keeps the Text that the fields inside it inherit for their own Base.
void setTextRoles(QPalette& p, const QWidget* w, const QColor& c, bool withText = true)
{
    if (withText)
        p.setColor(QPalette::Text, c);
    p.setColor(QPalette::WindowText, c);
    // A button's text only where the control draws its own button: the buttons inside a
    // control (the chat view's sign of new lines) keep the system's, on the system's button.
    if (paintsButton(w))
        p.setColor(QPalette::ButtonText, c);
}

void adjustOwnText(QWidget* w)
{
    const QVariant own = w->property(OwnText);
    if (!own.isValid())
        return;
    const QColor shown = readableOn(paintedBehind(w), own.value<QColor>());
    QPalette p = w->palette();
    if (p.color(QPalette::WindowText) == shown && p.color(QPalette::Text) == shown)
        return;
    setTextRoles(p, w, shown);
    w->setPalette(p);
}

} // namespace

void paintBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    if (paintsBase(w)) {
        p.setColor(QPalette::Base, c);
        if (qobject_cast<QComboBox*>(w))
            p.setColor(QPalette::Button, c);
    }
    p.setColor(QPalette::Window, c);
    setTextRoles(p, w, textOn(c), paintsBase(w));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    keepScrollBarsSystem(w);
    for (QWidget* inside : w->findChildren<QWidget*>())
        adjustOwnText(inside);
    adjustOwnText(w);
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
    setTextRoles(p, w, c);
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

void setOwnText(QWidget* w, const QColor& own)
{
    w->setProperty(OwnText, own);
    adjustOwnText(w);
}

QColor paintedBehind(const QWidget* w)
{
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (paintsBase(at))
            return at->palette().color(QPalette::Base);
        else if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(at->backgroundRole());
    return QApplication::palette().color(QPalette::Window);
}

double luminance(const QColor& c)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textOn(const QColor& background)
{
    const QColor black(0, 0, 0), white(255, 255, 255);
    return contrast(background, white) > contrast(background, black) ? white : black;
}

QColor textOn(const Colour& background)
{
    return textOn(background.resolved());
}

QColor readableOn(const QColor& background, const QColor& own)
{
    if (contrast(background, own) >= ReadableContrast)
        return own;
    const QColor toward = textOn(background);
    const auto mixed = [&](int step) {
        const auto channel = [&](int from, int to) { return from + (to - from) * step / 255; };
        return QColor(channel(own.red(), toward.red()), channel(own.green(), toward.green()),
                      channel(own.blue(), toward.blue()));
    };
    // The least mix that reads; the full mix is textOn's colour, which always does.
    int low = 0, high = 255;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (contrast(background, mixed(mid)) >= ReadableContrast ? high : low) = mid;
    }
    return mixed(high);
}

} // namespace colours
