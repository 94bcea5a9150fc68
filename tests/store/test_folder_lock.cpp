// The lock between clients within one process, with short times: its record and beat, the
// take-over of a stale lock, a refreshed lock that is never taken, release, the wait hook,
// the fence before writes, the maximum hold, turns among many waiters, full and read-only disks.
// Real processes and the program's own times: test_processes.

#include "store/Error.h"
#include "store/files/ChatLog.h"
#include "store/files/FileIo.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include "support/LockTimes.h"
#include "support/Share.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "StoreTesting.h"

using store::FolderLock;
using store::Lines;
using store::SharedFolder;
using namespace std::chrono_literals;

namespace {

const QString LockName = QStringLiteral(".razeve-chat.lock");
const QString Busy = QStringLiteral(
    "The shared folder is busy with another participant. Nothing was written, try again");

store::LockTimes shortTimes(std::chrono::milliseconds wait, std::chrono::milliseconds stale,
                            std::chrono::milliseconds beat = 50ms, std::chrono::milliseconds maxHold = 60000ms)
{
    store::LockTimes times;
    times.wait = wait;
    times.stale = stale;
    times.beat = beat;
    times.maxHold = maxHold;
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

// Another client holds the lock and rewrites its record every 30 ms, as long as its lock
// folder is the one at the lock's name.
class AnotherHolderBeating {
public:
    // Rewrites its record every pause; touchFolder: and sets the lock folder's time to now
    // each time, as a member who keeps the lock by hand would.
    explicit AnotherHolderBeating(const Lock& t, std::chrono::milliseconds pause = 30ms, bool touchFolder = false)
    {
        const QByteArray lock = QFile::encodeName(t.lockPath);
        EXPECT_EQ(::mkdir(lock.constData(), 0755), 0);
        writeFile(t.recordPath, foreignRecord(0));
        struct stat made;
        EXPECT_EQ(::stat(lock.constData(), &made), 0);
        m_thread = std::thread([this, lock, record = t.recordPath, inode = made.st_ino, pause, touchFolder] {
            for (qint64 beat = 1; !m_stop; ++beat) {
                struct stat now;
                if (::stat(lock.constData(), &now) != 0 || now.st_ino != inode)
                    return; // taken over
                // A new lock folder may get the old one's inode number: the record tells.
                if (!readFile(record).startsWith(foreignRecord(0).left(40)))
                    return;
                writeFile(record, foreignRecord(beat));
                if (touchFolder)
                    ::utimensat(AT_FDCWD, lock.constData(), nullptr, 0);
                std::this_thread::sleep_for(pause);
            }
        });
    }
    ~AnotherHolderBeating() { stop(); }
    // The holder stops beating and leaves its lock as it is, as a client that froze.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    AnotherHolderBeating(const AnotherHolderBeating&) = delete;
    AnotherHolderBeating& operator=(const AnotherHolderBeating&) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST_F(Lock, AFreeLockIsAFolderWithThisClientsRecordAndGoesWithoutATrace)
{
    EXPECT_FALSE(folder.describeLock()) << "no lock folder, nothing to describe";
    folder.setParticipant(QStringLiteral("Иван"));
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
        EXPECT_EQ(owner->participant, QStringLiteral("Иван"));
        const auto state = folder.describeLock();
        ASSERT_TRUE(state && state->owner);
        EXPECT_EQ(state->owner->participant, QStringLiteral("Иван"));
        EXPECT_EQ(state->owner->pid, qint64(::getpid()));
        EXPECT_TRUE(state->heldSeconds >= 0 && state->heldSeconds <= 2) << state->heldSeconds;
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
    EXPECT_EQ(error->message(), QStringLiteral("The shared folder is busy with another participant (computer %1). "
                                               "Nothing was written, try again")
                                    .arg(QSysInfo::machineHostName()));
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

TEST_F(Lock, ALockWhoseRecordKeepsChangingIsNotTakenOverBeforeTheMaximumHold)
{
    // Another client refreshes its record, whatever its record's time says.
    std::optional<AnotherHolderBeating> other(std::in_place, *this);
    const ScopedLockTimes times(shortTimes(1200ms, 300ms));
    QElapsedTimer waited;
    waited.start();
    const auto error = storeErrorOf([&] { folder.lock(); });
    const qint64 elapsed = waited.elapsed();
    other.reset();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), store::StoreError::Kind::Busy);
    EXPECT_GE(elapsed, 1200);
    EXPECT_EQ(FolderLock::parseRecord(readFile(recordPath))->host, QStringLiteral("another-machine.example"));
    EXPECT_EQ(lockEntries(share), QStringList{LockName});
}

TEST_F(Lock, AHolderThatStopsBeatingDuringTheWaitIsWaitedOutAndTakenOver)
{
    // Seen alive at first, then its record stands still: the wait would end before the
    // record is stale, but goes on until it can take the lock over.
    AnotherHolderBeating other(*this);
    const ScopedLockTimes times(shortTimes(1000ms, 1000ms));
    std::thread freeze([&] {
        std::this_thread::sleep_for(500ms);
        other.stop();
    });
    QElapsedTimer waited;
    waited.start();
    std::optional<store::StoreError> error;
    qint64 elapsed = 0;
    {
        try {
            const auto held = folder.lock();
            elapsed = waited.elapsed();
            EXPECT_EQ(FolderLock::parseRecord(readFile(recordPath))->pid, qint64(::getpid()));
        } catch (const store::StoreError& e) {
            error = e;
        }
    }
    freeze.join();
    EXPECT_FALSE(error) << error->message().toStdString();
    EXPECT_GE(elapsed, 1400) << "taken over before its record stood still for the stale time";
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
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "release finished beside the next step" : "release finished within the step");
        store::LockTimes lockTimes = shortTimes(1000ms, 10000ms, 30ms);
        lockTimes.releaseBeside = beside;
        const ScopedLockTimes times(lockTimes);
        {
            const auto held = folder.lock();
            // As after a stall of this client long enough for another to take the lock over.
            writeFile(recordPath, foreignRecord(1));
            std::this_thread::sleep_for(150ms);
            EXPECT_EQ(readFile(recordPath), foreignRecord(1)) << "the beat never writes into another's record";
        }
        FolderLock::awaitReleases();
        EXPECT_TRUE(QFileInfo(lockPath).isDir());
        EXPECT_EQ(readFile(recordPath), foreignRecord(1));
        EXPECT_EQ(lockEntries(share), QStringList{FolderLock::name()}) << "nothing but the other's lock";
        ASSERT_TRUE(QDir(lockPath).removeRecursively());
    }
}

