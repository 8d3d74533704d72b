/*
 * Relays a stop through one process-wide eventfd: signalStop writes to it, and the relay thread
 * reads it and, under the mutex, writes to the store and port handles. Handles given after the
 * stop flag is set are woken at once. The destructor sets m_quit, wakes the thread through the
 * same eventfd and joins it.
 */
#include "cli/stop_relay.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvanic::cli {
namespace {

// Made by the first relay and kept for the process's life, so a handler can
// never write to a descriptor closed, or reused for a file, under it.
std::atomic<int> g_stopEvent{-1};

void wake(int handle)
{
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd's counter; a handle of -1 is skipped and a failed write is ignored.
    if (handle >= 0)
        [[maybe_unused]] const ssize_t r = ::write(handle, &one, sizeof one);
}

}  // namespace

void signalStop() noexcept
{
    wake(g_stopEvent.load());
}

StopRelay::StopRelay(const std::atomic<bool>& stop)
    : m_stop(stop)
{
    // Only the first relay creates the eventfd; if that fails, no thread starts and signalStop
    // does nothing.
    if (g_stopEvent.load() < 0)
        g_stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (g_stopEvent.load() >= 0)
        m_thread = std::thread([this] { relay(); });
}

StopRelay::~StopRelay()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    wake(g_stopEvent.load());
    m_thread.join();
}

void StopRelay::setStoreWake(int handle)
{
    const std::lock_guard lock(m_mutex);
    m_storeWake = handle;
    if (m_stop)
        wakeLocked();
}

void StopRelay::setPortWakes(std::vector<int> handles)
{
    const std::lock_guard lock(m_mutex);
    m_portWakes = std::move(handles);
    if (m_stop)
        wakeLocked();
}

void StopRelay::relay()
{
    for (;;) {
        std::uint64_t count = 0;
        // The read takes and resets the counter, so several stops before it returns give one pass
        // of wakes.
        const ssize_t r = ::read(g_stopEvent.load(), &count, sizeof count);
        if (r < 0 && errno == EINTR)
            continue;
        const std::lock_guard lock(m_mutex);
        // Checked after the read, so the destructor's own wake ends the loop instead of waking the
        // handles.
        if (m_quit || r < 0)
            return;
        wakeLocked();
    }
}

void StopRelay::wakeLocked()
{
    wake(m_storeWake);
    for (const int handle : m_portWakes)
        wake(handle);
}

}  // namespace orvanic::cli
