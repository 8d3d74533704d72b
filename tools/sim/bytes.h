#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvanic::sim {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t lowByte(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
inline std::uint8_t highByte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

// The 16-bit word at `pos`, high byte first, as Modbus and MBAP send it.
inline std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t pos)
{
    return static_cast<std::uint16_t>((bytes[pos] << 8) | bytes[pos + 1]);
}

}  // namespace orvanic::sim