// Finished beside the next step, a release frees the lock's name within the step and leaves
// nothing once it is done; the next lock of the process goes on meanwhile.
TEST_F(Lock, AReleaseFinishedBesideTheNextStepFreesTheNameAtOnceAndLeavesNothing)
{
    store::LockTimes lockTimes = store::LockTimes{};
    lockTimes.releaseBeside = true;
    const ScopedLockTimes times(lockTimes);
    for (const char* text : {"a", "b", "c"}) {
        const auto held = folder.lock();
        folder.saveBytes(QStringLiteral("text.fil"), crlf({text}));
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    FolderLock::awaitReleases();
    EXPECT_EQ(lockEntries(share), QStringList());
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"c"}));
}

// A release that cannot free the lock's name (the share refuses the move and the removal, as
// a cut link or a stopped server does) leaves the lock; once the share answers again, the
// next lock of this process finds its own hold there and frees it at once, where a lock of
// another client waits out the stale time.
TEST_F(Lock, AHoldThisProcessCouldNotReleaseIsFreedAtOnceWhenFoundAgain)
{
    const ScopedLockTimes times(shortTimes(8000ms, 6000ms, 50ms));
    QByteArray token;
    {
        const auto held = folder.lock();
        token = FolderLock::parseRecord(readFile(recordPath))->token;
        if (!setImmutable(lockPath, true))
            GTEST_SKIP() << "no immutable flag on this file system";
    }
    ASSERT_TRUE(setImmutable(lockPath, false));
    ASSERT_EQ(FolderLock::parseRecord(readFile(recordPath))->token, token) << "the release freed the lock after all";
    const SharedFolder other(share.root());
    QElapsedTimer waited;
    waited.start();
    {
        const auto held = other.lock();
        EXPECT_LT(waited.elapsed(), 1000) << "waited for its own hold as for a stale one";
        const auto owner = FolderLock::parseRecord(readFile(recordPath));
        ASSERT_TRUE(owner);
        EXPECT_NE(owner->token, token);
    }
    EXPECT_EQ(lockEntries(share), QStringList());
}

TEST_F(Lock, AGroupWritableFolderGetsAGroupWritableLock)
{
    ASSERT_TRUE(QFile::setPermissions(share.root(), QFileDevice::Permissions(0x7770))); // rwxrwx---
    const auto held = folder.lock();
    // Fixed by the holder's beat thread as it starts, well before the lock could be stale.
    struct stat st;
    QElapsedTimer waited;
    waited.start();
    do
        ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &st), 0);
    while ((st.st_mode & 0070) != 0070 && waited.elapsed() < 1000);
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

TEST_F(Lock, TheBusyMessageNamesTheHoldersParticipantAndHost)
{
    const ScopedLockTimes times(shortTimes(200ms, 2000ms));
    folder.setParticipant(QStringLiteral("Мария"));
    const SharedFolder other(share.root());
    const auto held = folder.lock();
    EXPECT_EQ(messageOf([&] { other.lock(); }),
              QStringLiteral("The shared folder is busy with another participant (Мария, computer %1). "
                             "Nothing was written, try again")
                  .arg(QSysInfo::machineHostName()));
}

// The fence: a holder that may have lost its lock writes nothing, by save or by append.
TEST_F(Lock, AHolderThatMayHaveLostItsLockWritesNothing)
{
    const struct {
        const char* what;
        store::LockTimes times;
        std::function<void(const Lock&)> meanwhile;
    } cases[] = {
        {"another client's record at the lock's name (taken over)", shortTimes(500ms, 3000ms, 30ms),
         [](const Lock& t) { writeFile(t.recordPath, foreignRecord(1)); }},
        {"the lock folder gone from its name", shortTimes(500ms, 3000ms, 30ms),
         [](const Lock& t) {
             ASSERT_TRUE(QDir().rename(t.lockPath, t.lockPath + QStringLiteral(".stale-000000000000")));
         }},
        {"no refresh for two thirds of the stale time (the process stopped)", shortTimes(500ms, 600ms, 10000ms),
         [](const Lock&) { std::this_thread::sleep_for(500ms); }},
        {"held for the maximum hold time", shortTimes(500ms, 300ms, 20ms, 400ms),
         [](const Lock&) { std::this_thread::sleep_for(350ms); }},
    };
    for (const auto& [c, beside] : [&] {
             std::vector<std::pair<decltype(cases[0]), bool>> both;
             for (const auto& c : cases)
                 for (const bool beside : {false, true})
                     both.emplace_back(c, beside);
             return both;
         }()) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(beside ? "record written beside" : "record written at the take");
        share.write(QStringLiteral("text.fil"), crlf({"a"}));
        store::LockTimes lockTimes = c.times;
        lockTimes.recordBeside = beside;
        const ScopedLockTimes times(lockTimes);
        // Beside a network share's record, the look made ahead of the write as on sshfs.
        store::SharedFolder::setSideBySideForTesting(beside);
        const auto asTheShareIs = qScopeGuard([] { store::SharedFolder::setSideBySideForTesting(std::nullopt); });
        {
            const auto held = folder.lock();
            if (beside) {
                // The beat thread's record first: what happens meanwhile happens to it.
                QElapsedTimer waited;
                waited.start();
                while (!FolderLock::parseRecord(readFile(recordPath)) && waited.elapsed() < 2000)
                    std::this_thread::sleep_for(1ms);
                ASSERT_EQ(FolderLock::parseRecord(readFile(recordPath))->pid, qint64(::getpid()));
            }
            c.meanwhile(*this);
            for (const auto& write : std::vector<std::function<void()>>{
                     [&] { folder.saveBytes(QStringLiteral("text.fil"), crlf({"b"})); },
                     [&] { folder.appendBytes(QStringLiteral("text.fil"), crlf({"c"})); },
                     [&] { folder.saveBytes(QStringLiteral("new.fil"), crlf({"d"})); }}) {
                const auto error = storeErrorOf(write);
                ASSERT_TRUE(error) << "written although the lock may be another's";
                EXPECT_EQ(error->kind(), store::StoreError::Kind::LockLost);
                EXPECT_TRUE(error->message().contains(QStringLiteral("Nothing was written")));
            }
        }
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
        EXPECT_FALSE(share.exists(QStringLiteral("new.fil")));
        EXPECT_EQ(
            QDir(share.root())
                .entryList({QStringLiteral(".text.fil*"), QStringLiteral(".new.fil*")}, QDir::Files | QDir::Hidden),
            QStringList())
            << "no temporary file stays";
        FolderLock::awaitReleases(); // finished beside the next step where the share takes it
        for (const QString& entry : lockEntries(share))
            QDir(share.path(entry)).removeRecursively();
    }
    // Outside the lock nothing is fenced; a fresh lock writes again.
    folder.saveBytes(QStringLiteral("text.fil"), crlf({"free"}));
    const auto held = folder.lock();
    folder.appendBytes(QStringLiteral("text.fil"), crlf({"locked"}));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"free", "locked"}));
}

