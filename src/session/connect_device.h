#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/identification.h"
#include "link/link.h"
#include "link/status.h"
#include "link/user_message.h"
#include "session/device_description.h"

namespace orvanic {

// The result table holds at most this many columns.
inline constexpr std::size_t kMaxColumns = 40;

struct ConnectOutcome {
    // Ok, or why not: PortUnavailable and NoAnswer are the line's failures,
    // for which the operator needs to see the port, address and protocol
    // tried. The text is the message's, or kStoppedText for a stop.
    Status status;
    // The message box that tells why; none for a stop.
    std::optional<UserMessage> message;
};

// Where a connection goes, for the operator:
// "порт /dev/ttyUSB0, адрес 17, протокол Modbus".
std::string connectionTarget(const ExchangeSettings& line);

// Why the link's line could not be opened, for the operator: the usual text,
// with the line's detail under it (the dialout hint for a port the system
// refused the user, the address and the reason for a network line).
std::string portUnavailableText(const Link& link);

struct Identified {
    ConnectOutcome outcome;
    std::optional<DeviceDescription> device;  // when connected
};

// Connecting without a window: opens the link's line, asks the device who it
// is and checks the answer. `line` is what the link's exchanges take. On
// failure the line and the log are closed.
Identified identifyDevice(Link& link, const ExchangeSettings& line);

// The description of a device the program can show whole; one it cannot is
// refused with the operator's message. `protocol` is the one the description
// came over (Modbus adds two columns).
std::optional<UserMessage> describeDevice(const SelfDescription& description, Protocol protocol, DeviceDescription& device);

// One caption per result-table column: the field names, and for Modbus two
// further columns whose captions the data commands give.
std::vector<std::string> columnCaptions(const DeviceLayout& device, Protocol protocol);

// "Подключено устройство <name> №<number>".
std::string connectedHeaderText(const DeviceLayout& description);

}  // namespace orvanic
