// One meter read with the program's own exchanges, against the simulator.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquire/value_texts.h"
#include "collect/meter_reading.h"
#include "sim/record_values.h"
#include "support/archive_select_faults.h"
#include "support/sim_process.h"
#include "support/status_print.h"

namespace orvanic::collect {
namespace {

MeterConfig meterOn(const test::SimProcess& sim, std::uint8_t protocol)
{
    MeterConfig meter;
    meter.name = "boiler-house-3";
    meter.port = sim.portPath();
    meter.protocol = protocol;
    return meter;
}

std::vector<CollectedRow> readAll(MeterReading& reading, ReadKind kind, PeriodStart first, PeriodStart last, Status& status)
{
    std::vector<CollectedRow> rows;
    status = reading.readArchive(kind, first, last, [&](const CollectedRow& row) { rows.push_back(row); });
    return rows;
}

class MeterReadingTest : public testing::TestWithParam<std::uint8_t> {};

TEST_P(MeterReadingTest, IdentifiesAndReadsEachKind)
{
    test::SimProcess sim({"--protocol", "auto"}, "fault period=06.03.2017 nodata\n");
    Link link;
    const MeterConfig meter = meterOn(sim, GetParam());
    MeterReading reading(link, meter);
    ASSERT_EQ(reading.identify().code, StatusCode::Ok);
    EXPECT_EQ(reading.device().name, "X-A40 1");
    EXPECT_EQ(reading.device().number, "1234");
    EXPECT_EQ(reading.device().model, "A40");
    EXPECT_EQ(reading.captions(ReadKind::Daily).front(), "Дата и время");

    CollectedRow current;
    ASSERT_EQ(reading.readCurrent(current).code, StatusCode::Ok);
    EXPECT_EQ(current.meter, "boiler-house-3");
    EXPECT_EQ(current.deviceNumber, "1234");
    EXPECT_EQ(current.kind, ReadKind::Current);
    EXPECT_TRUE(parsePeriodIso(current.period)) << current.period;
    ASSERT_GE(current.values.size(), 3u);
    EXPECT_EQ(current.values[0].column, "W1 [ГДж]");
    EXPECT_TRUE(current.values[0].number) << current.values[0].text;

    ClockCheck clock;
    ASSERT_EQ(reading.readClock(clock).code, StatusCode::Ok);
    EXPECT_LE(std::abs(clock.differenceSeconds), 5) << clock.deviceTime << " against " << clock.pcTime;

    Status status;
    const auto days = readAll(reading, ReadKind::Daily, {{2017, 3, 4}, 0}, {{2017, 3, 7}, 0}, status);
    EXPECT_EQ(status.code, StatusCode::Ok) << status.text;
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].period, periodIso(PeriodStart{{2017, 3, 4}, 0}));
    EXPECT_EQ(days[0].values[0].number, 1304.0);
    EXPECT_EQ(days[0].values[0].text, "1304");
    EXPECT_EQ(days[0].values[3].text, "24:00:00");  // a time counter stays text
    EXPECT_EQ(days[0].values[3].number, std::nullopt);
    EXPECT_EQ(days[2].period, periodIso(PeriodStart{{2017, 3, 6}, 0}));
    EXPECT_TRUE(days[2].values.empty());
    EXPECT_TRUE(days[2].message);  // the device has no record: a message row, in each protocol's words
    EXPECT_EQ(days[3].period, periodIso(PeriodStart{{2017, 3, 7}, 0}));

    const auto hours = readAll(reading, ReadKind::Hourly, {{2017, 3, 4}, 22}, {{2017, 3, 5}, 1}, status);
    EXPECT_EQ(status.code, StatusCode::Ok) << status.text;
    ASSERT_EQ(hours.size(), 4u);
    EXPECT_EQ(hours.front().period, periodIso(PeriodStart{{2017, 3, 4}, 22}));
    EXPECT_EQ(hours.back().period, periodIso(PeriodStart{{2017, 3, 5}, 1}));
    link.closePort();
}

// A device keeps no record of a period its clock has not ended: the hour
// and the day in progress, and what comes after, are message rows.
TEST_P(MeterReadingTest, PeriodsTheDeviceClockHasNotEndedHaveNoRecord)
{
    test::SimProcess sim({"--protocol", "auto"}, "clock 05.03.2017 10:30:00\n");
    Link link;
    const MeterConfig meter = meterOn(sim, GetParam());
    MeterReading reading(link, meter);
    ASSERT_EQ(reading.identify().code, StatusCode::Ok);
    Status status;
    const auto hours = readAll(reading, ReadKind::Hourly, {{2017, 3, 5}, 9}, {{2017, 3, 5}, 11}, status);
    const auto days = readAll(reading, ReadKind::Daily, {{2017, 3, 4}, 0}, {{2017, 3, 5}, 0}, status);
    const auto months = readAll(reading, ReadKind::Monthly, {{2017, 2, 1}, 0}, {{2017, 3, 1}, 0}, status);
    EXPECT_EQ(status.code, StatusCode::Ok) << status.text;
    std::string seen;
    for (const auto* rows : {&hours, &days, &months}) {
        for (const CollectedRow& row : *rows)
            seen += row.message ? 'm' : 'v';
        seen += ' ';
    }
    EXPECT_EQ(seen, "vmm vm vm ");
    link.closePort();
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, MeterReadingTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<std::uint8_t>& p) { return p.param == 0 ? "Own" : "Modbus"; });

