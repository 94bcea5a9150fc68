#pragma once

#include <QtGlobal>
#include <atomic>

namespace store {

// When the share last answered a call: the store's file calls note each answer on the clock of
// the thread that makes them, and a watcher on another thread tells a share that has stopped
// answering (one call hanging for seconds) from a step of many calls that takes long on a slow
// link (each call answered in its round trip).
class AnswerClock {
public:
    // The monotonic time of the last answer in ms; 0 before the first.
    qint64 lastMs() const { return m_ms.load(std::memory_order_relaxed); }
    void note();

private:
    std::atomic<qint64> m_ms{0};
};

// The clock the answers to this thread's calls are noted on from now (nullptr: none); the one
// before is returned.
AnswerClock* watchAnswers(AnswerClock* clock);

// A file call has come back with result (its errno unchanged): noted as the share's answer,
// unless it failed because the share gave none (EIO, a timeout, a lost connection).
void noteAnswer(long long result = 0);

} // namespace store
