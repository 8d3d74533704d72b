#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/frame_monitor.h"

namespace orvanic {

// How the line's bytes travel over a connection to a serial device server.
// The transparent framing carries them unchanged; others wrap them (Telnet,
// Modbus TCP). A framing only turns bytes; the connection does the waiting.
class NetworkFraming {
public:
    virtual ~NetworkFraming() = default;

    // What goes to the server right after connecting.
    virtual std::vector<std::uint8_t> opening(int speed, int dataBits)
    {
        (void)speed;
        (void)dataBits;
        return {};
    }
    // Whether the server has done what the opening asked. While it is
    // Waiting, the connection feeds decode() what the server sends (and
    // writes the replies, which may carry the next step) within its limit.
    enum class Setup { Done, Waiting, Failed };
    virtual Setup setup() const { return Setup::Done; }
    // Why the setup failed, or what it is still waiting for, for the operator.
    virtual std::string setupProblem() const { return {}; }
    // The bytes that carry a request.
    virtual std::vector<std::uint8_t> encode(std::span<const std::uint8_t> request)
    {
        return {request.begin(), request.end()};
    }
    // Appends the line's bytes in `raw` to `line`, and to `replies` what must
    // go back to the server at once.
    virtual void decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line,
                        std::vector<std::uint8_t>& replies)
    {
        (void)replies;
        line.insert(line.end(), raw.begin(), raw.end());
    }
    // Why the server answered in the device's stead, instead of passing an
    // answer on (a gateway's own exception), since the last call; the answer
    // itself is not among the line's bytes. Empty when it did not.
    virtual std::string takeServerRefusal() { return {}; }
    // The bytes of `frame` as they went over the connection.
    virtual std::vector<std::uint8_t> asCarried(FrameDirection direction, std::span<const std::uint8_t> frame) const
    {
        (void)direction;
        return {frame.begin(), frame.end()};
    }
};

}  // namespace orvanic
