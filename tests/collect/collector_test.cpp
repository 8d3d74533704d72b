// A collection of several meters into a real SQLite file, against the
// simulator, checked with the sqlite3 shell.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "collect/collector.h"
#include "collect/local_time.h"
#include "support/run_program.h"
#include "support/sim_process.h"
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
    test::SimProcess own;
    test::SimProcess modbus({"--protocol", "modbus"});
    test::SimProcess bus({}, "device 17\ndevice 18\n");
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
    settings.now = localTime(2017, 3, 8, 10, 30);
    settings.stored = [&](const CollectedRow& row) { told.push_back(row); };
    {
        const auto store = openStore(m_file.string());
        const std::vector<MeterSummary> first = collectMeters(meters, *store, settings);
        ASSERT_EQ(first.size(), 5u);
        EXPECT_EQ(first[0].failure, std::nullopt);
        EXPECT_EQ(first[0].periods, 3 + 3 * 24 + 10);  // days 5 to 7, hours up to 09:00 on the 8th
        EXPECT_EQ(first[1].failure, std::nullopt);
        EXPECT_EQ(first[1].periods, 16 + 1);  // 20 February to 7 March, and February; March has not ended
        ASSERT_TRUE(first[2].failure);
        EXPECT_EQ(first[2].failure->rfind("Порт либо отсутствует", 0), 0u) << *first[2].failure;
        EXPECT_EQ(first[3].periods, 3);
        EXPECT_EQ(first[4].periods, 3);
        EXPECT_EQ(told.size(), std::size_t(first[0].periods + first[1].periods + 6));
    }
    EXPECT_EQ(sql("SELECT m.section, m.device_number, r.kind, count(DISTINCT r.period), min(r.period), max(r.period) "
                  "FROM readings r JOIN meters m ON m.id = r.meter_id GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"),
              "bus-17|1234|daily|3|2017-03-05T00:00:00|2017-03-07T00:00:00\n"
              "bus-18|1235|daily|3|2017-03-05T00:00:00|2017-03-07T00:00:00\n"
              "house-a|1234|daily|3|2017-03-05T00:00:00|2017-03-07T00:00:00\n"
              "house-a|1234|hourly|82|2017-03-05T00:00:00|2017-03-08T09:00:00\n"
              "house-b|1234|daily|16|2017-02-20T00:00:00|2017-03-07T00:00:00\n"
              "house-b|1234|monthly|1|2017-02-01T00:00:00|2017-02-01T00:00:00\n");
    // The simulated device's daily W1 is 1300 plus the day.
    EXPECT_EQ(sql("SELECT r.number, r.text FROM readings r JOIN meters m ON m.id = r.meter_id "
                  "WHERE m.section = 'house-a' AND r.kind = 'daily' AND r.caption = 'W1 [ГДж]' ORDER BY r.period"),
              "1305.0|1305\n1306.0|1306\n1307.0|1307\n");

    settings.now = localTime(2017, 3, 9, 10, 30);
    told.clear();
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> second = collectMeters(meters, *store, settings);
    EXPECT_EQ(second[0].periods, 2 + 25);  // the 7th again and the 8th; 09:00 on the 8th again to 09:00 on the 9th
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
    settings.now = localTime(2017, 3, 7, 10, 30);
    const auto store = openStore(m_file.string());
    {
        test::SimProcess sim;
        const std::vector<MeterConfig> meters = {meter("house-a", sim.portPath(), 0, {ReadKind::Daily})};
        const auto first = collectMeters(meters, *store, settings);
        EXPECT_EQ(first[0].notes, std::vector<std::string>{});
    }
    test::SimProcess changed({}, "description 1234|X-A40 1|W1|V1|T1|P1|tраб|S|Обрыв|Перегрузка\n");
    const std::vector<MeterConfig> meters = {meter("house-a", changed.portPath(), 0, {ReadKind::Daily})};
    settings.now = localTime(2017, 3, 8, 10, 30);
    const auto second = collectMeters(meters, *store, settings);
    ASSERT_EQ(second[0].failure, std::nullopt);
    ASSERT_EQ(second[0].notes.size(), 1u);
    EXPECT_EQ(second[0].notes[0], "daily: прибор описал себя иначе, данные записываются под новыми столбцами");
    EXPECT_EQ(sql("SELECT group_concat(caption, ',') FROM (SELECT caption FROM columns WHERE kind = 'daily' ORDER BY position)"),
              "W1 [ГДж],V1 [м3],T1 [°С],P1 [атм],tраб,Статус\n");
    EXPECT_EQ(sql("SELECT period, count(*) FROM readings GROUP BY period ORDER BY period"),
              "2017-03-05T00:00:00|5\n2017-03-06T00:00:00|6\n2017-03-07T00:00:00|6\n");
}

