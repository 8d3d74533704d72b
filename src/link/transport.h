#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/frame_monitor.h"
#include "link/port_name.h"

namespace orvanic {

// What an exchange needs of the line under it: a serial port, a connection
// to a serial device server, a test's in-memory port. Every wait can be cut short from
// another thread with interrupt(), so stop, disconnect and exit never wait
// out a time-out.
class Transport {
public:
    using Clock = std::chrono::steady_clock;

    struct ReadResult {
        std::size_t count = 0;
        bool interrupted = false;
    };

    virtual ~Transport() = default;

    // Opens the line `address` names with the line settings; a line that is
    // open is closed first.
    virtual bool open(const PortAddress& address, int speed, int dataBits) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // What the operator is told under the usual text when the line could not
    // be opened or has gone: the address and the system's reason, or a hint.
    // Empty when there is nothing to add.
    virtual std::string failureDetail() const { return {}; }

    // Drops whatever has come in and not been read.
    virtual void discardInput() = 0;
    // Returns the bytes handed over.
    virtual std::size_t write(std::span<const std::uint8_t> bytes) = 0;
    // What a read's rule says of the bytes the read has taken so far.
    struct ReadAdvice {
        // How long the line must stay quiet, once those bytes have come, for
        // the read to end; none for the usual 10 ms. It lets a read that
        // already holds a whole answer end sooner.
        std::optional<Clock::duration> quiet;
        // How many bytes must still come at least before the answer can be
        // whole: a serial line sleeps through their time on the wire
        // instead of waking for each byte.
        std::size_t stillToCome = 0;
    };
    using ReadRule = std::function<ReadAdvice(std::span<const std::uint8_t> taken)>;

    // Reads up to into.size() bytes: returns as soon as they have all come;
    // once one byte has come, when no further byte comes within 10 ms (or
    // what `rule` asks for the bytes so far); with nothing at all, after
    // 10 ms per byte asked plus 10 ms. A line that is gone (see lost())
    // returns what came before at once. No wait goes past `notAfter`.
    virtual ReadResult read(std::span<std::uint8_t> into, Clock::time_point notAfter = Clock::time_point::max(),
                            const ReadRule& rule = {}) = 0;

    // The other end has gone; nothing will come until the line is opened again.
    virtual bool lost() const = 0;

    // Sleeps, cut short by interrupt(). Returns false when interrupted.
    virtual bool pause(std::chrono::milliseconds duration) = 0;

    // Makes every current and later wait return at once, until resume().
    virtual void interrupt() = 0;
    virtual void resume() = 0;
    virtual bool interrupted() const = 0;

    // The bytes of `frame` as they went over the line, for the exchange
    // monitor: the frame itself unless the line wraps it in its own framing.
    virtual std::vector<std::uint8_t> asCarried(FrameDirection direction, std::span<const std::uint8_t> frame) const
    {
        (void)direction;
        return {frame.begin(), frame.end()};
    }

    // The time the exchange's limits are measured in: the steady clock for a
    // real line, a scripted one in tests, where waits take no real time.
    virtual Clock::time_point now() const { return Clock::now(); }
};

}  // namespace orvanic
