#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanic {

// What a port name of the settings names: a local serial port or one of the
// network lines of a serial device server.
enum class PortKind {
    Serial,     // a device path, COMn or a name under /dev/
    Tcp,        // tcp://HOST:PORT, the line's bytes unchanged in a TCP stream
    Rfc2217,    // rfc2217://HOST:PORT, Telnet with the COM-port option
    ModbusTcp,  // modbus-tcp://HOST:PORT, a Modbus TCP gateway
};

struct PortAddress {
    PortKind kind = PortKind::Serial;
    std::string path;  // Serial: the device path
    std::string host;  // network: a name or an address, IPv6 without its brackets
    std::uint16_t port = 0;

    bool isNetwork() const { return kind != PortKind::Serial; }
};

// The port a name denotes, or nothing for a name that fits no form: empty,
// holding a control character or ';' (the settings file ends a value there),
// an unknown scheme, or a network name without a host or a port 1..65535.
std::optional<PortAddress> parsePortName(std::string_view name);

// False for a line that carries Modbus only (a Modbus TCP gateway); true
// for every other name, including one that fits no form.
bool carriesOwnProtocol(std::string_view portName);

// The name as the operator writes it: the path of a serial port, the
// scheme, host and port of a network one.
std::string portName(const PortAddress& address);

// One text per line, however the name is written, so that two names of one
// line are known as one: a serial path with its links and "." resolved (as
// written when it does not exist), "COMn" as its device, a network name with
// its scheme and host in small letters and an address in its usual form. A
// name that fits no form is given back as written.
std::string canonicalPortName(std::string_view name);

// The device path behind a serial port name: "COMn" is /dev/ttyS(n-1), a
// name holding '/' is a path, any other name is looked up under /dev/.
std::string portPath(std::string_view portName);

}  // namespace orvanic