// A save made ahead (its file written in the lock folder beside the step's other writes, as
// on sshfs) puts nothing in place once the lock was taken over: neither where the fence sees
// the other holder, nor where the take-over comes after the fence, right before the rename;
// and one never saved leaves nothing behind.
struct TakenOverAtTheRename {
    static inline QByteArray lock;
    static int rename(int fromDir, const char* from, int dir, const char* to, unsigned flags)
    {
        if (QByteArray(from).startsWith(QByteArray(LockName.toLatin1() + '/'))) {
            // Moved aside and made again by another client between the fence and the rename.
            EXPECT_EQ(::rename(lock.constData(), QByteArray(lock + ".stale-000000000000").constData()), 0);
            EXPECT_EQ(::mkdir(lock.constData(), 0755), 0);
        }
        return store::os::renameAt(fromDir, from, dir, to, flags);
    }
};

TEST_F(Lock, ASaveMadeAheadPutsNothingInPlaceOnceTheLockWasTakenOver)
{
    const QString profile = QStringLiteral("Users/Default.fil");
    share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
    const QByteArray before = share.read(profile);
    const Lines raised{"1", "0", "pw", "8", "0"};
    store::SharedFolder::setSideBySideForTesting(true);
    const auto asTheShareIs = qScopeGuard([] {
        store::SharedFolder::setSideBySideForTesting(std::nullopt);
        store::fileio::setRenameForTesting(nullptr);
    });
    const ScopedLockTimes times(shortTimes(500ms, 3000ms, 30ms));
    TakenOverAtTheRename::lock = QFile::encodeName(lockPath);
    const struct {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"another client's record at the lock's name",
         [&] {
             ASSERT_TRUE(QDir().rename(lockPath, lockPath + QStringLiteral(".stale-000000000000")));
             ASSERT_TRUE(QDir().mkdir(lockPath));
             writeFile(recordPath, foreignRecord(1));
         }},
        {"taken over after the fence", [] { store::fileio::setRenameForTesting(&TakenOverAtTheRename::rename); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const auto held = folder.lock();
            ASSERT_EQ(folder.load(profile), store::splitLines(before)); // read in this hold, as a send reads it
            const auto ahead = folder.saveAhead(profile, raised);
            ASSERT_TRUE(ahead);
            // This holder's record and the save's whole file in the lock folder first: what
            // happens meanwhile happens to them.
            QElapsedTimer waited;
            waited.start();
            const auto made = [&] {
                const QFileInfoList files = QDir(lockPath).entryInfoList({QStringLiteral("new-*")}, QDir::Files);
                const auto owner = FolderLock::parseRecord(readFile(recordPath));
                return owner && owner->pid == qint64(::getpid()) && files.size() == 1 &&
                       files.at(0).size() == store::joinLines(raised).size();
            };
            while (!made() && waited.elapsed() < 2000)
                std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(made());
            c.meanwhile();
            const auto error = storeErrorOf([&] { folder.save(profile, raised, ahead); });
            ASSERT_TRUE(error) << "put in place although the lock is another's";
            EXPECT_EQ(error->kind(), store::StoreError::Kind::LockLost);
        }
        store::fileio::setRenameForTesting(nullptr);
        FolderLock::awaitReleases();
        EXPECT_EQ(share.read(profile), before);
        EXPECT_EQ(QDir(share.path(QStringLiteral("Users"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Default.fil")});
        for (const QString& entry : lockEntries(share))
            QDir(share.path(entry)).removeRecursively();
    }
    {
        const auto held = folder.lock();
        (void)folder.load(profile);
        ASSERT_TRUE(folder.saveAhead(profile, raised)); // never saved
    }
    FolderLock::awaitReleases();
    EXPECT_EQ(lockEntries(share), QStringList()) << "the lock folder went whole, nothing of the save in it";
    {
        const auto held = folder.lock();
        (void)folder.load(profile);
        const auto ahead = folder.saveAhead(profile, raised);
        folder.save(profile, raised, ahead);
    }
    EXPECT_EQ(share.read(profile), store::joinLines(raised)) << "a save made ahead under a lock still held lands";
}

// A record the fence cannot read for a moment (smbnetfs's EIO under load; here a folder in
// its place) is looked at again while the last refresh is young enough: the write goes
// through once it reads again, and is refused when it never does.
TEST_F(Lock, ARecordTheFenceCannotReadForAMomentIsReadAgain)
{
    const struct {
        const char* what;
        std::chrono::milliseconds unreadable; // 0: until the end
        bool written;
    } cases[] = {
        {"unreadable for 150 ms", 150ms, true},
        {"unreadable from then on", 0ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        share.write(QStringLiteral("text.fil"), crlf({"a"}));
        const ScopedLockTimes times(shortTimes(500ms, 1500ms, 30ms));
        {
            const auto held = folder.lock();
            const QString aside = recordPath + QStringLiteral(".aside");
            ASSERT_TRUE(QDir().rename(recordPath, aside));
            ASSERT_TRUE(QDir().mkdir(recordPath));
            std::thread back;
            if (c.unreadable.count() != 0)
                back = std::thread([&] {
                    std::this_thread::sleep_for(c.unreadable);
                    QDir().rmdir(recordPath);
                    QDir().rename(aside, recordPath);
                });
            std::optional<store::StoreError> error;
            try {
                folder.appendBytes(QStringLiteral("text.fil"), crlf({"b"}));
            } catch (const store::StoreError& e) {
                error = e;
            }
            if (back.joinable())
                back.join();
            if (c.written) {
                EXPECT_FALSE(error) << error->message().toStdString();
            } else {
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), store::StoreError::Kind::LockLost);
                QDir().rmdir(recordPath);
                QDir().rename(aside, recordPath);
            }
        }
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), c.written ? crlf({"a", "b"}) : crlf({"a"}));
        FolderLock::awaitReleases();
        EXPECT_EQ(lockEntries(share), QStringList()) << "the lock goes";
    }
}

// A share that answers the owner record's create with EIO, having made the file or not.
struct RecordCreateScript {
    static inline int failures = 0;
    static inline bool made = false;
    static int create(int dir, const char* path, unsigned flags, unsigned mode)
    {
        if (failures > 0) {
            --failures;
            if (made) {
                const int fd = store::os::openAt(dir, path, flags, mode);
                if (fd >= 0)
                    store::os::close(fd);
            }
            errno = EIO;
            return -1;
        }
        return store::os::openAt(dir, path, flags, mode);
    }
};

// The record's create answered EIO is made again, whether that create made the file (then
// written in place) or not; one the share never answers fails the step with its cause, within
// a third of the stale time, and leaves no lock.
TEST_F(Lock, ARecordCreateAnsweredWithAnIoErrorIsMadeAgain)
{
    const struct {
        const char* what;
        int failures;
        bool made;
        bool written;
    } cases[] = {
        {"made, answered EIO twice", 2, true, true},
        {"not made, answered EIO twice", 2, false, true},
        {"answered EIO from then on", 1000000, false, false},
    };
    FolderLock::setRecordCreateForTesting(&RecordCreateScript::create);
    const auto realCreate = qScopeGuard([] { FolderLock::setRecordCreateForTesting(nullptr); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        share.write(QStringLiteral("text.fil"), crlf({"a"}));
        const ScopedLockTimes times(shortTimes(500ms, 900ms, 30ms));
        RecordCreateScript::failures = c.failures;
        RecordCreateScript::made = c.made;
        std::optional<store::StoreError> error;
        try {
            const auto held = folder.lock();
            EXPECT_TRUE(readFile(recordPath).contains("\ntoken="));
            folder.appendBytes(QStringLiteral("text.fil"), crlf({"b"}));
        } catch (const store::StoreError& e) {
            error = e;
        }
        RecordCreateScript::failures = 0;
        if (c.written) {
            EXPECT_FALSE(error) << error->message().toStdString();
        } else {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->message().contains(QStringLiteral("Input/output error")))
                << error->message().toStdString();
        }
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), c.written ? crlf({"a", "b"}) : crlf({"a"}));
        FolderLock::awaitReleases();
        EXPECT_EQ(lockEntries(share), QStringList()) << "the lock goes";
    }
}

