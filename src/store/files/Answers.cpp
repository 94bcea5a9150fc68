/*
 * Stamps the calling thread's registered clock with monotonic milliseconds; threads without one
 * skip it.
 */
#include "store/files/Answers.h"

#include "store/Error.h"

#include <cerrno>
#include <chrono>

namespace store {

namespace {
thread_local AnswerClock* t_clock = nullptr;
}

void AnswerClock::note()
{
    using namespace std::chrono;
    m_ms.store(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(), std::memory_order_relaxed);
}

AnswerClock* watchAnswers(AnswerClock* clock)
{
    AnswerClock* before = t_clock;
    t_clock = clock;
    return before;
}

void noteAnswer(long long result)
{
    AnswerClock* clock = t_clock;
    // errno counts only after a negative result: a successful call may leave an older error in it.
    if (!clock || (result < 0 && StoreError::unreachableCause(errno)))
        return;
    clock->note();
}

} // namespace store
