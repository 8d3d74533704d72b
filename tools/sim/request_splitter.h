#pragma once

#include "framing.h"

namespace orvanic::sim {

enum class ProtocolChoice { Own, Modbus, Auto };

// The serial line's framing. Cuts the received byte stream into requests:
// collects incomplete ones, throws away what cannot start a request and
// resynchronises on the next plausible frame start. Answers go out as the
// device framed them.
class RequestSplitter final : public Framing {
public:
    using Frame = RequestFrame;

    RequestSplitter(ProtocolChoice choice, const Protocol& own, const Protocol& modbus);

    void append(std::span<const std::uint8_t> bytes) override
    {
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    }
    // The next request with a correct checksum, if one is complete.
    std::optional<Frame> next() override;

    bool hasPending() const override { return !m_pending.empty(); }
    void dropPending() override;
    Bytes takeDropped() override;

    Bytes frameAnswer(const RequestFrame&, Bytes answer, const FaultKinds& faults) const override
    {
        return spoilAnswer(std::move(answer), faults);
    }

private:
    struct Attempt {
        const Protocol* protocol;
        FrameScan scan;
    };
    Attempt scanAt(std::size_t offset) const;
    void drop(std::size_t count);

    ProtocolChoice m_choice;
    const Protocol& m_own;
    const Protocol& m_modbus;
    Bytes m_pending;
    Bytes m_dropped;
};

}  // namespace orvanic::sim
