// What a send's box says about what it wrote, and the sends the program's end could not get
// out: kept in the client's settings and back in the message line at the next start.

#include "chat/CHAT.h"
#include "store/files/FileIo.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Codec.h"
#include "store/formats/Lines.h"
#include "store/platform/Os.h"
#include "support/LockTimes.h"
#include "support/Share.h"
#include "support/TestClient.h"
#include "widgets/LogView.h"

#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

const QString Text = QStringLiteral("text.fil");
const QString Default = QStringLiteral("Users/Default.fil");
const QString NothingWritten = QStringLiteral("Ничего не записано");

QByteArray counterOf(const TempShare& share)
{
    return store::splitLines(share.read(Default)).value(3);
}

QByteArray stateOf(const TempShare& share)
{
    return store::splitLines(share.read(Default)).value(0);
}

// The log, and a present Default profile with 7 messages written.
void layOut(const TempShare& share, const QByteArray& log)
{
    share.write(Text, log);
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "7");
}

// After a first tick, "привет" typed under the nick "Аня".
void typeMessage(TCAT& cat)
{
    cat.Timer1Timer();
    cat.M2->setText(QStringLiteral("Аня"));
    cat.M3->setText(QStringLiteral("привет"));
}

} // namespace

// Where the send stopped decides what its box says: a message in the log is never called
// unwritten (a member who follows the box would send it twice), one that may be there says to
// look first, and only a send that wrote nothing says so.
TEST(SendOutcome, TheBoxSaysWhatReachedTheLog)
{
    const struct {
        const char* what;
        std::function<std::function<void()>(const TempShare&)> spoil; // returns the undoing
        QString box;                                                  // the start of the box
        bool inLog;                                                   // the block is in the log afterwards
        bool nothingWritten;                                          // the box says nothing was written
        int inView; // the block's text in the view (a block not known to be in the log is shown there too)
    } cases[] = {
        {"the lock taken over between the append and the profile's save",
         [](const TempShare& share) {
             auto takeOver = std::make_shared<TakeOverAfterAppend>(share.root());
             return [takeOver]() mutable { takeOver.reset(); };
         },
         QStringLiteral("Сообщение записано, но счётчик написанных сообщений в профиле не увеличен; не отправляйте "
                        "его снова. Блокировка общей папки потеряна (этот компьютер или сеть надолго остановились, и "
                        "папку занял другой участник)."),
         true, false, 1},
        {"the append neither confirmed nor undone (the disk took the undoing, not its sync)",
         [](const TempShare&) {
             store::fileio::setSyncForTesting([](int) {
                 errno = EIO;
                 return -1;
             });
             return [] { store::fileio::setSyncForTesting(nullptr); };
         },
         QStringLiteral("Сообщение, возможно, уже есть в чате: посмотрите в чат, прежде чем отправлять его снова. "),
         false, false, 1},
        {"the lock busy for the whole wait",
         [](const TempShare& share) {
             auto times = std::make_shared<ScopedLockTimes>(ScopedLockTimes::waiting(std::chrono::milliseconds(300)));
             auto holder = std::make_shared<store::SharedFolder>(share.root());
             auto held = std::make_shared<store::SharedFolder::Lock>(holder->lock());
             return [times, holder, held]() mutable {
                 held.reset();
                 holder.reset();
                 times.reset();
             };
         },
         QStringLiteral("Общая папка занята другим участником"), false, true, 0},
        {"the share stops answering at the profile's read (its server down)",
         [](const TempShare&) {
             store::os::setCallHookForTesting([](const char* call, const char* name) {
                 static std::atomic<bool> down = false;
                 if (std::strcmp(call, "openAt") == 0 && name && QByteArray(name).endsWith("Default.fil"))
                     down = true;
                 return down ? EIO : 0;
             });
             return [] { store::os::setCallHookForTesting(nullptr); };
         },
         QStringLiteral("Сообщение не отправлено: общая папка не ответила; оно осталось в строке сообщения, "
                        "отправьте его снова, когда папка ответит. "),
         false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempShare share;
        layOut(share, {});
        TestClient client(share.root());
        TCAT& cat = *client->CAT;
        typeMessage(cat);
        {
            const auto undo = c.spoil(share);
            cat.B1Click();
            undo();
        }
        ASSERT_EQ(client.dialogs.texts().size(), 1);
        const QString box = client.dialogs.texts().constFirst();
        EXPECT_TRUE(box.startsWith(c.box)) << box.toStdString();
        EXPECT_EQ(box.contains(NothingWritten), c.nothingWritten) << box.toStdString();
        EXPECT_EQ(share.read(Text), c.inLog ? crlf({"---Аня---", "привет", " "}) : QByteArray());
        EXPECT_EQ(counterOf(share), "7") << "nothing counted";
        EXPECT_EQ(cat.M3->text(), QStringLiteral("привет")) << "the text stays in the message line";
        // What reached the log is in the view once, whatever the box said.
        EXPECT_EQ(cat.M1->toPlainText().count(QStringLiteral("привет")), c.inView);
    }
}

// The end of the program while a send waits behind another client's lock: what can be
// carried out within the grace is, the profile is marked absent once the lock is free, and a
// send that could not get out is back in the message line at the next start, with a note.
TEST(SendOutcome, TheProgramsEndKeepsTheSendsItCouldNotGetOut)
{
    const struct {
        const char* what;
        int holdMs;            // how long the other client holds the lock after the sends
        QByteArray stateAfter; // the profile's state line after the end
        QString kept;          // the message line at the next start; empty: the prompt
        QByteArray log;        // the log after the end
    } cases[] = {
        {"the lock freed early: both sent", 300, "1", QString(),
         crlf({"---Аня---", "один", " ", "---Аня---", "два", " "})},
        {"the lock freed late: absent, both kept", 1900, "1", QStringLiteral("один два"), QByteArray()},
        {"the lock held past the grace: both kept", 5000, "2", QStringLiteral("один два"), QByteArray()},
    };
    constexpr int GraceMs = 2500; // the sends' share of it ends at 1.5 s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempShare share;
        share.write(Text, {});
        share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "0");
        QTemporaryDir settingsDir;
        const QString settings = settingsDir.filePath(QStringLiteral("razeve-chat.ini"));
        {
            TestClient client(share.root(), false, work::Queue::Mode::Threaded, false, settings);
            TCAT& cat = *client->CAT;
            cat.Timer1Timer();
            ASSERT_TRUE(QTest::qWaitFor([&] { return client->stepsPending() == 0; }, 5000));
            cat.M2->setText(QStringLiteral("Аня"));

            // Another client holds the lock, on a thread of its own, from before the sends.
            std::promise<void> locked;
            std::thread holder([&] {
                const store::SharedFolder other(share.root());
                const auto held = other.lock();
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
            });
            locked.get_future().wait();
            for (const char* text : {"один", "два"}) {
                cat.M3->setText(QString::fromUtf8(text));
                cat.B1Click();
            }
            QTest::qWait(100);
            ASSERT_EQ(client->stepsPending(), 2) << "the first waits for the lock, the second behind it";
            cat.leave(GraceMs, false);
            client->end();
            holder.join();
            EXPECT_TRUE(client.dialogs.shown.isEmpty());
        }
        EXPECT_EQ(stateOf(share), c.stateAfter);
        EXPECT_EQ(share.read(Text), c.log);
        EXPECT_EQ(counterOf(share), c.kept.isEmpty() ? "2" : "0");

        TestClient next(share.root(), false, work::Queue::Mode::Inline, false, settings);
        TCAT& cat = *next->CAT;
        QStatusBar* bar = cat.findChild<QStatusBar*>();
        if (c.kept.isEmpty()) {
            EXPECT_EQ(cat.M3->text(), QStringLiteral("Введите здесь текст сообщения, который Вы желаете отправить"));
            EXPECT_TRUE(!bar || bar->currentMessage().isEmpty());
            continue;
        }
        EXPECT_EQ(cat.M3->text(), c.kept);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->currentMessage(),
                  QStringLiteral("Не отправлено при выходе: сообщение снова в строке сообщения"));
        // Shown once: the start after that has the prompt again.
        TestClient third(share.root(), false, work::Queue::Mode::Inline, false, settings);
        EXPECT_EQ(third->CAT->M3->text(),
                  QStringLiteral("Введите здесь текст сообщения, который Вы желаете отправить"));
    }
}

