// Grouping parameters' registers into as few requests as the limit allows.

#include <gtest/gtest.h>

#include <vector>

#include "archive/register_ranges.h"

namespace orvanic {
namespace {

using Ranges = std::vector<RegisterRange>;

// `count` two-register spans one after another from `start`.
Ranges floats(std::uint16_t start, int count)
{
    // floats(1000, 3) gives {1000,2}, {1002,2}, {1004,2}.
    Ranges spans;
    for (int i = 0; i < count; ++i)
        spans.push_back({static_cast<std::uint16_t>(start + 2 * i), 2});
    return spans;
}

TEST(GroupRegisters, FewestRequestsCutBetweenSpans)
{
    struct Case {
        const char* what;
        Ranges spans;
        std::uint16_t limit;
        Ranges expected;
    };
    // Spans are sorted and merged only where they touch, and a request is cut before the span that
    // would take it past the limit, never inside a span. 70 floats are 140 registers: 62 spans
    // make 124 and a 63rd would make 126, leaving 8 spans, 16 registers, from 1124. The last case
    // joins up to register 65535.
    const Case cases[] = {
        {"nothing", {}, 125, {}},
        {"one span", {{1000, 2}}, 125, {{1000, 2}}},
        {"touching spans join, a gap starts anew",
         {{1000, 1}, {1001, 2}, {1003, 1}, {1020, 2}}, 125, {{1000, 4}, {1020, 2}}},
        {"any order", {{1020, 2}, {1003, 1}, {1000, 1}, {1001, 2}}, 125, {{1000, 4}, {1020, 2}}},
        {"one register apart", {{0, 1}, {2, 1}}, 125, {{0, 1}, {2, 1}}},
        {"70 floats: cut before the span that would pass 125", floats(1000, 70), kMaxReadRegisters,
         {{1000, 124}, {1124, 16}}},
        {"limit exactly met", floats(0, 60), 120, {{0, 120}}},
        {"one over the limit", floats(0, 61), 120, {{0, 120}, {120, 2}}},
        {"a write's limit", floats(0, 62), kMaxWriteRegisters, {{0, 122}, {122, 2}}},
        {"the last register", {{65534, 1}, {65535, 1}}, 125, {{65534, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupRegisters(c.spans, c.limit), c.expected) << c.what;
}

}  // namespace
}  // namespace orvanic
