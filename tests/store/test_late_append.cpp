// A holder's append that the share holds up past the stale time, on a share whose writes go to
// the offset the client gives (SMB): it lands where the log ended before, over what the client
// that took the lock over appended and reported sent.

#include "store/files/AppendWatch.h"
#include "store/files/ChatLog.h"
#include "store/files/FileIo.h"
#include "store/lock/FolderLock.h"

#include "support/LockTimes.h"
#include "support/Share.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "StoreTesting.h"

using namespace std::chrono_literals;
using store::Lines;
using store::SharedFolder;

namespace {

// The share of the held client: its append's write takes the offset the file ends at when it
// is made (as an SMB client does), then waits until let go, and lands there; its lock's beat
// is held meanwhile too (the same stalled connection), so another client takes the lock over.
namespace held {
std::mutex mutex;
std::condition_variable changed;
std::thread::id writer;
std::thread::id beater;
bool entered = false;
bool go = false;

std::int64_t write(int fd, const void* data, std::int64_t size)
{
    if (std::this_thread::get_id() != writer)
        return ::write(fd, data, size_t(size));
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [] { return go; });
    }
    // pwrite ignores its offset on a descriptor in append mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)
        return -1;
    const ssize_t n = ::pwrite(fd, data, size_t(size), st.st_size);
    if (::fcntl(fd, F_SETFL, flags) != 0 || (n > 0 && ::lseek(fd, st.st_size + n, SEEK_SET) < 0))
        return -1;
    return n;
}

void beat()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!entered || go)
        return;
    // The first beat after the write was held is the held client's: the other holds no lock yet.
    if (beater == std::thread::id())
        beater = std::this_thread::get_id();
    if (beater == std::this_thread::get_id())
        changed.wait(lock, [] { return go; });
}

void reset()
{
    const std::lock_guard<std::mutex> lock(mutex);
    writer = {};
    beater = {};
    entered = false;
    go = false;
}

// The calling thread's append is the one held.
void holdMine()
{
    const std::lock_guard<std::mutex> lock(mutex);
    writer = std::this_thread::get_id();
}

bool awaitEntered()
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, [] { return entered; });
}

void letGo()
{
    const std::lock_guard<std::mutex> lock(mutex);
    go = true;
    changed.notify_all();
}
} // namespace held

class LateAppend : public testing::Test {
protected:
    TempShare share{false};
    const QString log = QStringLiteral("text.fil");

    void SetUp() override
    {
        share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
        share.write(log, crlf({"first"}));
        SharedFolder::setWritesAtOffsetForTesting(true);
    }
    void TearDown() override
    {
        SharedFolder::setWritesAtOffsetForTesting(std::nullopt);
        store::fileio::setAppendWriteForTesting(nullptr);
        store::FolderLock::setBeatForTesting(nullptr);
    }
    static store::LockTimes quick()
    {
        store::LockTimes times;
        times.wait = 5000ms;
        times.stale = 600ms;
        times.beat = 50ms;
        return times;
    }
    static QByteArray block(const char* nick, const QByteArray& text)
    {
        return store::joinLines(store::chatlog::messageBlock(QString::fromUtf8(nick), QString::fromUtf8(text)));
    }
};

