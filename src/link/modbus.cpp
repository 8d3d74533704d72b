/*
 * Builds Modbus RTU request frames and checks the answers that come back. The two request builders
 * lay out address, function and big-endian fields, then pass the body to frame(), which appends
 * the CRC low byte first. A reader of answers uses expectedAnswerLength() to know when an answer
 * is whole, then checksumMatches() to judge it.
 */
#include "link/modbus.h"

#include "link/crc.h"

namespace orvanic::modbus {

std::vector<std::uint8_t> frame(std::vector<std::uint8_t> body)
{
    const std::uint16_t crc = CRC16Buf(body);
    body.push_back(lowByte(crc));
    body.push_back(highByte(crc));
    return body;
}

std::vector<std::uint8_t> readHoldingRegisters(std::uint8_t address, std::uint16_t start, std::uint16_t count)
{
    return frame({address, kReadHoldingRegisters, highByte(start), lowByte(start), highByte(count), lowByte(count)});
}

std::vector<std::uint8_t> writeMultipleRegisters(std::uint8_t address, std::uint16_t start,
                                                 std::span<const std::uint8_t> values)
{
    // Two value bytes make one register: 4 value bytes give a count of 2 and a byte count of 4.
    const auto count = static_cast<std::uint16_t>(values.size() / 2);
    std::vector<std::uint8_t> body{address, kWriteMultipleRegisters, highByte(start), lowByte(start),
                                   highByte(count), lowByte(count), static_cast<std::uint8_t>(values.size())};
    body.insert(body.end(), values.begin(), values.end());
    return frame(std::move(body));
}

bool checksumMatches(std::span<const std::uint8_t> answer)
{
    const std::size_t n = answer.size();
    // At least one byte must come before the two checksum bytes.
    if (n < 3)
        return false;
    const std::uint16_t crc = CRC16Buf(answer.first(n - 2));
    return answer[n - 2] == lowByte(crc) && answer[n - 1] == highByte(crc);
}

std::size_t expectedAnswerLength(std::span<const std::uint8_t> head, std::uint8_t function)
{
    if (head.size() < 2)
        return 0;
    // An exception answer is always address, function with the flag set, exception code and two
    // CRC bytes.
    if (head[1] == (function | kExceptionFlag))
        return 5;
    if (head[1] != function)
        return 0;
    switch (function) {
    case kReadHoldingRegisters:
    case kReportSlaveId:
        // The length stays 0 until the byte count has arrived. Example: a byte count of 4 gives 3
        // + 4 + 2 = 9 bytes.
        return head.size() > kByteCountOffset ? kDataOffset + head[kByteCountOffset] + 2 : 0;
    case kWriteMultipleRegisters:
        // The answer echoes address, function, start and count, then the CRC.
        return 8;
    default:
        return 0;
    }
}

}  // namespace orvanic::modbus
