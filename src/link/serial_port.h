#pragma once

#include <atomic>
#include <span>
#include <string>

#include "link/descriptor_line.h"

namespace orvanic {

// A serial port in raw mode: no parity, one stop bit, no flow control.
// Opening is exclusive (TIOCEXCL and a non-blocking flock), so a port another
// program holds fails to open.
class SerialPort : public DescriptorLine {
public:
    explicit SerialPort(LineWake& wake);
    ~SerialPort() override;

    // Speeds other than the standard ones and data bits other than 7 or 8
    // leave the port's own setting in place.
    bool open(const PortAddress& address, int speed, int dataBits) override;
    bool open(const std::string& path, int speed, int dataBits);
    void close() override;

    // The dialout hint when the system refused the port to the user, as when
    // they are not in its group; the open-file limit when that was reached.
    std::string failureDetail() const override;

protected:
    void dropUnread() override;
    Clock::duration byteTime() const override { return m_byteTime; }

private:
    // Asked from other threads (failureDetail), as the link's other reasons are.
    std::atomic<bool> m_openRefused = false;
    std::atomic<bool> m_outOfFiles = false;
    // Zero while the speed is the port's own, unknown here.
    Clock::duration m_byteTime{};
};

// The speeds a serial port is set to, in bit/s, slowest first; a speed
// outside them would leave the port at its own speed.
std::span<const int> settableSpeeds();
bool isSettableSpeed(int speed);
// "нужна скорость, которую умеет порт: 1200, …, 57600 или 115200 бит/с.", for
// a message about a speed outside them.
std::string settableSpeedsRule();

}  // namespace orvanic
