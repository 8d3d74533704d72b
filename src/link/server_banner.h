#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvanic {

// What the first bytes of a connection to a serial device server say: the
// line's bytes, a text the server sends instead of them when it will not
// serve this connection (ser2net: "Port already in use", "Port's device
// already in use", "Device open failure: …"), or not yet known.
enum class ServerGreeting { LineBytes, Banner, NotYetKnown };

struct GreetingCheck {
    ServerGreeting kind = ServerGreeting::LineBytes;
    std::string problem;  // for a banner: what is wrong, in words for the user
};

// `start` holds every line byte of the connection so far. A banner is
// whole at its line end; until then bytes that may still become one are
// not yet known, at most kMaxBannerLength of them.
GreetingCheck checkServerGreeting(std::span<const std::uint8_t> start);

inline constexpr std::size_t kMaxBannerLength = 200;

// A Modbus TCP gateway's own exceptions (0x0A, 0x0B) in words, naming the
// gateway as the one that answered; nothing for a device's exception.
std::optional<std::string> gatewayExceptionText(std::uint8_t code);

}  // namespace orvanic
