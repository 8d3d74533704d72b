// What orvanic-cli's exit status and stderr say when a command does not get
// what it asked for, and that a stopped command leaves the port usable.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

#include "link/link.h"
#include "support/run_program.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

using Clock = std::chrono::steady_clock;
using Args = std::vector<std::string>;

// One command that must fail: scenario is fed to the simulator, args follow --port, and errorPart
// only has to appear somewhere in stderr. PrintTo makes gtest show the name instead of dumping the
// struct.
struct Refusal {
    const char* name;
    std::string scenario;
    Args args;  // after --port
    int exitCode;
    std::string errorPart;  // a piece of stderr
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

// Shared by all three identify cases, so the message stays the same whether the device answers
// with no data, fails over Modbus, or gives a description without number and name.
const std::string kNoDescription = "Прибор не сообщил свой номер и название";
// Expected for both a calendar date that does not exist (31.02, 29.02.2023) and a year outside
// 2000–2099, in archive and set-clock alike.
const std::string kDateRule = "Прибор хранит только существующие даты 2000–2099 годов.";

// Cases with status 1 fail after the device was asked, and those with status 2 are refused on
// their arguments. Example: CurrentWithTwoCrcRows faults requests 2 and 4 of a three-row poll, so
// the message counts 2 rows of 3.
const Refusal kRefusals[] = {
    {"IdentifyOwnNoData", "fault request=1 nodata\n", {"identify"}, 1, kNoDescription},
    {"IdentifyModbusException", "fault request=1 nodata\n", {"--protocol", "modbus", "identify"}, 1, kNoDescription},
    {"IdentifyWithoutNumberAndName", "description ||W1|S|a\n", {"identify"}, 1, kNoDescription},
    {"CurrentWithACrcRow", "fault request=3 crc\n", {"current", "--count", "2"}, 1, "Ошибка CRC\n"},
    {"CurrentWithTwoCrcRows", "fault request=2 crc\nfault request=4 crc\n", {"current", "--count", "3"}, 1,
     "Ошибка CRC (строк с сообщениями: 2 из 3)\n"},
    {"ScreenWithANoDataRow", "fault request=2 nodata\n", {"screen"}, 1, " - данные отсутствуют\n"},
    {"ArchiveWithoutAnyData", "fault period=05.03.2017 nodata\nfault period=06.03.2017 nodata\n",
     {"archive", "daily", "--from", "05.03.2017", "--to", "06.03.2017"}, 1, "ни за один период"},
    {"ArchiveDayThatDoesNotExist", "", {"archive", "daily", "--from", "31.02.2024", "--to", "01.03.2024"}, 2, kDateRule},
    {"ArchiveBefore2000", "", {"archive", "daily", "--from", "31.12.1999", "--to", "01.01.2000"}, 2, kDateRule},
    {"ArchiveAfter2099", "", {"archive", "monthly", "--from", "01.12.2099", "--to", "01.01.2100"}, 2, kDateRule},
    {"SetClockDayThatDoesNotExist", "", {"set-clock", "29.02.2023", "10:00:00"}, 2, kDateRule},
    {"SetClockAfter2099", "", {"set-clock", "01.01.2100", "00:00:00"}, 2, kDateRule},
    {"SetClockNotTaken", "fault request=1 silent\n", {"set-clock", "16.10.2016", "16:16:16"}, 1, "Часы прибора не установлены"},
    {"DataFileNamedOnlyBySuffix", "", {"archive", "daily", "--from", "05.03.2017", "--to", "05.03.2017", "-o", ".dat"}, 2,
     "Имя файла не задано"},
    {"DataFileInAMissingFolder", "", {"archive", "daily", "--from", "05.03.2017", "--to", "05.03.2017", "-o", "no/such/a.dat"}, 2,
     "Папки «no/such» нет"},
    {"CsvFileThatIsAFolder", "", {"archive", "daily", "--from", "05.03.2017", "--to", "05.03.2017", "--csv", "folder.csv"}, 2,
     "это папка"},
    {"ConvertCsvInAMissingFolder", "", {"convert", "in.dat", "--csv", "no/such.csv"}, 2, "Папки «no» нет"},
    {"CsvFileEmptyName", "", {"archive", "daily", "--from", "05.03.2017", "--to", "05.03.2017", "--csv", ""}, 2,
     "Имя файла не задано"},
};

// Its instances are made by INSTANTIATE_TEST_SUITE_P below, one per kRefusals entry.
class CliRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CliRefusals, ExitNonZeroWithTheReason)
{
    const Refusal& c = GetParam();
    test::TempDir dir;
    // The simulator writes every request it gets to the file "requests", which the status-2 check
    // below reads.
    test::SimProcess sim({"--record", (dir.path() / "requests").string()}, c.scenario);
    // Made for every case, though only CsvFileThatIsAFolder names it. Relative output paths
    // resolve in dir because the program runs there.
    std::filesystem::create_directory(dir.path() / "folder.csv");
    Args args = {ORVANIC_CLI_PATH, "--port", sim.portPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = test::runProgram(args, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
    // A refusal is a single stderr line, so the CRC count or date rule must not spread over
    // several lines.
    EXPECT_EQ(test::splitLines(result.err).size(), 1u) << "one line: " << result.err;
    // Status 2 means the arguments were refused. The recorded request file must then be empty:
    // nothing was sent before the check.
    if (c.exitCode == 2) {
        EXPECT_EQ(std::filesystem::file_size(dir.path() / "requests"), 0u) << "refused before anything is sent";
    }
}

// Each case is named from Refusal::name, so a failure names the case that failed.
INSTANTIATE_TEST_SUITE_P(Cli, CliRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CliExitStatus, DataRowsAndASetClockThatTookExitZero)
{
    // Only the first of the two days has no data, so the archive read still has one period with
    // data and ends with status 0.
    test::SimProcess sim({}, "fault period=05.03.2017 nodata\n");
    test::TempDir dir;
    const Args port = {ORVANIC_CLI_PATH, "--port", sim.portPath()};
    auto run = [&](Args args) {
        args.insert(args.begin(), port.begin(), port.end());
        return test::runProgram(args, dir.path());
    };
    // One period with data is a reading, its message rows included.
    const auto archive = run({"archive", "daily", "--from", "05.03.2017", "--to", "06.03.2017"});
    EXPECT_EQ(archive.exitCode, 0) << archive.err;
    EXPECT_NE(archive.out.find(" - данные отсутствуют"), std::string::npos);
    // 29.02.2024 is a leap day and is accepted, unlike 29.02.2023 in kRefusals.
    const auto setClock = run({"set-clock", "29.02.2024", "23:59:59"});
    EXPECT_EQ(setClock.exitCode, 0) << setClock.err;
    const std::string clock = run({"clock"}).out;
    // The device clock may tick past midnight between set-clock and clock, so either the same
    // second or the first seconds of 01.03.2024 pass.
    EXPECT_TRUE(clock == "29.02.2024 23:59:59\n" || clock.starts_with("01.03.2024 00:00:0")) << clock;
}

TEST(CliExitStatus, ALogThatCannotBeWrittenIsToldOnceAndTheExchangeGoesOn)
{
    test::SimProcess sim;
    test::TempDir dir;
    // A folder where the log file goes, so the log cannot be opened for writing.
    std::filesystem::create_directory(dir.path() / "QN.log");
    const auto result =
        test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--log", "current", "--count", "2"}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A header plus the two rows asked for by --count 2.
    EXPECT_EQ(test::splitLines(result.out).size(), 3u);
    EXPECT_EQ(result.err, "Не удалось записать журнал обмена «QN.log»; обмен продолжается без него.\n");
}

// One endless-answer case: the same fault scenario over each protocol.
struct Endless {
    const char* name;
    std::string scenario;
    const char* protocol;
    friend void PrintTo(const Endless& e, std::ostream* os) { *os << e.name; }
};

// Plain "stream" and "stream=3000" faults, each run over own and over modbus.
const Endless kEndless[] = {
    {"OwnStream", "fault request=2 stream\n", "own"},
    {"ModbusStream", "fault request=2 stream\n", "modbus"},
    {"OwnDribble", "fault request=2 stream=3000\n", "own"},
    {"ModbusDribble", "fault request=2 stream=3000\n", "modbus"},
};

class CliEndlessAnswers : public ::testing::TestWithParam<Endless> {};

// A line that never stops ends the poll at the answer limit: a "Ошибка CRC"
// row, exit 1, and no more memory than any other run.
TEST_P(CliEndlessAnswers, EndAtTheLimit)
{
    const Endless& c = GetParam();
    test::SimProcess sim({"--pace"}, c.scenario);
    test::TempDir dir;
    // What any run of the program takes (its libraries loaded), to compare with.
    test::runProgram({ORVANIC_CLI_PATH, "--help"}, dir.path());
    // With RUSAGE_CHILDREN, ru_maxrss is the largest peak (in kilobytes on Linux) of any child
    // waited for so far. Read right after --help, it is the baseline.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const long anyRun = usage.ru_maxrss;
    const auto start = Clock::now();
    const auto result = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", c.protocol, "current"}, dir.path());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Ошибка CRC\n");
    // The CRC error is also the last row on stdout, not only the message on stderr.
    EXPECT_EQ(test::splitLines(result.out).back(), "Ошибка CRC");
    // The run's time limit comes from the link's own answerTimeLimit and receivePauseMs, so the
    // test follows any change to them.
    const double limit = std::chrono::duration<double>(answerTimeLimit(9600, receivePauseMs(19200, 9600))).count();
    // The whole run, its start and the identification included: a loaded
    // machine under the sanitizers adds seconds, an endless read adds no end.
    EXPECT_LT(seconds, limit * 1.5);
    // Read again, it is the larger of the --help peak and this run's peak. The run passes if it
    // stays under the baseline plus 8 * 1024 KB, i.e. 8 MiB.
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, anyRun + 8 * 1024) << "kilobytes, against " << anyRun << " for --help";
}

