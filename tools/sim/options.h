#pragma once

#include "request_splitter.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvanic::sim {

// Where the device's end of the line is.
enum class LineKind {
    PseudoTerminal,
    Tcp,        // a transparent serial server: the line's bytes in a TCP stream
    ModbusTcp,  // a Modbus TCP gateway: MBAP frames
};

struct Options {
    LineKind line = LineKind::PseudoTerminal;
    std::uint16_t port = 0;  // network lines; 0 picks a free one
    ProtocolChoice protocol = ProtocolChoice::Auto;
    unsigned speed = 9600;
    bool pace = false;
    std::optional<std::string> scenario;
    std::optional<std::string> link;
    std::optional<std::string> record;
    bool verbose = false;
    bool help = false;
};

class OptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws OptionsError on anything it does not understand.
Options parseOptions(int argc, char** argv);

const char* usageText();

}  // namespace orvanic::sim
