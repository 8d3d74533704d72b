#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "link/descriptor_line.h"
#include "link/network_framing.h"

namespace orvanic {

// A line through a serial device server: a TCP connection carrying the
// line's bytes as they are (tcp://), under Telnet with the COM-port option
// (rfc2217://), or as Modbus TCP (modbus-tcp://). A connection is made
// within 5 s; one that has dropped is made again by the next request.
class NetworkLine : public DescriptorLine {
public:
    static constexpr std::chrono::seconds kConnectLimit{5};
    // Unread input dropped before a request is at most this much, so that a
    // peer sending without pause cannot hold the request back; the rest
    // goes to the answer, whose own limits end it.
    static constexpr std::size_t kDropBytesLimit = 64 * 1024;
    static constexpr std::chrono::milliseconds kDropTimeLimit{100};

    explicit NetworkLine(LineWake& wake);
    ~NetworkLine() override;

    bool open(const PortAddress& address, int speed, int dataBits) override;
    void close() override;
    std::size_t write(std::span<const std::uint8_t> bytes) override;
    std::string failureDetail() const override;
    // Also while a dropped connection could not be made again, or the server
    // answered in the device's stead: an exchange then ends at once instead
    // of waiting out its first-byte limit.
    bool lost() const override { return DescriptorLine::lost() || m_reconnectFailed || m_serverRefused; }
    std::vector<std::uint8_t> asCarried(FrameDirection direction, std::span<const std::uint8_t> frame) const override;

protected:
    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> request) override;
    void decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line) override;
    void dropUnread() override;
    void onLost(int error) override;

private:
    bool connect();
    // Feeds the framing what the server sends until it has done what the
    // opening asked, failed, or `deadline` has passed.
    bool awaitSetup(Clock::time_point deadline);
    void setProblem(std::string problem);
    // Holds back the first line bytes of a connection until they are known
    // not to be a server's banner; a banner ends the connection's use.
    void checkGreeting(std::vector<std::uint8_t>& line, std::size_t from);

    PortAddress m_address;
    int m_speed = 0;
    int m_dataBits = 8;
    std::unique_ptr<NetworkFraming> m_framing;
    std::atomic<bool> m_reconnectFailed = false;
    std::atomic<bool> m_serverRefused = false;  // until the next request
    bool m_greetingKnown = true;
    std::vector<std::uint8_t> m_greeting;
    mutable std::mutex m_problemMutex;  // failureDetail() is asked from the window's thread
    std::string m_problem;
};

// The framing a network port name asks for.
std::unique_ptr<NetworkFraming> framingFor(PortKind kind);

}  // namespace orvanic
