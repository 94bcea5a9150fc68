// A step that waits for the lock between clients: the windows paint and show a busy cursor,
// no handler runs inside the step (a tick is dropped, another step waits for it), and after
// about ten seconds it gives up with a message the member understands.

#include "chat/CHAT.h"
#include "store/Lines.h"
#include "store/SharedFolder.h"
#include "support/Share.h"
#include "support/TestClient.h"

#include <QSysInfo>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>

namespace {

const QString Busy = QStringLiteral("Общая папка занята другим участником (компьютер %1). Ничего не записано, попробуйте ещё раз.").arg(QSysInfo::machineHostName());

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What a timer that fires every 100 ms while the step waits sees and does.
struct DuringTheWait {
    int probes = 0;
    int busyCursor = 0;
    int paintsBefore = -1;
    bool tickRan = false;
    bool stepRan = false;
    bool stepRanWhileWaiting = false;
    bool clockCounted = false;
};

void probeDuringTheWait(Client& client, TCAT& cat, PaintCounter& painted, DuringTheWait& seen)
{
    ++seen.probes;
    if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor)
        ++seen.busyCursor;
    if (seen.probes == 1) {
        seen.paintsBefore = painted.paints;
        // A tick of a timer, and a step of another handler, come while the step waits.
        client.run([&seen] { seen.tickRan = true; }, QStringLiteral("some timer"));
        client.run([&seen, &client] {
            seen.stepRan = true;
            seen.stepRanWhileWaiting = client.waitingForLock();
        });
        // The chat-time clock touches no file: it counts on, as while a box is open.
        const QString before = cat.P3->text();
        cat.TimeTimer();
        seen.clockCounted = cat.P3->text() != before;
    }
    cat.update();
}

TEST(LockWait, AWaitingStepPaintsShowsItIsBusyRunsNothingInsideAndGivesUpAfterAboutTenSeconds)
{
    ASSERT_GE(store::SharedFolder::lockWait().count(), 9000) << "the program's own wait";
    TempShare share;
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    TestClient c(share.root());
    TCAT& cat = *c->CAT;
    cat.show();
    cat.Timer1Timer();

    PaintCounter painted;
    cat.installEventFilter(&painted);
    DuringTheWait seen;
    QTimer probe;
    probe.setInterval(100);
    QObject::connect(&probe, &QTimer::timeout, [&] { probeDuringTheWait(*c, cat, painted, seen); });

    // Another client holds the lock for longer than a step waits.
    const store::SharedFolder other(share.root());
    const auto held = other.lock();
    probe.start();
    QElapsedTimer waited;
    waited.start();
    cat.N25Click();   // "help": an announcement, written under the lock
    const qint64 elapsed = waited.elapsed();
    probe.stop();

    EXPECT_GE(elapsed, 9500);
    EXPECT_LE(elapsed, 14000);
    EXPECT_EQ(c.dialogs.texts(), QStringList{Busy});
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"})) << "nothing was written";

    EXPECT_GE(seen.probes, 50) << "timers ran while the step waited";
    EXPECT_EQ(seen.busyCursor, seen.probes) << "the busy cursor, all through the wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and the normal one after it";
    EXPECT_GT(painted.paints, seen.paintsBefore) << "the window painted while the step waited";
    EXPECT_FALSE(seen.tickRan) << "a tick is dropped: its timer brings it again";
    EXPECT_TRUE(seen.stepRan) << "another handler's step runs once the waiting step is done";
    EXPECT_FALSE(seen.stepRanWhileWaiting);
    EXPECT_TRUE(seen.clockCounted);
    cat.removeEventFilter(&painted);
}

TEST(LockWait, AStepThatGetsTheLockAfterAShortWaitWritesAndTheCursorComesBack)
{
    TempShare share;
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    TestClient c(share.root());
    TCAT& cat = *c->CAT;
    cat.Timer1Timer();
    cat.M2->setText(QStringLiteral("Аня"));

    std::promise<void> locked;
    std::thread rival([&] {
        const store::SharedFolder folder(share.root());
        const auto held = folder.lock();
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    locked.get_future().wait();
    int busy = 0;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor)
            ++busy;
    });
    probe.start();
    cat.N25Click();
    probe.stop();
    rival.join();

    EXPECT_EQ(c.dialogs.texts(), QStringList());
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "", "Аня запросил помощь в работе с программой"}));
    EXPECT_GT(busy, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
