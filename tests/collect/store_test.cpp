#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "collect/local_time.h"
#include "collect/periods.h"
#include "collect/postgres_database.h"
#include "collect/store.h"
#include "collect/version1_store.h"
#include "support/postgres_server.h"
#include "support/run_program.h"
#include "support/status_print.h"
#include "support/temp_dir.h"

namespace orvanic::collect {
namespace {

using test::PostgresServer;
using test::ProgramResult;
using test::runProgram;
using test::TempDir;

constexpr const char* kSqliteShell = "/usr/bin/sqlite3";

// One server for all the PostgreSQL cases: the run's, or one of this
// program's own started when the first of them needs it.
PostgresServer& postgresServer()
{
    static const std::unique_ptr<PostgresServer> server = PostgresServer::sharedOrOwn();
    return *server;
}

// A settling window that began before every period of the tests: a run
// resumes from the last period stored.
const std::string kNothingSettled = "2000-01-01T00:00:00+00:00";

// A local wall time as the collector writes it, with its offset.
std::string at(const std::string& wall)
{
    return zonedIsoText(parseWallIso(wall).value());
}

// A little in a store of the first schema: rows both databases take.
constexpr const char* kVersion1Rows = R"(
INSERT INTO schema_version VALUES (1);
INSERT INTO meters VALUES (1, 'boiler-house-3', '/dev/ttyUSB0', 17, 'modbus', 'МВУ-1 C10.1', '1234', 'C10.1');
INSERT INTO readings VALUES (1, 'daily', '2026-07-01T00:00:00', 1, 'W1 [ГДж]', 1.5, '1.5'),
    (1, 'daily', '2026-12-01T00:00:00', 1, 'W1 [ГДж]', 2.5, '2.5');
INSERT INTO messages VALUES (1, 'daily', '2026-12-02T00:00:00', '02.12.26 - данные отсутствуют');
INSERT INTO clock_checks VALUES (1, 1, '2026-12-03T10:00:00', '2026-12-03T10:00:02', 2);
INSERT INTO runs VALUES (1, '2026-12-03T10:00:00', '2026-12-03T10:01:00');
INSERT INTO run_results VALUES (1, 1, 2, 1, 2, NULL);
)";

MeterIdentity boilerHouse()
{
    return {"boiler-house-3", "/dev/ttyUSB0", 17, "modbus", "МВУ-1 C10.1", "1234", "C10.1"};
}

CollectedRow dailyRow(const std::string& period, double energy)
{
    CollectedRow row;
    row.meter = "boiler-house-3";
    row.deviceNumber = "1234";
    row.kind = ReadKind::Daily;
    row.period = period;
    row.values = {{"W1 [ГДж]", energy, std::to_string(energy)}, {"V1 [т]", 10.5, "10,5"}, {"НС", std::nullopt, "Обрыв"}};
    return row;
}

CollectedRow messageRow(const std::string& period, const std::string& text)
{
    CollectedRow row;
    row.meter = "boiler-house-3";
    row.kind = ReadKind::Daily;
    row.period = period;
    row.message = text;
    return row;
}

// The contract both stores keep, run against each: an SQLite file, and a
// database on a PostgreSQL server of the test's own. The stored tables are
// looked at with each database's own shell.
class StoreContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The operators' regional format, with its decimal comma, where the
        // machine has it: numbers must reach the store with their point.
        if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
            std::setlocale(LC_ALL, "C");
        if (GetParam() == "sqlite") {
            m_where = (m_dir.path() / "orvanic.sqlite").string();
            return;
        }
        auto& server = postgresServer();
        if (!server.running())
            GTEST_SKIP() << "no PostgreSQL server: " << server.whyNot();
        m_database = PostgresServer::uniqueDatabaseName("contract");
        m_where = server.createDatabase(m_database);
    }

    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    std::unique_ptr<Store> open() { return openStore(m_where); }

    // The rows of a query, fields split by "|".
    std::string query(const std::string& sql)
    {
        const ProgramResult result = GetParam() == "sqlite"
            ? runProgram({kSqliteShell, "-batch", "-noheader", "-separator", "|", m_where, sql}, m_dir.path())
            : postgresServer().psql(m_database, sql);
        EXPECT_EQ(result.exitCode, 0) << sql << "\n" << result.err;
        return result.out;
    }

    TempDir m_dir;
    std::string m_where;
    std::string m_database;
};

