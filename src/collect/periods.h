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

// Local time as ISO 8601 to the second: "2026-11-01T07:00:00".
std::string isoText(const CalendarDate& date, const TimeOfDay& time);
std::string localIsoText(std::chrono::system_clock::time_point when);

// The period the walk is at, as the store keeps it: hourly the hour's
// start, daily the day's, monthly the first of the month.
std::string periodIso(const ArchiveWalk& walk);

// A stored period back as a start; none for a text of another form.
std::optional<PeriodStart> parsePeriodIso(std::string_view text);

// The last period of the kind that has ended by `now` (local time): the
// hour before the current one, yesterday, last month. Later ones are still
// being recorded by the device.
PeriodStart lastEndedPeriod(ReadKind kind, std::chrono::system_clock::time_point now);

// Whether `a` starts before `b`.
bool earlier(const PeriodStart& a, const PeriodStart& b);

}  // namespace orvanic::collect
