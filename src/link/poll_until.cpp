/*
 * Waits on descriptors with ppoll until a steady-clock deadline, turning the time left into a
 * seconds-and-nanoseconds timespec.
 */
#include "link/poll_until.h"

#include <algorithm>

namespace orvanic {

int pollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    if (deadline == Clock::time_point::max())
        return ::ppoll(fds, count, nullptr, nullptr);
    // A deadline already passed gives a zero timeout rather than a negative one, so ppoll returns
    // at once.
    const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    return ::ppoll(fds, count, &timeout, nullptr);
}

}  // namespace orvanic
