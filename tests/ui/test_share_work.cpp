// The file work of every step runs on the client's work queue: the windows answer while the
// share stalls, ticks that would pile up are skipped, a pending send is not sent twice, steps
// keep their order, and failures come back to the one reporting point.

#include "accounts/int.h"
#include "chat/CHAT.h"
#include "store/files/FileIo.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Integer.h"
#include "store/formats/Lines.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "widgets/Dialogs.h"
#include "widgets/LogView.h"
#include "work/Queue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QSysInfo>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The path is relative to the root of the share, and TempShare takes it in this form for both
// write and read.
const QString Text = QStringLiteral("text.fil");
// The lock is held by a process of this machine, which the message names.
const QString Busy = QStringLiteral(
                         "Общая папка занята другим участником (компьютер %1). Ничего не записано, попробуйте ещё раз.")
                         .arg(QSysInfo::machineHostName());

constexpr auto Threaded = work::Queue::Mode::Threaded;

// A file call that does not come back until released: the first step posted after it waits.
class Stall {
public:
    // The step gets its own copy of a shared future, so it holds no reference to the Stall. Since
    // the queue runs one piece at a time, whatever is posted later stays pending behind this step
    // and can be counted with stepsPending.
    explicit Stall(Client& client)
    {
        Client::Step step;
        step.work = [done = m_release.get_future().share()](const store::SharedFolder&) { done.wait(); };
        client.post(std::move(step));
    }
    // In most tests the closing brace of a block is what lets the queue go on, so checks on
    // pending steps belong inside the block and drained comes after it.
    ~Stall() { release(); }
    void release()
    {
        // A second set_value on one promise throws std::future_error. The flag lets a test release
        // by hand and the destructor call this again without harm.
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

// Runs the event loop until every step of the client came back.
bool drained(Client& client, int timeoutMs = 15000)
{
    // False means that steps were still pending after timeoutMs, so callers that go on to read the
    // share or the view assert on the result. With nothing pending it returns at once.
    return QTest::qWaitFor([&] { return client.stepsPending() == 0; }, timeoutMs);
}

// The longest the GUI thread went without getting to a 10 ms timer's tick while the event
// loop ran for ms.
qint64 longestGap(int ms)
{
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(10);
    // Each tick restarts the clock and gets the time since the tick before. Ticks at 10 and 20 ms,
    // then a thread held until 170 ms, make the longest gap 150.
    QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    probe.start();
    QTest::qWait(ms);
    // The stretch after the last tick has no tick of its own to measure it, so it is added here; a
    // block that lasts to the end of the wait would otherwise go unseen.
    return std::max(longest, since.elapsed());
}

// A widget counts as visible only while its window is shown, so a test must call cat.show() before
// it reads the status line. With no bar, or a hidden one, the result is empty and a startsWith
// check fails instead of crashing.
QString statusText(TCAT& cat)
{
    QStatusBar* bar = cat.findChild<QStatusBar*>();
    return bar && bar->isVisible() ? bar->currentMessage() : QString();
}

// A threaded client on an empty chat log, its first tick done, "Аня" in the nickname line.
class Threads : public testing::Test {
protected:
    // The members below are built before this body runs, so the log is emptied while the client
    // already exists but before its first tick. That tick is drained here so that the tests start
    // from zero pending steps. The check is an EXPECT because gtest's ASSERT macros cannot be used
    // in a constructor.
    Threads()
    {
        share.write(Text, {});
        cat.Timer1Timer();
        EXPECT_TRUE(drained(*client));
        cat.M2->setText(QStringLiteral("Аня"));
    }
    // The order of these three matters: the client is built on the root of share, and cat refers
    // into the client. Destruction goes the other way, so the client is gone before the folder it
    // works on.
    TempShare share;
    TestClient client{share.root(), false, Threaded};
    TCAT& cat = *client->CAT;
};

// A threaded client with its main window shown, on a log of one line.
class ShownOnLog : public testing::Test {
protected:
    ShownOnLog()
    {
        share.write(Text, crlf({"a"}));
        cat.show();
    }
    TempShare share;
    TestClient c{share.root(), false, Threaded};
    TCAT& cat = *c->CAT;
};

// Six pieces go through the queue in both modes. Each notes its number when it runs and again when
// its completion is called, so order, exclusion and the error handed back are checked separately.
TEST(WorkQueue, RunsEachPieceAloneInOrderAndHandsBackItsError)
{
    const TempShare share;
    for (const auto mode : {work::Queue::Mode::Inline, Threaded}) {
        SCOPED_TRACE(mode == Threaded ? "threaded" : "inline");
        work::Queue queue(std::make_shared<store::SharedFolder>(share.root()), mode);
        std::mutex m;
        QStringList happened; // written by the worker and the posting thread, in turn
        std::atomic<int> inside = 0;
        bool overlapped = false;
        QStringList completed;
        for (int i = 0; i < 6; ++i) {
            queue.post(
                [&, i](const store::SharedFolder&) {
                    // The counter reaches 2 if a piece starts before another has left. The sleep
                    // keeps each piece inside long enough for an overlap to show, and the flag
                    // stays set once raised.
                    overlapped |= ++inside > 1;
                    QThread::msleep(5);
                    {
                        const std::lock_guard lock(m);
                        happened << QString::number(i);
                    }
                    --inside;
                    // Piece 3 throws after it has noted its number and left the counter, so it
                    // still appears among those that ran. Pieces 4 and 5 must run in spite of it.
                    if (i == 3)
                        throw store::StoreError::busy();
                },
                [&, i](const std::optional<store::StoreError>& error) {
                    completed << QString::number(i) + (error ? QStringLiteral(":") + error->message() : QString());
                });
        }
        // This is checked before any event loop runs, since the wait below would hide inline work
        // that was put off.
        if (mode == work::Queue::Mode::Inline) {
            EXPECT_EQ(queue.pending(), 0) << "inline work is done when post returns";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return queue.pending() == 0; }, 5000));
        const QString busy = store::StoreError::busy().message();
        const QStringList order = QStringLiteral("0 1 2 3 4 5").split(QLatin1Char(' '));
        EXPECT_EQ(happened, order);
        QStringList withError = order;
        // The expected completions are 0, 1, 2, 3 with the busy message after a colon, 4, 5: only
        // the piece that threw gets an error.
        withError[3] += QStringLiteral(":") + busy;
        EXPECT_EQ(completed, withError);
        EXPECT_FALSE(overlapped);
        EXPECT_FALSE(queue.runningFor().has_value());
    }
}