TEST_P(StoreContract, SchemaIsMadeOnceAndRefusedFromANewerProgram)
{
    std::int64_t meter = 0;
    {
        auto store = open();
        meter = store->upsertMeter(boilerHouse());
        store->writePeriod(meter, dailyRow(at("2026-11-01T00:00:00"), 1.5));
    }
    {
        auto store = open();  // the tables are there: kept, not made again
        EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, kNothingSettled), at("2026-11-01T00:00:00"));
    }
    EXPECT_EQ(query("SELECT version FROM schema_version"), std::to_string(kStoreSchemaVersion) + "\n");
    EXPECT_EQ(query("SELECT count(*) FROM readings"), "3\n");

    query("UPDATE schema_version SET version = " + std::to_string(kStoreSchemaVersion + 1));
    try {
        open();
        FAIL() << "a store of a newer schema was opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.code(), StatusCode::Store);
        const std::string text = e.what();
        EXPECT_NE(text.find(m_where), std::string::npos) << text;
        EXPECT_NE(text.find("более новой версией"), std::string::npos) << text;
    }
}

TEST_P(StoreContract, MeterIsKeptOncePerSectionWithItsLatestIdentity)
{
    auto store = open();
    const auto first = store->upsertMeter(boilerHouse());
    auto other = boilerHouse();
    other.section = "school-7";
    other.address = 3;
    const auto second = store->upsertMeter(other);
    EXPECT_NE(first, second);

    auto replaced = boilerHouse();
    replaced.deviceNumber = "5678";
    replaced.port = "tcp://10.0.0.5:4001";
    EXPECT_EQ(store->upsertMeter(replaced), first);
    auto silent = replaced;  // did not answer this time: the device stays as last identified
    silent.deviceName = silent.deviceNumber = silent.model = "";
    EXPECT_EQ(store->upsertMeter(silent), first);
    EXPECT_EQ(query("SELECT section, port, address, protocol, device_name, device_number, model FROM meters ORDER BY section"),
              "boiler-house-3|tcp://10.0.0.5:4001|17|modbus|МВУ-1 C10.1|5678|C10.1\n"
              "school-7|/dev/ttyUSB0|3|modbus|МВУ-1 C10.1|1234|C10.1\n");
}

TEST_P(StoreContract, ColumnsSayWhetherTheDeviceDescribesItselfOtherwise)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    const std::vector<std::string> captions = {"W1 [ГДж]", "V1 [т]", "tраб"};
    struct Step {
        ReadKind kind;
        std::vector<std::string> captions;
        ColumnsChange expected;
    };
    const Step steps[] = {
        {ReadKind::Daily, captions, ColumnsChange::First},
        {ReadKind::Daily, captions, ColumnsChange::Same},
        {ReadKind::Hourly, {"W1 [ГДж]"}, ColumnsChange::First},  // each kind on its own
        {ReadKind::Daily, {"W1 [Гкал]", "V1 [т]", "tраб"}, ColumnsChange::Changed},
        {ReadKind::Daily, {"W1 [Гкал]", "V1 [т]"}, ColumnsChange::Changed},
        {ReadKind::Daily, {"W1 [Гкал]", "V1 [т]"}, ColumnsChange::Same},
    };
    for (const auto& step : steps)
        EXPECT_EQ(store->setColumns(meter, step.kind, step.captions), step.expected) << step.captions.size();

    const std::vector<StoreColumn> expected = {{1, "W1 [Гкал]", "Гкал"}, {2, "V1 [т]", "т"}};
    EXPECT_EQ(store->columns(meter, ReadKind::Daily), expected);
    EXPECT_EQ(query("SELECT kind, position, caption, unit FROM columns ORDER BY kind, position"),
              "daily|1|W1 [Гкал]|Гкал\ndaily|2|V1 [т]|т\nhourly|1|W1 [ГДж]|ГДж\n");
}