namespace {
std::atomic<bool> writeHeld{false};
std::int64_t heldWrite(int fd, const void* bytes, std::int64_t size)
{
    while (writeHeld)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return store::os::write(fd, bytes, size);
}
} // namespace

// A send whose file call has not come back when the program ends may land after all: its text
// is kept, and the note says to look at the chat before sending it again.
TEST(SendOutcome, ASendStillInItsWriteAtTheEndIsKeptAsPerhapsSent)
{
    TempShare share;
    share.write(Text, {});
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "0");
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("razeve-chat.ini"));
    {
        TestClient client(share.root(), false, work::Queue::Mode::Threaded, false, settings);
        TCAT& cat = *client->CAT;
        cat.Timer1Timer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->stepsPending() == 0; }, 5000));
        cat.M2->setText(QStringLiteral("Аня"));
        writeHeld = true;
        store::fileio::setAppendWriteForTesting(heldWrite);
        cat.M3->setText(QStringLiteral("в пути"));
        cat.B1Click();
        cat.leave(1000, false);
        client->end();
        writeHeld = false;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return share.read(Text).contains(store::encode(QStringLiteral("в пути"))); }, 5000));
        store::fileio::setAppendWriteForTesting(nullptr);
    }
    TestClient next(share.root(), false, work::Queue::Mode::Inline, false, settings);
    EXPECT_EQ(next->CAT->M3->text(), QStringLiteral("в пути"));
    QStatusBar* bar = next->CAT->findChild<QStatusBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->currentMessage(),
              QStringLiteral("Возможно, не отправлено при выходе: посмотрите в чат, прежде чем отправлять снова"));
}