// Another client of the folder takes the lock and holds it for hold; this one waits for it
// in the queue meanwhile, then takes it and lets it go.
void lockWhileAnotherHolds(const Lock& t, std::chrono::milliseconds hold)
{
    std::atomic<bool> holding{false};
    std::thread other([&] {
        const SharedFolder theirs(t.share.root());
        const auto held = theirs.lock();
        holding = true;
        std::this_thread::sleep_for(hold);
    });
    while (!holding.load())
        std::this_thread::sleep_for(1ms);
    {
        const auto held = t.folder.lock();
    }
    other.join();
}

// A share that answers the removal of a queue ticket with EIO while failures remain.
struct TicketRemovals {
    static inline std::atomic<int> failures{0};
    static int remove(int dir, const char* name, unsigned flags)
    {
        if (std::strstr(name, ".razeve-chat.queue/") && failures.load() > 0) {
            --failures;
            errno = EIO;
            return -1;
        }
        return store::os::removeAt(dir, name, flags);
    }
};

// A waiter's ticket whose removal the share answers with EIO for a moment is removed all the
// same once the waiter has the lock: no ticket is left to hold the others up.
TEST_F(Lock, ATicketTheShareWillNotRemoveAtOnceIsRemovedAgain)
{
    const ScopedLockTimes times(shortTimes(5000ms, 10000ms, 30ms));
    TicketRemovals::failures = 2;
    store::fileio::setRemoveForTesting(&TicketRemovals::remove);
    const auto realRemove = qScopeGuard([] { store::fileio::setRemoveForTesting(nullptr); });
    lockWhileAnotherHolds(*this, 400ms);
    FolderLock::awaitReleases();
    EXPECT_EQ(TicketRemovals::failures.load(), 0) << "the ticket's removal was refused as scripted";
    EXPECT_FALSE(QFileInfo::exists(share.path(QStringLiteral(".razeve-chat.queue"))));
    EXPECT_EQ(lockEntries(share), QStringList());
}

// Tickets other waiters left in the queue, made by hand as a waiter on another host makes
// them: a ticket folder and, once it has waited a beat, its record beside it, each with its
// time (the server's) set back by age.
struct ForeignTicket {
    std::optional<std::chrono::seconds> folderAge; // nothing: no ticket
    std::optional<std::chrono::seconds> recordAge; // nothing: no record
};

void leaveTicket(const TempShare& share, const QString& name, const ForeignTicket& ticket)
{
    const auto setBack = [](const QString& path, std::chrono::seconds age) {
        timespec at[2];
        ::clock_gettime(CLOCK_REALTIME, &at[0]);
        at[0].tv_sec -= age.count();
        at[1] = at[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), at, AT_SYMLINK_NOFOLLOW), 0);
    };
    const QString queue = share.path(FolderLock::queueName());
    QDir().mkpath(queue);
    const QString folder = queue + QStringLiteral("/t") + name;
    ASSERT_TRUE(QDir().mkdir(folder));
    if (ticket.recordAge) {
        writeFile(queue + QStringLiteral("/w") + name,
                  "razeve-chat waiter\nhost=another-machine.example\npid=4242\nbeat=000000000003\n");
        setBack(queue + QStringLiteral("/w") + name, *ticket.recordAge);
    }
    setBack(folder, *ticket.folderAge);
}

