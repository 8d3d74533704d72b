#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvanic {

// Modbus TCP framing for a link that otherwise speaks Modbus RTU. A request
// leaves as an MBAP frame: transaction id, protocol id 0, length, unit id
// (the device address) and the PDU, without the checksum. The answer comes
// back turned into the RTU form, checksum included, so the rest of the
// program reads it as if from a serial line. Nothing here touches a socket.
namespace mbap {

inline constexpr std::size_t kHeaderLength = 7;  // transaction, protocol, length, unit
// The header's length counts the unit id and the PDU: at least a function
// code, at most a PDU of 253 bytes.
inline constexpr std::uint16_t kMinLength = 2;
inline constexpr std::uint16_t kMaxLength = 254;
// How much of the received MBAP bytes is kept for the exchange monitor.
inline constexpr std::size_t kReceivedCapacity = 600;

}  // namespace mbap

// The MBAP frame for an RTU request (address, PDU, two checksum bytes; the
// checksum is not checked). Empty when the frame cannot be sent: shorter than
// 4 bytes (no function code) or with a PDU longer than 253 bytes.
std::vector<std::uint8_t> mbapRequest(std::span<const std::uint8_t> rtuFrame, std::uint16_t transactionId);

// Collects the gateway's answers from the bytes read off the socket, in
// chunks as they come, and hands over the one to the request in flight.
class MbapAnswerReader {
public:
    // A request with this transaction id has gone out; what was received for
    // the one before is forgotten. A partly received frame is kept, so that
    // the rest of a late answer is still recognised and dropped.
    void expect(std::uint16_t transactionId);

    // Appends to `rtu` the answer to the expected request once its frame has
    // come whole: address, PDU and checksum. Frames with another transaction
    // id (late answers to earlier requests), and any after the answer, are
    // dropped. A header no Modbus TCP answer has (protocol id other than 0,
    // length outside 2..254) gives the unit id and the bytes after the header
    // in hand, at most 253, with a checksum that fails, and all that comes
    // until the next expect() is dropped. A frame that never comes whole
    // gives nothing.
    void feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& rtu);

    // Forgets everything buffered and the request expected: for when the
    // socket's unread input is discarded.
    void reset();

    // The bytes received since expect() as they came over the network, the
    // first mbap::kReceivedCapacity of them: for the exchange monitor.
    std::span<const std::uint8_t> received() const { return m_received; }

private:
    void frameEnded(std::vector<std::uint8_t>& rtu);
    void badHeader(std::span<const std::uint8_t> rest, std::vector<std::uint8_t>& rtu);

    std::optional<std::uint16_t> m_expected;
    std::vector<std::uint8_t> m_frame;  // the frame being received, never over 260 bytes
    std::vector<std::uint8_t> m_received;
    bool m_unframed = false;  // after a bad header, until the next request
};

}  // namespace orvanic
