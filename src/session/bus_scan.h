#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/identification.h"
#include "link/user_message.h"
#include "link/link.h"

namespace orvanic {

// Which protocols a bus search tries at each address, in this order.
enum class ScanProtocols { Both, Own, Modbus };
std::vector<Protocol> protocolsOf(ScanProtocols choice);

struct ScanRequest {
    std::uint8_t from = 0;
    std::uint8_t to = 255;
    ScanProtocols protocols = ScanProtocols::Both;
};

// One device per address: one that answers both protocols is listed once,
// with the protocols in the order they were asked.
struct FoundDevice {
    std::uint8_t address = 0;
    std::vector<Protocol> protocols;
    std::string name;    // UTF-8, as the header shows it
    std::string number;
    bool operator==(const FoundDevice&) const = default;
};

// Both are called on the searching thread; `found` once an address has been
// asked over every protocol chosen (or the search stopped there).
struct ScanCallbacks {
    std::function<void(const FoundDevice&)> found;
    // After each request: how many of `total` requests are done.
    std::function<void(int done, int total)> progress;
};

enum class ScanEnd { Completed, Interrupted, PortUnavailable };

struct ScanOutcome {
    ScanEnd end = ScanEnd::Completed;
    int found = 0;  // devices, not answers
    // Answers that came whole but failed their check (a checksum, another
    // address): a device may be there, but it cannot be named.
    int garbled = 0;
    std::optional<UserMessage> message;  // only for PortUnavailable
};

// How long a silent address is waited for at `speed` bit/s.
std::chrono::milliseconds scanFirstByteLimit(int speed);

// Asks every address of the range who it is, over each protocol chosen, on
// the link's line (the port named `port`, at the speed and data bits its
// exchanges take). The line is opened once and closed at the end; the
// settings' own address and protocol are not used. An interrupt of the
// line (a stop) ends the search at once.
ScanOutcome scanBus(Link& link, const std::string& port, const ScanRequest& request, const ScanCallbacks& callbacks);

}  // namespace orvanic
