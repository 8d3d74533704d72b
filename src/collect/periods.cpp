/*
 * Converts between zone-less wall times, std::chrono calendar dates and ISO 8601 text, and works
 * out where archive periods start. Local wall times come from localtime_r. Zoned text takes its
 * offset from localUtcOffsetSeconds, which tests the zone's offsets a day either side of the wall
 * time read as if it were UTC. Parsing accepts exactly 19 characters of wall time, or 25
 * characters whose ±HH:MM suffix is checked only for its shape and then dropped. The period
 * helpers step back across day, month and year boundaries with chrono calendar arithmetic.
 * Ordering compares the fields lexicographically.
 */
#include "collect/periods.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>

namespace orvanic::collect {
namespace {

// No validation happens here. {2026, 2, 30} still builds a year_month_day, but its ok() is false,
// and parseWallIso relies on that check.
std::chrono::year_month_day ymd(const CalendarDate& d)
{
    return std::chrono::year{d.year} / std::chrono::month{static_cast<unsigned>(d.month)}
           / std::chrono::day{static_cast<unsigned>(d.day)};
}

CalendarDate calendarDate(const std::chrono::year_month_day& d)
{
    return {int(d.year()), static_cast<int>(unsigned(d.month())), static_cast<int>(unsigned(d.day()))};
}

// The wall time read as if it were UTC, in seconds since the epoch.
std::int64_t wallSeconds(const WallTime& wall)
{
    // sys_days counts days from 1970-01-01, so 1970-01-02T01:00:00 gives 1 * 86400 + 3600 = 90000.
    const auto days = std::chrono::sys_days{ymd(wall.date)}.time_since_epoch().count();
    return static_cast<std::int64_t>(days) * 86400 + wall.time.hour * 3600 + wall.time.minute * 60 + wall.time.second;
}

// tm_gmtoff is seconds east of UTC at that instant, so a +03:00 zone gives 10800.
int offsetAt(std::int64_t instant)
{
    const auto t = static_cast<std::time_t>(instant);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff);
}

// Minutes and seconds are dropped: 14:25:10 starts hour 14.
PeriodStart hourStart(const WallTime& wall)
{
    return {wall.date, wall.time.hour};
}

}  // namespace

WallTime localWallTime(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, {local.tm_hour, local.tm_min, local.tm_sec}};
}

int localUtcOffsetSeconds(const WallTime& wall)
{
    // The offsets a day either side cover any change of the zone near this
    // wall time; an offset fits when the instant it gives has that offset.
    const std::int64_t seconds = wallSeconds(wall);
    const int before = offsetAt(seconds - 86400);
    const int after = offsetAt(seconds + 86400);
    // `seconds - offset` is the UTC instant the wall time would be under that offset. The offset
    // fits when the zone agrees at that instant.
    const auto fits = [&](int offset) { return offsetAt(seconds - offset) == offset; };
    // Away from any change, before equals after and both fit. A wall time in a skipped spring hour
    // fits neither, so it falls through to `before`.
    if (fits(before) && fits(after))
        return std::max(before, after);  // the larger offset is the earlier instant
    if (fits(after))
        return after;
    return before;
}

std::string isoText(const CalendarDate& date, const TimeOfDay& time)
{
    // The normal output is 19 characters plus the terminator. snprintf cuts any longer output at
    // 31 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, time.hour,
                  time.minute, time.second);
    return text;
}

std::string zonedIsoText(const WallTime& wall)
{
    const int offset = localUtcOffsetSeconds(wall);
    // Offsets are shown in whole minutes: -12600 gives 210 minutes, then "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return isoText(wall.date, wall.time) + zone;
}

std::string localIsoText(std::chrono::system_clock::time_point when)
{
    return zonedIsoText(localWallTime(when));
}

std::string periodIso(const PeriodStart& start)
{
    // A period starts on the hour, so minutes and seconds are zero.
    return zonedIsoText({start.date, {start.hour, 0, 0}});
}

std::string periodIso(const ArchiveWalk& walk)
{
    // Only the date of the device's current time is used. The hourly case takes its hour from
    // arcHour, daily starts at midnight, and monthly starts at midnight on the 1st.
    const CalendarDate& d = walk.devCurrentTime;
    switch (walk.type) {
    case ArchiveType::Hourly:
        return periodIso(PeriodStart{d, walk.arcHour});
    case ArchiveType::Daily:
        return periodIso(PeriodStart{d, 0});
    case ArchiveType::Monthly:
        return periodIso(PeriodStart{{d.year, d.month, 1}, 0});
    }
    // Reached only for a type value that no case names; the caller then gets empty text.
    return {};
}