TEST(ShareWork, WhileAStepWaitsForAnotherClientsLockTheWindowAnswersAndTheShareCountsAsAnswering)
{
    TempShare share;
    share.write(Text, crlf({"a"}));
    TestClient c(share.root(), false, Threaded);
    TCAT& cat = *c->CAT;
    cat.show();
    cat.Timer1Timer();
    ASSERT_TRUE(drained(*c));
    cat.M2->setText(QStringLiteral("Аня"));

    // Another client holds the lock: the help request's write waits for it on the worker.
    auto other = std::make_unique<store::SharedFolder>(share.root());
    auto held = std::make_optional(other->lock());
    QElapsedTimer handler;
    handler.start();
    cat.N25Click();
    EXPECT_LT(handler.elapsed(), 100) << "the handler only hands its work on";

    // Longer than the silence the status line waits for: the wait's looks at the lock are
    // answered all along, so the share is not said to be silent.
    const qint64 gap = longestGap(Client::SilentAfterMs + 600);
    RecordProperty("longest_gap_ms", int(gap));
    EXPECT_LT(gap, 150) << "the GUI thread is not held while the step waits";
    EXPECT_EQ(statusText(cat), QString());
    EXPECT_EQ(share.read(Text), crlf({"a"}));

    held.reset();
    ASSERT_TRUE(drained(*c));
    EXPECT_EQ(share.read(Text), crlf({"a", "", "Аня запросил помощь в работе с программой"}));
    EXPECT_EQ(statusText(cat), QString());
    EXPECT_EQ(c.dialogs.texts(), QStringList());
}

