#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/line_wake.h"
#include "link/transport.h"

namespace orvanic {

// A line on a file descriptor (a serial port, a socket) that keeps the
// timing rule of a read and listens to the link's wake in every wait. What
// comes off the descriptor may first be turned into the line's bytes (a
// network framing strips its own bytes); reads count the line's bytes only.
class DescriptorLine : public Transport {
public:
    explicit DescriptorLine(LineWake& wake);
    ~DescriptorLine() override;
    DescriptorLine(const DescriptorLine&) = delete;
    DescriptorLine& operator=(const DescriptorLine&) = delete;

    bool isOpen() const override { return m_fd >= 0; }
    void close() override;
    int handle() const { return m_fd; }

    // Writes within 10 ms a byte plus 10 ms; returns the bytes handed over.
    std::size_t write(std::span<const std::uint8_t> bytes) override;
    ReadResult read(std::span<std::uint8_t> into, Clock::time_point notAfter = Clock::time_point::max(),
                    const ReadRule& rule = {}) override;
    void discardInput() override;

    bool lost() const override { return m_lost; }

    bool pause(std::chrono::milliseconds duration) override { return m_wake.pause(duration); }
    void interrupt() override { m_wake.interrupt(); }
    void resume() override { m_wake.resume(); }
    bool interrupted() const override { return m_wake.interrupted(); }

protected:
    // Takes over an open descriptor (non-blocking) as the line.
    enum class Kind { Terminal, Socket };
    void adopt(int fd, Kind kind);
    LineWake& wake() { return m_wake; }

    // Writes bytes as they are, within `deadline`; false when not all went.
    bool writeRaw(std::span<const std::uint8_t> bytes, Clock::time_point deadline);

    // The bytes that carry `request` over this line; the request itself by default.
    virtual std::vector<std::uint8_t> encode(std::span<const std::uint8_t> request);
    // Turns bytes off the descriptor into the line's bytes, appended to `line`.
    virtual void decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line);
    // Drops what the descriptor holds unread, and any state of a framing.
    virtual void dropUnread();
    // How long one byte takes on the wire; zero where the line has no pace
    // to go by (a network line), so a read there never sleeps ahead.
    virtual Clock::duration byteTime() const { return Clock::duration::zero(); }
    // Called once the line is found gone: `error` is the system's error
    // number, 0 when the other end closed or hung up.
    virtual void onLost(int error) { (void)error; }
    // Marks the line gone (a derived line may find it so outside a read).
    void markLost(int error);

private:
    enum class Wait { Ready, Timeout, Interrupted, Broken };
    Wait waitReadable(Clock::time_point deadline);
    // Sleeps until `deadline` listening to the wake only; false when woken.
    bool sleepUntil(Clock::time_point deadline);
    // Reads what the descriptor has into m_pending; false when it is gone,
    // with the error number (0 for the other end closing) in `error`.
    bool takeAvailable(int& error);

    LineWake& m_wake;
    int m_fd = -1;
    Kind m_kind = Kind::Terminal;
    std::atomic<bool> m_lost = false;
    // The line's bytes decoded and not yet read.
    std::vector<std::uint8_t> m_pending;
};

}  // namespace orvanic
