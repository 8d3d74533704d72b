/*
 * Checks clockDifferenceSeconds and clockDifferenceText against a table of cases. The difference
 * is the device's clock minus the computer's, and the text is a signed count of seconds. Some
 * cases cross midnight, a year's end and a leap day.
 */
#include <gtest/gtest.h>

#include "acquire/clock_difference.h"

namespace orvanic {
namespace {

// One table row: the device's and the computer's date and time, and the text expected for their
// difference. The name only labels a failing row.
struct DifferenceCase {
    const char* name;
    CalendarDate deviceDate;
    TimeOfDay deviceTime;
    CalendarDate computerDate;
    TimeOfDay computerTime;
    const char* text;
};

TEST(ClockDifference, TextOfTheDeviceAgainstTheComputer)
{
    // A negative result is written with the minus sign U+2212, not a hyphen; a positive one gets a
    // plus, and zero gets no sign. Mar 1 against Feb 29, 2024 gives exactly 86400, because 2024
    // has a leap day. The last row gives −86401, since the computer is one day and one second
    // later.
    const DifferenceCase cases[] = {
        {"ahead", {2026, 12, 13}, {9, 14, 17}, {2026, 12, 13}, {9, 14, 5}, "+12 с"},
        {"behind", {2026, 12, 13}, {9, 14, 2}, {2026, 12, 13}, {9, 14, 5}, "\u22123 с"},
        {"equal", {2026, 12, 13}, {9, 14, 5}, {2026, 12, 13}, {9, 14, 5}, "0 с"},
        {"ahead past midnight", {2026, 12, 14}, {0, 0, 5}, {2026, 12, 13}, {23, 59, 58}, "+7 с"},
        {"behind over the new year", {2026, 12, 31}, {23, 59, 58}, {2027, 1, 1}, {0, 0, 3}, "\u22125 с"},
        {"a day ahead", {2024, 3, 1}, {12, 0, 0}, {2024, 2, 29}, {12, 0, 0}, "+86400 с"},
        {"an hour behind", {2026, 3, 29}, {2, 30, 0}, {2026, 3, 29}, {3, 30, 0}, "\u22123600 с"},
        {"a day and a second behind", {2000, 1, 1}, {0, 0, 0}, {2000, 1, 2}, {0, 0, 1}, "\u221286401 с"},
    };
    for (const DifferenceCase& c : cases) {
        const long long seconds = clockDifferenceSeconds(c.deviceDate, c.deviceTime, c.computerDate, c.computerTime);
        // The row's name goes into the failure message, so a failing row can be told apart inside
        // the loop.
        EXPECT_EQ(clockDifferenceText(seconds), c.text) << c.name;
    }
}

}  // namespace
}  // namespace orvanic