// The share's look at an entry, each answered after statDelayMs: a slow link.
std::atomic<int> statDelayMs = 0;
int slowStat(int dir, const char* name, store::os::Stat* st, unsigned flags)
{
    QThread::msleep(statDelayMs);
    return store::os::statAt(dir, name, st, flags);
}

TEST_F(ShownOnLog, TheShareIsSaidNotToAnswerWhenACallHangsNotWhenAStepOfManyCallsTakesLong)
{
    struct Case {
        const char* what;
        int calls;
        int delayMs;
        bool silent;
    };
    store::fileio::setStatForTesting(slowStat);
    for (const Case& k : {Case{"30 calls of 150 ms", 30, 150, false}, Case{"one call of 4.2 s", 1, 4200, true}}) {
        SCOPED_TRACE(k.what);
        statDelayMs = k.delayMs;
        Client::Step step;
        step.work = [calls = k.calls](const store::SharedFolder& folder) {
            for (int i = 0; i < calls; ++i)
                EXPECT_TRUE(folder.fileExists(Text));
        };
        QElapsedTimer took;
        took.start();
        c->post(std::move(step));
        QStringList said;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (!said.contains(statusText(cat)))
                    said << statusText(cat);
                return c->stepsPending() == 0;
            },
            15000));
        EXPECT_GT(took.elapsed(), Client::SilentAfterMs + 500) << "the step outlasts the silence waited for";
        const auto saidSilent = [&] {
            return std::any_of(said.cbegin(), said.cend(), [](const QString& text) {
                return text.startsWith(QStringLiteral("Общая папка не отвечает с 14:05:"));
            });
        };
        EXPECT_EQ(saidSilent(), k.silent) << said.join(QLatin1Char('|')).toStdString();
        if (k.silent) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return statusText(cat).startsWith(QStringLiteral("Общая папка снова отвечает с ")); }, 1000))
                << statusText(cat).toStdString();
        }
    }
    store::fileio::setStatForTesting(nullptr);
    EXPECT_EQ(c.dialogs.texts(), QStringList());
}

TEST_F(Threads, AKeyTypedWhileAStepWaitsForTheLockShowsAtOnce)
{
    cat.show();
    // Another client holds the lock for two seconds; the help request waits for it.
    std::promise<void> locked;
    // The rival opens the share and takes the lock in its own thread, then reports through the
    // promise. Without the wait for that report the click below could get the lock first and
    // nothing would have to wait.
    std::thread rival([&] {
        const store::SharedFolder folder(share.root());
        const auto held = folder.lock();
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    });
    locked.get_future().wait();
    QElapsedTimer clock;
    clock.start();
    // Both times stay at -1 until their event happens. The later difference means something only
    // because the wait below also demands shownAt >= 0; typed at 300 and seen at 304 gives 4 ms.
    qint64 typedAt = -1;
    qint64 shownAt = -1;
    // The key comes through the event loop as a typed one does, 300 ms into the wait.
    QTimer::singleShot(300, [&] {
        typedAt = clock.elapsed();
        // postEvent takes ownership of the event, which therefore has to come from new.
        QCoreApplication::postEvent(cat.M3,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    });
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (shownAt < 0 && cat.M3->text().endsWith(QLatin1Char('x')))
            shownAt = clock.elapsed();
    });
    look.start();
    cat.N25Click();
    const qint64 inHandler = clock.elapsed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt >= 0 && client->stepsPending() == 0; }, 10000));
    // Destroying a thread that was not joined ends the whole program. For that reason only EXPECT
    // checks stand between its start and this line: a failing ASSERT would return early and skip
    // the join.
    rival.join();
    RecordProperty("handler_ms", int(inHandler));
    RecordProperty("key_to_text_ms", int(shownAt - typedAt));
    EXPECT_LT(inHandler, 100);
    EXPECT_LT(shownAt - typedAt, 200);
    EXPECT_EQ(share.read(Text), crlf({"", "Аня запросил помощь в работе с программой"}));
}

