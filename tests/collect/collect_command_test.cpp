// orvanic-cli collect as a scheduled job runs it: its exit status, and a
// store that survives the process being killed at any moment.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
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

    // Starts a collection of meters.ini, sends `signal` after `delay` and
    // gives the wait status.
    int killedAfter(std::chrono::milliseconds delay, int signal)
    {
        std::vector<std::string> args = {ORVANIC_CLI_PATH, "collect", "meters.ini"};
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
        if (spawned != 0)
            return -1;
        std::this_thread::sleep_for(delay);
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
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
              "1|1|" + isoText(first.date, {}) + "\n");
    EXPECT_GE(sql("SELECT max(period) FROM readings"), isoText(lastEnded.date, {lastEnded.hour, 0, 0}));
}

// Ctrl-C or SIGTERM ends a run after the period in flight, not after the
// range, and says so by its exit status.
TEST_F(CollectCommandTest, AStopEndsTheRunAtOnce)
{
    test::SimProcess sim({"--pace", "--speed", "9600"});
    writeMeters("[house-a]\nport=" + sim.portPath() + "\naddress=1\nprotocol=own\nread=hourly\nsince=01.01.2020\n");
    const auto started = std::chrono::steady_clock::now();
    const int status = killedAfter(std::chrono::milliseconds(500), SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(sql("SELECT count(*) > 0, count(*) % 5 FROM readings; SELECT count(*) FROM run_results WHERE failure = 'Прервано.'"),
              "1|0\n1\n");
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
    test::PostgresServer server;
    if (!server.running())
        GTEST_SKIP() << "no PostgreSQL server: " << server.whyNot();
    const std::string database = server.createDatabase("fleet");  // its address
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
    const test::ProgramResult rows = server.psql("fleet", "SELECT m.section, r.kind, count(DISTINCT r.period) FROM readings r "
                                                           "JOIN meters m ON m.id = r.meter_id GROUP BY 1, 2 ORDER BY 1, 2");
    EXPECT_EQ(rows.out, "house-a|current|1\nhouse-a|daily|1\nhouse-b|current|1\nhouse-b|daily|1\n") << rows.err;
    EXPECT_EQ(server.psql("fleet", "SELECT count(*) FROM runs WHERE ended IS NOT NULL").out, "2\n");
}

}  // namespace
}  // namespace orvanic::collect
