#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

class QThread;

namespace orvanic {
class Link;
}

namespace orvanic::gui {

// Runs the exchange workers of every window on one link, so that all of them
// agree on the port. A stop wakes every wait on the port, and so every worker
// on the link; a worker started while a stop is still ending is held back
// until the stopped ones have ended, so the stop never cuts it short and its
// start never takes the stop back. The GUI thread never waits here for a
// worker: each one is done with when its `finished` arrives.
class WorkerRunner : public QObject {
    Q_OBJECT
public:
    explicit WorkerRunner(Link& link, QObject* parent = nullptr);
    // Ends the workers still running as finishNow() does.
    ~WorkerRunner() override;

    // Runs `worker`, which the runner takes, for `owner`: the window its
    // results go to. Once it has finished, `ended` runs on this thread and
    // sees everything the worker wrote; not if `owner` has gone by then.
    void start(QThread* worker, QObject* owner, std::function<void()> ended = {});
    // Wakes every wait on the port; the running workers end soon after.
    void stop();
    // No worker runs or waits to start.
    bool idle() const { return m_runs.empty(); }
    // A worker of `owner` runs or waits to start.
    bool busy(const QObject* owner) const;
    // For a window that its workers still hand results to after it has
    // closed: it is deleted once they have ended (soon, when none runs).
    void deleteWhenEnded(QObject* owner);
    // The fallback for a window destroyed while its workers run (every
    // window's when `owner` is null): stops them and waits here until they
    // have ended, letting their hand-overs to the window through meanwhile.
    // Their `ended` does not run.
    void finishNow(const QObject* owner = nullptr);

signals:
    // The last worker has ended, after its `ended`.
    void allEnded();

private:
    struct Run {
        std::uint64_t id = 0;
        QThread* worker = nullptr;
        QPointer<QObject> owner;
        const QObject* ownerKey = nullptr;  // still tells the owner while it is being destroyed
        std::function<void()> ended;
        bool started = false;
    };

    void launch(Run& run);
    void workerFinished(std::uint64_t id);
    // After a worker has ended: once none of those started runs any more, the
    // stop is over and the held-back workers start.
    void afterEnd();
    bool anyStarted() const;
    void deleteOwnersDone();

    Link& m_link;
    std::vector<Run> m_runs;
    std::uint64_t m_lastId = 0;
    bool m_stopping = false;  // a stop is given and a worker it woke still runs
    std::vector<QPointer<QObject>> m_deleteWhenEnded;
};

}  // namespace orvanic::gui
