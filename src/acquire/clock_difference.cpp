/*
 * Works out how far a device clock is from the computer's clock and formats that for display. Each
 * date and time is turned into whole seconds since 1970-01-01, and the two totals are subtracted,
 * so a difference across midnight or a month end comes out right. The text form puts a sign on the
 * magnitude and handles zero as a case of its own.
 */
#include "acquire/clock_difference.h"

#include <chrono>

namespace orvanic {
namespace {

// Days since the epoch times 86,400 plus the time of day: 1970-01-02 00:00:10 gives 86,410.
long long secondsSinceEpoch(const CalendarDate& date, const TimeOfDay& time)
{
    using namespace std::chrono;
    const sys_days day = year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                                        std::chrono::day{static_cast<unsigned>(date.day)}};
    return static_cast<long long>(day.time_since_epoch().count()) * 86400 + time.hour * 3600LL + time.minute * 60LL
           + time.second;
}

}  // namespace

long long clockDifferenceSeconds(const CalendarDate& deviceDate, const TimeOfDay& deviceTime, const CalendarDate& computerDate,
                                 const TimeOfDay& computerTime)
{
    return secondsSinceEpoch(deviceDate, deviceTime) - secondsSinceEpoch(computerDate, computerTime);
}

std::string clockDifferenceText(long long seconds)
{
    if (seconds == 0)
        return "0 с";
    // Negating in unsigned arithmetic gives the magnitude even for the most negative long long,
    // where signed negation would overflow.
    const unsigned long long magnitude = seconds < 0 ? 0ULL - static_cast<unsigned long long>(seconds) : static_cast<unsigned long long>(seconds);
    return (seconds < 0 ? "\u2212" : "+") + std::to_string(magnitude) + " с";
}

}  // namespace orvanic
