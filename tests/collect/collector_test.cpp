// A collection of several meters into a real SQLite file, against the
// simulator, checked with the sqlite3 shell.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "acquire/device_clock.h"
#include "collect/collector.h"
#include "collect/meter_reading.h"
#include "collect/periods.h"
#include "collect/version1_store.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/status_print.h"
#include "support/temp_dir.h"

namespace orvanic::collect {
namespace {

MeterConfig meter(std::string name, const std::string& port, std::uint8_t protocol, std::vector<ReadKind> kinds)
{
    MeterConfig m;
    m.name = std::move(name);
    m.port = port;
    m.protocol = protocol;
    m.kinds = std::move(kinds);
    m.since = {2017, 3, 5};
    return m;
}

// A scenario line starting the device clock at a wall time.
std::string clockLine(const WallTime& wall)
{
    char line[64];
    std::snprintf(line, sizeof line, "clock %02d.%02d.%04d %02d:%02d:%02d\n", wall.date.day, wall.date.month, wall.date.year,
                  wall.time.hour, wall.time.minute, wall.time.second);
    return line;
}

// Sets the clock of the device a meter names, as the clock dialog does.
void setDeviceClock(const MeterConfig& meter, const WallTime& wall)
{
    Link link;
    MeterReading reading(link, meter);
    ASSERT_EQ(reading.identify().code, StatusCode::Ok);
    setClock(link, wall.date, wall.time);
    link.closePort();
}

// The rows told that are periods, not clock checks.
std::size_t periodRows(const std::vector<CollectedRow>& told)
{
    return static_cast<std::size_t>(std::count_if(told.begin(), told.end(), [](const CollectedRow& r) { return r.kind != ReadKind::Clock; }));
}

// Hours from the start of one period to the start of another.
int hoursFrom(const PeriodStart& a, const PeriodStart& b)
{
    const auto days = [](const CalendarDate& d) {
        return std::chrono::sys_days{std::chrono::year{d.year} / d.month / d.day}.time_since_epoch().count();
    };
    return static_cast<int>(days(b.date) - days(a.date)) * 24 + b.hour - a.hour;
}

class CollectorTest : public testing::Test {
protected:
    std::string sql(const std::string& query)
    {
        const test::ProgramResult result = test::runProgram({"/usr/bin/sqlite3", m_file.string(), query}, m_dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    test::TempDir m_dir;
    std::filesystem::path m_file = m_dir.path() / "orvanic.sqlite";
};

// Three ports read side by side (one a bus of two devices), a missing one
// told; the next run a day later adds exactly the periods that ended since,
// the last one read again.
TEST_F(CollectorTest, ReadsEachMeterOnceAndThenOnlyWhatIsNew)
{
    const std::string clock = clockLine({{2017, 3, 8}, {10, 30, 0}});
    test::SimProcess own({}, clock);
    test::SimProcess modbus({"--protocol", "modbus"}, clock);
    test::SimProcess bus({}, clock + "device 17\ndevice 18\n");
    std::vector<MeterConfig> meters = {
        meter("house-a", own.portPath(), 0, {ReadKind::Daily, ReadKind::Hourly}),
        meter("house-b", modbus.portPath(), 1, {ReadKind::Daily, ReadKind::Monthly}),
        meter("house-gone", (m_dir.path() / "ttyNone").string(), 0, {ReadKind::Daily}),
        meter("bus-17", bus.portPath(), 0, {ReadKind::Daily}),
        meter("bus-18", bus.portPath(), 0, {ReadKind::Daily}),
    };
    meters[3].address = 17;
    meters[4].address = 18;
    meters[1].since = {2017, 2, 20};  // a month is read from its first day
    std::vector<CollectedRow> told;
    CollectSettings settings;
    settings.stored = [&](const CollectedRow& row) { told.push_back(row); };
    {
        const auto store = openStore(m_file.string());
        const std::vector<MeterSummary> first = collectMeters(meters, *store, settings);
        ASSERT_EQ(first.size(), 5u);
        EXPECT_EQ(first[0].status.code, StatusCode::Ok) << first[0].status.text;
        EXPECT_EQ(first[0].periods, 3 + 3 * 24 + 10);  // days 5 to 7, hours up to 09:00 on the 8th
        EXPECT_EQ(first[1].status.code, StatusCode::Ok) << first[1].status.text;
        EXPECT_EQ(first[1].periods, 16 + 1);  // 20 February to 7 March, and February; March has not ended
        EXPECT_EQ(first[2].status.code, StatusCode::PortUnavailable);
        EXPECT_EQ(first[3].periods, 3);
        EXPECT_EQ(first[4].periods, 3);
        EXPECT_EQ(periodRows(told), std::size_t(first[0].periods + first[1].periods + 6));
    }
    const std::string day5 = periodIso(PeriodStart{{2017, 3, 5}, 0}), day7 = periodIso(PeriodStart{{2017, 3, 7}, 0});
    EXPECT_EQ(sql("SELECT m.section, m.device_number, r.kind, count(DISTINCT r.period), min(r.period), max(r.period) "
                  "FROM readings r JOIN meters m ON m.id = r.meter_id GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"),
              "bus-17|1234|daily|3|" + day5 + "|" + day7 + "\n"
              "bus-18|1235|daily|3|" + day5 + "|" + day7 + "\n"
              "house-a|1234|daily|3|" + day5 + "|" + day7 + "\n"
              "house-a|1234|hourly|82|" + day5 + "|" + periodIso(PeriodStart{{2017, 3, 8}, 9}) + "\n"
              "house-b|1234|daily|16|" + periodIso(PeriodStart{{2017, 2, 20}, 0}) + "|" + day7 + "\n"
              "house-b|1234|monthly|1|" + periodIso(PeriodStart{{2017, 2, 1}, 0}) + "|" + periodIso(PeriodStart{{2017, 2, 1}, 0}) + "\n");
    // The simulated device's daily W1 is 1300 plus the day.
    EXPECT_EQ(sql("SELECT r.number, r.text FROM readings r JOIN meters m ON m.id = r.meter_id "
                  "WHERE m.section = 'house-a' AND r.kind = 'daily' AND r.caption = 'W1 [ГДж]' ORDER BY r.period"),
              "1305.0|1305\n1306.0|1306\n1307.0|1307\n");

    for (const std::size_t m : {0, 1, 3, 4})
        setDeviceClock(meters[m], {{2017, 3, 9}, {10, 30, 0}});
    told.clear();
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> second = collectMeters(meters, *store, settings);
    EXPECT_EQ(second[0].periods, 2 + 25);  // the 7th again and the 8th; 09:00 on the 8th again to 09:00 on the 9th
    // The periods read again are as stored: only the new ones are told, the
    // 8th and its hours to house-a, the 8th to house-b and to each of the bus.
    EXPECT_EQ(periodRows(told), std::size_t(1 + 24 + 1 + 2));
    EXPECT_EQ(sql("SELECT count(DISTINCT period), count(*) / count(DISTINCT period) FROM readings r JOIN meters m "
                  "ON m.id = r.meter_id WHERE m.section = 'house-a' AND r.kind = 'hourly'"),
              "106|5\n");
    EXPECT_EQ(sql("SELECT count(*) FROM runs WHERE ended IS NOT NULL; SELECT count(*) FROM run_results WHERE failure IS NOT NULL;"),
              "2\n2\n");  // the missing port, each run
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok\n");
}

// A device that describes itself otherwise (a field more) is stored under
// its new columns, and the summary says so.
TEST_F(CollectorTest, NewColumnsAreStoredAndTold)
{
    CollectSettings settings;
    const auto store = openStore(m_file.string());
    {
        test::SimProcess sim({}, clockLine({{2017, 3, 7}, {10, 30, 0}}));
        const std::vector<MeterConfig> meters = {meter("house-a", sim.portPath(), 0, {ReadKind::Daily})};
        const auto first = collectMeters(meters, *store, settings);
        EXPECT_EQ(first[0].notes, std::vector<std::string>{});
    }
    test::SimProcess changed({}, clockLine({{2017, 3, 8}, {10, 30, 0}})
                                     + "description 1234|X-A40 1|W1|V1|T1|P1|tраб|S|Обрыв|Перегрузка\n");
    const std::vector<MeterConfig> meters = {meter("house-a", changed.portPath(), 0, {ReadKind::Daily})};
    const auto second = collectMeters(meters, *store, settings);
    ASSERT_EQ(second[0].status.code, StatusCode::Ok) << second[0].status.text;
    ASSERT_EQ(second[0].notes.size(), 1u);
    EXPECT_EQ(second[0].notes[0], "daily: прибор описал себя иначе, данные записываются под новыми столбцами");
    EXPECT_EQ(sql("SELECT group_concat(caption, ',') FROM (SELECT caption FROM columns WHERE kind = 'daily' ORDER BY position)"),
              "W1 [ГДж],V1 [м3],T1 [°С],P1 [атм],tраб,Статус\n");
    EXPECT_EQ(sql("SELECT period, count(*) FROM readings GROUP BY period ORDER BY period"),
              periodIso(PeriodStart{{2017, 3, 5}, 0}) + "|5\n" + periodIso(PeriodStart{{2017, 3, 6}, 0}) + "|6\n"
                  + periodIso(PeriodStart{{2017, 3, 7}, 0}) + "|6\n");
}

// A device read in several sections is asked who it is once a run; when
// that fails, its next section asks again.
TEST_F(CollectorTest, ADeviceIsIdentifiedOnceForAllItsSections)
{
    test::SimProcess sim({}, clockLine({{2017, 3, 7}, {10, 30, 0}}) + "fault request=1 crc\n");
    std::vector<MeterConfig> meters = {
        meter("house-daily", sim.portPath(), 0, {ReadKind::Daily}),
        meter("house-hourly", sim.portPath(), 0, {ReadKind::Hourly}),
        meter("house-monthly", sim.portPath(), 0, {ReadKind::Monthly}),
    };
    meters[2].since = {2017, 2, 1};
    CollectSettings settings;
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> summaries = collectMeters(meters, *store, settings);
    EXPECT_EQ(summaries[0].status.code, StatusCode::Garbled);
    EXPECT_EQ(summaries[1].status.code, StatusCode::Ok) << summaries[1].status.text;
    EXPECT_EQ(summaries[1].periods, 2 * 24 + 10);  // the 5th and 6th, and the 7th up to 09:00
    EXPECT_EQ(summaries[2].status.code, StatusCode::Ok) << summaries[2].status.text;
    EXPECT_EQ(summaries[2].periods, 1);  // February
    // The failed identification, the one that went through, the clock of
    // each section read, and one request a period.
    EXPECT_EQ(sim.requestsHeard(), 2 + 2 + summaries[1].periods + summaries[2].periods);
    EXPECT_EQ(sql("SELECT section, device_number FROM meters ORDER BY section"),
              "house-daily|\nhouse-hourly|1234\nhouse-monthly|1234\n");
}

// A Modbus device that answers a day's select with the record selected
// before: that day is not stored, the run says why, and the next run asks
// for it again and stores it.
TEST_F(CollectorTest, APeriodNeverReadAsItsOwnIsAskedAgainNextRun)
{
    test::SimProcess sim({"--protocol", "modbus"},
                         clockLine({{2017, 3, 8}, {10, 30, 0}}) + "fault select=06.03.2017 times=3 ignore\n");
    const std::vector<MeterConfig> meters = {meter("house-b", sim.portPath(), 1, {ReadKind::Daily})};
    const CollectSettings settings;
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> first = collectMeters(meters, *store, settings);
    const std::string day5 = periodIso(PeriodStart{{2017, 3, 5}, 0}), day6 = periodIso(PeriodStart{{2017, 3, 6}, 0}),
                      day7 = periodIso(PeriodStart{{2017, 3, 7}, 0});
    EXPECT_EQ(first[0].status.code, StatusCode::BadAnswer);
    EXPECT_NE(first[0].status.text.find(" " + day6 + ":"), std::string::npos) << first[0].status.text;
    EXPECT_EQ(first[0].periods, 1);
    EXPECT_EQ(sql("SELECT DISTINCT period FROM readings ORDER BY period; SELECT count(*) FROM messages;"),
              day5 + "\n0\n");

    const std::vector<MeterSummary> second = collectMeters(meters, *store, settings);
    EXPECT_EQ(second[0].status.code, StatusCode::Ok) << second[0].status.text;
    EXPECT_EQ(second[0].periods, 3);  // the 5th again, the 6th and the 7th
    // Each day holds its own record: the simulated device's daily W1 is 1300 plus the day.
    EXPECT_EQ(sql("SELECT r.period, r.text FROM readings r WHERE r.caption = 'W1 [ГДж]' ORDER BY r.period"),
              day5 + "|1305\n" + day6 + "|1306\n" + day7 + "|1307\n");
}

// A device whose clock is five hours behind the computer's is read up to
// the last hour its own clock has ended, and told as out of step; an hour
// it had no record of yet stays provisional. Once its clock has caught up,
// the next run fills everything in: no hole, no message left.
TEST_F(CollectorTest, TheDeviceClockDecidesWhatHasEnded)
{
    const auto pcNow = std::chrono::system_clock::now();
    const WallTime behind = localWallTime(pcNow - std::chrono::hours(5));
    const PeriodStart lastEnded = lastEndedPeriod(ReadKind::Hourly, behind);
    // Its last ended hour is not filled in yet when first asked for.
    char fault[64];
    std::snprintf(fault, sizeof fault, "fault period=%02d.%02d.%04d/%02d times=1 nodata\n", lastEnded.date.day,
                  lastEnded.date.month, lastEnded.date.year, lastEnded.hour);
    test::SimProcess sim({}, clockLine(behind) + fault);
    MeterConfig m = meter("house-a", sim.portPath(), 0, {ReadKind::Hourly});
    m.since = lastEndedPeriod(ReadKind::Daily, behind).date;
    const std::vector<MeterConfig> meters = {m};
    std::vector<CollectedRow> told;
    CollectSettings settings;
    settings.stored = [&](const CollectedRow& row) { told.push_back(row); };
    const auto store = openStore(m_file.string());

    const auto first = collectMeters(meters, *store, settings);
    ASSERT_EQ(first[0].status.code, StatusCode::Ok) << first[0].status.text;
    ASSERT_TRUE(first[0].clockDifferenceSeconds);
    EXPECT_NEAR(*first[0].clockDifferenceSeconds, -18000, 5);
    ASSERT_TRUE(first[0].clockWarning);
    EXPECT_NE(first[0].clockWarning->find("больше допуска 300 с"), std::string::npos) << *first[0].clockWarning;
    const PeriodStart since{m.since, 0};
    EXPECT_EQ(first[0].periods, hoursFrom(since, lastEnded) + 1);  // from yesterday's first hour to the device's last
    EXPECT_EQ(sql("SELECT count(DISTINCT period) FROM readings; SELECT period, provisional FROM messages;"
                  "SELECT clock_warning IS NOT NULL, round(clock_difference_seconds / 60) FROM run_results"),
              std::to_string(hoursFrom(since, lastEnded)) + "\n" + periodIso(lastEnded) + "|1\n1|-300.0\n");
    // The outputs hear of the clock, with the warning, and of each period.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().kind, ReadKind::Clock);
    EXPECT_EQ(told.front().warning, first[0].clockWarning);
    EXPECT_TRUE(told.back().provisional);

    setDeviceClock(m, localWallTime(std::chrono::system_clock::now()));
    told.clear();
    const auto second = collectMeters(meters, *store, settings);
    ASSERT_EQ(second[0].status.code, StatusCode::Ok) << second[0].status.text;
    EXPECT_EQ(second[0].clockWarning, std::nullopt);
    const PeriodStart caughtUp = lastEndedPeriod(ReadKind::Hourly, std::chrono::system_clock::now());
    EXPECT_EQ(sql("SELECT count(*) FROM messages; SELECT count(DISTINCT period), min(period), max(period) FROM readings"),
              "0\n" + std::to_string(hoursFrom(since, caughtUp) + 1) + "|" + periodIso(since) + "|" + periodIso(caughtUp) + "\n");
    // The provisional hour was asked again and told with its values; the
    // clock, in step now and not asked for, is not told.
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front().period, periodIso(lastEnded));
    EXPECT_FALSE(told.front().message);
    EXPECT_EQ(periodRows(told), told.size());
}

// A device clock ahead of the computer's is not followed past it: a clock
// set to a later day does not have the run ask for periods the device never
// recorded, and go on from there. The warning tells to set it right.
TEST_F(CollectorTest, AClockAheadIsNotFollowedPastTheComputers)
{
    test::SimProcess sim({}, clockLine(localWallTime(std::chrono::system_clock::now() + std::chrono::hours(24 * 400))));
    MeterConfig m = meter("house-a", sim.portPath(), 0, {ReadKind::Hourly});
    m.since = lastEndedPeriod(ReadKind::Daily, std::chrono::system_clock::now()).date;
    const auto store = openStore(m_file.string());
    const auto summaries = collectMeters({m}, *store, CollectSettings{});
    const PeriodStart pcLast = lastEndedPeriod(ReadKind::Hourly, std::chrono::system_clock::now());
    ASSERT_EQ(summaries[0].status.code, StatusCode::Ok) << summaries[0].status.text;
    EXPECT_TRUE(summaries[0].clockWarning);
    EXPECT_EQ(summaries[0].periods, hoursFrom(PeriodStart{m.since, 0}, pcLast) + 1);
    EXPECT_EQ(sql("SELECT max(period) FROM readings; SELECT count(*) FROM messages"), periodIso(pcLast) + "\n0\n");
}

// Without the device's clock the run cannot tell which periods have ended:
// a clock that does not come whole fails the meter before any archive is
// asked for, and says what to do.
TEST_F(CollectorTest, AClockThatCannotBeReadReadsNoArchive)
{
    test::SimProcess sim({}, "fault request=2 crc\n");  // the identification, then the clock
    const std::vector<MeterConfig> meters = {meter("house-a", sim.portPath(), 0, {ReadKind::Daily})};
    const auto store = openStore(m_file.string());
    const auto summaries = collectMeters(meters, *store, CollectSettings{});
    EXPECT_EQ(summaries[0].status.code, StatusCode::Garbled);
    // What to do about it, for the operator.
    EXPECT_NE(summaries[0].status.text.find("orvanic-cli set-clock"), std::string::npos) << summaries[0].status.text;
    EXPECT_EQ(summaries[0].periods, 0);
    EXPECT_EQ(sim.requestsHeard(), 2);
    EXPECT_EQ(sql("SELECT count(*) FROM clock_checks; SELECT failure IS NOT NULL FROM run_results"), "0\n1\n");
}

// A stop ends a meter's read after the period in flight and keeps the next
// meter of its line from being read; each says so by its code, and the run
// is closed with the stop in the result of the meter it cut short.
TEST_F(CollectorTest, AStopEndsTheReadAfterThePeriodInFlight)
{
    test::SimProcess bus({}, clockLine({{2017, 3, 8}, {10, 30, 0}}) + "device 17\ndevice 18\n");
    std::vector<MeterConfig> meters = {meter("bus-17", bus.portPath(), 0, {ReadKind::Daily}),
                                       meter("bus-18", bus.portPath(), 0, {ReadKind::Daily})};
    meters[0].address = 17;
    meters[1].address = 18;
    std::atomic<bool> stop{false};
    CollectSettings settings;
    settings.stop = &stop;
    settings.stored = [&](const CollectedRow& row) { stop = stop || row.kind != ReadKind::Clock; };
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> summaries = collectMeters(meters, *store, settings);
    EXPECT_EQ(summaries[0].status.code, StatusCode::Stopped);
    EXPECT_EQ(summaries[0].periods, 1);
    EXPECT_EQ(summaries[1].status.code, StatusCode::Stopped);
    EXPECT_EQ(summaries[1].periods, 0);
    EXPECT_EQ(sql("SELECT m.section, rr.failure FROM run_results rr JOIN meters m ON m.id = rr.meter_id;"
                  "SELECT count(*) FROM runs WHERE ended IS NOT NULL"),
              "bus-17|Прервано.\n1\n");
}

// A store of the first schema, filled when "ended" was judged by the
// computer's clock, holds "no data" for the last hours of a device that was
// behind. Upgraded, its next run asks for them again: the hole is filled.
TEST_F(CollectorTest, HolesLeftByTheFirstSchemaAreFilled)
{
    test::SimProcess sim;
    const auto now = std::chrono::system_clock::now();
    const auto hourText = [&](int back) {
        const WallTime wall = localWallTime(now - std::chrono::hours(back));
        return isoText(wall.date, {wall.time.hour, 0, 0});
    };
    std::string rows = "INSERT INTO schema_version VALUES (1);"
                       "INSERT INTO meters VALUES (1, 'house-a', '/dev/ttyUSB0', 1, 'own', 'X-A40 1', '1234', 'A40');"
                       "INSERT INTO readings VALUES (1, 'hourly', '" + hourText(5) + "', 1, 'W1 [ГДж]', 1.5, '1.5');";
    for (int back = 4; back >= 2; --back)
        rows += "INSERT INTO messages VALUES (1, 'hourly', '" + hourText(back) + "', ' - данные отсутствуют');";
    sql(std::string(kSqliteVersion1) + rows);

    MeterConfig m = meter("house-a", sim.portPath(), 0, {ReadKind::Hourly});
    const auto store = openStore(m_file.string());
    const auto summaries = collectMeters({m}, *store, CollectSettings{});
    ASSERT_EQ(summaries[0].status.code, StatusCode::Ok) << summaries[0].status.text;
    EXPECT_EQ(sql("SELECT count(*) FROM messages; SELECT count(DISTINCT period) FROM readings WHERE kind = 'hourly'"), "0\n5\n");
}

// One bus written two ways (its device and a link to it) is one line: one
// worker reads both devices on it, instead of two fighting over the port.
TEST_F(CollectorTest, OneLineWrittenTwoWaysIsReadByOneWorker)
{
    test::SimProcess bus({}, clockLine({{2017, 3, 7}, {10, 30, 0}}) + "device 17\ndevice 18\n");
    const std::filesystem::path link = m_dir.path() / "ttyBus";
    std::filesystem::create_symlink(bus.portPath(), link);
    std::vector<MeterConfig> meters = {
        meter("bus-17", bus.portPath(), 0, {ReadKind::Daily}),
        meter("bus-18", link.string(), 0, {ReadKind::Daily}),
    };
    meters[0].address = 17;
    meters[1].address = 18;
    EXPECT_EQ(portsOf(meters), std::vector<std::string>{bus.portPath()});
    std::mutex mutex;
    std::set<std::size_t> portsTold;
    CollectSettings settings;
    settings.progress = [&](std::size_t port, const std::string&) {
        const std::lock_guard lock(mutex);
        portsTold.insert(port);
    };
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> summaries = collectMeters(meters, *store, settings);
    for (const MeterSummary& summary : summaries) {
        EXPECT_EQ(summary.status.code, StatusCode::Ok) << summary.meter << ": " << summary.status.text;
        EXPECT_EQ(summary.periods, 2) << summary.meter;
    }
    EXPECT_EQ(portsTold, std::set<std::size_t>{0});
}

// A store that fails its first period with an exception other than its own,
// as a full memory or a refused thread would.
class FailingStore final : public Store {
public:
    FailingStore(std::unique_ptr<Store> store, std::function<void()> fail)
        : m_store(std::move(store)), m_fail(std::move(fail))
    {
    }
    const std::string& where() const override { return m_store->where(); }
    std::int64_t upsertMeter(const MeterIdentity& meter) override { return m_store->upsertMeter(meter); }
    ColumnsChange setColumns(std::int64_t meterId, ReadKind kind, const std::vector<std::string>& captions) override
    {
        return m_store->setColumns(meterId, kind, captions);
    }
    std::vector<StoreColumn> columns(std::int64_t meterId, ReadKind kind) override { return m_store->columns(meterId, kind); }
    std::optional<std::string> resumePeriod(std::int64_t meterId, ReadKind kind, const std::string& youngFrom) override
    {
        return m_store->resumePeriod(meterId, kind, youngFrom);
    }
    PeriodWrite writePeriod(std::int64_t meterId, const CollectedRow& row) override
    {
        if (std::exchange(m_failNext, false))
            m_fail();
        return m_store->writePeriod(meterId, row);
    }
    void writeClockCheck(const ClockCheck& check) override { m_store->writeClockCheck(check); }
    std::int64_t beginRun(const std::string& startTime) override { return m_store->beginRun(startTime); }
    void endRun(std::int64_t runId, const std::string& endTime, const std::vector<MeterRunResult>& results) override
    {
        m_store->endRun(runId, endTime, results);
    }
    void holdForRun() override { m_store->holdForRun(); }

private:
    std::unique_ptr<Store> m_store;
    std::function<void()> m_fail;
    bool m_failNext = true;
};

// Whatever a worker meets fails that meter only: the others are read, the
// run is closed with the failure in its results, and the process lives on.
TEST_F(CollectorTest, AnyExceptionFailsItsMeterAndTheRunIsClosed)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* failureStart;
    };
    const Case cases[] = {
        {"memory", [] { throw std::bad_alloc(); }, "Недостаточно памяти: чтение прибора прервано."},
        {"system", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "Системная ошибка при чтении прибора ("},
        {"logic", [] { throw std::out_of_range("vector"); }, "Внутренняя ошибка при чтении прибора (vector)"},
        {"other", [] { throw 42; }, "Внутренняя ошибка при чтении прибора;"},
    };
    const std::string clock = clockLine({{2017, 3, 7}, {10, 30, 0}});
    test::SimProcess failing({}, clock);
    test::SimProcess good({}, clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_file);
        const std::vector<MeterConfig> meters = {meter("house-a", failing.portPath(), 0, {ReadKind::Daily}),
                                                 meter("house-b", good.portPath(), 0, {ReadKind::Daily})};
        CollectSettings settings;
        settings.parallel = 1;  // the failing meter's period is the store's first
        FailingStore store(openStore(m_file.string()), c.fail);
        const std::vector<MeterSummary> summaries = collectMeters(meters, store, settings);
        EXPECT_EQ(summaries[0].status.code, StatusCode::Internal);
        // Which failure it was, for the operator.
        EXPECT_EQ(summaries[0].status.text.rfind(c.failureStart, 0), 0u) << summaries[0].status.text;
        EXPECT_EQ(summaries[1].status.code, StatusCode::Ok) << summaries[1].status.text;
        EXPECT_EQ(summaries[1].periods, 2);
        EXPECT_EQ(sql("SELECT r.ended IS NOT NULL, m.section, rr.failure IS NOT NULL FROM runs r JOIN run_results rr ON rr.run_id = r.id "
                      "JOIN meters m ON m.id = rr.meter_id ORDER BY m.section"),
                  "1|house-a|1\n1|house-b|0\n");
    }
}

}  // namespace
}  // namespace orvanic::collect
