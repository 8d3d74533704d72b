#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "acquire/device_clock.h"
#include "archive/archive_walk.h"
#include "collect/collected_row.h"

namespace orvanic::collect {

// The start of an archive period: its day and, for hourly archives, its hour.
struct PeriodStart {
    CalendarDate date;
    int hour = 0;
    bool operator==(const PeriodStart&) const = default;
};

// A wall-clock moment without a zone, as a device clock shows it.
struct WallTime {
    CalendarDate date;
    TimeOfDay time;
    bool operator==(const WallTime&) const = default;
};

// The computer's local wall time at `when`.
WallTime localWallTime(std::chrono::system_clock::time_point when);

// The offset from UTC, in seconds, that the local time zone gives a wall
// time. A wall time the clocks go back over (the autumn hour that comes
// twice) is its first occurrence; one they skip in spring takes the offset
// before the change. So later wall times never get earlier instants.
int localUtcOffsetSeconds(const WallTime& wall);

// ISO 8601 to the second without an offset, "2026-11-01T07:00:00": a
// device's clock, which knows no time zone.
std::string isoText(const CalendarDate& date, const TimeOfDay& time);
// The same with the local offset of that wall time, "2026-11-01T07:00:00+03:00":
// how the store, the JSON lines and MQTT give periods and times.
std::string zonedIsoText(const WallTime& wall);
std::string localIsoText(std::chrono::system_clock::time_point when);

// The period the walk is at, as the store keeps it: hourly the hour's
// start, daily the day's, monthly the first of the month, with its offset.
std::string periodIso(const ArchiveWalk& walk);
std::string periodIso(const PeriodStart& start);

// "2026-11-01T07:00:05" back as a wall time; none for another form.
std::optional<WallTime> parseWallIso(std::string_view text);

// A stored period back as a start, its wall time as written (with or
// without an offset); none for a text of another form.
std::optional<PeriodStart> parsePeriodIso(std::string_view text);

// The last period of the kind that has ended by the wall time `now` (the
// device's clock): the hour before the current one, yesterday, last month.
// Later ones are still being recorded by the device.
PeriodStart lastEndedPeriod(ReadKind kind, const WallTime& now);
// The same by the computer's local clock.
PeriodStart lastEndedPeriod(ReadKind kind, std::chrono::system_clock::time_point now);

// The oldest period of the kind still young at `now`: a device may yet fill
// in a period this young, so "no record" for it is not final. Hourly and
// daily: two days back; monthly: two months back.
PeriodStart settlingWindowStart(ReadKind kind, const WallTime& now);

// Whether `a` starts before `b`.
bool earlier(const PeriodStart& a, const PeriodStart& b);
// The earlier of two wall times.
WallTime earlierOf(const WallTime& a, const WallTime& b);

}  // namespace orvanic::collect
