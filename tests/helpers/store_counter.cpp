// Process-test helper: locked read-modify-write steps that hold the lock for a while.
//   store_counter ROOT COUNT HOLD_MS [--times=WAIT,STALE,BEAT,MAXHOLD] [--slow-rename=MS]
//                 [--stop-before-replace]
//       raises line 3 of Users/Default.fil until COUNT raises were written, each step holding
//       the lock for HOLD_MS between the load and the save. A step that finds the folder busy
//       or its lock lost (nothing written) is tried again. --times sets the lock's times (ms);
//       --slow-rename makes the first two renames of a lock folder (a take-over's move aside
//       and its move back) take MS first, as a stalled network share does, and prints
//       "slow rename" as the first begins. --stop-before-replace stops the process (SIGSTOP)
//       right before the rename that puts its first new profile in place, after the fence
//       let it pass, and prints "stopping" first. Prints "pid PID" at start, "done RAISES LOST BUSY"
//       at the end.
// Exits 0 once COUNT raises were written, 1 with the failure's message on any other failure.

#include "store/Error.h"
#include "store/files/FileIo.h"
#include "store/files/Profile.h"
#include "store/files/SharedFolder.h"
#include "store/formats/Integer.h"
#include "store/lock/FolderLock.h"
#include "support/Share.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <thread>
#include <unistd.h>

namespace {

int slowRenameMs = 0;

std::atomic<int> slowRenames{2};

int slowRename(int dir, const char* from, const char* to)
{
    if (const int left = slowRenames--; left > 0) {
        if (left == 2) {
            std::printf("slow rename\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(slowRenameMs));
    }
    return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE);
}

std::atomic<bool> stopBeforeReplace{false};

int stoppingRename(int fromDir, const char* from, int dir, const char* to, unsigned flags)
{
    if (std::strcmp(to, "Default.fil") == 0 && stopBeforeReplace.exchange(false)) {
        std::printf("stopping\n");
        std::fflush(stdout);
        std::raise(SIGSTOP);
    }
    return store::os::renameAt(fromDir, from, dir, to, flags);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: store_counter ROOT COUNT HOLD_MS [--times=W,S,B,M] [--slow-rename=MS]\n");
        return 2;
    }
    for (int i = 4; i < argc; ++i) {
        if (std::strncmp(argv[i], "--times=", 8) == 0) {
            const QList<QByteArray> ms = QByteArray(argv[i] + 8).split(',');
            if (ms.size() != 4)
                return 2;
            store::LockTimes times;
            times.wait = std::chrono::milliseconds(ms[0].toLongLong());
            times.stale = std::chrono::milliseconds(ms[1].toLongLong());
            times.beat = std::chrono::milliseconds(ms[2].toLongLong());
            times.maxHold = std::chrono::milliseconds(ms[3].toLongLong());
            store::SharedFolder::setLockTimes(times);
        } else if (std::strncmp(argv[i], "--slow-rename=", 14) == 0) {
            slowRenameMs = std::atoi(argv[i] + 14);
            store::FolderLock::setRenameForTesting(slowRename);
        } else if (std::strcmp(argv[i], "--stop-before-replace") == 0) {
            stopBeforeReplace = true;
            store::fileio::setRenameForTesting(stoppingRename);
        } else {
            return 2;
        }
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    const auto hold = std::chrono::milliseconds(std::atoi(argv[3]));
    const QString path = store::profile::path(QStringLiteral("Default"));
    std::printf("pid %d\n", int(::getpid()));
    std::fflush(stdout);
    int raised = 0, lost = 0, busy = 0;
    while (raised < count) {
        try {
            const auto held = folder.lock();
            store::Lines lines = folder.load(path);
            std::this_thread::sleep_for(hold);
            raiseGuestCounter(lines);
            folder.save(path, lines);
            ++raised;
        } catch (const store::StoreError& error) {
            if (!countedRetry(error, busy, lost)) {
                std::fprintf(stderr, "%s\n", error.what());
                return 1;
            }
        }
    }
    std::printf("done %d %d %d\n", raised, lost, busy);
    return 0;
}
