#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvanic::cli {

// Carries a stop asked from a signal handler to the waits of a collection:
// the store's statement in flight and each port's line. The handler only
// sets a flag and writes to one descriptor made before the run and never
// closed (signalStop()); this relay's thread wakes the handles, which come
// and go as the run goes on, under a lock no handler takes.
class StopRelay {
public:
    explicit StopRelay(const std::atomic<bool>& stop);
    ~StopRelay();
    StopRelay(const StopRelay&) = delete;
    StopRelay& operator=(const StopRelay&) = delete;

    // The handles to wake from now on (eventfds; -1 or none for nothing).
    // A stop asked before they were given wakes them at once.
    void setStoreWake(int handle);
    void setPortWakes(std::vector<int> handles);

private:
    void relay();
    void wakeLocked();

    const std::atomic<bool>& m_stop;
    std::mutex m_mutex;
    int m_storeWake = -1;
    std::vector<int> m_portWakes;
    bool m_quit = false;
    std::thread m_thread;
};

// Asks a running relay to wake its handles; async-signal-safe. Before any
// relay was made it does nothing: the flag the run checks is set by the caller.
void signalStop() noexcept;

}  // namespace orvanic::cli
