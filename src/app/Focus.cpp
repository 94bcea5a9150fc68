/*
 * Calls a handler when a control gains or loses the keyboard focus, using an event filter that
 * each onGained or onLost call adds to the control.
 */
#include "app/Focus.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace {

class FocusWatcher : public QObject {
public:
    FocusWatcher(QWidget* control, QEvent::Type type, std::function<void()> handler)
        : QObject(control), m_type(type), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The cast below relies on this test: m_type is only ever FocusIn or FocusOut, and both
        // arrive as QFocusEvent.
        if (event->type() == m_type) {
            // Window switches, popups and the menu bar taking the keyboard (Alt) and giving
            // it back are no moves between controls.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason)
                m_handler();
        }
        // False passes the event on, so the control still does its own focus handling, after the
        // handler has run.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_handler;
};

} // namespace

namespace focus {

void onGained(QWidget* control, std::function<void()> handler)
{
    // No pointer is kept because the control, as parent, deletes the watcher.
    new FocusWatcher(control, QEvent::FocusIn, std::move(handler));
}

void onLost(QWidget* control, std::function<void()> handler)
{
    new FocusWatcher(control, QEvent::FocusOut, std::move(handler));
}

} // namespace focus