// What would leave a gap in the store ends the read instead, so the next
// run asks for the same period again.
TEST(MeterReadingFaults, ASilentOrGarbledPeriodEndsTheReadUnstored)
{
    struct Case {
        const char* scenario;
        std::size_t rowsBefore;
        StatusCode code;
    };
    const Case cases[] = {
        {"fault period=06.03.2017 silent\n", 2, StatusCode::NoAnswer},
        {"fault period=06.03.2017 crc\n", 2, StatusCode::Garbled},
    };
    for (const auto& c : cases) {
        test::SimProcess sim({}, c.scenario);
        Link link;
        const MeterConfig meter = meterOn(sim, 0);
        MeterReading reading(link, meter);
        ASSERT_EQ(reading.identify().code, StatusCode::Ok);
        Status status;
        const auto days = readAll(reading, ReadKind::Daily, {{2017, 3, 4}, 0}, {{2017, 3, 8}, 0}, status);
        EXPECT_EQ(days.size(), c.rowsBefore) << c.scenario;
        EXPECT_EQ(status.code, c.code) << status.text;
        link.closePort();
    }
}

// A stop that cuts a clock or current-data read short is told as a stop, not
// as a device that did not answer.
TEST(MeterReadingFaults, AStopMidReadIsNoFaultOfTheDevice)
{
    test::SimProcess sim({}, "fault request=2 silent\nfault request=3 silent\n");
    Link link;
    const MeterConfig meter = meterOn(sim, 0);
    MeterReading reading(link, meter);
    ASSERT_EQ(reading.identify().code, StatusCode::Ok);
    const auto stopSoon = [&] {
        return std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            link.transport().interrupt();
        });
    };
    std::thread stopper = stopSoon();
    ClockCheck check;
    EXPECT_EQ(reading.readClock(check), Status::stopped());
    stopper.join();
    stopper = stopSoon();
    CollectedRow row;
    EXPECT_EQ(reading.readCurrent(row), Status::stopped());
    stopper.join();
    link.closePort();
}

// A Modbus read whose select did not take gets another period's record: it
// is asked again, and a period that never comes as its own ends the read
// unstored, so the next run asks for it again. No row handed on holds
// another period's record.
class MeterReadingSelectFaults : public testing::TestWithParam<test::SelectFault> {};

TEST_P(MeterReadingSelectFaults, NoRowHoldsAnotherPeriodsRecord)
{
    const test::SelectFault& f = GetParam();
    test::SimProcess sim({"--protocol", "modbus"}, f.scenario);
    Link link;
    const MeterConfig meter = meterOn(sim, 1);
    MeterReading reading(link, meter);
    ASSERT_EQ(reading.identify().code, StatusCode::Ok);
    Status status;
    const auto rows = readAll(reading, ReadKind::Hourly, {{2017, 3, 5}, 10}, {{2017, 3, 5}, 12}, status);
    std::vector<int> hours;
    for (const CollectedRow& row : rows) {
        const int h = std::stoi(row.period.substr(11, 2));
        hours.push_back(h);
        ASSERT_FALSE(row.values.empty()) << row.period << ": " << row.message.value_or("");
        EXPECT_EQ(row.values[0].text, numberText(sim::archiveFieldValue(1, {17, 3, 5, h}), ".")) << row.period;
        EXPECT_EQ(row.values.back().column, "Дата архива");
        EXPECT_EQ(row.values.back().number, 50317.0) << row.period;
    }
    EXPECT_EQ(hours, f.storedHours);
    if (f.storedHours.size() == 3) {
        EXPECT_EQ(status.code, StatusCode::Ok) << status.text;
    } else {
        // The first period not stored is the one the read ended at.
        const std::string unread = periodIso(PeriodStart{{2017, 3, 5}, 10 + static_cast<int>(f.storedHours.size())});
        EXPECT_EQ(status.code, StatusCode::BadAnswer) << status.text;
        EXPECT_NE(status.text.find(" " + unread + ":"), std::string::npos) << status.text;
    }
    link.closePort();
}

INSTANTIATE_TEST_SUITE_P(Modbus, MeterReadingSelectFaults, testing::ValuesIn(test::selectFaults()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MeterReadingFaults, AMissingPortIsTold)
{
    Link link;
    MeterConfig meter;
    meter.name = "gone";
    meter.port = "/dev/ttyNone-orvanic";
    MeterReading reading(link, meter);
    EXPECT_EQ(reading.identify().code, StatusCode::PortUnavailable);
}

}  // namespace
}  // namespace orvanic::collect
