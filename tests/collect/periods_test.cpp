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
    EXPECT_EQ(parsePeriodIso(isoText({2024, 2, 29}, {23, 0, 0})), (PeriodStart{{2024, 2, 29}, 23}));
    for (const char* bad : {"", "2026-11-03", "2026-02-30T00:00:00", "2026-11-03T24:00:00", "2026-11-03T09:00:00Z", "x"})
        EXPECT_EQ(parsePeriodIso(bad), std::nullopt) << bad;
    EXPECT_TRUE(earlier({{2026, 11, 3}, 9}, {{2026, 11, 3}, 10}));
    EXPECT_TRUE(earlier({{2025, 12, 31}, 23}, {{2026, 1, 1}, 0}));
    EXPECT_FALSE(earlier({{2026, 11, 3}, 9}, {{2026, 11, 3}, 9}));
}

TEST(Periods, TheWalksPeriodAsStored)
{
    ArchiveWalk hourly = startArchiveWalk(ArchiveType::Hourly, {2016, 12, 31}, {2017, 1, 1}, 23, 0);
    EXPECT_EQ(periodIso(hourly), "2016-12-31T23:00:00");
    afterArchiveExchange(hourly, false);
    EXPECT_EQ(periodIso(hourly), "2017-01-01T00:00:00");
    EXPECT_EQ(periodIso(startArchiveWalk(ArchiveType::Daily, {2017, 3, 5}, {2017, 3, 5}, 0, 0)), "2017-03-05T00:00:00");
    EXPECT_EQ(periodIso(startArchiveWalk(ArchiveType::Monthly, {2017, 3, 5}, {2017, 4, 5}, 0, 0)), "2017-03-01T00:00:00");
}

}  // namespace
}  // namespace orvanic::collect
