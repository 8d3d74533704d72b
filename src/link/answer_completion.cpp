/*
 * Decides from the bytes received so far whether an answer to a request is whole, whether it
 * merely has a whole frame's shape, and how many bytes must still arrive. It handles own-protocol
 * frames, plain or with doubled 0x10 bytes, and Modbus frames, and it also gives the serial line's
 * inter-frame gap. Shape tests and checksum tests are kept apart, so a frame that is whole but
 * corrupt can be told from one still arriving.
 */
#include "link/answer_completion.h"

#include <algorithm>

#include "link/modbus.h"
#include "link/own_protocol.h"

namespace orvanic {

namespace {

bool ownFrameShaped(std::span<const std::uint8_t> bytes, std::size_t minLength)
{
    const std::size_t n = bytes.size();
    // The end mark sits just before the two checksum bytes, and eight bytes is the least any frame
    // can have.
    if (n < 8 || bytes[n - 4] != own::kDle || bytes[n - 3] != own::kEtx)
        return false;
    return n >= minLength || own::isNoDataAnswer(bytes);
}

bool modbusFrameShaped(std::span<const std::uint8_t> bytes, std::uint8_t function)
{
    const std::size_t length = modbus::expectedAnswerLength(bytes, function);
    // Only an exact match counts; a length of 0 means the function and byte count do not tell the
    // length yet.
    return length != 0 && bytes.size() == length;
}

// The shortest own frame `bytes` can still grow into. The no-data answer is
// shorter than most; its end mark sits at offset 5, unless a doubled 0x10
// before it has moved it.
std::size_t ownLeastLength(std::span<const std::uint8_t> bytes, std::size_t minLength)
{
    constexpr std::size_t kShortestShape = 8;
    // With six or more bytes and no 0x10 at offsets 2..5, the end mark cannot be at offset 5. That
    // rules out the no-data answer, so only minLength counts. Example: ten such bytes with
    // minLength 20 give 20, so bytesStillToCome() says 10.
    const bool mayBeNoData = bytes.size() < 6 || bytes[5] == own::kDle
        || std::find(bytes.begin() + 2, bytes.begin() + 5, own::kDle) != bytes.begin() + 5;
    return std::max(kShortestShape, mayBeNoData ? std::min(minLength, own::kNoDataAnswerLength) : minLength);
}

}  // namespace

bool isAnswerComplete(const ExpectedAnswer& expected, std::span<const std::uint8_t> bytes)
{
    switch (expected.kind) {
    case ExpectedAnswer::Kind::OwnFrame:
        return ownFrameShaped(bytes, expected.minLength) && own::checksumMatches(bytes);
    case ExpectedAnswer::Kind::OwnDoubledFrame: {
        const std::vector<std::uint8_t> single = own::undoubleDle(bytes);
        return ownFrameShaped(single, expected.minLength) && own::checksumMatches(single);
    }
    case ExpectedAnswer::Kind::ModbusFrame:
        return modbusFrameShaped(bytes, expected.function) && modbus::checksumMatches(bytes);
    case ExpectedAnswer::Kind::Unknown:
        break;
    }
    return false;
}

bool isFrameWhole(const ExpectedAnswer& expected, std::span<const std::uint8_t> bytes)
{
    switch (expected.kind) {
    case ExpectedAnswer::Kind::OwnFrame:
        return ownFrameShaped(bytes, expected.minLength);
    case ExpectedAnswer::Kind::OwnDoubledFrame:
        return ownFrameShaped(own::undoubleDle(bytes), expected.minLength);
    case ExpectedAnswer::Kind::ModbusFrame:
        return modbusFrameShaped(bytes, expected.function);
    case ExpectedAnswer::Kind::Unknown:
        break;
    }
    return false;
}

std::size_t bytesStillToCome(const ExpectedAnswer& expected, std::span<const std::uint8_t> bytes)
{
    std::size_t least = 0;
    switch (expected.kind) {
    case ExpectedAnswer::Kind::OwnFrame:
    case ExpectedAnswer::Kind::OwnDoubledFrame:
        // Doubled 0x10 bytes only make the frame on the line longer.
        least = ownLeastLength(bytes, expected.minLength);
        break;
    case ExpectedAnswer::Kind::ModbusFrame:
        least = modbus::expectedAnswerLength(bytes, expected.function);
        break;
    case ExpectedAnswer::Kind::Unknown:
        break;
    }
    return least > bytes.size() ? least - bytes.size() : 0;
}

std::chrono::microseconds interFrameGap(int speed)
{
    constexpr long kFixedGapMicros = 1750;
    if (speed <= 0 || speed > 19200)
        return std::chrono::microseconds(kFixedGapMicros);
    // 3.5 x 11 bits, in tenths of a bit so the arithmetic stays whole.
    const long tenthBits = 35 * 11;
    // Rounded up: at 9600 bit/s, 38,509,599 / 9600 gives 4011 µs for the 4010.4 µs of 38.5 bit
    // times.
    return std::chrono::microseconds((tenthBits * 100'000 + speed - 1) / speed);
}

}  // namespace orvanic