TEST(ShareWork, AStepThatNeverGetsTheLockIsReportedOnceAndTheNextOneWrites)
{
    TempShare share;
    share.write(Text, crlf({"a"}));
    // The wait for the lock is cut off at 600 ms, so the first click fails while the other folder
    // still holds it, well within the 15 s that drained allows.
    const ScopedLockTimes times(ScopedLockTimes::waiting(std::chrono::milliseconds(600)));
    TestClient c(share.root(), false, Threaded);
    TCAT& cat = *c->CAT;
    cat.M2->setText(QStringLiteral("Аня"));
    {
        const store::SharedFolder other(share.root());
        const auto held = other.lock();
        cat.N25Click();
        ASSERT_TRUE(drained(*c));
    }
    EXPECT_EQ(c.dialogs.texts(), QStringList{Busy});
    EXPECT_EQ(share.read(Text), crlf({"a"}));
    cat.N25Click();
    ASSERT_TRUE(drained(*c));
    // Still the one box of the first click: the second click adds none. The log below has a single
    // request line, so the failed request was not written later on its own.
    EXPECT_EQ(c.dialogs.texts(), QStringList{Busy});
    EXPECT_EQ(share.read(Text), crlf({"a", "Аня запросил помощь в работе с программой"}));
}

TEST(ShareWork, TicksThatComeWhileOneIsPendingAreSkippedAndResumeAfter)
{
    TempShare share;
    share.write(Text, crlf({"a"}));
    TestClient c(share.root(), false, Threaded);
    TCAT& cat = *c->CAT;
    {
        Stall stall(*c);
        for (int i = 0; i < 5; ++i)
            cat.Timer1Timer();
        // The first tick waits behind the stall and the other four add nothing, which makes 1 + 1
        // = 2 steps and not 6.
        EXPECT_EQ(c->stepsPending(), 2) << "the stalled step and one tick";
        EXPECT_LT(longestGap(300), 150);
    }
    ASSERT_TRUE(drained(*c));
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", ""}));
    // New content and one more tick show that skipping lasts only while a tick is pending.
    share.write(Text, crlf({"a", "b"}));
    cat.Timer1Timer();
    ASSERT_TRUE(drained(*c));
    EXPECT_EQ(cat.viewLines(), (store::Lines{"a", "b", ""}));
}

TEST_F(Threads, ASecondClickWhileASendIsPendingSendsNothingMoreAndTheButtonShowsIt)
{
    cat.show();
    cat.M3->setText(QStringLiteral("привет"));
    {
        Stall stall(*client);
        // The send is tried three ways: by the handler itself, by a click on the button and by the
        // space key. Only the first may add a step to the stalled one.
        cat.B1Click();
        cat.B1->click();
        QTest::keyClick(cat.B1, Qt::Key_Space);
        EXPECT_EQ(client->stepsPending(), 2);
        EXPECT_EQ(cat.B1->cursor().shape(), Qt::BusyCursor);
    }
    ASSERT_TRUE(drained(*client));
    EXPECT_EQ(share.read(Text), crlf({"---Аня---", "привет", " "}));
    EXPECT_EQ(cat.B1->cursor().shape(), Qt::ArrowCursor);
    // No tick was run after the send, so the view got the message from the send step itself.
    EXPECT_EQ(cat.viewLines(), (store::Lines{cp("---Аня---"), cp("привет"), " "}));
    // Sent, the button sends again.
    cat.B1Click();
    ASSERT_TRUE(drained(*client));
    EXPECT_EQ(share.read(Text), crlf({"---Аня---", "привет", " ", "---Аня---", "привет", " "}));
}

