#pragma once

#include "store/files/SharedFolder.h"

// While it lives, the lock between clients uses other times in this process (a short wait
// for tests that only need a step to find the folder busy); the program's own afterwards.
class ScopedLockTimes {
public:
    explicit ScopedLockTimes(store::LockTimes times) : m_saved(store::SharedFolder::lockTimes())
    {
        store::SharedFolder::setLockTimes(times);
    }
    ~ScopedLockTimes() { store::SharedFolder::setLockTimes(m_saved); }
    ScopedLockTimes(const ScopedLockTimes&) = delete;
    ScopedLockTimes& operator=(const ScopedLockTimes&) = delete;

    // A wait of wait, the other times as the program has them.
    static store::LockTimes waiting(std::chrono::milliseconds wait)
    {
        store::LockTimes times;
        times.wait = wait;
        return times;
    }

private:
    store::LockTimes m_saved;
};