INSTANTIATE_TEST_SUITE_P(Cli, CliEndlessAnswers, ::testing::ValuesIn(kEndless),
                         [](const auto& param) { return std::string(param.param.name); });

// Signals and a closed stdout end the command through its own path, which
// lifts the port's exclusive mode: the next run can open the port.
TEST(CliExitStatus, SignalsAndAClosedStdoutReleaseThePort)
{
    test::SimProcess sim({"--pace"});
    test::TempDir dir;
    // Shell command strings, since each stop needs bash job control or a pipeline.
    const std::string cli = std::string(ORVANIC_CLI_PATH) + " --port " + sim.portPath();
    const std::string longRead = cli + " archive hourly --from 01.01.2017 --to 31.12.2017 -o year.dat";
    // HUP and QUIT go to the background run after 1 s. For PIPE, head exits after one line. Each
    // script echoes the program's own status; PIPESTATUS[0] takes it from the first stage of the
    // pipe.
    const std::pair<std::string, std::string> stops[] = {
        {"HUP", longRead + " >/dev/null 2>&1 & p=$!; sleep 1; kill -HUP $p; wait $p; echo $?"},
        {"QUIT", longRead + " >/dev/null 2>&1 & p=$!; sleep 1; kill -QUIT $p; wait $p; echo $?"},
        {"PIPE", longRead + " 2>/dev/null | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"},
    };
    for (const auto& [name, script] : stops) {
        SCOPED_TRACE(name);
        const auto start = Clock::now();
        const auto stopped = test::runProgram({"/bin/bash", "-c", script}, dir.path());
        // A stop must end the run within 10 s, well short of the year of hourly periods.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
        // A stopped run must not pass for a success. The second check makes sure the shell did
        // echo a status.
        EXPECT_NE(stopped.out, "0\n");
        EXPECT_NE(stopped.out, "") << stopped.err;
        // The output file of an unfinished read must not be left behind.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "year.dat")) << "no partial file";
        // The answer to the request given up may still be on its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Opening the same port again succeeds only if the stopped run released it.
        const auto next = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "identify"}, dir.path());
        EXPECT_EQ(next.exitCode, 0) << next.err;
    }
}

}  // namespace
}  // namespace orvanic