// A ticket of a waiter that is gone (on another host: its process cannot be asked) is
// skipped and removed once its last refresh, its record's time or else its own, is the stale
// time older than the waiter's own ticket: the lock is taken at once and nothing of the queue
// is left. A ticket refreshed within the stale time is waited for as a waiter's turn is (the
// name free for a moment: then the lock is taken anyway), and left where it is.
TEST_F(Lock, ATicketNotRefreshedForTheStaleTimeIsSkippedAndRemoved)
{
    const ScopedLockTimes times(shortTimes(3000ms, 2000ms, 50ms));
    const QString queue = share.path(FolderLock::queueName());
    const struct {
        const char* what;
        ForeignTicket ticket;
        bool gone;
    } cases[] = {
        {"a record refreshed just now", {10s, 0s}, false},
        {"a ticket made just now, no record yet", {0s, std::nullopt}, false},
        {"a record not refreshed for twice the stale time", {30s, 4s}, true},
        {"a ticket without a record, made long ago", {30s, std::nullopt}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        leaveTicket(share, QStringLiteral("0011223344556677"), c.ticket);
        {
            const auto held = folder.lock();
        }
        EXPECT_EQ(QFileInfo::exists(queue + QStringLiteral("/t0011223344556677")), !c.gone);
        EXPECT_EQ(QFileInfo::exists(queue), !c.gone) << "the queue goes with the last ticket";
        EXPECT_EQ(lockEntries(share), QStringList());
        ASSERT_TRUE(QDir(queue).removeRecursively() || !c.gone);
    }
}

// A ticket whose waiter stops refreshing it while this client waits (its host went down in
// the wait) is skipped once this client has seen it stand still for the stale time: it is
// removed before this client takes its turn.
TEST_F(Lock, ATicketThatStopsBeingRefreshedInTheWaitIsRemoved)
{
    const ScopedLockTimes times(shortTimes(5000ms, 1000ms, 50ms));
    leaveTicket(share, QStringLiteral("8899aabbccddeeff"), {0s, 0s});
    lockWhileAnotherHolds(*this, 2500ms);
    FolderLock::awaitReleases();
    EXPECT_FALSE(QFileInfo::exists(share.path(FolderLock::queueName())));
    EXPECT_EQ(lockEntries(share), QStringList());
}

// A ticket names its waiter's host (a mark of the host's boot) and process: a waiter on the
// same host whose process is gone is skipped and removed at once, however fresh its record.
// A ticket of another host, or of another system (a Windows client's marks are its own, and
// its process ids mean nothing here), or of a host that cannot tell its boot, is never judged
// by its process, only by its record's time: it is left where it is.
TEST_F(Lock, ATicketOfAGoneProcessOnThisHostAloneIsRemovedAtOnce)
{
    const ScopedLockTimes times(shortTimes(3000ms, 10000ms, 50ms));
    const QByteArray id = store::os::bootId();
    ASSERT_FALSE(id.isEmpty()) << "this host tells its boot";
    const QString mark = QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(8));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QString gone = QString::number(child), alive = QString::number(::getppid());
    const QString queue = share.path(FolderLock::queueName());
    const struct {
        const char* what;
        QString name;
        bool removed;
    } cases[] = {
        {"this host, its process gone", QStringLiteral("0011223344556677-") + mark + QLatin1Char('-') + gone, true},
        {"this host, its process alive", QStringLiteral("0011223344556677-") + mark + QLatin1Char('-') + alive, false},
        {"another host, that process id gone here", QStringLiteral("0011223344556677-0badf00d-") + gone, false},
        {"a host that cannot tell its boot", QStringLiteral("0011223344556677"), false},
    };
    ASSERT_NE(mark, QStringLiteral("0badf00d"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        leaveTicket(share, c.name, {1s, 0s});
        {
            const auto held = folder.lock();
        }
        EXPECT_EQ(QFileInfo::exists(queue + QStringLiteral("/t") + c.name), !c.removed);
        EXPECT_EQ(QFileInfo::exists(queue), !c.removed) << "the queue goes with the last ticket";
        EXPECT_EQ(lockEntries(share), QStringList());
        ASSERT_TRUE(QDir(queue).removeRecursively() || c.removed);
    }
}

// A beat held under way until the test lets it go on (or a watchdog does).
struct HeldBeat {
    static inline std::atomic<int> state{0}; // 0 none yet, 1 under way and held, 2 let go on
    static void beat()
    {
        int none = 0;
        if (state.compare_exchange_strong(none, 1))
            while (state.load() != 2)
                std::this_thread::sleep_for(1ms);
    }
};

// Where a folder with an open file in it can be moved (not SMB) and the release finishes beside
// the next step, a release does not wait for a beat under way: the lock's name is free while the
// beat still runs, and once it goes on it writes nothing at the name and nothing is left.
TEST_F(Lock, AReleaseDoesNotWaitForABeatUnderWay)
{
    store::LockTimes t = shortTimes(500ms, 10000ms, 30ms);
    t.releaseBeside = true;
    t.stageBeside = false;
    const ScopedLockTimes times(t);
    HeldBeat::state = 0;
    FolderLock::setBeatForTesting(&HeldBeat::beat);
    const auto noHook = qScopeGuard([] { FolderLock::setBeatForTesting(nullptr); });
    std::thread watchdog;
    {
        const auto held = folder.lock();
        for (int i = 0; i < 5000 && HeldBeat::state.load() != 1; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(HeldBeat::state.load(), 1) << "no beat began";
        watchdog = std::thread([] {
            for (int i = 0; i < 3000 && HeldBeat::state.load() != 2; ++i)
                std::this_thread::sleep_for(1ms);
            HeldBeat::state = 2;
        });
    }
    EXPECT_EQ(HeldBeat::state.load(), 1) << "the release waited for the beat";
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    {
        store::SharedFolder other(share.root());
        const auto next = other.lock(); // the name is free for the next holder at once
        HeldBeat::state = 2;
        FolderLock::awaitReleases();
        EXPECT_TRUE(QFileInfo(recordPath).isFile()) << "the next holder's record stays";
    }
    watchdog.join();
    FolderLock::awaitReleases();
    EXPECT_EQ(lockEntries(share), QStringList()) << "nothing is left";
}

// The fence's look at the record is made while an append prepares its write, and serves
// that write only: a lock taken over after one append refuses the next.
TEST_F(Lock, ALookAtTheRecordServesOneWriteOnly)
{
    store::SharedFolder::setSideBySideForTesting(true); // as on sshfs: the look made ahead
    const auto asTheShareIs = qScopeGuard([] { store::SharedFolder::setSideBySideForTesting(std::nullopt); });
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    const ScopedLockTimes times(shortTimes(500ms, 3000ms, 30ms));
    {
        const auto held = folder.lock();
        folder.appendBytes(QStringLiteral("text.fil"), crlf({"b"}));
        writeFile(recordPath, foreignRecord(1));
        for (const auto& write :
             std::vector<std::function<void()>>{[&] { folder.appendBytes(QStringLiteral("text.fil"), crlf({"c"})); },
                                                [&] { folder.saveBytes(QStringLiteral("text.fil"), crlf({"d"})); }}) {
            const auto error = storeErrorOf(write);
            ASSERT_TRUE(error) << "written after the lock was taken over";
            EXPECT_EQ(error->kind(), store::StoreError::Kind::LockLost);
        }
    }
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a", "b"}));
    for (const QString& entry : lockEntries(share))
        QDir(share.path(entry)).removeRecursively();
}

// Counts the lock's moves of a folder to a release's name (".gone-").
struct ReleaseMoves {
    static inline std::atomic<int> count{0};
    static int rename(int dir, const char* from, const char* to)
    {
        if (QByteArray(to).contains(".gone-"))
            ++count;
        return ::renameat(dir, from, dir, to);
    }
};

// A holder that stood still past the stale time while the others took its lock over: when it
// goes on, its release leaves the new holder's lock where it is. (Moved aside unread, it would
// go back only if no third client made a lock in that moment; otherwise the new holder would
// lose it.)
TEST_F(Lock, AHolderTakenOverWhileItStoodStillLeavesTheNewLockWhenItLetsGo)
{
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "a write refused first" : "no write after the stop");
        share.write(QStringLiteral("text.fil"), crlf({"a"}));
        const ScopedLockTimes times(shortTimes(500ms, 600ms, 10000ms));
        ReleaseMoves::count = 0;
        FolderLock::setRenameForTesting(&ReleaseMoves::rename);
        {
            const auto held = folder.lock();
            std::this_thread::sleep_for(500ms); // no beat meanwhile: this client stood still
            ASSERT_TRUE(QDir(lockPath).removeRecursively());
            ASSERT_TRUE(QDir().mkdir(lockPath));
            writeFile(recordPath, foreignRecord(1)); // the lock another client took over
            if (writes) {
                const auto error = storeErrorOf([&] { folder.saveBytes(QStringLiteral("text.fil"), crlf({"b"})); });
                ASSERT_TRUE(error);
                EXPECT_EQ(error->kind(), store::StoreError::Kind::LockLost);
            }
        }
        FolderLock::setRenameForTesting(nullptr);
        EXPECT_EQ(ReleaseMoves::count.load(), 0) << "the new holder's lock was moved aside";
        const auto owner = FolderLock::parseRecord(readFile(recordPath));
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->host, QStringLiteral("another-machine.example"));
        EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"a"}));
        ASSERT_TRUE(QDir(lockPath).removeRecursively());
    }
}

