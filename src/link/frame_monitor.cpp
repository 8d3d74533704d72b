/*
 * Keeps a bounded queue of copied frames under a mutex. push drops the oldest frame when the queue
 * is full and counts it; take swaps out the whole queue and that count. start and stop each empty
 * the queue, so no frames from an earlier watch survive.
 */
#include "link/frame_monitor.h"

#include <algorithm>
#include <utility>

namespace orvanic {

FrameMonitor::FrameMonitor(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
{
}

void FrameMonitor::start()
{
    take();
    m_watching.store(true, std::memory_order_relaxed);
}

void FrameMonitor::stop()
{
    m_watching.store(false, std::memory_order_relaxed);
    take();
}

void FrameMonitor::push(FrameDirection direction, std::span<const std::uint8_t> bytes)
{
    // The copy is made before the lock, so the watcher is never kept waiting on it.
    MonitoredFrame frame{std::chrono::system_clock::now(), direction, {bytes.begin(), bytes.end()}};
    const std::lock_guard lock(m_mutex);
    if (m_frames.size() == m_capacity) {
        m_frames.pop_front();
        ++m_dropped;
    }
    m_frames.push_back(std::move(frame));
}

FrameMonitor::Batch FrameMonitor::take()
{
    Batch batch;
    const std::lock_guard lock(m_mutex);
    batch.frames.swap(m_frames);
    batch.dropped = std::exchange(m_dropped, 0);
    return batch;
}

}  // namespace orvanic