TEST_P(StoreContract, APeriodWrittenAgainReplacesItsRows)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    store->writePeriod(meter, dailyRow(at("2026-11-01T00:00:00"), 1.25));
    store->writePeriod(meter, dailyRow(at("2026-11-02T00:00:00"), 2.5));
    auto again = dailyRow(at("2026-11-01T00:00:00"), 7.75);
    again.values.pop_back();
    store->writePeriod(meter, again);

    EXPECT_EQ(query("SELECT position, caption, number, text FROM readings WHERE number = 7.75 OR number = 1.25"),
              "1|W1 [ГДж]|7.75|" + std::to_string(7.75) + "\n");
    EXPECT_EQ(query("SELECT count(*) FROM readings"), "5\n");
    // A value that is no number is kept as its text alone.
    EXPECT_EQ(query("SELECT caption, text FROM readings WHERE number IS NULL"), "НС|Обрыв\n");

    // A period that was a message and is read with values later, and the
    // other way round: only the latest stands.
    store->writePeriod(meter, messageRow(at("2026-11-03T00:00:00"), "Ошибка CRC"));
    store->writePeriod(meter, dailyRow(at("2026-11-03T00:00:00"), 3.0));
    store->writePeriod(meter, messageRow(at("2026-11-02T00:00:00"), "Данные отсутствуют"));
    EXPECT_EQ(query("SELECT text FROM messages"), "Данные отсутствуют\n");
    EXPECT_EQ(query("SELECT count(*) FROM readings"), "5\n");
}

TEST_P(StoreContract, LastPeriodIsPerMeterAndKindMessagesIncluded)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    auto otherIdentity = boilerHouse();
    otherIdentity.section = "school-7";
    const auto other = store->upsertMeter(otherIdentity);
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, kNothingSettled), std::nullopt);

    store->writePeriod(meter, dailyRow(at("2026-11-05T00:00:00"), 5));
    store->writePeriod(meter, dailyRow(at("2026-11-03T00:00:00"), 3));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, kNothingSettled), at("2026-11-05T00:00:00"));
    store->writePeriod(meter, messageRow(at("2026-11-06T00:00:00"), "Данные отсутствуют"));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, kNothingSettled), at("2026-11-06T00:00:00"));

    auto hourly = dailyRow(at("2026-11-04T23:00:00"), 1);
    hourly.kind = ReadKind::Hourly;
    store->writePeriod(meter, hourly);
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Hourly, kNothingSettled), at("2026-11-04T23:00:00"));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, kNothingSettled), at("2026-11-06T00:00:00"));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Monthly, kNothingSettled), std::nullopt);
    EXPECT_EQ(store->resumePeriod(other, ReadKind::Daily, kNothingSettled), std::nullopt);
}

// Where the clocks go back, the hour that comes twice keeps its place
// between its neighbours: each hour is stored once, as its own instant, and
// the latest and the provisional one are found as the device's hours run.
TEST_P(StoreContract, TheHoursAroundTheAutumnChangeKeepTheirOrder)
{
    const ScopedTimeZone zone("Europe/Berlin");
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    const auto hourRow = [](int hour) {
        char wall[32];
        std::snprintf(wall, sizeof wall, "2026-10-25T%02d:00:00", hour);
        CollectedRow row = hour == 2 ? messageRow(at(wall), "25.10.26 02:00 - данные отсутствуют") : dailyRow(at(wall), hour);
        row.kind = ReadKind::Hourly;
        return row;
    };
    for (int hour = 0; hour <= 4; ++hour)
        store->writePeriod(meter, hourRow(hour));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Hourly, kNothingSettled), "2026-10-25T04:00:00+01:00");
    CollectedRow young = hourRow(2);
    young.provisional = true;
    store->writePeriod(meter, young);
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Hourly, at("2026-10-25T00:00:00")), "2026-10-25T02:00:00+02:00");
    const std::string utc = GetParam() == "sqlite" ? "strftime('%H:%M', period)" : "to_char(period AT TIME ZONE 'UTC', 'HH24:MI')";
    EXPECT_EQ(query("SELECT " + utc + " FROM (SELECT period FROM readings UNION SELECT period FROM messages) AS hours ORDER BY period"),
              "22:00\n23:00\n00:00\n02:00\n03:00\n");
}