// A beat that is late (a slow share) but not past two thirds of the stale time: the fence
// rewrites the record itself, and the write goes through.
TEST_F(Lock, ALateBeatIsMadeUpByTheFenceAndTheWriteGoesThrough)
{
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    const ScopedLockTimes times(shortTimes(500ms, 600ms, 10000ms));
    const auto held = folder.lock();
    const QByteArray first = share.read(LockName + QStringLiteral("/owner"));
    std::this_thread::sleep_for(300ms);
    folder.appendBytes(QStringLiteral("text.fil"), crlf({"b"}));
    EXPECT_NE(share.read(LockName + QStringLiteral("/owner")), first) << "the record was rewritten";
    folder.saveBytes(QStringLiteral("text.fil"), crlf({"c"}));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), crlf({"c"}));
}

// A share on a slow link: every call takes delay, one call at a time (smbnetfs serves its
// calls one after another, so the beat's wait behind the step's). Only the calls of the store.
class SlowShare {
public:
    explicit SlowShare(std::chrono::milliseconds delay)
    {
        s_delay = delay;
        store::os::setCallHookForTesting(&call);
    }
    ~SlowShare() { store::os::setCallHookForTesting(nullptr); }
    SlowShare(const SlowShare&) = delete;
    SlowShare& operator=(const SlowShare&) = delete;

private:
    static int call(const char*, const char*)
    {
        const std::lock_guard<std::mutex> oneAtATime(s_mutex);
        std::this_thread::sleep_for(s_delay.load());
        return 0;
    }
    static inline std::mutex s_mutex;
    static inline std::atomic<std::chrono::milliseconds> s_delay{0ms};
};

