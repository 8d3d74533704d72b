/*
 * Builds a simulated device from a DeviceSetup and turns its description into record layouts. The
 * constructor splits the description at '|' into entries and decides, for each value field,
 * whether it is a running-time counter, stopping at the first entry that starts with 'S'.
 * makeRecord uses that layout to fill current, screen and archive records. Current and screen
 * records each advance their own answer counter, so successive answers differ. Archive records
 * depend only on the period, and hasEnded compares the device clock with the end of that period.
 */
#include "device.h"

#include "device_text.h"

#include <algorithm>

namespace orvanic::sim {

namespace {

constexpr std::uint8_t kSeparator = '|';
constexpr std::uint8_t kStatusMark = 'S';

// Fields whose whole name is one of these are running-time counters.
const std::vector<Bytes>& timeCounterNames()
{
    // The names are encoded once with encodeDeviceText, so the constructor can compare them byte
    // for byte with entries cut from the encoded description.
    static const std::vector<Bytes> names = [] {
        std::vector<Bytes> encoded;
        for (const char* name : {"tраб", "tреж", "tдог", "t1реж", "tреж1", "tреж2"})
            encoded.push_back(encodeDeviceText(name));
        return encoded;
    }();
    return names;
}

std::vector<Bytes> splitEntries(const Bytes& description)
{
    std::vector<Bytes> entries;
    auto begin = description.begin();
    while (true) {
        const auto end = std::find(begin, description.end(), kSeparator);
        // Empty entries are dropped, so "a||b|" gives just "a" and "b". This is also why the
        // constructor may call front() on any entry.
        if (end != begin)
            entries.emplace_back(begin, end);
        if (end == description.end())
            break;
        begin = end + 1;
    }
    return entries;
}

}  // namespace

Device::Device(DeviceSetup setup)
    : m_address(setup.address)
    , m_description(std::move(setup.description))
    , m_clock(setup.clock)
    , m_selectedPeriod(setup.selectedPeriod)
    , m_parameters(std::move(setup.parameterRules))
{
    // Entry 0 is the number, entry 1 the name, then value fields up to the
    // status entry; the status names after it do not matter here.
    const std::vector<Bytes> entries = splitEntries(m_description);
    const auto& counters = timeCounterNames();
    for (std::size_t i = 2; i < entries.size(); ++i) {
        if (entries[i].front() == kStatusMark) {
            m_hasStatus = true;
            break;
        }
        m_fieldIsTimeCounter.push_back(std::find(counters.begin(), counters.end(), entries[i]) != counters.end());
    }
}

// With no address set, the device answers every address.
bool Device::answersTo(std::uint8_t address) const { return !m_address || *m_address == address; }

int Device::countFields() const
{
    // For example, three value fields plus a status entry give 1 + 3 + 1 = 5.
    return 1 + static_cast<int>(m_fieldIsTimeCounter.size()) + (m_hasStatus ? 1 : 0);
}

Record Device::makeRecord(const std::function<float(int)>& fieldValue, std::int32_t timeCounter,
                          std::int32_t status, std::array<float, 2> extras) const
{
    Record record;
    record.extras = extras;
    // Numbering starts at 1 and counts counter fields too, so fields [plain, counter, plain] call
    // fieldValue(1) and fieldValue(3).
    int field = 1;
    for (bool isCounter : m_fieldIsTimeCounter) {
        if (isCounter)
            record.values.push_back({true, 0.0f, timeCounter});
        else
            record.values.push_back({false, fieldValue(field), 0});
        ++field;
    }
    // Without a status entry the slot is still there, always 0.
    record.values.push_back({true, 0.0f, m_hasStatus ? status : 0});
    return record;
}

Record Device::nextCurrentRecord()
{
    // Post-increment, so the first current answer uses n = 0 and each later answer uses the next
    // number.
    const std::uint32_t n = m_currentAnswers++;
    return makeRecord([n](int field) { return currentFieldValue(field, n); }, currentTimeCounter(n),
                      currentStatus(n), {static_cast<float>(clock().hour), currentPollCounter(n)});
}

Record Device::nextScreenRecord()
{
    const std::uint32_t m = m_screenAnswers++;
    return makeRecord([m](int field) { return screenFieldValue(field, m); }, screenTimeCounter(m),
                      screenStatus(m), {static_cast<float>(clock().hour), screenPollCounter(m)});
}

Record Device::archiveRecord(const ArchivePeriod& period) const
{
    // Unlike the current and screen records, nothing advances here, so the same period always
    // gives the same record.
    return makeRecord([&period](int field) { return archiveFieldValue(field, period); },
                      archiveTimeCounter(period), archiveStatus(period),
                      {archiveHourValue(period), archiveDateValue(period)});
}

bool Device::hasEnded(const ArchivePeriod& period) const
{
    // The year is stored as an offset from 2000. A whole month ends at hour 0 of day 1 of the next
    // month, a whole day ends at hour 24, and a single hour ends at the next hour. For example,
    // hour 13 of a day ends at 14:00.
    ClockFields end{2000 + period.year, period.month, period.day, period.hour, 0, 0};
    if (period.day == kWholePeriod) {
        end.day = 1;
        end.hour = 0;
        ++end.month;
    } else if (period.hour == kWholePeriod) {
        end.hour = 24;
    } else {
        ++end.hour;
    }
    // The comparison is >=, so a period counts as ended at the exact moment its end is reached.
    return calendarSeconds(clock()) >= calendarSeconds(end);
}

}  // namespace orvanic::sim
