#pragma once

#include <chrono>
#include <poll.h>

namespace orvanic {

// poll() until `deadline` (time_point::max(): without end), timed to the
// nanosecond: poll's whole milliseconds, rounded up, would stretch the
// 1.75 ms quiet after an answer to 3 ms. Once the deadline has passed it
// only looks at what is ready.
int pollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline);

}  // namespace orvanic
