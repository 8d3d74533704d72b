#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "link/frame_monitor.h"

namespace orvanic {

// "10 60 00", upper-case hex, one space between bytes.
std::string hexBytes(std::span<const std::uint8_t> bytes);

// "1 байт", "2 байта", "11 байт", "22 байта".
std::string byteCountText(std::size_t count);

// One line of the exchange monitor, in UTF-8: local time to the millisecond,
// the direction, the length and the bytes, the columns kept aligned for a
// fixed-width font:
//   "14:03:07.215  →   11 байт   10 60 00 00 10 01 E0 10 03 4C 37"
std::string frameLine(const MonitoredFrame& frame);

}  // namespace orvanic
