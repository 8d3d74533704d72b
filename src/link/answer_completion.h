#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvanic {

// What a request expects back, so the receive loop can end an answer as
// soon as it is whole instead of waiting for the line to fall silent.
struct ExpectedAnswer {
    enum class Kind {
        Unknown,     // never complete: the answer ends on silence
        OwnFrame,    // own protocol, at least minLength bytes, or the no-data answer
        OwnDoubledFrame,  // the same once its doubled 0x10 bytes are undone (archive answers)
        ModbusFrame  // Modbus answer to `function`, or its exception answer
    };
    Kind kind = Kind::Unknown;
    std::size_t minLength = 0;
    std::uint8_t function = 0;

    static ExpectedAnswer own(std::size_t minLength) { return {Kind::OwnFrame, minLength, 0}; }
    static ExpectedAnswer ownDoubled(std::size_t minLength) { return {Kind::OwnDoubledFrame, minLength, 0}; }
    static ExpectedAnswer modbus(std::uint8_t function) { return {Kind::ModbusFrame, 0, function}; }
};

// True when `bytes` form a whole answer of the expected kind with a matching
// checksum.
bool isAnswerComplete(const ExpectedAnswer& expected, std::span<const std::uint8_t> bytes);

// True when `bytes` have the shape of a whole answer, whatever their checksum:
// own protocol, the end mark and two checksum bytes at the expected length or
// longer; Modbus, the length its function and byte count give. Such an answer
// that fails its checksum needs no long silence to be known as finished.
bool isFrameWhole(const ExpectedAnswer& expected, std::span<const std::uint8_t> bytes);

// The least number of bytes that must still come before `bytes` can be a
// whole answer of the expected kind; 0 when nothing can be told yet.
std::size_t bytesStillToCome(const ExpectedAnswer& expected, std::span<const std::uint8_t> bytes);

// The quiet that ends a frame on a serial line: 3.5 characters of 11 bits
// (start, 8 data, parity or a second stop, stop), rounded up to whole
// microseconds; above 19200 bit/s, and for a speed that is no number, a
// fixed 1.75 ms, as so short a time cannot be kept exactly. Bytes within it
// belong to the same frame.
std::chrono::microseconds interFrameGap(int speed);

}  // namespace orvanic
