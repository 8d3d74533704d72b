#include "collect/periods.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <tuple>

namespace orvanic::collect {
namespace {

std::chrono::year_month_day ymd(const CalendarDate& d)
{
    return std::chrono::year{d.year} / std::chrono::month{static_cast<unsigned>(d.month)}
           / std::chrono::day{static_cast<unsigned>(d.day)};
}

CalendarDate calendarDate(const std::chrono::year_month_day& d)
{
    return {int(d.year()), static_cast<int>(unsigned(d.month())), static_cast<int>(unsigned(d.day()))};
}

}  // namespace

std::string isoText(const CalendarDate& date, const TimeOfDay& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::string localIsoText(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    return isoText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, {local.tm_hour, local.tm_min, local.tm_sec});
}

std::string periodIso(const ArchiveWalk& walk)
{
    const CalendarDate& d = walk.devCurrentTime;
    switch (walk.type) {
    case ArchiveType::Hourly:
        return isoText(d, {walk.arcHour, 0, 0});
    case ArchiveType::Daily:
        return isoText(d, {});
    case ArchiveType::Monthly:
        return isoText({d.year, d.month, 1}, {});
    }
    return {};
}

std::optional<PeriodStart> parsePeriodIso(std::string_view text)
{
    PeriodStart start;
    int minute = 0, second = 0;
    char end = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &start.date.year, &start.date.month, &start.date.day,
                    &start.hour, &minute, &second, &end)
            != 6
        || text.size() != 19 || !ymd(start.date).ok() || start.hour < 0 || start.hour > 23)
        return std::nullopt;
    return start;
}

PeriodStart lastEndedPeriod(ReadKind kind, std::chrono::system_clock::time_point now)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const std::chrono::year_month_day today = std::chrono::year{local.tm_year + 1900}
                                              / std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)}
                                              / std::chrono::day{static_cast<unsigned>(local.tm_mday)};
    switch (kind) {
    case ReadKind::Hourly:
        if (local.tm_hour > 0)
            return {calendarDate(today), local.tm_hour - 1};
        return {calendarDate(std::chrono::sys_days{today} - std::chrono::days{1}), 23};
    case ReadKind::Monthly: {
        const auto month = std::chrono::year_month{today.year(), today.month()} - std::chrono::months{1};
        return {calendarDate(month / std::chrono::day{1}), 0};
    }
    default:
        return {calendarDate(std::chrono::sys_days{today} - std::chrono::days{1}), 0};
    }
}

bool earlier(const PeriodStart& a, const PeriodStart& b)
{
    return std::tie(a.date.year, a.date.month, a.date.day, a.hour) < std::tie(b.date.year, b.date.month, b.date.day, b.hour);
}

}  // namespace orvanic::collect