// A message row of a young period is asked again: a run resumes from it,
// even with later periods stored, until the settling window has passed it;
// then it is kept as final.
TEST_P(StoreContract, ProvisionalPeriodsAreAskedAgainUntilTheyLeaveTheWindow)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, at("2026-11-01T00:00:00")), std::nullopt);
    store->writePeriod(meter, dailyRow(at("2026-11-04T00:00:00"), 4));
    auto young = messageRow(at("2026-11-05T00:00:00"), "05.11.26 - данные отсутствуют");
    young.provisional = true;
    store->writePeriod(meter, young);
    store->writePeriod(meter, dailyRow(at("2026-11-06T00:00:00"), 6));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, at("2026-11-05T00:00:00")), at("2026-11-05T00:00:00"));
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, at("2026-11-05T00:00:00")), at("2026-11-05T00:00:00"));
    EXPECT_EQ(query("SELECT count(*) FROM messages WHERE provisional"), "1\n");
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Hourly, at("2026-11-05T00:00:00")), std::nullopt);

    // The window has moved past it: the last period stored is where a run goes on.
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, at("2026-11-06T00:00:00")), at("2026-11-06T00:00:00"));
    EXPECT_EQ(query("SELECT count(*) FROM messages WHERE provisional; SELECT count(*) FROM messages"), "0\n1\n");
    EXPECT_EQ(store->resumePeriod(meter, ReadKind::Daily, at("2026-11-05T00:00:00")), at("2026-11-06T00:00:00"));
}

