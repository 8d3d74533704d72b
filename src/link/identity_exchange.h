#pragma once

#include <cstdint>
#include <string>

#include "link/identification.h"
#include "link/link.h"
#include "link/self_description.h"

namespace orvanic {

enum class IdentityAnswer {
    Described,    // the device described itself
    NoAnswer,
    Interrupted,  // a stop cut the wait short
    Garbled,      // came whole by its shape but failed its envelope or checksum
    Refused,      // intact, but no description: an exception, another function, "no data"
    OtherSender,  // a Modbus answer from another address than the one asked
};

struct Identity {
    IdentityAnswer answer = IdentityAnswer::NoAnswer;
    SelfDescription description;  // when Described
    // What did answer, for the operator, when Refused or OtherSender.
    std::string detail;
};

// Asks the device at `address` who it is over `protocol`, within the
// exchange given, and judges the answer while the exchange is still held:
// once it ends, the next exchange may already be filling the buffer. A
// Modbus answer names its sender; a late answer meant for another address
// must not pass for this one.
Identity askIdentity(Link::Exchange& exchange, Protocol protocol, std::uint8_t address, const ReceiveLimits& limits);

}  // namespace orvanic
