#include "widgets/Focus.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

// One per window: the control the window last had focused, and the handlers of its controls.
class FocusModel : public QObject {
public:
    explicit FocusModel(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("focusModel"));
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &FocusModel::focusChanged);
    }

    static FocusModel* of(QWidget* control)
    {
        QWidget* window = control->window();
        if (auto* model = window->findChild<FocusModel*>(QStringLiteral("focusModel"), Qt::FindDirectChildrenOnly))
            return model;
        return new FocusModel(window);
    }

    QHash<QWidget*, std::function<void()>> gained, lost;
    QPointer<QWidget> first;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::ActivationChange && m_window->isActiveWindow() && !m_activated) {
            m_activated = true;
            // Qt would give the focus to the first control of the chain only after this event,
            // and to none when the program set one before; the first activation always starts
            // at the first control of the window's tab order.
            if (first && first->isVisible() && first->isEnabled() && m_window->focusWidget() != first)
                first->setFocus(Qt::TabFocusReason);
        } else if (event->type() == QEvent::KeyPress) {
            // A key a focused button did not take (every button but the dialogs' defaults
            // leaves Enter) reaches the window: Enter presses the focused button.
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
                auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                if (button && button->window() == m_window && button->isEnabled()) {
                    button->click();
                    return true;
                }
            }
        }
        return false;
    }

private:
    void focusChanged(QWidget*, QWidget* now)
    {
        // Popups, boxes, other windows and the menu bar taking the keyboard are none of this
        // window's controls: the window's focused control stays what it was.
        if (!now || now->window() != m_window || now->focusPolicy() == Qt::NoFocus || now == m_current)
            return;
        const QPointer<QWidget> previous = m_current;
        const QPointer<QWidget> next = now;
        // Set first: a handler that opens a box or moves the focus sees the move done.
        m_current = now;
        if (previous)
            run(lost, previous);
        if (next)
            run(gained, next);
    }

    static void run(const QHash<QWidget*, std::function<void()>>& handlers, QWidget* control)
    {
        const auto it = handlers.constFind(control);
        if (it != handlers.constEnd()) {
            const std::function<void()> handler = *it;
            handler();
        }
    }

    QWidget* m_window;
    QPointer<QWidget> m_current;
    bool m_activated = false;
};

} // namespace

namespace focus {

void onGained(QWidget* control, std::function<void()> handler)
{
    FocusModel::of(control)->gained.insert(control, std::move(handler));
}

void onLost(QWidget* control, std::function<void()> handler)
{
    FocusModel::of(control)->lost.insert(control, std::move(handler));
}

void setFirst(QWidget* control)
{
    FocusModel::of(control)->first = control;
}

} // namespace focus