// A period written again with what the store holds changes nothing and
// says so, so a period read again is not told twice.
TEST_P(StoreContract, AWriteSaysWhetherItChangedThePeriod)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    const std::string day1 = at("2026-11-01T00:00:00"), day2 = at("2026-11-02T00:00:00");
    auto otherText = dailyRow(day1, 1.5);
    otherText.values[2].text = "Перегрузка";
    auto fewer = dailyRow(day1, 1.5);
    fewer.values.pop_back();
    auto provisional = messageRow(day2, "02.11.26 - данные отсутствуют");
    provisional.provisional = true;
    auto final = provisional;
    final.provisional = false;
    struct Step {
        CollectedRow row;
        PeriodWrite expected;
        const char* what;
    };
    const Step steps[] = {
        {dailyRow(day1, 1.5), PeriodWrite::Stored, "new"},
        {dailyRow(day1, 1.5), PeriodWrite::Unchanged, "read again"},
        {otherText, PeriodWrite::Stored, "a text changed"},
        {fewer, PeriodWrite::Stored, "a column less"},
        {fewer, PeriodWrite::Unchanged, "a column less, again"},
        {provisional, PeriodWrite::Stored, "a message"},
        {provisional, PeriodWrite::Unchanged, "the same message"},
        {final, PeriodWrite::Stored, "the message made final"},
        {dailyRow(day2, 2), PeriodWrite::Stored, "values where the message was"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(store->writePeriod(meter, step.row), step.expected) << step.what;
    EXPECT_EQ(query("SELECT count(*) FROM readings; SELECT count(*) FROM messages"), "5\n0\n");
}

// A store of the first schema is upgraded in place when opened: its local
// times get the offset the time zone had then (summer and winter here), its
// archive messages start provisional (they may stand for periods the device
// had not ended), and the tables gain what the second schema adds; opening
// it again changes nothing more.
TEST_P(StoreContract, AFirstSchemaStoreIsUpgradedInPlace)
{
    const ScopedTimeZone zone("Europe/Berlin");
    query(std::string(GetParam() == "sqlite" ? kSqliteVersion1 : kPostgresVersion1) + kVersion1Rows);
    // The instants, in UTC, as each database reads the stored times.
    const std::string utc = GetParam() == "sqlite" ? "strftime('%Y-%m-%d %H:%M', period)"
                                                   : "to_char(period AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI')";
    const std::string instants = "SELECT " + utc + " FROM readings ORDER BY period; SELECT " + utc
        + " FROM messages; SELECT count(*) FROM messages WHERE provisional; "
          "SELECT count(*) FROM run_results WHERE clock_warning IS NULL; SELECT version FROM schema_version";
    const std::string expected = "2026-06-30 22:00\n2026-11-30 23:00\n2026-12-01 23:00\n1\n1\n2\n";
    for (int opening = 0; opening < 2; ++opening) {
        auto store = open();
        EXPECT_EQ(store->resumePeriod(1, ReadKind::Daily, kNothingSettled), "2026-12-02T00:00:00+01:00");
        EXPECT_EQ(query(instants), expected) << "opening " << opening;
    }
}

TEST_P(StoreContract, ClockChecksAndRunsAreKept)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    auto otherIdentity = boilerHouse();
    otherIdentity.section = "school-7";
    const auto other = store->upsertMeter(otherIdentity);

    store->writeClockCheck({meter, at("2026-11-10T12:00:00"), "2026-11-10T12:00:42.5", 42.5});
    store->writeClockCheck({meter, at("2026-11-11T12:00:00"), "2026-11-11T11:59:58.5", -1.5});
    EXPECT_EQ(query("SELECT difference_seconds FROM clock_checks WHERE meter_id = " + std::to_string(meter) + " ORDER BY pc_time"),
              "42.5\n-1.5\n");

    const auto first = store->beginRun(at("2026-11-10T12:00:00"));
    const auto second = store->beginRun(at("2026-11-11T12:00:00"));
    EXPECT_NE(first, second);
    store->endRun(first, at("2026-11-10T12:03:00"),
                  {{meter, 24, 2, -17999.5, "часы прибора расходятся", std::nullopt},
                   {other, 0, 0, std::nullopt, std::nullopt, "Нет ответа от прибора"}});
    EXPECT_EQ(query("SELECT count(*) FROM runs WHERE ended IS NULL"), "1\n");
    EXPECT_EQ(query("SELECT periods_read, messages, clock_difference_seconds, clock_warning, failure FROM run_results "
                    "WHERE run_id = " + std::to_string(first) + " ORDER BY meter_id"),
              "24|2|-17999.5|часы прибора расходятся|\n0|0|||Нет ответа от прибора\n");
    EXPECT_EQ(query("SELECT count(*) FROM run_results WHERE clock_difference_seconds IS NULL AND failure IS NOT NULL"), "1\n");
}

TEST_P(StoreContract, AFailedWriteLeavesNothingBehind)
{
    auto store = open();
    const auto meter = store->upsertMeter(boilerHouse());
    store->writePeriod(meter, dailyRow(at("2026-11-01T00:00:00"), 1));
    // No such meter: the foreign key refuses the rows, and the transaction
    // takes back what it did before.
    EXPECT_THROW(store->writePeriod(meter + 100, dailyRow(at("2026-11-01T00:00:00"), 2)), StoreError);
    EXPECT_EQ(query("SELECT count(*) FROM readings"), "3\n");
    // The store goes on after a failed write.
    store->writePeriod(meter, dailyRow(at("2026-11-02T00:00:00"), 2));
    EXPECT_EQ(query("SELECT count(*) FROM readings"), "6\n");
}

