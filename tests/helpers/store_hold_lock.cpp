// Process-test helper: takes the shared folder's lock and holds it.
//   store_hold_lock ROOT MS   prints "locked" once it holds the lock, releases it after MS ms

#include "store/Error.h"
#include "store/SharedFolder.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_hold_lock ROOT MS\n");
        return 2;
    }
    const store::SharedFolder folder(QString::fromLocal8Bit(argv[1]));
    try {
        const auto held = folder.lock();
        std::printf("locked\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    } catch (const store::StoreError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
