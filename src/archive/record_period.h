#pragma once

#include "archive/archive_walk.h"

namespace orvanic {

// Whether a Modbus archive record is the one of the period asked for, by
// the hour and date it carries as its last two values: the hour (0 for a
// daily or monthly record) and the date as DDMMYY, day * 10000 + month * 100
// + two-digit year, with day 0 for a monthly record. A device that missed
// the select answers with the record selected before, which would
// otherwise pass for this period's.
bool recordIsOfPeriod(const ArchiveWalk& walk, float hour, float date);

}  // namespace orvanic
