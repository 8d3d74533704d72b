#include "archive/record_period.h"

namespace orvanic {

bool recordIsOfPeriod(const ArchiveWalk& walk, float hour, float date)
{
    const int day = walk.arcDay == ArchiveWalk::kUnused ? 0 : walk.arcDay;
    const int expectedHour = walk.arcHour == ArchiveWalk::kUnused ? 0 : walk.arcHour;
    const int expectedDate = day * 10000 + walk.arcMonth * 100 + walk.arcYear % 100;
    // Both are small whole numbers a float holds exactly; anything else
    // (a fraction, NaN) is not this period's.
    return hour == static_cast<float>(expectedHour) && date == static_cast<float>(expectedDate);
}

}  // namespace orvanic
