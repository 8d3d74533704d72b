#pragma once

#include <string>

#include "acquire/device_clock.h"

namespace orvanic {

// How many seconds the device clock is ahead of the computer's clock
// (negative when behind), both read at the same moment.
long long clockDifferenceSeconds(const CalendarDate& deviceDate, const TimeOfDay& deviceTime, const CalendarDate& computerDate,
                                 const TimeOfDay& computerTime);

// That difference as the clock dialog shows it: "+12 с", "−3 с" (with a true
// minus sign, U+2212), "0 с" when the clocks agree.
std::string clockDifferenceText(long long seconds);

}  // namespace orvanic
