/*
 * Turns a scenario's fault rules into what happens to each answer. FaultPlan::faultsFor checks
 * every rule against one request and merges the kinds of all rules that hit into one FaultKinds.
 * faultedAnswer then makes the device's answer as those kinds say, and spoilAnswer uses
 * bytesCutOff and addJunk to damage the finished frame. The plan keeps a per-rule count of period
 * and select matches, so each call with a matching period counts toward a rule's `times` limit.
 */
#include "faults.h"

#include "device.h"

#include <algorithm>

namespace orvanic::sim {

namespace {

constexpr std::uint8_t kOversizeFill = 0xAA;

// Line noise: the same bytes on every run, so a failing test can be replayed.
Bytes junk(std::size_t count)
{
    // A xorshift generator with a fixed starting state: each step shifts left 13, right 17 and
    // left 5, and only the top byte of the state is sent, so `junk(3)` yields the same three bytes
    // on every call.
    Bytes bytes;
    bytes.reserve(count);
    std::uint32_t state = 0x2545F491;
    for (std::size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    return bytes;
}

}  // namespace

// The harsher fault wins. Flags are or-ed, and the shortest cut length is kept. The longest delay,
// oversize, garbage and stream gap are kept, along with the most pieces. A later answer address
// replaces an earlier one.
void FaultKinds::merge(const FaultKinds& other)
{
    silent = silent || other.silent;
    badCrc = badCrc || other.badCrc;
    noData = noData || other.noData;
    cutHalf = cutHalf || other.cutHalf;
    if (other.cutLength)
        cutLength = std::min(cutLength.value_or(*other.cutLength), *other.cutLength);
    delay = std::max(delay, other.delay);
    // The gap goes with the piece count that won, so the two rules' settings are never mixed. On a
    // tie, the earlier rule's gap stays.
    if (other.pieces > pieces) {
        pieces = other.pieces;
        pieceGap = other.pieceGap;
    }
    oversize = std::max(oversize, other.oversize);
    garbage = std::max(garbage, other.garbage);
    vanish = vanish || other.vanish;
    if (other.answerAddress)
        answerAddress = other.answerAddress;
    ignore = ignore || other.ignore;
    if (other.streamGap)
        streamGap = std::max(streamGap.value_or(*other.streamGap), *other.streamGap);
}

FaultPlan::FaultPlan(std::vector<FaultRule> rules)
    : m_rules(std::move(rules))
    , m_periodHits(m_rules.size(), 0)
{
}

FaultKinds FaultPlan::faultsFor(std::uint64_t requestNumber, const std::optional<ArchivePeriod>& period,
                                const std::optional<ArchivePeriod>& selected)
{
    FaultKinds kinds;
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const FaultWhen& when = m_rules[i].when;
        bool hits = false;
        switch (when.kind) {
        case FaultWhen::Kind::EveryRequest:
            hits = true;
            break;
        case FaultWhen::Kind::RequestNumber:
            hits = when.requestNumber == requestNumber;
            break;
        case FaultWhen::Kind::FromRequest:
            hits = requestNumber >= when.requestNumber;
            break;
        case FaultWhen::Kind::EveryNth:
            // Request 6 with N 3 is hit; request 7 is not.
            hits = requestNumber % when.requestNumber == 0;
            break;
        case FaultWhen::Kind::Period:
        case FaultWhen::Kind::Select: {
            // Period rules look at the period an archive read asks for, and Select rules look at
            // the period a select names.
            const std::optional<ArchivePeriod>& asked = when.kind == FaultWhen::Kind::Period ? period : selected;
            if (asked && (when.anyPeriod || *asked == when.period)) {
                // The count rises on every matching request, even past the limit. With times 2,
                // the first two matching requests are hit and the third is not. Requests for other
                // periods leave the count alone.
                hits = !when.times || m_periodHits[i] < *when.times;
                ++m_periodHits[i];
            }
            break;
        }
        }
        if (hits)
            kinds.merge(m_rules[i].kinds);
    }
    return kinds;
}

Bytes faultedAnswer(const Protocol& protocol, const Request& request, Device& device, const FaultKinds& kinds)
{
    // A device set to the wrong address answers as that address.
    Request asked = request;
    if (kinds.answerAddress)
        asked.address = *kinds.answerAddress;
    // A no-data answer leaves the device untouched, so counters do not move.
    // Nor has a device a record of a period its clock has not ended.
    const std::optional<ArchivePeriod> period = protocol.archivePeriod(request, device);
    // A read of a period the device clock has not yet ended gets the no-data answer even without a
    // noData fault.
    if (kinds.noData || (period && !device.hasEnded(*period)))
        return protocol.noData(asked);
    if (kinds.ignore) {
        // The answer works on a copy that is then thrown away, so a select, clock setting or
        // record counter changes only the copy.
        Device untouched = device;
        return protocol.answer(asked, untouched);
    }
    return protocol.answer(asked, device);
}

std::size_t bytesCutOff(std::size_t length, const FaultKinds& kinds)
{
    // A 20-byte answer with cutHalf keeps 10 and loses 10. Adding cutLength 4 keeps 4. A vanish
    // without cutLength keeps half. A cutLength longer than the answer cuts nothing.
    std::size_t keep = length;
    if (kinds.cutHalf || (kinds.vanish && !kinds.cutLength))
        keep = std::min(keep, length / 2);
    if (kinds.cutLength)
        keep = std::min(keep, *kinds.cutLength);
    return length - keep;
}

Bytes addJunk(Bytes frame, const FaultKinds& kinds)
{
    // The oversize fill goes after the frame and the noise before it; zero counts add nothing.
    frame.insert(frame.end(), kinds.oversize, kOversizeFill);
    const Bytes noise = junk(kinds.garbage);
    frame.insert(frame.begin(), noise.begin(), noise.end());
    return frame;
}

Bytes spoilAnswer(Bytes answer, const FaultKinds& kinds)
{
    // All bits of the last byte are flipped before any cut, so a cut answer can lose the flipped
    // byte again.
    if (kinds.badCrc && !answer.empty())
        answer.back() = static_cast<std::uint8_t>(answer.back() ^ 0xFF);
    answer.resize(answer.size() - bytesCutOff(answer.size(), kinds));
    return addJunk(std::move(answer), kinds);
}

}  // namespace orvanic::sim
