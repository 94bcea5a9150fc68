#include "work/Queue.h"

#include "store/files/Answers.h"
#include "store/files/SharedFolder.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace work {

namespace {

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Runs work; the StoreError that ends it is its result.
std::optional<store::StoreError> runWork(const Queue::Work& work, const store::SharedFolder& folder)
{
    if (!work)
        return std::nullopt;
    try {
        work(folder);
    } catch (const store::StoreError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// What the worker and the posting side share. Held by the worker thread too, so work stuck
// past the queue's end still has its folder.
struct Queue::Shared {
    struct Job {
        Work work;
        Done done;
    };
    std::shared_ptr<const store::SharedFolder> folder;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    // The monotonic time the running piece started at; 0 while idle.
    std::atomic<qint64> startedAt{0};
    // When the share last answered one of the worker's calls.
    store::AnswerClock answers;
    Queue* queue = nullptr; // completions go here, until the queue stops
};

Queue::Queue(std::shared_ptr<const store::SharedFolder> folder, Mode mode)
    : m_mode(mode),
      m_shared(std::make_shared<Shared>())
{
    m_shared->folder = std::move(folder);
    m_shared->queue = this;
    if (m_mode == Mode::Inline)
        return;
    m_thread = QThread::create([shared = m_shared] {
        store::watchAnswers(&shared->answers);
        for (;;) {
            Shared::Job job;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
                if (shared->jobs.empty())
                    return;
                job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
            }
            shared->startedAt = monotonicMs();
            std::optional<store::StoreError> error = runWork(job.work, *shared->folder);
            shared->startedAt = 0;
            std::lock_guard lock(shared->mutex);
            // Queued to the queue's own thread: completions run there in the order posted.
            if (Queue* queue = shared->queue; !shared->stopping)
                QMetaObject::invokeMethod(
                    queue, [queue, done = std::move(job.done), error] { queue->finish(done, error); },
                    Qt::QueuedConnection);
        }
    });
    m_thread->setObjectName(QStringLiteral("share work"));
    m_thread->start();
}

Queue::~Queue()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->jobs.clear();
    }
    m_shared->wake.notify_all();
    if (m_thread->wait(QDeadlineTimer(5000)))
        delete m_thread;
    // Otherwise the thread stays blocked in a file call; it ends with the process.
}

void Queue::post(Work work, Done done)
{
    ++m_pending;
    if (m_mode == Mode::Inline) {
        m_shared->startedAt = monotonicMs();
        store::AnswerClock* before = store::watchAnswers(&m_shared->answers);
        const std::optional<store::StoreError> error = runWork(work, *m_shared->folder);
        store::watchAnswers(before);
        m_shared->startedAt = 0;
        finish(done, error);
        return;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->jobs.push_back({std::move(work), std::move(done)});
    }
    m_shared->wake.notify_one();
}

void Queue::finish(const Done& done, const std::optional<store::StoreError>& error)
{
    --m_pending;
    if (done)
        done(error);
}

std::optional<qint64> Queue::runningFor() const
{
    const qint64 started = m_shared->startedAt;
    if (started == 0)
        return std::nullopt;
    return monotonicMs() - started;
}

std::optional<qint64> Queue::silentFor() const
{
    const qint64 started = m_shared->startedAt;
    if (started == 0)
        return std::nullopt;
    return monotonicMs() - std::max(started, m_shared->answers.lastMs());
}

} // namespace work
