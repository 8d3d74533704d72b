#include <gtest/gtest.h>

#include "collect/collected_row.h"

namespace orvanic::collect {
namespace {

TEST(ReadKinds, NamesBothWays)
{
    for (const ReadKind kind : {ReadKind::Current, ReadKind::Clock, ReadKind::Hourly, ReadKind::Daily, ReadKind::Monthly})
        EXPECT_EQ(kindFromName(kindName(kind)), kind) << kindName(kind);
    EXPECT_EQ(kindFromName("Daily"), std::nullopt);
    EXPECT_EQ(kindFromName(""), std::nullopt);
}

// A number as the device's row shows a single is stored as the shortest
// decimal of that single; other texts keep what they say.
TEST(CellNumber, TheShortestDecimalOfTheDevicesSingle)
{
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"4212.009765625", 4212.01},  // 4212.01 as a single, in the row's fifteen digits
        {"0.100000001490116", 0.1},
        {"-0.25", -0.25},
        {"1234", 1234},
        {"1.00000001504747E30", 1e30},  // in the row's exponent form
        {"0", 0},
        {"0.1", 0.1},                      // no single's fifteen digits: as written
        {"4212.0097656", 4212.0097656},    // nor this
        {"123456789012", 123456789012.0},  // beyond a single's digits
        {"1e+300", 1e300},
        {"24:00", std::nullopt},
        {"", std::nullopt},
        {"12,5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellNumber(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace orvanic::collect
