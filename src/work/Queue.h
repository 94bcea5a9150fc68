#pragma once

#include "store/Error.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace store {
class SharedFolder;
}

namespace work {

// The client's one serial queue of file work. Each piece of work runs on one worker thread,
// after every piece posted before it and never beside another, so no two steps' file work
// interleaves; its completion then runs on the thread that posted it (the GUI thread), in
// the order posted. The shared folder is touched by the worker only.
// Inline mode runs the work at once on the posting thread and then its completion, along
// the same path: tests call a handler and see its result when it returns.
class Queue : public QObject {
    Q_OBJECT
public:
    enum class Mode { Threaded, Inline };
    // Runs on the worker. Work captures copies of what it needs (never a widget or a
    // window's state by reference) and leaves its results in state it shares with its
    // completion only.
    using Work = std::function<void(const store::SharedFolder&)>;
    // Runs on the posting thread after the work; the error is the StoreError that ended it.
    using Done = std::function<void(const std::optional<store::StoreError>& error)>;

    Queue(std::shared_ptr<const store::SharedFolder> folder, Mode mode);
    // Waits a few seconds for running work; work stuck in a file call past that is left to
    // the process's end (its thread and the folder it uses are not freed).
    ~Queue() override;

    Mode mode() const { return m_mode; }
    void post(Work work, Done done);
    // Posted pieces whose completion has not run yet.
    int pending() const { return m_pending; }
    // How long the piece running now has been running, in ms of a monotonic clock; nothing
    // while the worker is idle.
    std::optional<qint64> runningFor() const;
    // How long the share has not answered a call of the piece running now (since it started,
    // or since the share's last answer to one of its calls), in ms; nothing while idle. A
    // step of many calls on a slow link stays low; one call that hangs makes it grow.
    std::optional<qint64> silentFor() const;

private:
    struct Shared;

    void finish(const Done& done, const std::optional<store::StoreError>& error);

    Mode m_mode;
    int m_pending = 0;
    std::shared_ptr<Shared> m_shared;
    QThread* m_thread = nullptr;
};

} // namespace work
