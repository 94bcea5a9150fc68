// Process-test helper: takes the shared folder's lock and holds it.
//   store_hold_lock ROOT MS [--skew=SECONDS]
//       prints "locked" once it holds the lock, releases it after MS ms and prints
//       "released". With --skew the holder's owner record and its times are written as by
//       a host whose clock is SECONDS off (negative: behind).
//   Fails (exit 1) with the store's message on stderr when the lock cannot be had.

#include "store/Error.h"
#include "store/files/SharedFolder.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strncmp(argv[3], "--skew=", 7) != 0)) {
        std::fprintf(stderr, "usage: store_hold_lock ROOT MS [--skew=SECONDS]\n");
        return 2;
    }
    if (argc == 4) {
        store::LockTimes times = store::SharedFolder::lockTimes();
        times.clockSkew = std::chrono::seconds(std::atol(argv[3] + 7));
        store::SharedFolder::setLockTimes(times);
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    try {
        {
            const auto held = folder.lock();
            std::printf("locked\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
        }
        std::printf("released\n");
        std::fflush(stdout);
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
