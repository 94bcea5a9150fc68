#include "widgets/Accessible.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QWidget>

namespace accessibility {

namespace {

// The only link between markAsDialog and dialogFactory; both must use the same key.
const char* const DialogProperty = "razeveAccessibleDialog";

// Qt asks this for objects of many kinds. Null means "not mine" and lets Qt go on to its other
// sources, so unmarked widgets keep their usual interface. The widget test comes first because it
// makes the static_cast valid.
QAccessibleInterface* dialogFactory(const QString&, QObject* object)
{
    if (!object->isWidgetType() || !object->property(DialogProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

// An editable list reports to assistive technology the name it was given, with its text as
// its value: Qt's own interface names it by its text on Unix, so a reader would hear the text
// typed into it instead of what the list is.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) { }
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = true;
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* comboBoxFactory(const QString&, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    if (!box || !box->isEditable())
        return nullptr;
    return new NamedComboBox(box);
}

// QAbstractScrollArea takes in text editors and item views. Group boxes are missing here because
// nameControls admits them separately.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QProgressBar*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

// The caption of the label that names the field: its buddy, else the nearest label of the
// window that ends left of the field on its row or stands just above it.
QString labelFor(const QWidget* field)
{
    const QWidget* window = field->window();
    // Field and label may have different parents, so both rectangles are brought into the window's
    // coordinates before they are compared.
    const QRect f(field->mapTo(window, QPoint(0, 0)), field->size());
    const QLabel* best = nullptr;
    int bestDistance = 0;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == field)
            return label->text();
        if (label->text().isEmpty())
            continue;
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        // Stays -1 when the label is neither beside nor above the field. A label at x 8 with width
        // 80 has its right edge at 87, so a field on the same row starting at 100 gets the
        // distance 13.
        int distance = -1;
        if (l.bottom() >= f.top() && l.top() <= f.bottom() && l.right() <= f.left())
            distance = f.left() - l.right();
        else if (l.bottom() <= f.top() && l.right() >= f.left() && l.left() <= f.right())
            distance = f.top() - l.bottom();
        // Labels more than 64 pixels away are taken to belong to something else. At equal
        // distances the one found first stays, as only a smaller distance replaces it.
        if (distance >= 0 && distance <= 64 && (!best || distance < bestDistance)) {
            best = label;
            bestDistance = distance;
        }
    }
    return best ? best->text() : QString();
}

// Controls whose hint, caption and neighbours do not say what they are for: window, control,
// name (%1 stands for the caption).
struct Named {
    const char* window;
    const char* control;
    const char* name;
};
const Named OwnNames[] = {
    {"CAT", "scroll", QT_TRANSLATE_NOOP("Accessible", "The Chat's window")},
    {"CAT", "col", QT_TRANSLATE_NOOP("Accessible", "Window background")},
    {"CAT", "CB1", QT_TRANSLATE_NOOP("Accessible", "Quick insert")},
    {"BANNER", "M3", QT_TRANSLATE_NOOP("Accessible", "Comment on the complaint")},
    {"SCB", "Button1", QT_TRANSLATE_NOOP("Accessible", "Save the conversation to a %1 file")},
    {"SCB", "Button2", QT_TRANSLATE_NOOP("Accessible", "Save the conversation to a %1 file")},
    {"Cadm", "E1", QT_TRANSLATE_NOOP("Accessible", "Administrator password")},
    {"Reg", "M1", QT_TRANSLATE_NOOP("Accessible", "About oneself")},
    {"Reg", "CB", QT_TRANSLATE_NOOP("Accessible", "Rating of the program")},
    {"PPos", "P1", QT_TRANSLATE_NOOP("Accessible", "The participant's rating bar")},
    {"PPos", "E7", QT_TRANSLATE_NOOP("Accessible", "E-mail address")},
    {"hist", "M1", QT_TRANSLATE_NOOP("Accessible", "Version history of the program")},
    {"hist", "M2", QT_TRANSLATE_NOOP("Accessible", "Users' comments")},
    {"Admin", "M1", QT_TRANSLATE_NOOP("Accessible", "Participant's profile")},
    {"Admin", "E1", QT_TRANSLATE_NOOP("Accessible", "Profile name")},
    {"Admin", "E2", QT_TRANSLATE_NOOP("Accessible", "Profile file mask")},
    {"Admin", "E3", QT_TRANSLATE_NOOP("Accessible", "Profiles folder")},
};

// The "&" that marks a keyboard shortcut would be read aloud, so "&Save" becomes "Save". text()
// returns a copy, and the button itself keeps its shortcut.
QString captionOf(const QWidget* w)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().remove(QLatin1Char('&'));
    return {};
}

QString nameFor(const QWidget* w)
{
    for (const Named& n : OwnNames)
        if (w->window()->objectName() == QLatin1String(n.window) && w->objectName() == QLatin1String(n.control))
            return QCoreApplication::translate("Accessible", n.name).replace(QStringLiteral("%1"), captionOf(w));
    // The quick messages window's picture buttons and the history window's version buttons.
    if (w->window()->objectName() == QLatin1String("QM") && qobject_cast<const QAbstractButton*>(w) &&
        !captionOf(w).contains(QRegularExpression(QStringLiteral("\\p{L}{2}"))))
        return QCoreApplication::translate("Accessible", "Insert the emoticon %1").arg(captionOf(w));
    if (w->window()->objectName() == QLatin1String("hist") && captionOf(w).startsWith(QLatin1String("v.")))
        return QCoreApplication::translate("Accessible", "History of version %1").arg(captionOf(w));
    // What is written on the control; its hint only where nothing is.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w);
        button && captionOf(w).contains(QRegularExpression(QStringLiteral("\\p{L}{2}"))))
        return captionOf(w).simplified();
    if (const auto* box = qobject_cast<const QGroupBox*>(w); box && !box->title().isEmpty())
        return box->title();
    const QString label = labelFor(w).remove(QLatin1Char('&')).simplified();
    if (!label.isEmpty())
        return label;
    if (!w->toolTip().isEmpty())
        return w->toolTip();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
        return captionOf(w);
    // A field whose text at start says what goes in it ("Имя собеседника").
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text().simplified();
    return {};
}

} // namespace

void installInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void nameControls(QWidget* window)
{
    installInterfaces();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The program's own controls, which the kit names; not the parts Qt builds inside them.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
            !w->accessibleName().isEmpty() || !(isControl(w) || qobject_cast<QGroupBox*>(w)) ||
            qobject_cast<QTabBar*>(w->parentWidget()))
            continue;
        const QString name = nameFor(w);
        if (!name.isEmpty())
            w->setAccessibleName(name);
        // The field inside an editable list has the focus with the list: a reader there hears
        // the list's name, not a nameless text.
        if (auto* box = qobject_cast<QComboBox*>(w);
            box && box->lineEdit() && box->lineEdit()->accessibleName().isEmpty())
            box->lineEdit()->setAccessibleName(box->accessibleName());
        // The hint says more than the name: it is the control's description.
        if (w->accessibleDescription().isEmpty() && !w->toolTip().isEmpty() && w->toolTip() != w->accessibleName())
            w->setAccessibleDescription(w->toolTip());
    }
}

void markAsDialog(QWidget* window)
{
    // The initialiser of a static local runs once, so the factory is installed a single time
    // however many windows are marked.
    static const bool installed = [] {
        QAccessible::installFactory(dialogFactory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(DialogProperty, true);
}

} // namespace accessibility
