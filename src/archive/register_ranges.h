#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvanic {

// A run of consecutive registers.
struct RegisterRange {
    std::uint16_t start = 0;
    std::uint16_t count = 0;
    bool operator==(const RegisterRange&) const = default;
};

// The Modbus limits of one request.
inline constexpr std::uint16_t kMaxReadRegisters = 125;
inline constexpr std::uint16_t kMaxWriteRegisters = 123;

// The fewest requests that cover `spans` (each one parameter's registers,
// in any order, none overlapping): spans that touch are joined, a gap
// starts a new request (the device may refuse registers nobody named), and
// a run longer than `limit` is cut between spans, never inside one. The
// ranges come in register order.
std::vector<RegisterRange> groupRegisters(std::vector<RegisterRange> spans, std::uint16_t limit);

}  // namespace orvanic
