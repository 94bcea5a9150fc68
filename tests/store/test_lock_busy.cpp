// A stale lock that cannot be moved aside for the whole wait: Windows refuses to move a folder
// while a reader has its record open (a sharing violation, which the door gives as EBUSY), and
// that is a busy share there; a want of rights is the lock's failure on every system. The same
// cases on Linux and, cross-built, under Windows (Wine).

#include "store/Error.h"
#include "store/files/SharedFolder.h"
#include "store/lock/FolderLock.h"
#include "store/platform/Os.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

#include "support/LockTimes.h"

using namespace std::chrono_literals;

namespace {

std::atomic<int> refusal{0};
std::atomic<int> refused{0};

// A share that refuses every move of the lock folder aside with refusal.
int refusingRename(int dir, const char* from, const char* to)
{
    if (QByteArrayView(to).contains(".stale-")) {
        ++refused;
        errno = refusal;
        return -1;
    }
    return store::os::renameAt(dir, from, dir, to, store::os::NoReplace);
}

} // namespace

TEST(LockRefusals, AMoveAsideRefusedForTheWholeWaitIsBusyOnWindowsOnly)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString lock = temp.path() + QLatin1Char('/') + store::FolderLock::name();
    store::LockTimes times = ScopedLockTimes::waiting(400ms);
    times.stale = 200ms;
    times.beat = 50ms;
    const ScopedLockTimes scoped(times);
    const struct {
        int err;
        store::StoreError::Kind withoutOwners, withOwners;
    } cases[] = {
        {EBUSY, store::StoreError::Kind::Busy, store::StoreError::Kind::Lock}, // Windows: busy; Linux as before
        {EACCES, store::StoreError::Kind::Lock, store::StoreError::Kind::Lock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        // Left by a client of another host that is gone: stale once it stood still for 200 ms.
        ASSERT_TRUE(QDir().mkpath(lock));
        QFile record(lock + QLatin1Char('/') + store::FolderLock::recordName());
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write("razeve-chat lock\nhost=another-machine.example\npid=4242\n"
                     "token=00112233445566778899aabbccddeeff\nbeat=000000000001\ntime=2026-12-24T10:00:00Z\n");
        record.close();
        refusal = c.err;
        refused = 0;
        store::FolderLock::setRenameForTesting(&refusingRename);
        const store::SharedFolder folder(temp.path());
        store::StoreError::Kind kind{};
        QString message;
        try {
            const auto held = folder.lock();
            ADD_FAILURE() << "the lock was taken";
        } catch (const store::StoreError& error) {
            kind = error.kind();
            message = error.message();
        }
        store::FolderLock::setRenameForTesting(nullptr);
        EXPECT_GT(refused.load(), 0) << "no take-over was tried";
        EXPECT_EQ(kind, store::os::hasOwners() ? c.withOwners : c.withoutOwners) << message.toStdString();
        if (kind == store::StoreError::Kind::Lock && c.err == EACCES) {
            EXPECT_TRUE(message.contains(QLatin1String("no right to write"))) << message.toStdString();
        }
        EXPECT_TRUE(QDir(lock).removeRecursively());
    }
}
