// orvanic-cli collect as a scheduled job runs it: its exit status, and a
// store that survives the process being killed at any moment.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "collect/periods.h"
#include "support/loopback_port.h"
#include "support/mosquitto_broker.h"
#include "support/postgres_server.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace orvanic::collect {
namespace {

// "01.12.2026", as the meters file's `since` has it.
std::string dayText(const PeriodStart& start)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", start.date.day, start.date.month, start.date.year);
    return text;
}

std::string yesterdayText()
{
    return dayText(lastEndedPeriod(ReadKind::Daily, std::chrono::system_clock::now()));
}

class CollectCommandTest : public testing::Test {
protected:
    void writeMeters(const std::string& text)
    {
        std::ofstream(m_dir.path() / "meters.ini") << text;
    }

    test::ProgramResult collect(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {ORVANIC_CLI_PATH, "collect", "meters.ini"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::runProgram(args, m_dir.path());
    }

    // Starts a collection of meters.ini with `extra` options, its output
    // dropped; its process id, or -1.
    pid_t start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {ORVANIC_CLI_PATH, "collect", "meters.ini"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_dir.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Sends `signal` and gives the wait status.
    static int stopWith(pid_t pid, int signal)
    {
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    // Starts a collection of meters.ini, sends `signal` after `delay` and
    // gives the wait status.
    int killedAfter(std::chrono::milliseconds delay, int signal)
    {
        const pid_t pid = start();
        if (pid < 0)
            return -1;
        std::this_thread::sleep_for(delay);
        return stopWith(pid, signal);
    }

    std::string sql(const std::string& query)
    {
        return test::runProgram({"/usr/bin/sqlite3", (m_dir.path() / "orvanic.sqlite").string(), query}, m_dir.path()).out;
    }

    test::TempDir m_dir;
};

TEST_F(CollectCommandTest, ExitStatusTellsWhatWasRead)
{
    test::SimProcess sim;
    const std::string yesterday = yesterdayText();
    const std::string good = "[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=daily,clock\nsince=" + yesterday + "\n";
    struct Case {
        std::string meters;
        std::vector<std::string> extra;
        int exitCode;
        std::string errStart;
    };
    const Case cases[] = {
        {good, {}, 0, ""},
        {good + "[house-gone]\nport=/dev/ttyNone-orvanic\naddress=1\nprotocol=own\nread=daily\nsince=" + yesterday + "\n", {}, 1,
         "Не прочитано приборов: 1 из 2."},
        {good + "adress=3\n", {}, 2, "meters.ini, строка 7: неизвестный ключ «adress»."},
        {good, {"--only", "house-b"}, 2, "--only: в файле приборов нет секции [house-b]."},
        {good, {"--store", "/proc/orvanic.sqlite"}, 2, ""},
        {good, {"--dry-run"}, 0, ""},
        // A dry run checks the outputs too.
        {good, {"--dry-run", "--json", "no/such/rows.jsonl"}, 2,
         "Не удалось открыть файл JSON «no/such/rows.jsonl»: нет такого файла или папки"},
        {good, {"--dry-run", "--mqtt-ca", "ca.crt"}, 2, "Параметры --mqtt-… действуют только вместе с --mqtt"},
    };
    for (const Case& c : cases) {
        writeMeters(c.meters);
        const test::ProgramResult result = collect(c.extra);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.meters << result.err;
        EXPECT_EQ(result.err.rfind(c.errStart, 0), 0u) << result.err;
        if (c.exitCode == 2) {
            EXPECT_NE(result.err, "") << c.meters;
        }
    }
    EXPECT_EQ(sql("SELECT count(*) FROM runs"), "2\n");  // the file and store refusals, and the dry run, read nothing
}

// Every file the run opens by name refuses a FIFO (which would hold the
// open for good) at once, before any meter is read, on a dry run too.
TEST_F(CollectCommandTest, AFifoForAnyFileOptionIsRefusedAtOnce)
{
    writeMeters("[house-gone]\nport=/dev/ttyNone-orvanic\naddress=1\nprotocol=own\nread=daily\nsince=01.12.2026\n");
    ASSERT_EQ(::mkfifo((m_dir.path() / "fifo").c_str(), 0600), 0);
    const std::string fifo = (m_dir.path() / "fifo").string();
    const std::string notAFile = "это не обычный файл (канал или устройство)";
    std::ofstream(m_dir.path() / "client.crt") << "";
    const std::vector<std::string> broker = {"--mqtt", "127.0.0.1:1", "--mqtt-user", "collector"};
    struct Case {
        std::vector<std::string> args;
        std::string told;
    };
    const std::vector<Case> cases = {
        {{"fifo"}, "Не удалось прочитать файл приборов «fifo»: " + notAFile},
        {{"meters.ini", "--json", "fifo"}, "Не удалось открыть файл JSON «fifo»: " + notAFile},
        {{"meters.ini", "--store", "fifo"}, "Хранилище «fifo»: не открывается: «fifo» — " + notAFile},
        {{"meters.ini", "--mqtt-password-file", fifo}, "файл пароля MQTT «" + fifo + "»: " + notAFile},
        {{"meters.ini", "--mqtt-ca", "fifo"}, "файл сертификатов CA для MQTT «fifo»: " + notAFile},
        {{"meters.ini", "--mqtt-cert", "client.crt", "--mqtt-key", "fifo"}, "файл ключа клиента для MQTT «fifo»: " + notAFile},
    };
    for (const bool dryRun : {false, true}) {
        for (const Case& c : cases) {
            std::vector<std::string> args = {"/usr/bin/timeout", "5", ORVANIC_CLI_PATH, "collect"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (c.args.size() > 1 && c.args[1].starts_with("--mqtt-"))
                args.insert(args.end(), broker.begin(), broker.end());
            if (dryRun)
                args.push_back("--dry-run");
            SCOPED_TRACE(c.args.back() + (dryRun ? " --dry-run" : ""));
            const test::ProgramResult result = test::runProgram(args, m_dir.path());
            EXPECT_EQ(result.exitCode, 2) << result.err;
            EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "orvanic.sqlite")) << "refused before the store was made";
}

// A run killed at any moment loses at most the period in flight: the next
// run goes on from there, and every hour since the first is there once.
TEST_F(CollectCommandTest, AKilledRunIsMadeWholeByTheNext)
{
    test::SimProcess sim;
    const auto since = std::chrono::system_clock::now() - std::chrono::hours(24 * 4);
    const PeriodStart first = lastEndedPeriod(ReadKind::Daily, since);
    writeMeters("[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=" + dayText(first) + "\n");
    for (const int killAfterMs : {30, 150, 400, 700, 1000}) {
        killedAfter(std::chrono::milliseconds(killAfterMs), SIGKILL);
    }
    const PeriodStart lastEnded = lastEndedPeriod(ReadKind::Hourly, std::chrono::system_clock::now());
    const test::ProgramResult last = collect();
    ASSERT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(sql("PRAGMA integrity_check"), "ok\n");
    // Contiguous hours, each with all its values once.
    EXPECT_EQ(sql("SELECT count(DISTINCT period) = (strftime('%s', max(period)) - strftime('%s', min(period))) / 3600 + 1, "
                  "count(*) = 5 * count(DISTINCT period), min(period) FROM readings WHERE kind = 'hourly'"),
              "1|1|" + periodIso(first) + "\n");
    EXPECT_GE(sql("SELECT max(period) FROM readings"), periodIso(lastEnded));
}

// A device clock out of step beyond the meter's tolerance is told in the
// summary, on stderr and in the JSON line of the clock, and makes the exit
// status 1; within the tolerance it is not.
TEST_F(CollectCommandTest, AClockOutOfStepIsWarnedOf)
{
    const WallTime behind = localWallTime(std::chrono::system_clock::now() - std::chrono::hours(1));
    char clock[64];
    std::snprintf(clock, sizeof clock, "clock %02d.%02d.%04d %02d:%02d:%02d\n", behind.date.day, behind.date.month,
                  behind.date.year, behind.time.hour, behind.time.minute, behind.time.second);
    test::SimProcess sim({}, clock);
    const std::string meter = "port=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=current\nsince=" + yesterdayText() + "\n";
    writeMeters("[lenient]\n" + meter + "clock_tolerance=7200\n[strict]\n" + meter);
    const test::ProgramResult lenient = collect({"--only", "lenient", "--json", "lenient.jsonl"});
    EXPECT_EQ(lenient.exitCode, 0) << lenient.err;
    EXPECT_EQ(lenient.out.find("допуска"), std::string::npos) << lenient.out;
    EXPECT_EQ(test::readFile(m_dir.path() / "lenient.jsonl").find("\"kind\":\"clock\""), std::string::npos);

    const test::ProgramResult strict = collect({"--only", "strict", "--json", "strict.jsonl"});
    EXPECT_EQ(strict.exitCode, 1) << strict.err;
    EXPECT_NE(strict.out.find("strict: часы прибора расходятся с часами компьютера на −360"), std::string::npos) << strict.out;
    EXPECT_NE(strict.out.find(" с, больше допуска 300 с;"), std::string::npos) << strict.out;
    EXPECT_EQ(strict.err, "Часы расходятся с часами компьютера больше допуска у приборов: 1 из 1.\n");
    const std::string lines = test::readFile(m_dir.path() / "strict.jsonl");
    EXPECT_NE(lines.find("\"kind\":\"clock\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"warning\":\"часы прибора расходятся"), std::string::npos) << lines;
    EXPECT_EQ(sql("SELECT count(*) FROM run_results WHERE clock_warning IS NOT NULL"), "1\n");
}

// Ctrl-C or SIGTERM ends a run after the period in flight, not after the
// range, and says so by its exit status.
TEST_F(CollectCommandTest, AStopEndsTheRunAtOnce)
{
    test::SimProcess sim({"--pace", "--speed", "9600"});
    writeMeters("[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n");
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    // Stopped once some hours are stored, however slowly this machine got there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sql("SELECT count(*) > 0 FROM readings") != "1\n" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto stopped = std::chrono::steady_clock::now();
    const int status = stopWith(pid, SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(sql("SELECT count(*) > 0, count(*) % 5 FROM readings; SELECT count(*) FROM run_results WHERE failure = 'Прервано.'"),
              "1|0\n1\n");
}

// A stop that comes while the run is still being set up (the store opened,
// the workers' lines made) ends it as promptly as one mid-read: never a hang
// or a crash, and under ThreadSanitizer no race with the handler.
TEST_F(CollectCommandTest, AStopDuringTheSetupEndsTheRun)
{
    test::SimProcess sims[3] = {test::SimProcess({}, "fault request=* silent\n"),
                                test::SimProcess({}, "fault request=* silent\n"),
                                test::SimProcess({}, "fault request=* silent\n")};
    std::string meters;
    for (int i = 0; i < 3; ++i)
        meters += "[house-" + std::to_string(i) + "]\nport=" + sims[i].portPath()
                + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n";
    writeMeters(meters);
    for (const int delayMs : {1, 3, 6, 10, 20, 40, 80}) {
        SCOPED_TRACE(std::to_string(delayMs) + " ms");
        const auto started = std::chrono::steady_clock::now();
        const int status = killedAfter(std::chrono::milliseconds(delayMs), SIGTERM);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        // Before the handlers are in place the signal itself ends the process.
        const bool stopped = (WIFEXITED(status) && WEXITSTATUS(status) == 130)
                          || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_TRUE(stopped) << "wait status " << status;
    }
}

// A fleet of 2,000 lines under the usual limit of 1,024 open files: the
// pool holds it, every line that answers is read, and the ones that do not
// are told for what they are, not as a lack of files.
TEST_F(CollectCommandTest, ThousandsOfPortsFitTheOpenFileLimit)
{
    test::SimProcess sims[2];
    const std::uint16_t closed = test::freeLoopbackPorts(1).at(0);
    const std::string yesterday = yesterdayText();
    std::string meters;
    constexpr int kPorts = 2000;
    for (int n = 0; n < kPorts; ++n) {
        // Every line a host of its own on the loopback net, where nothing listens.
        std::string port = "tcp://127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250) + ":" + std::to_string(closed);
        if (n == 700 || n == 1900)
            port = sims[n == 700 ? 0 : 1].portPath();
        meters += "[m" + std::to_string(n) + "]\nport=" + port + "\naddress=1\nprotocol=own\nread=daily\nsince=" + yesterday + "\n";
    }
    writeMeters(meters);
    const test::ProgramResult result =
        test::runProgram({"/usr/bin/prlimit", "--nofile=1024:1024", ORVANIC_CLI_PATH, "collect", "meters.ini"}, m_dir.path());
    EXPECT_EQ(result.exitCode, 1) << result.err.substr(0, 2000);
    EXPECT_NE(result.err.find("Не прочитано приборов: 1998 из 2000."), std::string::npos) << result.err.substr(0, 2000);
    EXPECT_EQ(result.out.find("файлов"), std::string::npos) << result.out.substr(0, 2000);
    EXPECT_EQ(result.out.find("Too many"), std::string::npos);
    EXPECT_NE(result.out.find("m700: периодов 1, сообщений 0, часы "), std::string::npos);
    EXPECT_NE(result.out.find("m1900: периодов 1, сообщений 0, часы "), std::string::npos);
    EXPECT_EQ(sql("SELECT count(DISTINCT meter_id) FROM readings; SELECT count(*) FROM run_results WHERE failure LIKE '%в соединении отказано%'"),
              "2\n1998\n");
}

// A reader of `--json -` that goes away stops the run after the period in
// flight (exit 130), with or without a broker (whose library ignores
// SIGPIPE); what was read is in the store.
TEST_F(CollectCommandTest, AClosedJsonReaderStopsTheRun)
{
    if (!test::MosquittoBroker::installed())
        GTEST_SKIP() << "mosquitto is not installed";
    test::MosquittoBroker broker;
    test::SimProcess sim({"--pace", "--speed", "19200"});
    writeMeters("[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n");
    for (const bool withBroker : {false, true}) {
        SCOPED_TRACE(withBroker ? "with --mqtt" : "without --mqtt");
        std::vector<std::string> args = {ORVANIC_CLI_PATH, "collect", "meters.ini", "--json", "-"};
        if (withBroker)
            args.insert(args.end(), {"--mqtt", "127.0.0.1:" + std::to_string(broker.port())});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_dir.path().c_str());
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The first line, then the reader goes, as `| head -1` does.
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        EXPECT_TRUE(line.starts_with("{\"meter\":\"house-a\",\"kind\":\"hourly\"")) << line;
        const auto closed = std::chrono::steady_clock::now();
        int status = 0;
        for (int waited = 0; waited < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::chrono::steady_clock::now() - closed >= std::chrono::seconds(5)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the run went on after its reader had gone";
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    // Each run's periods are in the store whole, and the run is closed.
    EXPECT_EQ(sql("SELECT count(*) FROM runs WHERE ended IS NULL; SELECT count(*) % 5 FROM readings"), "0\n0\n");
}

// Every stored row goes once to the JSON lines and to the broker, the
// current data retained; a broker that is down fails that output only.
TEST_F(CollectCommandTest, RowsGoToJsonLinesAndTheBroker)
{
    if (!test::MosquittoBroker::installed())
        GTEST_SKIP() << "mosquitto is not installed";
    test::SimProcess sim;
    const PeriodStart yesterday = lastEndedPeriod(ReadKind::Daily, std::chrono::system_clock::now());
    const std::string date = dayText(yesterday);
    writeMeters("[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=current,daily\nsince=" + date + "\n");
    {
        test::MosquittoBroker broker;
        test::MqttSubscriber subscriber(broker, "orvanic/#");
        const test::ProgramResult result =
            collect({"--json", "rows.jsonl", "--mqtt", "127.0.0.1:" + std::to_string(broker.port())});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> messages = subscriber.messages(2);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].rfind("orvanic/house-a/current {\"meter\":\"house-a\",\"kind\":\"current\"", 0), 0u) << messages[0];
        EXPECT_EQ(messages[1].rfind("orvanic/house-a/daily {\"meter\":\"house-a\",\"kind\":\"daily\",\"period\":\"" + isoText(yesterday.date, {}), 0), 0u)
            << messages[1];
        // The JSON lines are the broker's payloads.
        std::ifstream lines(m_dir.path() / "rows.jsonl");
        std::string line;
        for (const std::string& message : messages) {
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(message.substr(message.find(' ') + 1), line);
        }
        EXPECT_FALSE(std::getline(lines, line));
        // A subscriber coming later still gets the current data.
        test::MqttSubscriber late(broker, "orvanic/+/current");
        EXPECT_EQ(late.messages(1).size(), 1u);
    }
    const std::uint16_t nobody = test::freeLoopbackPorts(1).front();
    const test::ProgramResult down = collect({"--mqtt", "127.0.0.1:" + std::to_string(nobody)});
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_NE(down.err.find("Брокер MQTT 127.0.0.1:" + std::to_string(nobody)), std::string::npos) << down.err;
    EXPECT_NE(down.err.find("Хранилище заполнено полностью."), std::string::npos) << down.err;
    // Both runs stored their current row and yesterday.
    EXPECT_EQ(sql("SELECT periods_read FROM run_results ORDER BY run_id"), "2\n2\n");
}

// Collectors on several machines, each reading the meters of its own lines,
// feed one PostgreSQL database.
TEST_F(CollectCommandTest, TwoCollectorsFeedOnePostgresDatabase)
{
    const auto shared = test::PostgresServer::sharedOrOwn();
    test::PostgresServer& server = *shared;
    if (!server.running())
        GTEST_SKIP() << "no PostgreSQL server: " << server.whyNot();
    const std::string fleet = test::PostgresServer::uniqueDatabaseName("fleet");
    const std::string database = server.createDatabase(fleet);  // its address
    test::SimProcess own;
    test::SimProcess modbus({"--protocol", "modbus"});
    const PeriodStart yesterday = lastEndedPeriod(ReadKind::Daily, std::chrono::system_clock::now());
    const std::string date = dayText(yesterday);
    const std::pair<const char*, std::string> collectors[] = {
        {"house-a", "port=" + own.portPath() + "\naddress=1\nprotocol=own\n"},
        {"house-b", "port=" + modbus.portPath() + "\naddress=1\nprotocol=modbus\n"},
    };
    for (const auto& [name, line] : collectors) {
        writeMeters(std::string("[") + name + "]\n" + line + "read=current,daily\nsince=" + date + "\n");
        const test::ProgramResult result = collect({"--store", database});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    const test::ProgramResult rows = server.psql(fleet, "SELECT m.section, r.kind, count(DISTINCT r.period) FROM readings r "
                                                           "JOIN meters m ON m.id = r.meter_id GROUP BY 1, 2 ORDER BY 1, 2");
    EXPECT_EQ(rows.out, "house-a|current|1\nhouse-a|daily|1\nhouse-b|current|1\nhouse-b|daily|1\n") << rows.err;
    EXPECT_EQ(server.psql(fleet, "SELECT count(*) FROM runs WHERE ended IS NOT NULL").out, "2\n");
}

// Waits until `done` holds, for at most `limit`; whether it did.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A second run on a store another run is filling is refused at once with
// exit status 2, and the first one goes on; SQLite file and PostgreSQL alike.
TEST_F(CollectCommandTest, ASecondRunOnTheSameStoreIsRefusedAtOnce)
{
    const auto shared = test::PostgresServer::sharedOrOwn();
    test::PostgresServer& server = *shared;
    const std::string busy = test::PostgresServer::uniqueDatabaseName("busy");
    test::SimProcess sim({"--pace", "--speed", "9600"});
    test::SimProcess other;
    const std::string yesterday = yesterdayText();
    for (const bool postgres : {false, true}) {
        SCOPED_TRACE(postgres ? "postgresql" : "sqlite");
        if (postgres && !server.running()) {
            ADD_FAILURE() << "no PostgreSQL server: " << server.whyNot();
            continue;
        }
        const std::string database = postgres ? server.createDatabase(busy) : "";
        const std::vector<std::string> store = postgres ? std::vector<std::string>{"--store", database} : std::vector<std::string>{};
        const auto rows = [&] {
            return postgres ? server.psql(busy, "SELECT count(*) FROM readings").out : sql("SELECT count(*) FROM readings");
        };
        writeMeters("[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n");
        const pid_t first = start(store);
        ASSERT_GT(first, 0);
        EXPECT_TRUE(waitUntil([&] { return rows() > "0\n"; }));
        writeMeters("[house-b]\nport=" + other.portPath() + "\naddress=1\nprotocol=own\nread=daily\nsince=" + yesterday + "\n");
        const auto started = std::chrono::steady_clock::now();
        const test::ProgramResult second = collect(store);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
        EXPECT_EQ(second.exitCode, 2) << second.err;
        EXPECT_NE(second.err.find("занято другим сбором"), std::string::npos) << second.err;
        const int status = stopWith(first, SIGTERM);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 130);
        // Once the first has ended the store is free again.
        const test::ProgramResult after = collect(store);
        EXPECT_EQ(after.exitCode, 0) << after.err;
    }
}

// A database server that stops answering mid-run (its processes stopped)
// holds no thread for good: SIGTERM ends the run within 5 s with exit 130,
// and every period committed before is there once the server goes on.
TEST_F(CollectCommandTest, AStalledDatabaseServerDoesNotHoldTheRun)
{
    test::PostgresServer server;
    if (!server.running())
        GTEST_SKIP() << "no PostgreSQL server: " << server.whyNot();
    const std::string database = server.createDatabase("stalled");
    test::SimProcess sims[2];
    writeMeters("[house-a]\nport=" + sims[0].portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n"
                "[house-b]\nport=" + sims[1].portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n");
    const auto count = [&] { return server.psql("stalled", "SELECT count(*) FROM readings").out; };
    const pid_t run = start({"--store", database});
    ASSERT_GT(run, 0);
    ASSERT_TRUE(waitUntil([&] { return count() > "0\n"; }));
    const std::string committed = count();
    server.freeze(true);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // both workers now wait on the server
    const auto stopped = std::chrono::steady_clock::now();
    const int status = stopWith(run, SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    server.freeze(false);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Whole periods only, none of those committed before the stall lost.
    EXPECT_EQ(server.psql("stalled", "SELECT count(*) > 0, count(*) % 5 FROM readings").out, "t|0\n");
    EXPECT_GE(std::stoi(count()), std::stoi(committed));
}

}  // namespace
}  // namespace orvanic::collect