// Another text clicked while a send is pending is sent after it, in the order of the clicks;
// the same text again is not; the status line says a send is under way until the last is back.
TEST_F(Threads, AnotherTextClickedWhileASendIsPendingIsSentAfterIt)
{
    cat.resize(1100, 800); // B1 within the visible area, for the clicks
    cat.show();
    const auto mark = [&] {
        auto* sending = cat.findChild<QLabel*>(QStringLiteral("sending"));
        return sending && sending->isVisible() ? sending->text() : QString();
    };
    const QByteArray counterBefore = store::lineAt(cat.PP, store::profile::MessagesWritten);
    {
        Stall stall(*client);
        cat.M3->setText(QStringLiteral("раз"));
        QTest::mouseClick(cat.B1, Qt::LeftButton);
        cat.M3->setText(QStringLiteral("два"));
        QTest::mouseClick(cat.B1, Qt::LeftButton);
        QTest::mouseClick(cat.B1, Qt::LeftButton); // the same text as the pending one
        QTest::keyClick(cat.B1, Qt::Key_Space);
        EXPECT_EQ(client->stepsPending(), 3) << "the stalled step and two sends";
        EXPECT_EQ(cat.B1->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(QTest::qWaitFor([&] { return mark() == QStringLiteral("отправляется…"); }, 2000));
        EXPECT_EQ(cat.B1->text(), QStringLiteral("Отправить"));
        EXPECT_TRUE(cat.B1->isEnabled());
    }
    ASSERT_TRUE(drained(*client));
    EXPECT_EQ(share.read(Text), crlf({"---Аня---", "раз", " ", "---Аня---", "два", " "}));
    EXPECT_EQ(cat.viewLines(), store::splitLines(share.read(Text)));
    // Each send raised the counter the one before it left.
    EXPECT_EQ(store::readInteger(store::lineAt(cat.PP, store::profile::MessagesWritten)),
              store::readInteger(counterBefore) + 2);
    EXPECT_EQ(mark(), QString());
    EXPECT_TRUE(cat.findChild<QLabel*>(QStringLiteral("sending"))->isHidden());
    EXPECT_EQ(cat.B1->cursor().shape(), Qt::ArrowCursor);
    // Nothing pending: the same text is a new message.
    QTest::mouseClick(cat.B1, Qt::LeftButton);
    ASSERT_TRUE(drained(*client));
    EXPECT_EQ(share.read(Text), crlf({"---Аня---", "раз", " ", "---Аня---", "два", " ", "---Аня---", "два", " "}));
}

TEST_F(Threads, StepsTakeEffectInTheOrderOfTheirHandlers)
{
    cat.M3->setText(QStringLiteral("раз"));
    {
        Stall stall(*client);
        cat.B1Click();
        cat.N25Click();
        cat.Timer1Timer();
        // The single empty line is what the fixture's tick on the empty log left in the view.
        EXPECT_EQ(cat.viewLines(), store::Lines{""}) << "nothing shown before the work came back";
    }
    ASSERT_TRUE(drained(*client));
    const QByteArray expected = crlf({"---Аня---", "раз", " ", "Аня запросил помощь в работе с программой"});
    EXPECT_EQ(share.read(Text), expected);
    EXPECT_EQ(store::joinLines(cat.viewLines()), expected + "\r\n") << "and the tick after them shows both";
    // The first 22 characters end with the digit of the count, so whatever else the panel says is
    // ignored. The count is 1: the help request is not counted as a message.
    EXPECT_EQ(cat.Panel3->text().left(22), QStringLiteral("Написано сообщений - 1"));
}

TEST_F(Threads, LeavingWhileTheShareDoesNotAnswerEndsTheProgramAfterAWhile)
{
    Stall stall(*client);
    QElapsedTimer waited;
    waited.start();
    // Leaving waits for the steps before it, the windows painted meanwhile, then ends.
    cat.N5Click();
    EXPECT_TRUE(client->hasEnded());
    EXPECT_GE(waited.elapsed(), 9000);
    cat.N5Click();
    EXPECT_EQ(client->stepsPending(), 2) << "the stalled step and one exit";
    stall.release();
    ASSERT_TRUE(drained(*client));
    EXPECT_EQ(client.dialogs.texts(), QStringList());
}

TEST(ShareWork, ATickThatFailsEveryTimeShowsOneBoxUntilItRunsCleanAgain)
{
    TempShare share;
    share.write(Text, {});
    TestClient c(share.root(), false, Threaded);
    TCAT& cat = *c->CAT;
    // No profile of this name exists in the share, so each tick fails with an error that names
    // Nobody.fil.
    cat.CurrentUser = QStringLiteral("Nobody");
    for (int i = 0; i < 4; ++i) {
        cat.Timer1Timer();
        ASSERT_TRUE(drained(*c));
    }
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_TRUE(c.dialogs.texts().constFirst().contains(QStringLiteral("Nobody.fil")));
    // The cause clears (the profile comes), then comes back: one box more.
    share.writeProfile(QStringLiteral("Nobody"));
    // This clean tick is what allows the next failure a box again; the three failures after it add
    // one, which makes two in all.
    cat.Timer1Timer();
    ASSERT_TRUE(drained(*c));
    QFile::remove(share.path(QStringLiteral("Users/Nobody.fil")));
    for (int i = 0; i < 3; ++i) {
        cat.Timer1Timer();
        ASSERT_TRUE(drained(*c));
    }
    EXPECT_EQ(c.dialogs.texts().size(), 2);
}

// A timer's step that cannot reach the share (a cut link: EIO from the mount) shows no box,
// however often it fails; the status line says the share does not answer until a step gets
// through. A member's own step that fails that way still gets its box.
TEST_F(ShownOnLog, TimerStepsThatCannotReachTheShareShowNoBoxAndTheStatusLineSaysSo)
{
    struct Case {
        int err;
        bool unreachable;
    };
    for (const Case& k : {Case{EIO, true}, Case{ENOTCONN, true}, Case{ETIMEDOUT, true}, Case{EACCES, false}})
        EXPECT_EQ(store::StoreError::open(QStringLiteral("/x"), QStringLiteral("r"), k.err).shareUnreachable(),
                  k.unreachable)
            << k.err;
    const auto failing = [&](const QString& key) {
        Client::Step step;
        step.key = key;
        step.work = [](const store::SharedFolder&) {
            throw store::StoreError::open(QStringLiteral("/share/text.fil"), QStringLiteral("Input/output error"), EIO);
        };
        c->post(std::move(step));
        return drained(*c);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(failing(QStringLiteral("tick")));
    EXPECT_EQ(c.dialogs.texts(), QStringList());
    EXPECT_TRUE(statusText(cat).startsWith(QStringLiteral("Общая папка не отвечает с ")))
        << statusText(cat).toStdString();
    ASSERT_TRUE(failing(QString()));
    ASSERT_EQ(c.dialogs.texts().size(), 1);
    EXPECT_TRUE(c.dialogs.texts().constFirst().contains(QStringLiteral("\"/share/text.fil\"")));
    cat.Timer1Timer();
    ASSERT_TRUE(drained(*c));
    EXPECT_TRUE(statusText(cat).startsWith(QStringLiteral("Общая папка снова отвечает с ")))
        << statusText(cat).toStdString();
}

// The real box beside the windows: shown at once, not modal, not made active, one per text.
TEST(ShareWork, TheBoxBesideTheWindowsLeavesTheKeysWhereTheyWere)
{
    QLineEdit line;
    line.show();
    line.activateWindow();
    QtDialogs dialogs;
    const QString text = QStringLiteral("Общая папка недоступна.");
    dialogs.errorAside(text);
    // The same text is given twice while the first box is still open, and must not open a second
    // one.
    dialogs.errorAside(text);
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
            boxes << box;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes.constFirst()->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.constFirst()->testAttribute(Qt::WA_ShowWithoutActivating));
    QTest::keyClicks(&line, QStringLiteral("next"));
    EXPECT_EQ(line.text(), QStringLiteral("next"));
    boxes.constFirst()->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    dialogs.errorAside(text);
    // Only visible boxes are counted, so the one just closed does not matter even if its object
    // still exists.
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
            ++shown;
    EXPECT_EQ(shown, 1) << "closed with OK, the text may come again";
}

TEST(ShareWork, TwoClientsSideBySideSeeEachOthersMessages)
{
    TempShare share;
    share.write(Text, {});
    // These clients run their own timers, so the test calls no tick and waits for each result to
    // turn up.
    TestClient a(share.root(), true, Threaded);
    TestClient b(share.root(), true, Threaded);
    // Timers run: the start-up ticks show the registration windows; the refresh runs on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->CAT->PP.size() == 10 && b->CAT->PP.size() == 10; }, 5000));
    a->CAT->M2->setText(QStringLiteral("Аня"));
    a->CAT->M3->setText(QStringLiteral("привет"));
    a->CAT->B1Click();
    const store::Lines block{cp("---Аня---"), cp("привет"), " ", ""};
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->CAT->viewLines() == block; }, 5000));
    b->CAT->M2->setText(QStringLiteral("Боря"));
    b->CAT->M3->setText(QStringLiteral("здравствуй"));
    b->CAT->B1Click();
    // Two messages of three lines each and the empty last line make 7. The second message starts
    // at index 3, so mid(3, 2) is its heading and its text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->CAT->viewLineCount() == 7; }, 5000));
    EXPECT_EQ(a->CAT->viewLines().mid(3, 2), (store::Lines{cp("---Боря---"), cp("здравствуй")}));
    EXPECT_EQ(a.dialogs.texts(), QStringList()) << a.dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(b.dialogs.texts(), QStringList());
    a->end();
    b->end();
    drained(*a);
    drained(*b);
}

} // namespace

