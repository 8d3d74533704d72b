/*
 * Runs the command-line program against the simulated device and checks the archive tables it
 * prints. It expects one row per period read, with message rows where an exchange failed or the
 * device had no data. An unknown archive kind is refused, and a port that vanishes ends the read
 * without leaving output files. For each select fault, no row may carry a record of another
 * period. Rows are compared by their first tab-separated cell, and in the fault case also by the
 * record's own hour and date in the last two cells.
 */
#include <gtest/gtest.h>

#include "support/archive_select_faults.h"
#include "support/run_program.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

// Keeps each line's first tab-separated cell, or the whole line when it has no tab.
std::vector<std::string> firstCells(const std::string& text)
{
    std::vector<std::string> out = test::splitLines(text);
    for (std::string& line : out)
        line = line.substr(0, line.find('\t'));
    return out;
}

TEST(CliArchive, OneRowPerExchangeWithMessageRows)
{
    test::SimProcess sim({}, "fault period=05.03.2017/02 times=1 crc\nfault period=05.03.2017/04 nodata\n");
    test::TempDir dir;
    const auto hourly = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "archive", "hourly", "--from", "05.03.2017",
                                          "--to", "05.03.2017", "--hours", "0-5"},
                                         dir.path());
    ASSERT_EQ(hourly.exitCode, 0) << hourly.err;
    // The CRC fault on hour 02 strikes once: its message row comes first, and the hour is still
    // read. Hour 04, with no data, is replaced by a message row.
    EXPECT_EQ(firstCells(hourly.out),
              (std::vector<std::string>{"Дата и время", "00:05.03.2017", "01:05.03.2017", "Ошибка CRC", "02:05.03.2017",
                                        "03:05.03.2017", " - данные отсутствуют", "05:05.03.2017"}));
    EXPECT_NE(hourly.out.find("00:05.03.2017\t1305\t2305\t3305\t01:00:00\tОбрыв\n"), std::string::npos) << hourly.out;

    const auto monthly = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", "modbus", "archive", "monthly",
                                           "--from", "15.01.2017", "--to", "10.03.2017"},
                                          dir.path());
    ASSERT_EQ(monthly.exitCode, 0) << monthly.err;
    EXPECT_EQ(firstCells(monthly.out), (std::vector<std::string>{"Дата и время", "255.01.2017", "255.02.2017", "255.03.2017"}));
    EXPECT_NE(monthly.out.find("255.02.2017\t1200\t2200\t3200\t24:00:00\t\t0\t217\n"), std::string::npos) << monthly.out;

    // A weekly archive is not accepted, and the program ends with status 2.
    EXPECT_EQ(test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "archive", "weekly", "--from", "01.01.2017", "--to",
                                "02.01.2017"},
                               dir.path())
                  .exitCode,
              2);
}

// A port that goes away ends the read with a message and writes no files
// that would pass for the whole range.
TEST(CliArchive, APortThatGoesAwayEndsTheRead)
{
    // The fourth request gets no answer and the port goes. Hours 00 and 01 were read, 02 shows as
    // having no data, and the error goes to stderr.
    test::SimProcess sim({}, "fault request=4 silent vanish\n");
    test::TempDir dir;
    const auto read = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "archive", "hourly", "--from", "05.03.2017",
                                        "--to", "05.03.2017", "-o", "day.dat", "--csv", "day.csv"},
                                       dir.path());
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_EQ(read.err, "Устройство не отвечает.\n");
    EXPECT_EQ(firstCells(read.out), (std::vector<std::string>{"Дата и время", "00:05.03.2017", "01:05.03.2017",
                                                              "02:05.03.2017 - данные отсутствуют"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "day.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "day.csv"));
}

// Splits a line at every tab and keeps empty cells: a, tab, tab, b gives three cells, the middle
// one empty.
std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(line.substr(start, tab - start));
    out.push_back(line.substr(start));
    return out;
}

// A Modbus read whose select did not take gets another period's record: the
// period is asked again, and no row holds the record as its own, by the
// record's own "Час архива" and "Дата архива".
class CliArchiveSelectFaults : public testing::TestWithParam<test::SelectFault> {};

TEST_P(CliArchiveSelectFaults, NoRowHoldsAnotherPeriodsRecord)
{
    const test::SelectFault& f = GetParam();
    test::SimProcess sim({"--protocol", "modbus"}, f.scenario);
    test::TempDir dir;
    const auto read = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", "modbus", "archive", "hourly",
                                        "--from", "05.03.2017", "--to", "05.03.2017", "--hours", "10-12"},
                                       dir.path());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    std::vector<std::string> expected = {"Дата и время"};
    expected.insert(expected.end(), f.rows.begin(), f.rows.end());
    EXPECT_EQ(firstCells(read.out), expected);
    const std::vector<std::string> lines = test::splitLines(read.out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = cells(lines[i]);
        if (row.size() == 1)
            continue;  // a message row
        ASSERT_GE(row.size(), 3u) << lines[i];
        // The record's hour is the second-to-last cell and must equal the row's hour without a
        // leading zero: a row starting "10:" needs "10". The last cell must be the date the record
        // holds for that day.
        EXPECT_EQ(row[row.size() - 2], std::to_string(std::stoi(row[0].substr(0, 2)))) << lines[i];
        EXPECT_EQ(row.back(), "50317") << lines[i];
    }
}

// Each fault's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Modbus, CliArchiveSelectFaults, testing::ValuesIn(test::selectFaults()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace orvanic