// The collector reads the meters of different ports on threads of their
// own, all writing through one store.
TEST_P(StoreContract, ThreadsShareOneStore)
{
    auto store = open();
    constexpr int kThreads = 4;
    constexpr int kDays = 20;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto identity = boilerHouse();
                identity.section = "meter-" + std::to_string(t);
                const auto meter = store->upsertMeter(identity);
                store->setColumns(meter, ReadKind::Daily, {"W1 [ГДж]", "V1 [т]", "НС"});
                for (int day = 1; day <= kDays; ++day) {
                    char period[32];
                    std::snprintf(period, sizeof period, "2026-11-%02dT00:00:00", day);
                    store->writePeriod(meter, dailyRow(at(period), day));
                    store->resumePeriod(meter, ReadKind::Daily, kNothingSettled);
                }
            } catch (const StoreError& e) {
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(query("SELECT count(*) FROM readings"), std::to_string(kThreads * kDays * 3) + "\n");
    EXPECT_EQ(query("SELECT count(*) FROM columns"), std::to_string(kThreads * 3) + "\n");
}

// A collector killed with SIGKILL while writing: every period stored is
// whole, and the store opens again.
TEST_P(StoreContract, AKilledWriterLeavesOnlyWholePeriods)
{
    const auto meter = open()->upsertMeter(boilerHouse());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto store = openStore(m_where);
            for (int day = 0;; ++day) {
                char period[32];
                std::snprintf(period, sizeof period, "2026-%02d-%02dT00:00:00", 1 + day / 28 % 12, 1 + day % 28);
                store->writePeriod(meter, dailyRow(at(period), day));
            }
        } catch (...) {
        }
        ::_exit(1);
    }
    auto store = open();
    // Kill it once it has written some periods, in the middle of others.
    for (int wait = 0; wait < 3000; ++wait) {
        if (std::stoi(query("SELECT count(*) FROM readings")) >= 30)
            break;
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    EXPECT_EQ(query("SELECT count(*) FROM (SELECT period FROM readings GROUP BY period HAVING count(*) <> 3) AS torn"), "0\n");
    store = open();
    const auto last = store->resumePeriod(meter, ReadKind::Daily, kNothingSettled);
    ASSERT_TRUE(last.has_value());
    store->writePeriod(meter, dailyRow(*last, -1));  // the last one read again replaces it
    EXPECT_EQ(query("SELECT count(*) FROM readings WHERE number = -1"), "1\n");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::Values("sqlite", "postgres"),
                         [](const auto& param) { return param.param; });

TEST(StoreUnits, UnitIsTheCaptionsBracketedEnd)
{
    const std::pair<const char*, const char*> cases[] = {
        {"W1 [ГДж]", "ГДж"}, {"V1 [т]", "т"}, {"t1 [ °C ] ", "°C"}, {"tраб", ""}, {"НС", ""}, {"[x] y", ""}, {"", ""},
    };
    for (const auto& [caption, unit] : cases)
        EXPECT_EQ(unitOfCaption(caption), unit) << caption;
}