std::optional<WallTime> parseWallIso(std::string_view text)
{
    WallTime wall;
    char end = 0;
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    // Exactly 6 fields must convert, so anything after the seconds fails through %c.
    // "2026-02-30T07:00:00" does convert, but ymd().ok() rejects it.
    if (text.size() != 19
        || std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &wall.date.year, &wall.date.month, &wall.date.day,
                       &wall.time.hour, &wall.time.minute, &wall.time.second, &end)
               != 6
        || !ymd(wall.date).ok() || wall.time.hour < 0 || wall.time.hour > 23 || wall.time.minute < 0 || wall.time.minute > 59
        || wall.time.second < 0 || wall.time.second > 59)
        return std::nullopt;
    return wall;
}

std::optional<PeriodStart> parsePeriodIso(std::string_view text)
{
    // 25 characters is 19 of wall time plus "+03:00".
    if (text.size() == 25) {
        // The offset says where the wall time was, not which period it is.
        const std::string_view zone = text.substr(19);
        // Starting at begin() + 1 skips the sign. The offset's value is never used, only its
        // shape.
        const bool digits = std::all_of(zone.begin() + 1, zone.end(), [](char c) { return (c >= '0' && c <= '9') || c == ':'; });
        if ((zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !digits)
            return std::nullopt;
        text = text.substr(0, 19);
    }
    const auto wall = parseWallIso(text);
    if (!wall)
        return std::nullopt;
    // Minutes and seconds of the text are dropped from the period.
    return PeriodStart{wall->date, wall->time.hour};
}

PeriodStart lastEndedPeriod(ReadKind kind, const WallTime& now)
{
    const std::chrono::year_month_day today = ymd(now.date);
    switch (kind) {
    case ReadKind::Hourly:
        // Hour 0 has no earlier hour today, so it steps back to hour 23 of the previous day:
        // 2026-03-01 hour 0 gives 2026-02-28 hour 23.
        if (now.time.hour > 0)
            return {now.date, now.time.hour - 1};
        return {calendarDate(std::chrono::sys_days{today} - std::chrono::days{1}), 23};
    case ReadKind::Monthly: {
        // Subtracting months from year_month wraps the year: January 2026 gives December 2025.
        const auto month = std::chrono::year_month{today.year(), today.month()} - std::chrono::months{1};
        return {calendarDate(month / std::chrono::day{1}), 0};
    }
    // Daily, and any kind not named above, gives yesterday at hour 0.
    default:
        return {calendarDate(std::chrono::sys_days{today} - std::chrono::days{1}), 0};
    }
}

PeriodStart lastEndedPeriod(ReadKind kind, std::chrono::system_clock::time_point now)
{
    return lastEndedPeriod(kind, localWallTime(now));
}

PeriodStart settlingWindowStart(ReadKind kind, const WallTime& now)
{
    const std::chrono::year_month_day today = ymd(now.date);
    const CalendarDate twoDaysBack = calendarDate(std::chrono::sys_days{today} - std::chrono::days{2});
    switch (kind) {
    case ReadKind::Hourly:
        // The hour of `now` is kept two days back: 2026-03-02 14:25 gives 2026-02-28 hour 14.
        return hourStart({twoDaysBack, now.time});
    case ReadKind::Monthly: {
        const auto month = std::chrono::year_month{today.year(), today.month()} - std::chrono::months{2};
        return {calendarDate(month / std::chrono::day{1}), 0};
    }
    default:
        return {twoDaysBack, 0};
    }
}

// Field-wise ordering, which matches time order only for in-range fields.
bool earlier(const PeriodStart& a, const PeriodStart& b)
{
    return std::tie(a.date.year, a.date.month, a.date.day, a.hour) < std::tie(b.date.year, b.date.month, b.date.day, b.hour);
}

WallTime earlierOf(const WallTime& a, const WallTime& b)
{
    const bool aFirst = std::tie(a.date.year, a.date.month, a.date.day, a.time.hour, a.time.minute, a.time.second)
                        < std::tie(b.date.year, b.date.month, b.date.day, b.time.hour, b.time.minute, b.time.second);
    // On equal times, b is returned.
    return aFirst ? a : b;
}

}  // namespace orvanic::collect