// A live holder on a slow link is never told its lock was lost: with the program's times
// shortened to three tenths and every call 100 or 300 ms, one at a time, as on SMB at those
// round trips, each send lands and counts. The times of the lock follow the link: the holder's
// record says how long the others must see it unchanged before they take it over.
TEST_F(Lock, ALiveHolderOnASlowShareKeepsItsLock)
{
    share.write(QStringLiteral("text.fil"), QByteArray());
    share.writeProfile(QStringLiteral("Default"), "2", "0", "pw", "0");
    store::LockTimes times = shortTimes(30000ms, 3000ms, 300ms);
    times.recordBeside = true; // as on a FUSE mount of SMB
    times.stageBeside = true;
    const ScopedLockTimes scoped(times);
    int sent = 0;
    for (const auto delay : {100ms, 300ms}) {
        SCOPED_TRACE(delay.count());
        const SlowShare slow(delay);
        Lines profile;
        store::SendProgress progress = store::SendProgress::Nothing;
        try {
            store::sendMessage(folder, QStringLiteral("Default"), QStringLiteral("N"), QStringLiteral("M"), profile,
                               &progress);
        } catch (const store::StoreError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
        EXPECT_EQ(progress, store::SendProgress::Done);
        sent += progress == store::SendProgress::Done;
    }
    // The slow rewrites made the record state a longer stale time than the program's.
    const auto held = folder.lock();
    std::optional<store::LockOwner> owner;
    for (int i = 0; i < 200 && !owner; ++i, std::this_thread::sleep_for(10ms))
        owner = FolderLock::parseRecord(share.read(LockName + QStringLiteral("/owner"))); // written beside
    ASSERT_TRUE(owner);
    EXPECT_GT(owner->staleMs, 3000);
    EXPECT_LE(owner->staleMs, 30000) << "at most half the maximum hold";
    EXPECT_EQ(share.read(QStringLiteral("Users/Default.fil")).split('\n').value(3).trimmed(), QByteArray::number(sent));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")).count("---N---"), sent);
}

// A record that states a longer stale time (its holder is on a slow link) is waited out that
// long before it is taken over, and one that states more than half the maximum hold only so
// long.
TEST_F(Lock, AStaleTimeTheRecordStatesIsWaitedOutUpToHalfTheMaximumHold)
{
    const struct {
        QByteArray stale;
        std::chrono::milliseconds atLeast, below;
    } cases[] = {{"000001500", 1400ms, 1900ms}, {"999999999", 1900ms, 3500ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stale.toStdString());
        const ScopedLockTimes times(shortTimes(5000ms, 300ms, 50ms, 4000ms));
        ASSERT_TRUE(QDir().mkdir(lockPath));
        writeFile(recordPath, foreignRecord(3).replace("\ntime=", QByteArray("\nstale=" + c.stale + "\ntime=")));
        QElapsedTimer waited;
        waited.start();
        {
            const auto held = folder.lock();
        }
        EXPECT_GE(waited.elapsed(), c.atLeast.count());
        EXPECT_LT(waited.elapsed(), c.below.count());
        FolderLock::awaitReleases();
        EXPECT_EQ(lockEntries(share), QStringList());
    }
}

// A member who keeps rewriting a record of their own (or a stuck process that still beats)
// does not lock the others out for longer than the maximum hold time, also when they set the
// lock folder's time with each rewrite: the hold counts from when this client first saw the
// holder's token, which no rewrite changes.
TEST_F(Lock, ALockHeldPastTheMaximumHoldIsTakenOverWhateverItsRecordDoes)
{
    const struct {
        const char* what;
        std::chrono::milliseconds pause;
        bool touchFolder;
    } cases[] = {
        {"a record rewritten every 30 ms", 30ms, false},
        {"a record rewritten every 0.3 s, the folder's time set each time", 300ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<AnotherHolderBeating> other(std::in_place, *this, c.pause, c.touchFolder);
        const ScopedLockTimes times(shortTimes(500ms, 1000ms, 50ms, 1500ms));
        QElapsedTimer waited;
        waited.start();
        qint64 takenAt = -1;
        int busy = 0;
        while (takenAt < 0 && waited.elapsed() < 6000) {
            try {
                const auto held = folder.lock();
                takenAt = waited.elapsed();
                const auto owner = FolderLock::parseRecord(readFile(recordPath));
                ASSERT_TRUE(owner);
                EXPECT_EQ(owner->pid, qint64(::getpid()));
            } catch (const store::StoreError& error) {
                EXPECT_EQ(error.kind(), store::StoreError::Kind::Busy);
                ++busy;
            }
        }
        other.reset();
        EXPECT_GE(busy, 1) << "each wait alone gives up; the hold is counted across waits";
        ASSERT_GE(takenAt, 0) << "never taken";
        EXPECT_GE(takenAt, 1500);
        EXPECT_LE(takenAt, 3500);
        EXPECT_EQ(lockEntries(share), QStringList());
    }
}

// Many waiters on short holds: the lock changes hands ten times a second, so no step gives
// up, and the waiters take their turns about in order.
// Counts the lock's put-backs (a folder moved aside as stale that was not: back to the lock's
// name) and makes every move of a lock folder slow, as on a network share.
struct SlowMoves {
    static inline std::atomic<int> putBacks{0};
    static int rename(int dir, const char* from, const char* to)
    {
        std::this_thread::sleep_for(100ms);
        if (QByteArray(from).contains(".stale-") && QByteArray(to) == ".razeve-chat.lock")
            ++putBacks;
        return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE); // as the lock's own never replaces
    }
};

// Waiters on a lock whose holder is gone: one takes it over, the others find its new lock,
// never a second take-over that moves that new lock aside for an instant (its record could not
// be written then, or a write of it be refused).
TEST_F(Lock, OneStaleLockIsTakenOverOnceHoweverManyWait)
{
    // The times as the program's, scaled down: the waiters' looks 200 ms apart.
    constexpr int Rounds = 3, Waiters = 3;
    const ScopedLockTimes times(shortTimes(8000ms, 1600ms));
    SlowMoves::putBacks = 0;
    FolderLock::setRenameForTesting(&SlowMoves::rename);
    std::atomic<int> failed = 0, done = 0;
    for (int round = 0; round < Rounds; ++round) {
        ASSERT_TRUE(QDir().mkdir(lockPath));
        writeFile(recordPath, foreignRecord(round)); // left by a client that is gone
        std::vector<std::thread> threads;
        for (int w = 0; w < Waiters; ++w) {
            threads.emplace_back([&] {
                const SharedFolder mine(share.root());
                try {
                    const auto held = mine.lock();
                    std::this_thread::sleep_for(30ms);
                    ++done;
                } catch (const store::StoreError&) {
                    ++failed;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    FolderLock::setRenameForTesting(nullptr);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(done.load(), Rounds * Waiters);
    EXPECT_EQ(SlowMoves::putBacks.load(), 0) << "a new lock was taken for a stale one and moved aside";
    EXPECT_EQ(lockEntries(share), QStringList());
}

// Also where the share takes calls side by side: there a newcomer's look at the queue goes on
// beside the share's check, and what it found decides whether it queues behind the others.
TEST_F(Lock, FortyWaitersOnShortHoldsAreServedInTurn)
{
    constexpr int Waiters = 40, StepsEach = 2;
    constexpr auto Hold = 100ms;
    const ScopedLockTimes times(shortTimes(1000ms, 3000ms));
    const auto asTheShareIs = qScopeGuard([] { store::SharedFolder::setSideBySideForTesting(std::nullopt); });
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "side by side" : "one after the other");
        store::SharedFolder::setSideBySideForTesting(beside);
        std::atomic<int> busy = 0, done = 0;
        std::mutex mutex;
        std::vector<qint64> waits;
        std::vector<std::thread> threads;
        for (int w = 0; w < Waiters; ++w) {
            threads.emplace_back([&] {
                const SharedFolder mine(share.root());
                for (int step = 0; step < StepsEach; ++step) {
                    QElapsedTimer waited;
                    waited.start();
                    try {
                        const auto held = mine.lock();
                        {
                            const std::lock_guard<std::mutex> lock(mutex);
                            waits.push_back(waited.elapsed());
                        }
                        std::this_thread::sleep_for(Hold);
                        ++done;
                    } catch (const store::StoreError&) {
                        ++busy;
                    }
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        FolderLock::awaitReleases();
        EXPECT_EQ(busy.load(), 0) << "of " << Waiters * StepsEach << " steps";
        EXPECT_EQ(done.load(), Waiters * StepsEach);
        std::sort(waits.begin(), waits.end());
        ASSERT_FALSE(waits.empty());
        const qint64 longest = waits.back();
        std::printf("[ waits    ] median %lld ms, longest %lld ms over %zu steps\n",
                    static_cast<long long>(waits[waits.size() / 2]), static_cast<long long>(longest), waits.size());
        // In turn, a waiter waits for the others once around: 40 holds of 100 ms, and some slack.
        EXPECT_LT(longest, 6000) << "a waiter was passed over again and again";
        EXPECT_EQ(lockEntries(share), QStringList());
        EXPECT_FALSE(QFileInfo::exists(share.path(QStringLiteral(".razeve-chat.queue"))))
            << "the queue goes with its last waiter";
    }
}

// A full disk and a read-only share: each step fails within a moment with its cause, never
// "busy", and leaves no lock behind.
TEST(LockOnADisk, FullOrReadOnlyFailsAtOnceWithItsCauseAndLeavesNoLock)
{
    TempShare share(false);
    TinyTmpfs disk(share.root(), "64k");
    if (!disk.ok())
        GTEST_SKIP() << "no tiny tmpfs for the full-disk case: " << disk.why();
    ASSERT_TRUE(QDir(share.root()).mkdir(QStringLiteral("Users")));
    share.writeProfile(QStringLiteral("Default"), "1", "0", "pw", "7");
    share.write(QStringLiteral("text.fil"), crlf({"a"}));
    const SharedFolder folder(share.root());
    const QString profile = store::profile::path(QStringLiteral("Default"));
    // The owner record written as the lock is taken, and (as on a network mount) by the beat
    // thread beside the step's first reads: then the step's first write fails with its cause.
    const std::vector<std::tuple<const char*, bool, std::function<void()>>> steps = {
        {"append", false, [&] { store::appendAnnouncement(folder, Lines{}, false, "x"); }},
        {"counter", false, [&] { store::incrementCounter(folder, profile, store::profile::MessagesWritten); }},
        {"lock", false, [&] { const auto held = folder.lock(); }},
        {"append, record beside", true, [&] { store::appendAnnouncement(folder, Lines{}, false, "x"); }},
        {"counter, record beside", true,
         [&] { store::incrementCounter(folder, profile, store::profile::MessagesWritten); }},
    };
    const auto everyStepFailsWith = [&](const QString& cause) {
        for (int round = 0; round < 2; ++round) {
            for (const auto& [what, beside, step] : steps) {
                SCOPED_TRACE(what);
                store::LockTimes times = store::SharedFolder::lockTimes();
                times.recordBeside = beside;
                const ScopedLockTimes scoped(times);
                QElapsedTimer took;
                took.start();
                const auto error = storeErrorOf(step);
                EXPECT_LT(took.elapsed(), 2000);
                ASSERT_TRUE(error);
                EXPECT_NE(error->kind(), store::StoreError::Kind::Busy) << error->message().toStdString();
                EXPECT_TRUE(error->message().contains(cause, Qt::CaseInsensitive)) << error->message().toStdString();
                EXPECT_EQ(lockEntries(share), QStringList()) << "a lock left behind";
            }
        }
    };
    const QByteArray before = share.read(QStringLiteral("text.fil"));
    fillUp(share.root());
    everyStepFailsWith(QStringLiteral("the disk of the shared folder is full"));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), before);
    QFile::remove(share.path(QStringLiteral("filler")));

    ASSERT_TRUE(disk.makeReadOnly()) << std::strerror(errno);
    everyStepFailsWith(QStringLiteral("for reading only"));
    EXPECT_EQ(share.read(QStringLiteral("text.fil")), before);
}

// A file-size limit below the owner record's size cuts its write short: the rest's write
// names the limit, not a full disk, and no lock stays behind.
TEST(LockOnADisk, AFileSizeLimitBelowTheRecordIsNamed)
{
    TempShare share(false);
    const SharedFolder folder(share.root());
    std::optional<store::StoreError> error;
    {
        FileSizeLimit limit(16); // the record is about a hundred bytes
        error = storeErrorOf([&] { const auto held = folder.lock(); });
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().contains(QStringLiteral("the file size limit is exceeded"), Qt::CaseInsensitive))
        << error->message().toStdString();
    EXPECT_EQ(lockEntries(share), QStringList()) << "a lock left behind";
}

// Disk full, quota, read-only and too large each have their own reason, in Russian for a member;
// the rest keep the system's text.
TEST(Causes, EachCauseAMemberMustActOnIsNamedOnItsOwn)
{
    ASSERT_TRUE(installClientTranslation());
    QStringList named;
    for (int err : {ENOSPC, EDQUOT, EROFS, EFBIG})
        named << store::Text::of(store::systemReason(err)).translated();
    EXPECT_EQ(QSet<QString>(named.begin(), named.end()).size(), 4) << "each its own text";
    for (const QString& reason : named)
        EXPECT_TRUE(reason.contains(QRegularExpression(QStringLiteral("^[А-Я][а-яё ,:]+$")))) << reason.toStdString();
    EXPECT_EQ(store::systemReason(ENOENT), QStringLiteral("No such file or directory"));
    EXPECT_TRUE(store::actionableCause(ENOENT).isEmpty());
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
    EXPECT_EQ(FolderLock::parseRecord("razeve-chat lock\nhost=a\nparticipant=Пётр\npid=1\ntoken=ab\n")->participant,
              QStringLiteral("Пётр"));
    EXPECT_EQ(FolderLock::parseRecord(foreignRecord(1))->participant, QString()) << "a record of an older client";
}

} // namespace
