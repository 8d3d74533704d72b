#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvanic::sim {

// The device's settings: holding registers 1000..1199, read with function 3
// and written with function 16.
inline constexpr std::uint16_t kParameterFirst = 1000;
inline constexpr std::uint16_t kParameterLast = 1199;

inline constexpr std::uint8_t kSlaveDeviceFailure = 0x04;

struct RegisterRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;

    bool touches(std::uint16_t start, std::size_t count) const
    {
        return count > 0 && start <= last && start + count - 1 >= first;
    }
    bool holds(std::uint16_t reg) const { return reg >= first && reg <= last; }
};

// A device that misbehaves on parameter writes: it refuses a write touching
// the range with an exception, or acknowledges it but keeps those registers.
struct ParameterWriteRule {
    enum class Kind { Refuse, Keep };
    Kind kind = Kind::Refuse;
    RegisterRange registers;
    std::uint8_t exceptionCode = kSlaveDeviceFailure;  // Refuse only
};

class ParameterSpace {
public:
    explicit ParameterSpace(std::vector<ParameterWriteRule> rules);

    static bool startsIn(std::uint16_t start) { return start >= kParameterFirst && start <= kParameterLast; }
    static bool holds(std::uint16_t start, std::size_t count)
    {
        return count > 0 && startsIn(start) && start + count - 1 <= kParameterLast;
    }

    // Only for a block that holds(start, count).
    std::vector<std::uint16_t> read(std::uint16_t start, std::size_t count) const;
    // Stores the values from `start` on, except where a rule keeps them; a
    // refusing rule's exception code instead, with nothing stored.
    std::optional<std::uint8_t> write(std::uint16_t start, std::span<const std::uint16_t> values);

private:
    std::vector<std::uint16_t> m_registers;
    std::vector<ParameterWriteRule> m_rules;
};

}  // namespace orvanic::sim
