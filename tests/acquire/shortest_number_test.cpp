#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "acquire/shortest_number.h"
#include "acquire/value_texts.h"

namespace orvanic {
namespace {

// The table's own text of a single gives the shortest decimal of that
// single; the same digits in the same notation the table uses.
TEST(ShortestNumber, TableTextsOfSingles)
{
    const std::pair<float, const char*> cases[] = {
        {2212.06f, "2212,06"},
        {23.8846f, "23,8846"},
        {0.1f, "0,1"},
        {-1.5f, "-1,5"},
        {12.0f, "12"},
        {0.0f, "0"},
        {16777216.0f, "16777216"},
        {123456789.0f, "123456790"},  // the single is 123456792
        {1e10f, "10000000000"},
        {0.0001f, "0,0001"},
        {0.00025f, "0,00025"},
        {1e-7f, "1E-7"},
        {std::ldexp(1.0f, -17), "7,6293945E-6"},
        {1e15f, "1E15"},
        {-3.4028235e38f, "-3,4028235E38"},
        {std::numeric_limits<float>::denorm_min(), "1E-45"},
    };
    for (const auto& [value, shown] : cases) {
        const std::string stored = numberText(value, ",");
        EXPECT_EQ(shortestNumberText(stored, ","), shown) << stored;
        EXPECT_EQ(shortestSingleText(static_cast<double>(value), ","), shown) << stored;
        // The shortest text reads back as the very same single.
        std::string dotted = shown;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        EXPECT_EQ(std::strtof(dotted.c_str(), nullptr), value) << shown;
    }
    EXPECT_EQ(shortestNumberText("2212.06005859375", "."), "2212.06");
    EXPECT_EQ(shortestNumberText("-0", ","), "-0");
}

// Texts that are no single's number stay as they are.
TEST(ShortestNumber, OtherTextsAsTheyAre)
{
    const char* cases[] = {
        "",
        "16777217",          // an integer no single holds
        "0,3",               // a sum: the double's own digits
        "0,1000000015",      // neither the single nor its table text
        "2212.06005859375",  // another separator than the table's
        "05.03.2017",        "10:05.03.2017",        "05.03.2017 7:05:30", "288:00:00",
        "Обрыв, Перегрузка", "12,5 м3",              "+12,5",              "NAN",
        "-INF",              "1E39",                 ",",                  "12,5E",
    };
    for (const char* text : cases)
        EXPECT_EQ(shortestNumberText(text, ","), text) << text;
    EXPECT_EQ(shortestSingleText(0.3, ","), std::nullopt);
    EXPECT_EQ(shortestSingleText(std::numeric_limits<double>::infinity(), ","), std::nullopt);
    EXPECT_EQ(shortestSingleText(1e300, ","), std::nullopt);
}

}  // namespace
}  // namespace orvanic
