#pragma once

#include <chrono>

namespace orvanic {

// The wake-up every wait on a line listens to besides the line itself, so
// that stop, disconnect and exit never wait out a time-out. One wake serves
// every line of a link, whichever of them is open, and the connection attempt
// before any is.
class LineWake {
public:
    LineWake();
    ~LineWake();
    LineWake(const LineWake&) = delete;
    LineWake& operator=(const LineWake&) = delete;

    // Makes every current and later wait return at once, until resume().
    void interrupt();
    void resume();
    bool interrupted() const;

    // Sleeps; false when interrupted.
    bool pause(std::chrono::milliseconds duration);

    // The descriptor to poll beside a line's; writing 8 bytes to it (from a
    // signal handler, say) has the same effect as interrupt().
    int handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// Milliseconds from now until `deadline` for poll(), rounded up so that a
// wait never ends early; 0 once it has passed.
int pollTimeoutUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace orvanic
