// The lock between clients within one process, with short times: its record and beat, the
// take-over of a stale lock, a refreshed lock that is never taken, release, the wait hook.
// Real processes and the program's own times: test_processes.

#include "store/Error.h"
#include "store/FolderLock.h"
#include "store/SharedFolder.h"

#include "support/LockTimes.h"
#include "support/Share.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "StoreTesting.h"

using store::FolderLock;
using store::SharedFolder;
using namespace std::chrono_literals;

namespace {

const QString LockName = QStringLiteral(".razeve-chat.lock");
const QString Busy = QStringLiteral("The shared folder is busy with another participant. Nothing was written, try again");

store::LockTimes shortTimes(std::chrono::milliseconds wait, std::chrono::milliseconds stale,
                            std::chrono::milliseconds beat = 50ms)
{
    store::LockTimes times;
    times.wait = wait;
    times.stale = stale;
    times.beat = beat;
    return times;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// What another client's record looks like.
QByteArray foreignRecord(qint64 beat)
{
    return "razeve-chat lock\nhost=another-machine.example\npid=4242\ntoken=00112233445566778899aabbccddeeff\nbeat=" +
           QByteArray::number(beat).rightJustified(12, '0') + "\ntime=2026-12-24T10:00:00Z\n";
}

// Every entry of the shared folder that belongs to the lock, leftovers of a take-over included.
QStringList lockEntries(const TempShare& share)
{
    return QDir(share.root()).entryList({LockName + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

class Lock : public testing::Test {
public:
    TempShare share{false};
    SharedFolder folder{share.root()};
    QString lockPath = share.path(LockName);
    QString recordPath = lockPath + QStringLiteral("/owner");
};

TEST_F(Lock, AFreeLockIsAFolderWithThisClientsRecordAndGoesWithoutATrace)
{
    {
        const auto held = folder.lock();
        const QFileInfo info(lockPath);
        ASSERT_TRUE(info.isDir() && !info.isSymLink());
        const auto owner = FolderLock::parseRecord(readFile(recordPath));
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->host, QSysInfo::machineHostName());
        EXPECT_EQ(owner->pid, qint64(::getpid()));
        EXPECT_EQ(owner->token.size(), 32);
        EXPECT_EQ(owner->beat, 0);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(recordPath).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << "every member (and the folder check) reads the record";
    }
    EXPECT_EQ(lockEntries(share), QStringList());
}

TEST_F(Lock, TheHolderRefreshesItsRecordInPlaceWhileItWorks)
{
    const ScopedLockTimes times(shortTimes(1000ms, 10000ms, 40ms));
    const auto held = folder.lock();
    const QByteArray first = readFile(recordPath);
    std::this_thread::sleep_for(400ms);
    const QByteArray later = readFile(recordPath);
    const auto a = FolderLock::parseRecord(first), b = FolderLock::parseRecord(later);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->token, b->token);
    EXPECT_GE(b->beat, a->beat + 3) << "a beat every 40 ms";
    EXPECT_EQ(later.size(), first.size()) << "rewritten in place, always the same length";
}

TEST_F(Lock, TwoFolderObjectsExcludeEachOtherAndTheLoserSaysTheFolderIsBusy)
{
    const ScopedLockTimes times(shortTimes(300ms, 2000ms));
    const SharedFolder other(share.root());
    const auto held = folder.lock();
    QElapsedTimer waited;
    waited.start();
    const auto error = storeErrorOf([&] { other.lock(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Busy);
    EXPECT_EQ(error->message(), Busy);
    EXPECT_GE(waited.elapsed(), 300) << "gave up before the wait was over";
    EXPECT_TRUE(QFileInfo(lockPath).isDir()) << "the loser leaves the holder's lock alone";
}

// A lock folder a client that is gone left behind, in each shape a crash can leave it.
TEST_F(Lock, AStaleLockIsTakenOverOnlyAfterTheStaleTimeWhateverItHolds)
{
    const struct {
        const char* what;
        std::function<void(const Lock&)> leave;
    } cases[] = {
        {"a record never refreshed", [](const Lock& t) { writeFile(t.recordPath, foreignRecord(7)); }},
        {"no record (died right after mkdir)", [](const Lock&) {}},
        {"half a record", [](const Lock& t) { writeFile(t.recordPath, foreignRecord(7).left(20)); }},
        {"a FIFO in place of the record",
         [](const Lock& t) { ASSERT_EQ(::mkfifo(QFile::encodeName(t.recordPath).constData(), 0644), 0); }},
        {"a link in place of the record",
         [](const Lock& t) {
             writeFile(t.share.path(QStringLiteral("outside")), "keep me");
             ASSERT_TRUE(QFile::link(t.share.path(QStringLiteral("outside")), t.recordPath));
         }},
        {"a record and other files",
         [](const Lock& t) {
             writeFile(t.recordPath, foreignRecord(1));
             writeFile(t.lockPath + QStringLiteral("/junk"), "x");
         }},
    };
    const ScopedLockTimes times(shortTimes(3000ms, 400ms));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkdir(lockPath));
        c.leave(*this);
        QElapsedTimer waited;
        waited.start();
        {
            const auto held = folder.lock();
            EXPECT_GE(waited.elapsed(), 400) << "taken over before it was seen unchanged for the stale time";
            EXPECT_LT(waited.elapsed(), 2500);
            const auto owner = FolderLock::parseRecord(readFile(recordPath));
            ASSERT_TRUE(owner);
            EXPECT_EQ(owner->pid, qint64(::getpid())) << "the lock is this client's now";
            EXPECT_EQ(lockEntries(share), QStringList{LockName}) << "the stale folder is gone, not kept aside";
        }
        EXPECT_EQ(lockEntries(share), QStringList());
        if (share.exists(QStringLiteral("outside"))) {
            EXPECT_EQ(share.read(QStringLiteral("outside")), "keep me") << "a link in the lock is never followed";
            QFile::remove(share.path(QStringLiteral("outside")));
        }
    }
}

TEST_F(Lock, ALockWhoseRecordKeepsChangingIsNeverTakenOver)
{
    ASSERT_TRUE(QDir().mkdir(lockPath));
    writeFile(recordPath, foreignRecord(0));
    std::atomic<bool> stop = false;
    // Another client refreshes its record, whatever its record's time says.
    std::thread other([&] {
        for (qint64 beat = 1; !stop; ++beat) {
            writeFile(recordPath, foreignRecord(beat));
            std::this_thread::sleep_for(50ms);
        }
    });
    const ScopedLockTimes times(shortTimes(1200ms, 300ms));
    QElapsedTimer waited;
    waited.start();
    const auto error = storeErrorOf([&] { folder.lock(); });
    const qint64 elapsed = waited.elapsed();
    stop = true;
    other.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Busy);
    EXPECT_GE(elapsed, 1200);
    EXPECT_EQ(FolderLock::parseRecord(readFile(recordPath))->host, QStringLiteral("another-machine.example"));
    EXPECT_EQ(lockEntries(share), QStringList{LockName});
}

TEST_F(Lock, AWaitThatFindsTheLockStaleFromItsStartWaitsUntilItCanTakeItOver)
{
    // Wait and stale time alike (as in the program): a lock that showed no sign of life
    // during the whole wait is taken over instead of given up.
    ASSERT_TRUE(QDir().mkdir(lockPath));
    writeFile(recordPath, foreignRecord(3));
    const ScopedLockTimes times(shortTimes(500ms, 500ms));
    const auto held = folder.lock();
    EXPECT_EQ(FolderLock::parseRecord(readFile(recordPath))->pid, qint64(::getpid()));
}

TEST_F(Lock, ReleaseLeavesALockThatIsNoLongerThisClientsAlone)
{
    const ScopedLockTimes times(shortTimes(1000ms, 10000ms, 30ms));
    {
        const auto held = folder.lock();
        // As after a stall of this client long enough for another to take the lock over.
        writeFile(recordPath, foreignRecord(1));
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(readFile(recordPath), foreignRecord(1)) << "the beat never writes into another's record";
    }
    EXPECT_TRUE(QFileInfo(lockPath).isDir());
    EXPECT_EQ(readFile(recordPath), foreignRecord(1));
}

TEST_F(Lock, AGroupWritableFolderGetsAGroupWritableLock)
{
    ASSERT_TRUE(QFile::setPermissions(share.root(), QFileDevice::Permissions(0x7770)));   // rwxrwx---
    const auto held = folder.lock();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0070, 0070u) << "another member can remove it when it is stale";
}

TEST_F(Lock, TheWaitHookRunsWhileWaitingAndTheDoneCallOnceAfter)
{
    const ScopedLockTimes times(shortTimes(400ms, 2000ms));
    SharedFolder waiter(share.root());
    int hooks = 0, done = 0;
    store::StoreError::Kind nested = store::StoreError::Kind::Open;
    waiter.setWaitHook(
        [&] {
            ++hooks;
            // A step run from the hook would wait inside this very wait: refused.
            if (hooks == 1) {
                const auto error = storeErrorOf([&] { waiter.lock(); });
                if (error)
                    nested = error->kind();
            }
        },
        [&] { ++done; });
    {
        const auto free = waiter.lock();
    }
    EXPECT_EQ(hooks, 0) << "a free lock is taken without waiting";
    EXPECT_EQ(done, 0);
    {
        const auto held = folder.lock();
        EXPECT_EQ(storeErrorOf([&] { waiter.lock(); })->kind(), store::StoreError::Kind::Busy);
    }
    EXPECT_GE(hooks, 3) << "every few tens of milliseconds";
    EXPECT_LE(hooks, 400 / 20 + 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(nested, store::StoreError::Kind::Busy);
    // After the wait, the folder can be locked again, by the waiter too.
    const auto again = waiter.lock();
}

TEST(LockRecord, OnlyARecordWithATokenIsRead)
{
    EXPECT_EQ(FolderLock::parseRecord(foreignRecord(12))->beat, 12);
    EXPECT_EQ(FolderLock::parseRecord(foreignRecord(12))->pid, 4242);
    EXPECT_EQ(FolderLock::parseRecord(foreignRecord(12))->time, QStringLiteral("2026-12-24T10:00:00Z"));
    EXPECT_FALSE(FolderLock::parseRecord(""));
    EXPECT_FALSE(FolderLock::parseRecord("4242\nrazeve-chat\nhost\n")) << "an old lock file is no record";
    EXPECT_FALSE(FolderLock::parseRecord("razeve-chat lock\nhost=a\npid=1\n")) << "no token";
    EXPECT_FALSE(FolderLock::parseRecord("razeve-chat lock\nhost=a\npid=x\ntoken=ab\n"));
}

} // namespace
