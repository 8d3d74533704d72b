// The stop of a collection, relayed from a signal to the waits of the run.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "cli/stop_relay.h"

namespace orvanic::cli {
namespace {

// An eventfd as the store and each line have one.
class Wake {
public:
    Wake()
        : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~Wake() { ::close(m_fd); }
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;
    int fd() const { return m_fd; }
    // Woken within a second.
    bool woken() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 1000) == 1;
    }

private:
    int m_fd;
};

// Whether the stop comes before the run has given its handles or after,
// every handle is woken.
TEST(StopRelay, WakesTheStoreAndEveryLine)
{
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stop before the handles" : "stop after the handles");
        std::atomic<bool> stop = false;
        StopRelay relay(stop);
        Wake store, lineA, lineB;
        const auto stopNow = [&] {
            stop = true;
            signalStop();
        };
        if (stopFirst)
            stopNow();
        relay.setStoreWake(store.fd());
        relay.setPortWakes({lineA.fd(), lineB.fd()});
        if (!stopFirst)
            stopNow();
        EXPECT_TRUE(store.woken());
        EXPECT_TRUE(lineA.woken());
        EXPECT_TRUE(lineB.woken());
    }
}

}  // namespace
}  // namespace orvanic::cli