// The SQLite file as other programs see it: a WAL database that the
// sqlite3 shell finds whole, with the tables of the README.
TEST(SqliteStore, FileIsAWholeWalDatabase)
{
    TempDir dir;
    const auto path = (dir.path() / "orvanic.sqlite").string();
    {
        auto store = openStore(path);
        const auto meter = store->upsertMeter(boilerHouse());
        store->writePeriod(meter, dailyRow(at("2026-11-01T00:00:00"), 1));
        store->writePeriod(meter, messageRow(at("2026-11-02T00:00:00"), "Ошибка CRC"));
    }
    const auto shell = [&](const std::string& sql) {
        return runProgram({kSqliteShell, "-batch", "-noheader", path, sql}, dir.path()).out;
    };
    EXPECT_EQ(shell("PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(shell("PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(shell("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              "clock_checks\ncolumns\nmessages\nmeters\nreadings\nrun_results\nruns\nschema_version\n");
    EXPECT_EQ(shell("SELECT (SELECT count(*) FROM readings) || ' ' || (SELECT count(*) FROM messages)"), "3 1\n");
}

// A file the store cannot use is refused at once, with the file and the
// reason named.
TEST(SqliteStore, UnusableFilesAreRefusedWithTheirReason)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage.sqlite", "повреждён или не является базой данных SQLite"},
        {"folder.sqlite", "не открывается"},
        {"missing/store.sqlite", "не открывается"},
        // SQLite would wait on a FIFO's open for good.
        {"fifo.sqlite", "это не обычный файл"},
        {"fifo-journal.sqlite", "это не обычный файл"},
    };
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>(i * 37 + 11);
    dir.write("garbage.sqlite", garbage);
    std::filesystem::create_directory(dir.path() / "folder.sqlite");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.sqlite").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path() / "fifo-journal.sqlite-wal").c_str(), 0600), 0);
    for (const auto& c : cases) {
        const auto path = (dir.path() / c.name).string();
        try {
            openStore(path);
            ADD_FAILURE() << c.name << " was opened";
        } catch (const StoreError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("«" + path + "»"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
    EXPECT_EQ(test::readFile(dir.path() / "garbage.sqlite"), garbage) << "the damaged file was written to";
}

TEST(SqliteStore, ReadOnlyFileIsRefused)
{
    TempDir dir;
    const auto path = (dir.path() / "orvanic.sqlite").string();
    openStore(path)->upsertMeter(boilerHouse());
    ::chmod(path.c_str(), 0444);
    // Root writes a file whatever its mode; an immutable file it may not.
    bool immutable = false;
    if (::geteuid() == 0) {
        if (runProgram({"/usr/bin/chattr", "+i", path}, dir.path()).exitCode != 0)
            GTEST_SKIP() << "running as root, and chattr +i does not work here, so no file is read-only to this test";
        immutable = true;
    }
    try {
        openStore(path);
        ADD_FAILURE() << "a read-only store was opened";
    } catch (const StoreError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("«" + path + "»"), std::string::npos) << text;
        EXPECT_NE(text.find("только для чтения"), std::string::npos) << text;
    }
    if (immutable)
        runProgram({"/usr/bin/chattr", "-i", path}, dir.path());
}

TEST(PostgresStore, UnreachableServerIsNamedWithoutItsPassword)
{
    // Port 1 on loopback: nothing listens there, the refusal is immediate.
    const std::string address = "postgresql://orvanic@127.0.0.1:1/meters?connect_timeout=3";
    try {
        openStore(address);
        FAIL() << "opened a store on a server that is not there";
    } catch (const StoreError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(address), std::string::npos) << text;
        EXPECT_NE(text.find("сервер недоступен"), std::string::npos) << text;
    }
}

// A password written anywhere in the address is refused before any
// connection, pointing to ~/.pgpass, and never shown.
TEST(PostgresStore, APasswordInTheAddressIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://orvanic:secret@127.0.0.1:1/meters", "postgresql://orvanic@127.0.0.1:1/meters"},
        {"postgresql://orvanic@127.0.0.1:1/meters?password=secret", "postgresql://orvanic@127.0.0.1:1/meters"},
        {"postgres://orvanic@127.0.0.1:1/meters?sslmode=disable&password=secret&application_name=x",
         "postgres://orvanic@127.0.0.1:1/meters?sslmode=disable&application_name=x"},
    };
    for (const auto& [address, shown] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(addressWithoutPassword(address), shown);
        try {
            openStore(address);
            FAIL() << "a password in the address was taken";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.code(), StatusCode::BadInput);
            const std::string text = e.what();
            EXPECT_EQ(text, "Хранилище «" + std::string(shown) + "»: пароль в адресе не принимается. Уберите его из адреса и "
                      "запишите в ~/.pgpass строкой УЗЕЛ:ПОРТ:БАЗА:ПОЛЬЗОВАТЕЛЬ:ПАРОЛЬ (права файла 0600).");
        }
    }
}

}  // namespace
}  // namespace orvanic::collect
