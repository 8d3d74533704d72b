#include "gui/worker_runner.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "gui/thread_handover.h"
#include "link/link.h"

namespace orvanic::gui {

WorkerRunner::WorkerRunner(Link& link, QObject* parent)
    : QObject(parent)
    , m_link(link)
{
}

WorkerRunner::~WorkerRunner()
{
    finishNow();
}

void WorkerRunner::start(QThread* worker, QObject* owner, std::function<void()> ended)
{
    // Held here, a running thread is never deleted with the window that
    // started it.
    worker->setParent(this);
    const std::uint64_t id = ++m_lastId;
    // On the worker's thread, once run() has returned: everything it wrote is
    // done. workerFinished() takes that over on this thread.
    connect(worker, &QThread::finished, worker, [worker] { handOver(worker); }, Qt::DirectConnection);
    connect(worker, &QThread::finished, this, [this, id] { workerFinished(id); }, Qt::QueuedConnection);
    m_runs.push_back({id, worker, owner, owner, std::move(ended), false});
    if (!m_stopping)
        launch(m_runs.back());
}

void WorkerRunner::launch(Run& run)
{
    // A stop given to earlier workers is lifted only once none of them runs.
    if (!anyStarted())
        m_link.transport().resume();
    run.started = true;
    run.worker->start();
}

void WorkerRunner::stop()
{
    if (!anyStarted())
        return;
    m_stopping = true;
    m_link.transport().interrupt();
    // Workers held back by an earlier stop would only begin what this one
    // ends: they start now, on the woken port, and end at once.
    for (Run& run : m_runs) {
        if (!run.started) {
            run.started = true;
            run.worker->start();
        }
    }
}

bool WorkerRunner::busy(const QObject* owner) const
{
    return std::ranges::any_of(m_runs, [owner](const Run& run) { return run.ownerKey == owner; });
}

bool WorkerRunner::anyStarted() const
{
    return std::ranges::any_of(m_runs, &Run::started);
}

void WorkerRunner::workerFinished(std::uint64_t id)
{
    const auto it = std::ranges::find(m_runs, id, &Run::id);
    if (it == m_runs.end())
        return;  // ended already by finishNow()
    Run run = std::move(*it);
    m_runs.erase(it);
    // "finished" comes just before the thread itself ends; waiting for that
    // moment is short and makes its results and its deletion safe.
    run.worker->wait();
    takeOver(run.worker);
    afterEnd();
    if (run.owner && run.ended)
        run.ended();
    // After `ended`, which reads the worker's results and may run a dialog.
    run.worker->deleteLater();
    deleteOwnersDone();
    if (idle())
        emit allEnded();
}

void WorkerRunner::afterEnd()
{
    if (anyStarted())
        return;
    if (m_stopping) {
        // The next exchange must not be cut short.
        m_stopping = false;
        m_link.transport().resume();
    }
    for (Run& run : m_runs)
        launch(run);
}

void WorkerRunner::deleteWhenEnded(QObject* owner)
{
    if (!busy(owner))
        owner->deleteLater();
    else
        m_deleteWhenEnded.emplace_back(owner);
}

void WorkerRunner::deleteOwnersDone()
{
    std::erase_if(m_deleteWhenEnded, [this](const QPointer<QObject>& owner) {
        if (owner && busy(owner))
            return false;
        if (owner)
            owner->deleteLater();
        return true;
    });
}

void WorkerRunner::finishNow(const QObject* owner)
{
    std::vector<Run> ending;
    std::erase_if(m_runs, [&](Run& run) {
        if (owner && run.ownerKey != owner)
            return false;
        ending.push_back(std::move(run));
        return true;
    });
    const bool wake = std::ranges::any_of(ending, &Run::started);
    if (wake) {
        // Every worker on the port is woken: those of other windows end too.
        m_stopping = true;
        m_link.transport().interrupt();
    }
    for (Run& run : ending) {
        if (run.started) {
            // A worker may be waiting to hand a result to its window.
            while (!run.worker->wait(20)) {
                if (run.owner)
                    QCoreApplication::sendPostedEvents(run.owner, QEvent::MetaCall);
            }
            takeOver(run.worker);
        }
        delete run.worker;
    }
    afterEnd();
}

}  // namespace orvanic::gui
