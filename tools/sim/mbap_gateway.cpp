/*
 * Stands between a Modbus TCP client and the RTU protocol code. append collects incoming bytes.
 * next takes one whole MBAP frame off the front and turns it into an RTU frame with a computed CRC
 * for the Modbus scanner. Bytes it cannot use go to m_dropped until takeDropped hands them out.
 * frameAnswer wraps the device's RTU answer back into MBAP.
 */
#include "mbap_gateway.h"

#include "crc.h"

#include <algorithm>

namespace orvanic::sim {

namespace {

constexpr std::size_t kMbapHeaderLength = 6;  // transaction, protocol, length
constexpr std::size_t kMinLength = 2;     // unit id and function
constexpr std::size_t kMaxLength = 254;   // unit id and the largest PDU
constexpr std::size_t kRtuChecksumLength = 2;

}  // namespace

MbapGateway::MbapGateway(const Protocol& modbus)
    : m_modbus(modbus)
{
}

void MbapGateway::append(std::span<const std::uint8_t> bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
}

std::optional<RequestFrame> MbapGateway::next()
{
    // A nonzero protocol id, or a length below 2 or above 254, drops one byte, and the header is
    // read again from the next byte.
    while (m_pending.size() >= kMbapHeaderLength) {
        const std::size_t length = wordAt(m_pending, 4);
        if (wordAt(m_pending, 2) != 0 || length < kMinLength || length > kMaxLength) {
            drop(1);
            continue;
        }
        const std::size_t total = kMbapHeaderLength + length;
        if (m_pending.size() < total)
            return std::nullopt;

        const auto end = m_pending.begin() + static_cast<std::ptrdiff_t>(total);
        Bytes rtu(m_pending.begin() + kMbapHeaderLength, end);
        // The CRC is added here so that the scanner sees a valid RTU frame. For example, MBAP
        // length 6 (unit, function, start, count) becomes an 8-byte RTU frame.
        appendCrc(rtu, modbusCrc(rtu));
        FrameScan scan = m_modbus.scan(rtu);
        // A scan that is not Complete, or that ends before or after the PDU does, drops the whole
        // frame rather than one byte.
        if (scan.result != FrameScan::Result::Complete || !scan.checksumOk || scan.length != rtu.size()) {
            drop(total);
            continue;
        }
        RequestFrame frame{&m_modbus, std::move(scan.request), Bytes(m_pending.begin(), end)};
        m_pending.erase(m_pending.begin(), end);
        return frame;
    }
    return std::nullopt;
}

void MbapGateway::drop(std::size_t count)
{
    const auto end = m_pending.begin() + static_cast<std::ptrdiff_t>(count);
    m_dropped.insert(m_dropped.end(), m_pending.begin(), end);
    m_pending.erase(m_pending.begin(), end);
}

void MbapGateway::dropPending() { drop(m_pending.size()); }

Bytes MbapGateway::takeDropped()
{
    Bytes dropped;
    dropped.swap(m_dropped);
    return dropped;
}

Bytes MbapGateway::frameAnswer(const RequestFrame& request, Bytes answer, const FaultKinds& faults) const
{
    // Unit id and PDU: the RTU answer without its checksum.
    const std::size_t unitAndPdu = answer.size() > kRtuChecksumLength ? answer.size() - kRtuChecksumLength : 0;
    // The first two request bytes are its transaction id and are echoed. A 9-byte RTU answer gives
    // length field 7.
    Bytes frame{request.bytes[0], request.bytes[1], 0, 0, highByte(static_cast<std::uint16_t>(unitAndPdu)),
                lowByte(static_cast<std::uint32_t>(unitAndPdu))};
    frame.insert(frame.end(), answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(unitAndPdu));
    // The cut is counted on the RTU answer's length. With cutHalf, a 9-byte answer keeps 4 and
    // loses 5, so the 13-byte MBAP frame shrinks to 8. min keeps the cut within the frame, and
    // badCrc has no effect here.
    frame.resize(frame.size() - std::min(frame.size(), bytesCutOff(answer.size(), faults)));
    return addJunk(std::move(frame), faults);
}

}  // namespace orvanic::sim
