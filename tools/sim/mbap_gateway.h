#pragma once

#include "framing.h"

namespace orvanic::sim {

// A Modbus TCP gateway in front of the device. A request comes as an MBAP
// frame: transaction id (2 bytes), protocol id 0 (2), length (2, counting
// the unit id and the PDU), unit id (the device address), PDU without a
// checksum. It reaches the device as the RTU frame unit + PDU + CRC, and the
// device's RTU answer goes back as MBAP with the request's transaction id.
//
// Faults on the answer, in MBAP terms:
//   crc      MBAP has no checksum to spoil: the answer goes out whole.
//   short    the frame lacks as many bytes at its end as the RTU answer would,
//            its length field still counting the whole answer.
//   oversize, garbage  junk after or before the frame, as on the serial line.
// No answer, delays, pieces, vanishing and the endless stream are as on the
// serial line; a request for another unit goes unanswered, as it would there.
class MbapGateway final : public Framing {
public:
    explicit MbapGateway(const Protocol& modbus);

    void append(std::span<const std::uint8_t> bytes) override;
    // Frames with a bad header are resynchronised past a byte at a time; a
    // PDU the device cannot take as a request goes unanswered.
    std::optional<RequestFrame> next() override;
    bool hasPending() const override { return !m_pending.empty(); }
    void dropPending() override;
    Bytes takeDropped() override;

    Bytes frameAnswer(const RequestFrame& request, Bytes answer, const FaultKinds& faults) const override;

private:
    void drop(std::size_t count);

    const Protocol& m_modbus;
    Bytes m_pending;
    Bytes m_dropped;
};

}  // namespace orvanic::sim