// A's write lands where the log ended before the hold-up: over all of B's block (A's is longer),
// over its start (A's is shorter), or over one of B's blocks and the start of the next. B
// reported its messages sent; its next look appends each covered block again, once, and makes
// what is left of a covered block blank lines: every message is in the log exactly once, its
// text on one line only, and A's step says that its message is there, landed late, and must
// not be sent again.
TEST_F(LateAppend, ACoveredBlockIsAppendedAgainOnceAndTheLateWriterSaysSo)
{
    const ScopedLockTimes times(quick());
    const struct {
        const char* name;
        QByteArray a;
        std::vector<QByteArray> b;
    } cases[] = {
        {"A's block longer than B's", QByteArray(200, 'a'), {"b"}},
        {"A's block shorter than B's", "a", {QByteArray(200, 'b')}},
        {"A's block over one of B's and the start of the next", "aaaaaaaa", {"x1", "x2"}},
        {"A's block over the start of the first of two alike", "a", {"same", "same"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        share.write(log, crlf({"first"}));
        SharedFolder a(share.root());
        SharedFolder b(share.root());
        store::fileio::setAppendWriteForTesting(held::write);
        store::FolderLock::setBeatForTesting(held::beat);
        store::SendProgress aProgress = store::SendProgress::Nothing;
        std::optional<store::StoreError> aError;
        held::reset();
        std::thread aSends([&] {
            held::holdMine();
            Lines profile;
            aError = storeErrorOf([&] {
                store::sendMessage(a, QStringLiteral("Default"), QStringLiteral("A"), QString::fromUtf8(c.a), profile,
                                   &aProgress);
            });
        });
        const auto release = qScopeGuard([&] {
            held::letGo();
            if (aSends.joinable())
                aSends.join();
        });
        ASSERT_TRUE(held::awaitEntered()) << "A's write never began";
        // B waits until A's record is stale, takes the lock over and sends.
        for (const QByteArray& text : c.b) {
            Lines profile;
            store::SendProgress bProgress = store::SendProgress::Nothing;
            store::sendMessage(b, QStringLiteral("Default"), QStringLiteral("B"), QString::fromUtf8(text), profile,
                               &bProgress);
            ASSERT_EQ(bProgress, store::SendProgress::Done);
        }
        EXPECT_EQ(b.keepAppendsWhole(), 0) << "B's blocks are where they went";
        held::letGo();
        aSends.join();
        ASSERT_LT(share.read(log).count(block("B", c.b.front())), std::count(c.b.begin(), c.b.end(), c.b.front()))
            << "A's late write did not cover B's first block";

        ASSERT_TRUE(aError);
        EXPECT_EQ(aProgress, store::SendProgress::LogWritten);
        EXPECT_TRUE(aError->message().contains(QStringLiteral("landed late"))) << aError->message().toStdString();
        EXPECT_TRUE(aError->message().contains(QStringLiteral("do not send it again")))
            << aError->message().toStdString();

        const int covered = b.keepAppendsWhole();
        EXPECT_GE(covered, 1);
        EXPECT_LE(covered, int(c.b.size()));
        EXPECT_EQ(b.keepAppendsWhole(), 0) << "appended again once";
        const QByteArray now = share.read(log);
        for (const QByteArray& text : c.b) {
            const auto sent = std::count(c.b.begin(), c.b.end(), text);
            EXPECT_EQ(now.count(block("B", text)), sent) << now.toStdString();
            EXPECT_EQ(now.count(QByteArray(text.right(10) + "\r\n")), sent) << "a line ends with B's text once a send";
        }
        EXPECT_EQ(now.count(block("A", c.a)), 1) << now.toStdString();
        EXPECT_TRUE(now.startsWith(QByteArray(crlf({"first"}) + block("A", c.a)))) << now.toStdString();
        EXPECT_TRUE(now.endsWith(block("B", c.b.back()))) << now.toStdString();
        // A's own block, in the log where it landed, is not written again by A.
        EXPECT_EQ(a.keepAppendsWhole(), 0);
        EXPECT_EQ(share.read(log), now);
    }
}

// Without a late write nothing is appended again, however often the ticks look and whatever
// others append; a log cleared since (its first bytes are another's) gets nothing back.
TEST_F(LateAppend, NothingIsAppendedAgainWhereNothingCoveredItOrTheLogWasCleared)
{
    SharedFolder a(share.root());
    SharedFolder b(share.root());
    Lines profile;
    store::sendMessage(b, QStringLiteral("Default"), QStringLiteral("B"), QStringLiteral("one"), profile);
    store::sendMessage(b, QStringLiteral("Default"), QStringLiteral("B"), QStringLiteral("one"), profile);
    EXPECT_EQ(b.keepAppendsWhole(), 0);
    store::appendAnnouncement(a, Lines(), false, "from a");
    store::sendMessage(b, QStringLiteral("Default"), QStringLiteral("B"), QStringLiteral("two"), profile);
    EXPECT_EQ(b.keepAppendsWhole(), 0);
    const QByteArray before = share.read(log);
    EXPECT_EQ(before.count(block("B", "one")), 2);
    EXPECT_EQ(a.keepAppendsWhole(), 0);
    EXPECT_EQ(share.read(log), before);

    // Cleared, then longer than before with other lines: B's blocks are gone on purpose.
    a.save(log, Lines());
    for (int i = 0; i < 8; ++i)
        store::appendAnnouncement(a, Lines(), false, QByteArray("another line, long enough ") + QByteArray::number(i));
    const QByteArray cleared = share.read(log);
    ASSERT_GT(cleared.size(), before.size());
    EXPECT_EQ(b.keepAppendsWhole(), 0);
    EXPECT_EQ(share.read(log), cleared);
}

// Where each receipt's bytes are: at its place, else after it at a place no other receipt
// holds (two alike blocks are two, and one alike to a covered one is not taken for it), else
// nowhere.
TEST(AppendWatchPlaces, EachReceiptAtItsPlaceOrAfterItOnce)
{
    using R = store::AppendWatch::Receipt;
    const QByteArray twice = "xxABCyyABCzz"; // from offset 100
    const struct {
        const char* name;
        QByteArray tail;
        QList<R> receipts;
        std::vector<qint64> places;
    } cases[] = {
        {"at its place", twice, {R{102, "ABC", {}}}, {102}},
        {"covered, found after its place", twice, {R{100, "ABC", {}}}, {102}},
        {"two alike, each its own", twice, {R{102, "ABC", {}}, R{107, "ABC", {}}}, {102, 107}},
        {"two alike, the second covered", twice, {R{102, "ABC", {}}, R{104, "ABC", {}}}, {102, 107}},
        {"two alike, the first covered", "xxABCzz", {R{100, "ABC", {}}, R{102, "ABC", {}}}, {-1, 102}},
        {"three alike, room for two", twice, {R{100, "ABC", {}}, R{102, "ABC", {}}, R{105, "ABC", {}}}, {107, 102, -1}},
        {"not at or after its place", twice, {R{108, "ABC", {}}}, {-1}},
        {"reaching past the end", twice, {R{110, "zzz", {}}}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store::AppendWatch::places(c.receipts, c.tail, 100), c.places);
    }
}

} // namespace
