#pragma once

#include <chrono>
#include <ctime>

namespace orvanic::collect {

// A moment given in local time, as the collector's "now".
inline std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

}  // namespace orvanic::collect
