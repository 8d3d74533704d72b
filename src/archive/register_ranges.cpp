/*
 * Sorts the spans by first register and walks them once, growing the last range or opening a new
 * one, so the ranges come out in register order.
 */
#include "archive/register_ranges.h"

#include <algorithm>

namespace orvanic {

std::vector<RegisterRange> groupRegisters(std::vector<RegisterRange> spans, std::uint16_t limit)
{
    std::sort(spans.begin(), spans.end(),
              [](const RegisterRange& a, const RegisterRange& b) { return a.start < b.start; });
    std::vector<RegisterRange> ranges;
    for (const RegisterRange& span : spans) {
        // In 32 bits: a range may end just past register 65535.
        const bool joins = !ranges.empty()
                           && std::uint32_t{ranges.back().start} + ranges.back().count == span.start
                           && std::uint32_t{ranges.back().count} + span.count <= limit;
        // With limit 125, {100,2} then {102,3} give {100,5}; {106,1} leaves a gap and opens its
        // own range.
        if (joins)
            ranges.back().count = static_cast<std::uint16_t>(ranges.back().count + span.count);
        else
            ranges.push_back(span);
    }
    return ranges;
}

}  // namespace orvanic
