#pragma once

// A whole refresh tick of a running client, for the benchmarks: the timer's handler posts the
// tick's file work to the work queue, the worker runs it, its result comes back to the GUI
// thread and is shown there, and the paint it caused is made, as the event loop would.

#include "chat/CHAT.h"
#include "widgets/Client.h"
#include "widgets/LogView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

namespace bench {

// Counts the paint events of a widget (the chat view's viewport).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One tick, to the end of its paint. False when the handler started nothing: the tick was
// skipped (a tick still pending), which measures no tick.
inline bool runTick(Client& client)
{
    if (client.pending(client.CAT->Timer1))
        return false;
    client.CAT->Timer1Timer();
    if (!client.pending(client.CAT->Timer1))
        return false;
    // The worker's result comes back as a queued call, which wakes the event loop.
    while (client.stepsPending() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The updates the result asked for are painted.
    QCoreApplication::processEvents();
    return true;
}

// Ticks 500 ms apart until what the client read at its first tick is seconds old: the follower
// and the profile reader compare what they read in full for about three seconds after a
// change (and once more after them), and only then does an idle tick look at the attributes
// alone, as a client's ticks do while nothing is written.
inline void settle(Client& client)
{
    for (int i = 0; i < 9; ++i) {
        runTick(client);
        QThread::msleep(500);
    }
    runTick(client);
}

} // namespace bench
