/*
 * Wraps one nonblocking eventfd whose counter acts as the stop flag: interrupt() raises it,
 * resume() reads it back to zero, and a poll on the descriptor sees it readable in between. The
 * waits here only poll and never read, so a single interrupt is seen by every wait until resume().
 */
#include "link/line_wake.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvanic {

LineWake::LineWake()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

LineWake::~LineWake()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LineWake::interrupt()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t r = ::write(m_fd, &one, sizeof one);
}

void LineWake::resume()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t r = ::read(m_fd, &value, sizeof value);
}

bool LineWake::interrupted() const
{
    pollfd pfd{m_fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

bool LineWake::pause(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        pollfd pfd{m_fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, pollTimeoutUntil(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        // An EINTR retries with the timeout worked out again from the same deadline. The result is
        // false only when the wake was readable; a time-out or any other poll failure gives true.
        return !(r > 0 && (pfd.revents & POLLIN));
    }
}

int pollTimeoutUntil(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max())
        return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return 0;
    if (left >= std::numeric_limits<int>::max())
        return -1;
    // Rounded up, plus one more: with 2.3 ms left, ceil gives 3 and the function returns 4.
    return static_cast<int>(left) + 1;
}

}  // namespace orvanic