// On SMB a holder whose write the share held up past the stale time lands it where the log
// ended before, over a message this client sent after taking the lock over: the client's next
// tick appends it again, once, and its view shows it.
TEST(SendOutcome, ATickAppendsAgainWhatALateWriteCovered)
{
    store::SharedFolder::setWritesAtOffsetForTesting(true);
    const auto asTheShareIs = qScopeGuard([] { store::SharedFolder::setWritesAtOffsetForTesting(std::nullopt); });
    TempShare share;
    layOut(share, crlf({"a"}));
    TestClient client(share.root());
    TCAT& cat = *client->CAT;
    typeMessage(cat);
    cat.B1Click();
    const QByteArray mine = crlf({"---Аня---", "привет", " "});
    ASSERT_EQ(share.read(Text), crlf({"a"}) + mine);
    cat.Timer1Timer();
    EXPECT_EQ(share.read(Text), crlf({"a"}) + mine) << "nothing covered, nothing appended again";

    // The late block, as long as this client's, lands at its place.
    const QByteArray late = crlf({"---Bob---", "late!!", " "});
    ASSERT_EQ(late.size(), mine.size());
    {
        QFile log(share.path(Text));
        ASSERT_TRUE(log.open(QIODevice::ReadWrite));
        ASSERT_TRUE(log.seek(crlf({"a"}).size()));
        ASSERT_EQ(log.write(late), late.size());
    }
    client.monotonicMs += 1000;
    cat.Timer1Timer();
    EXPECT_EQ(share.read(Text), crlf({"a"}) + late + mine);
    cat.Timer1Timer();
    EXPECT_EQ(share.read(Text), crlf({"a"}) + late + mine) << "appended again once";
    EXPECT_EQ(cat.M1->lines().count(store::encode(QStringLiteral("привет"))), 1);
    EXPECT_TRUE(client.dialogs.texts().isEmpty());
}
