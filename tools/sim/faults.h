#pragma once

#include "bytes.h"
#include "protocol.h"
#include "record_values.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvanic::sim {

// What a fault does to an answer. Several faults on one request merge.
struct FaultKinds {
    bool silent = false;
    bool badCrc = false;
    bool noData = false;
    bool cutHalf = false;                  // "short": keep half the answer
    std::optional<std::size_t> cutLength;  // "short=N": keep N bytes
    std::chrono::milliseconds delay{0};
    int pieces = 1;
    std::chrono::milliseconds pieceGap{0};
    std::size_t oversize = 0;
    std::size_t garbage = 0;                   // junk bytes sent before the answer
    bool vanish = false;                       // the device goes away part-way through the answer
    std::optional<std::uint8_t> answerAddress;  // answers as this address instead
    // Answers as if it had done what was asked, but the request leaves the
    // device as it was: a select or a clock setting does not take.
    bool ignore = false;
    // Instead of an answer, junk bytes without end, until the next request:
    // one every `streamGap`, or as fast as the line carries them when zero.
    std::optional<std::chrono::milliseconds> streamGap;

    void merge(const FaultKinds& other);
};

// Which requests a fault hits: Period the reads of an archive period,
// Select the Modbus selects of one (or of any, with anyPeriod).
struct FaultWhen {
    enum class Kind { RequestNumber, FromRequest, EveryRequest, EveryNth, Period, Select };
    Kind kind = Kind::EveryRequest;
    std::uint64_t requestNumber = 0;  // RequestNumber: that one; FromRequest: it and every later one; EveryNth: its multiples
    ArchivePeriod period;
    bool anyPeriod = false;
    std::optional<std::uint64_t> times;  // Period and Select only: just the first K of them
};

struct FaultRule {
    FaultWhen when;
    FaultKinds kinds;
};

// Decides which faults hit each request, remembering how often a period
// fault has struck already.
class FaultPlan {
public:
    explicit FaultPlan(std::vector<FaultRule> rules);

    // `requestNumber` counts from 1; `period` is set for archive reads,
    // `selected` for archive selects.
    FaultKinds faultsFor(std::uint64_t requestNumber, const std::optional<ArchivePeriod>& period,
                         const std::optional<ArchivePeriod>& selected);

private:
    std::vector<FaultRule> m_rules;
    std::vector<std::uint64_t> m_periodHits;  // per rule
};

// The device's answer to a request as the faults make it, before it is
// spoiled: a no-data answer, one from another address, or one from a device
// that does not do what was asked. Empty when the device stays silent.
Bytes faultedAnswer(const Protocol& protocol, const Request& request, Device& device, const FaultKinds& kinds);

// Spoils a finished answer frame: checksum, length, junk before or after it;
// a vanishing device gets only half of it unless a length is given. Timing
// faults are left to the writer.
Bytes spoilAnswer(Bytes answer, const FaultKinds& kinds);

// The parts of that: how many bytes a short answer of `length` bytes lacks
// at its end, and the junk added before and after a frame.
std::size_t bytesCutOff(std::size_t length, const FaultKinds& kinds);
Bytes addJunk(Bytes frame, const FaultKinds& kinds);

}  // namespace orvanic::sim
