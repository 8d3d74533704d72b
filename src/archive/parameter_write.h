#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/parameter_changes.h"
#include "archive/parameter_read.h"
#include "link/user_message.h"
#include "link/link.h"

namespace orvanic {

// Checks an answer to a Write Multiple Registers of `count` registers from
// `start`: the echo of both, or the device's exception answer.
StatusCode checkParameterWriteAnswer(std::span<const std::uint8_t> answer, std::uint8_t address, std::uint16_t start,
                                     std::uint16_t count, std::uint8_t& exceptionCode);

// What became of one change.
enum class ParameterWriteState {
    Written,    // acknowledged, and the read-back holds the new value
    NotTaken,   // acknowledged, but the read-back holds another value
    Refused,    // the device answered its write with an exception
    Unchecked,  // sent, but whether the device holds it is not known
    NotSent,    // an earlier write failed, so it was not sent
};

struct ParameterWriteOutcome {
    ParameterChange change;
    ParameterWriteState state = ParameterWriteState::NotSent;
    std::uint8_t exceptionCode = 0;  // Refused
    std::string readBackText;        // Written and NotTaken: the value the device holds
};

struct ParameterWriteResult {
    bool noAccess = false;  // the service password was not accepted in this connection: nothing sent
    bool broadcast = false;  // the device address is 0, which every device on the line obeys: nothing sent
    std::vector<ParameterWriteOutcome> outcomes;  // in the order of the changes
    // The exchange that failed, if one did: the write or the read-back.
    StatusCode failure = StatusCode::Ok;
    bool interrupted() const { return failure == StatusCode::Stopped; }
};

// Writes the changes, one Write Multiple Registers per contiguous range,
// each answer checked, stopping at the first that fails; then reads the
// registers written back and compares them with what was sent. Nothing is
// sent without the service password accepted in this connection
// (`serviceAccess`), nor to `address` 0: a write there would change every
// device on the line at once.
ParameterWriteResult writeParameters(Link& link, std::uint8_t address, bool serviceAccess,
                                     const ParameterCatalogue& catalogue, const std::vector<ParameterChange>& changes,
                                     std::string_view decimalSeparator);

// Success, partial success or failure, each parameter that did not take
// named with the reason.
UserMessage parameterWriteMessage(const ParameterWriteResult& result, const ParameterCatalogue& catalogue);

// The result as one word or phrase for the record of changes.
std::string writeStateText(const ParameterWriteOutcome& outcome);

}  // namespace orvanic