// A reader's look at the chat log it opened answers "no such file" while vanishingLog is set:
// the log missing for a moment between the look at its name and the read, as on a network
// share while another host replaces it. Writers are left alone.
std::atomic<bool> vanishingLog = false;
std::atomic<int> vanishedLooks = 0;
int vanishingLogStat(int dir, const char* name, store::os::Stat* st, unsigned flags)
{
    if (vanishingLog && name[0] == '\0' && (::fcntl(dir, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + QString::number(dir));
        if (path.endsWith(QLatin1Char('/') + Text)) {
            ++vanishedLooks;
            errno = ENOENT;
            return -1;
        }
    }
    return store::os::statAt(dir, name, st, flags);
}

TEST(ShareWork, TwoClientsStartingTogetherOnAFreshFolderBothLogInWhileTheLogIsMissingForAMoment)
{
    const TempShare share; // laid out: no chat log yet
    vanishingLog = true;
    store::fileio::setStatForTesting(vanishingLogStat);
    TestClient a(share.root(), false, Threaded);
    TestClient b(share.root(), false, Threaded);
    const QList<TestClient*> both = {&a, &b};
    const auto tick = [&] {
        for (TestClient* c : both)
            (*c)->CAT->Timer1Timer();
    };
    tick();
    // Each logs in as the guest and names itself, which creates the log; the ticks go on
    // meanwhile and look at the log as it appears.
    const QStringList nicks = {QStringLiteral("Аня"), QStringLiteral("Боря")};
    for (int i = 0; i < 2; ++i) {
        TestClient& c = *both.at(i);
        c->IntP->name->setText(QStringLiteral("Default"));
        c->IntP->pas->clear();
        c->IntP->OKClick();
        c->CAT->M2->setText(nicks.at(i));
        c->CAT->CNClick();
    }
    for (int round = 0; round < 10; ++round) {
        tick();
        QTest::qWait(30);
    }
    for (TestClient* c : both)
        ASSERT_TRUE(drained(**c));
    EXPECT_GT(vanishedLooks, 0) << "a tick met the log missing for a moment";
    vanishingLog = false;
    store::fileio::setStatForTesting(nullptr);
    tick();
    const QByteArray log = crlf({" вошел как Аня", " вошел как Боря"});
    const QByteArray swapped = crlf({" вошел как Боря", " вошел как Аня"});
    for (TestClient* c : both) {
        ASSERT_TRUE(drained(**c));
        EXPECT_EQ(c->dialogs.texts(), QStringList()) << c->dialogs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE((*c)->IntP->isVisible()) << "logged in";
        EXPECT_EQ((*c)->CAT->CurrentUser, QStringLiteral("Default"));
        const QString view = (*c)->CAT->M1->toPlainText();
        EXPECT_TRUE(view.contains(QStringLiteral("вошел как Аня")) && view.contains(QStringLiteral("вошел как Боря")))
            << view.toStdString();
    }
    EXPECT_TRUE(share.read(Text) == log || share.read(Text) == swapped)
        << QString::fromLocal8Bit(share.read(Text)).toStdString();
    EXPECT_TRUE(share.read(QStringLiteral("Users/Default.fil")).startsWith("2\r\n"));
}
