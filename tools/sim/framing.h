#pragma once

#include "faults.h"
#include "protocol.h"

#include <optional>
#include <span>

namespace orvanic::sim {

// A request as it came over the line, with what the device makes of it.
struct RequestFrame {
    const Protocol* protocol = nullptr;
    Request request;
    Bytes bytes;  // as heard, for the log and the record
};

// How requests and answers look on the line: as on a serial line, or
// wrapped for a network gateway.
class Framing {
public:
    virtual ~Framing() = default;

    virtual void append(std::span<const std::uint8_t> bytes) = 0;
    // The next whole request the device can take, if one has come.
    virtual std::optional<RequestFrame> next() = 0;

    virtual bool hasPending() const = 0;
    // Gives up on a partial request (the line went quiet or its client left).
    virtual void dropPending() = 0;
    // The bytes thrown away since the last call, for the log.
    virtual Bytes takeDropped() = 0;

    // The device's answer to `request` (a whole frame of the request's
    // protocol) as it goes out on this line, spoiled as the faults say.
    // Timing faults are left to the writer.
    virtual Bytes frameAnswer(const RequestFrame& request, Bytes answer, const FaultKinds& faults) const = 0;
};

}  // namespace orvanic::sim
