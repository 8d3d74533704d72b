#include <gtest/gtest.h>

#include <ctime>

#include "collect/local_time.h"
#include "collect/periods.h"

namespace orvanic::collect {
namespace {

TEST(Periods, TheLastEndedPeriodOfEachKind)
{
    struct Case {
        ReadKind kind;
        std::chrono::system_clock::time_point now;
        PeriodStart expected;
    };
    const Case cases[] = {
        {ReadKind::Hourly, localTime(2026, 11, 3, 10, 30), {{2026, 11, 3}, 9}},
        {ReadKind::Hourly, localTime(2026, 11, 3, 0, 5), {{2026, 11, 2}, 23}},
        {ReadKind::Hourly, localTime(2026, 1, 1, 0, 0), {{2025, 12, 31}, 23}},
        {ReadKind::Daily, localTime(2026, 3, 1, 8, 0), {{2026, 2, 28}, 0}},
        {ReadKind::Daily, localTime(2024, 3, 1, 8, 0), {{2024, 2, 29}, 0}},
        {ReadKind::Monthly, localTime(2026, 1, 15, 8, 0), {{2025, 12, 1}, 0}},
        {ReadKind::Monthly, localTime(2026, 3, 31, 23, 59), {{2026, 2, 1}, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lastEndedPeriod(c.kind, c.now), c.expected) << kindName(c.kind) << ' ' << localIsoText(c.now);
}

TEST(Periods, StoredTextsBackAsStarts)
{
    EXPECT_EQ(parsePeriodIso("2026-11-03T09:00:00"), (PeriodStart{{2026, 11, 3}, 9}));
    EXPECT_EQ(parsePeriodIso("2026-11-03T09:00:00+03:00"), (PeriodStart{{2026, 11, 3}, 9}));
    EXPECT_EQ(parsePeriodIso("2026-11-03T09:00:00-03:30"), (PeriodStart{{2026, 11, 3}, 9}));
    EXPECT_EQ(parsePeriodIso(isoText({2024, 2, 29}, {23, 0, 0})), (PeriodStart{{2024, 2, 29}, 23}));
    for (const char* bad : {"", "2026-11-03", "2026-02-30T00:00:00", "2026-11-03T24:00:00", "2026-11-03T09:00:00Z",
                            "2026-11-03T09:00:00+0300", "2026-11-03T09:00:00 03:00", "2026-11-03T09:00:00+03:0x", "x"})
        EXPECT_EQ(parsePeriodIso(bad), std::nullopt) << bad;
    EXPECT_TRUE(earlier({{2026, 11, 3}, 9}, {{2026, 11, 3}, 10}));
    EXPECT_TRUE(earlier({{2025, 12, 31}, 23}, {{2026, 1, 1}, 0}));
    EXPECT_FALSE(earlier({{2026, 11, 3}, 9}, {{2026, 11, 3}, 9}));
}

TEST(Periods, TheWalksPeriodAsStored)
{
    const ScopedTimeZone zone("Europe/Moscow");
    ArchiveWalk hourly = startArchiveWalk(ArchiveType::Hourly, {2016, 12, 31}, {2017, 1, 1}, 23, 0);
    EXPECT_EQ(periodIso(hourly), "2016-12-31T23:00:00+03:00");
    afterArchiveExchange(hourly, false);
    EXPECT_EQ(periodIso(hourly), "2017-01-01T00:00:00+03:00");
    EXPECT_EQ(periodIso(startArchiveWalk(ArchiveType::Daily, {2017, 3, 5}, {2017, 3, 5}, 0, 0)), "2017-03-05T00:00:00+03:00");
    EXPECT_EQ(periodIso(startArchiveWalk(ArchiveType::Monthly, {2017, 3, 5}, {2017, 4, 5}, 0, 0)), "2017-03-01T00:00:00+03:00");
}

// A wall time gets the offset its zone had then; where the clocks go back
// the hour that comes twice is the first, where they go forward the skipped
// hour keeps the offset before, so later wall times never get earlier
// instants.
TEST(Periods, TheOffsetOfAWallTime)
{
    struct Case {
        const char* zone;
        WallTime wall;
        const char* expected;
    };
    const Case cases[] = {
        {"Europe/Moscow", {{2026, 7, 1}, {12, 0, 0}}, "2026-07-01T12:00:00+03:00"},
        {"Europe/Moscow", {{2014, 10, 26}, {1, 0, 0}}, "2014-10-26T01:00:00+04:00"},  // +4 to +3: 01:00 came twice
        {"Europe/Moscow", {{2014, 10, 26}, {2, 0, 0}}, "2014-10-26T02:00:00+03:00"},
        {"Europe/Berlin", {{2026, 10, 25}, {1, 0, 0}}, "2026-10-25T01:00:00+02:00"},
        {"Europe/Berlin", {{2026, 10, 25}, {2, 30, 0}}, "2026-10-25T02:30:00+02:00"},
        {"Europe/Berlin", {{2026, 10, 25}, {3, 0, 0}}, "2026-10-25T03:00:00+01:00"},
        {"Europe/Berlin", {{2026, 3, 29}, {1, 0, 0}}, "2026-03-29T01:00:00+01:00"},
        {"Europe/Berlin", {{2026, 3, 29}, {2, 0, 0}}, "2026-03-29T02:00:00+01:00"},
        {"Europe/Berlin", {{2026, 3, 29}, {3, 0, 0}}, "2026-03-29T03:00:00+02:00"},
        {"America/St_Johns", {{2026, 1, 15}, {12, 0, 0}}, "2026-01-15T12:00:00-03:30"},
        {"UTC", {{2026, 1, 15}, {12, 0, 0}}, "2026-01-15T12:00:00+00:00"},
    };
    for (const auto& c : cases) {
        const ScopedTimeZone zone(c.zone);
        EXPECT_EQ(zonedIsoText(c.wall), c.expected) << c.zone;
    }
    const ScopedTimeZone zone("Europe/Berlin");
    for (const CalendarDate day : {CalendarDate{2026, 10, 25}, CalendarDate{2026, 3, 29}}) {
        long long before = 0;
        for (int hour = 0; hour < 24; ++hour) {
            const WallTime wall{day, {hour, 0, 0}};
            const auto days = std::chrono::sys_days{std::chrono::year{day.year} / day.month / day.day}.time_since_epoch().count();
            const long long instant = days * 86400LL + hour * 3600 - localUtcOffsetSeconds(wall);
            EXPECT_GE(instant, before) << zonedIsoText(wall);
            before = instant;
        }
    }
}

TEST(Periods, TheSettlingWindowOfEachKind)
{
    struct Case {
        ReadKind kind;
        WallTime now;
        PeriodStart expected;
    };
    const Case cases[] = {
        {ReadKind::Hourly, {{2026, 12, 13}, {10, 30, 0}}, {{2026, 12, 11}, 10}},
        {ReadKind::Hourly, {{2026, 3, 1}, {0, 5, 0}}, {{2026, 2, 27}, 0}},
        {ReadKind::Daily, {{2026, 3, 1}, {8, 0, 0}}, {{2026, 2, 27}, 0}},
        {ReadKind::Daily, {{2026, 1, 1}, {0, 0, 0}}, {{2025, 12, 30}, 0}},
        {ReadKind::Monthly, {{2026, 1, 15}, {8, 0, 0}}, {{2025, 11, 1}, 0}},
        {ReadKind::Monthly, {{2026, 3, 31}, {23, 59, 0}}, {{2026, 1, 1}, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settlingWindowStart(c.kind, c.now), c.expected) << kindName(c.kind) << ' ' << isoText(c.now.date, c.now.time);
        // The last period ended is always inside the window.
        EXPECT_FALSE(earlier(lastEndedPeriod(c.kind, c.now), c.expected)) << kindName(c.kind);
    }
}

}  // namespace
}  // namespace orvanic::collect
