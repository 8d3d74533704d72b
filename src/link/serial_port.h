#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "link/transport.h"

namespace orvanic {

// A serial port in raw mode: no parity, one stop bit, no flow control.
// Opening is exclusive (TIOCEXCL and a non-blocking flock), so a port another
// program holds fails to open. Every wait can be cut short from another
// thread (or a signal handler) with interrupt(), so stop, disconnect and exit
// never wait out a time-out.
class SerialPort : public Transport {
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Speeds other than the standard ones and data bits other than 7 or 8
    // leave the port's own setting in place.
    bool open(const std::string& path, int speed, int dataBits);
    // The last open failed because the user may not use the device, as
    // when they are not in its group (dialout on most systems).
    bool openRefused() const { return m_openRefused; }
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    int handle() const { return m_fd; }

    // Drops whatever has come in and not been read.
    void discardInput() override;

    // Writes within 10 ms a byte plus 10 ms; returns the bytes handed over.
    std::size_t write(std::span<const std::uint8_t> bytes) override;

    // Reads up to into.size() bytes: returns as soon as they have all come;
    // once one byte has come, when no further byte comes within 10 ms; with
    // nothing at all, after 10 ms per byte asked plus 10 ms. A line that is
    // gone (see lost()) returns what came before at once. No wait goes past
    // `notAfter`.
    ReadResult read(std::span<std::uint8_t> into, Clock::time_point notAfter = Clock::time_point::max()) override;

    // The other end has gone: a hang-up or a read error, as when an adapter
    // is pulled out or a pseudo-terminal's owner ends. Nothing will come any
    // more until the port is opened again.
    bool lost() const override { return m_lost; }

    // Sleeps, cut short by interrupt(). Returns false when interrupted.
    bool pause(std::chrono::milliseconds duration) override;

    // Makes every current and later wait return at once, until resume().
    void interrupt() override;
    void resume() override;
    bool interrupted() const override;
    // The descriptor interrupt() writes to; writing 8 bytes to it from a
    // signal handler has the same effect.
    int interruptHandle() const { return m_wake; }

private:
    enum class Wait { Ready, Timeout, Interrupted, Broken };
    Wait waitReadable(Clock::time_point deadline);

    int m_fd = -1;
    bool m_openRefused = false;
    int m_wake = -1;
    std::atomic<bool> m_lost = false;
};

}  // namespace orvanic