// A device read in several sections is asked who it is once a run; when
// that fails, its next section asks again.
TEST_F(CollectorTest, ADeviceIsIdentifiedOnceForAllItsSections)
{
    test::SimProcess sim({}, "fault request=1 crc\n");
    std::vector<MeterConfig> meters = {
        meter("house-daily", sim.portPath(), 0, {ReadKind::Daily}),
        meter("house-hourly", sim.portPath(), 0, {ReadKind::Hourly}),
        meter("house-monthly", sim.portPath(), 0, {ReadKind::Monthly}),
    };
    meters[2].since = {2017, 2, 1};
    CollectSettings settings;
    settings.now = localTime(2017, 3, 7, 10, 30);
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> summaries = collectMeters(meters, *store, settings);
    EXPECT_TRUE(summaries[0].failure);
    EXPECT_EQ(summaries[1].failure, std::nullopt);
    EXPECT_EQ(summaries[1].periods, 2 * 24 + 10);  // the 5th and 6th, and the 7th up to 09:00
    EXPECT_EQ(summaries[2].failure, std::nullopt);
    EXPECT_EQ(summaries[2].periods, 1);  // February
    // The failed identification, the one that went through, and one
    // request a period.
    EXPECT_EQ(sim.requestsHeard(), 2 + summaries[1].periods + summaries[2].periods);
    EXPECT_EQ(sql("SELECT section, device_number FROM meters ORDER BY section"),
              "house-daily|\nhouse-hourly|1234\nhouse-monthly|1234\n");
}

// One bus written two ways (its device and a link to it) is one line: one
// worker reads both devices on it, instead of two fighting over the port.
TEST_F(CollectorTest, OneLineWrittenTwoWaysIsReadByOneWorker)
{
    test::SimProcess bus({}, "device 17\ndevice 18\n");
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
    settings.now = localTime(2017, 3, 7, 10, 30);
    settings.progress = [&](std::size_t port, const std::string&) {
        const std::lock_guard lock(mutex);
        portsTold.insert(port);
    };
    const auto store = openStore(m_file.string());
    const std::vector<MeterSummary> summaries = collectMeters(meters, *store, settings);
    for (const MeterSummary& summary : summaries) {
        EXPECT_EQ(summary.failure, std::nullopt) << summary.meter << ": " << summary.failure.value_or("");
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
    std::optional<std::string> lastPeriod(std::int64_t meterId, ReadKind kind) override { return m_store->lastPeriod(meterId, kind); }
    void writePeriod(std::int64_t meterId, const CollectedRow& row) override
    {
        if (std::exchange(m_failNext, false))
            m_fail();
        m_store->writePeriod(meterId, row);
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
    test::SimProcess failing;
    test::SimProcess good;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_file);
        const std::vector<MeterConfig> meters = {meter("house-a", failing.portPath(), 0, {ReadKind::Daily}),
                                                 meter("house-b", good.portPath(), 0, {ReadKind::Daily})};
        CollectSettings settings;
        settings.now = localTime(2017, 3, 7, 10, 30);
        settings.parallel = 1;  // the failing meter's period is the store's first
        FailingStore store(openStore(m_file.string()), c.fail);
        const std::vector<MeterSummary> summaries = collectMeters(meters, store, settings);
        ASSERT_TRUE(summaries[0].failure);
        EXPECT_EQ(summaries[0].failure->rfind(c.failureStart, 0), 0u) << *summaries[0].failure;
        EXPECT_EQ(summaries[1].failure, std::nullopt);
        EXPECT_EQ(summaries[1].periods, 2);
        EXPECT_EQ(sql("SELECT r.ended IS NOT NULL, m.section, rr.failure IS NOT NULL FROM runs r JOIN run_results rr ON rr.run_id = r.id "
                      "JOIN meters m ON m.id = rr.meter_id ORDER BY m.section"),
                  "1|house-a|1\n1|house-b|0\n");
    }
}

}  // namespace
}  // namespace orvanic::collect
