// orvanic-cli convert: exit statuses, what is written, and memory that does
// not grow with the file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include "files/data_file_dates.h"
#include "files/data_file_format.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

constexpr double kDay2016 = 42705;  // 01.12.2016

// A daily file of `values` columns and a row for each date given.
std::string dataFile(std::size_t values, const std::vector<double>& rowDates)
{
    DataFileHead head{"X-A40 1", "5", {}, {}, kDailyArchive, {kDay2016, 0}, {kDay2016, 0}};
    for (std::size_t j = 0; j < values; ++j)
        head.fields.push_back(FieldRecord{"X" + std::to_string(j), 0});
    ByteWriter out;
    writeHead(out, head);
    for (double date : rowDates)
        writeRowRecord(out, date, std::vector<std::uint32_t>(values, 0x41480000));  // 12.5
    return out.text();
}

test::ProgramResult convert(const test::TempDir& dir, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"/usr/bin/timeout", "20", ORVANIC_CLI_PATH, "convert", "in.dat", "--csv", "out.csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::runProgram(args, dir.path());
}

TEST(Convert, ExitStatusesAndWhatIsWritten)
{
    struct Case {
        const char* what;
        std::string file;
        bool partial;
        int exitCode;
        const char* csvAfter;  // nullptr: the earlier CSV is kept
        const char* says;      // on stderr; nullptr: nothing
    };
    const Case cases[] = {
        {"good", dataFile(1, {kDay2016, kDay2016 + 1}), false, 0, "X-A40 1 5;\r\nDate;X0;\r\n01.12.2016;12.5;\r\n02.12.2016;12.5;\r\n", nullptr},
        {"no rows", dataFile(1, {}), false, 1, nullptr, "нет строк архива"},
        {"no rows, --partial", dataFile(1, {}), true, 1, nullptr, "нет строк архива"},
        {"bad date in row 2", dataFile(1, {kDay2016, 0, kDay2016}), false, 1, nullptr, "--partial"},
        {"bad date, --partial", dataFile(1, {kDay2016, 0, kDay2016}), true, 0, "X-A40 1 5;\r\nDate;X0;\r\n01.12.2016;12.5;\r\n", "повреждён"},
        {"last row cut, --partial", dataFile(1, {kDay2016, kDay2016}).substr(0, dataFile(1, {kDay2016, kDay2016}).size() - 1),
         true, 0, "X-A40 1 5;\r\nDate;X0;\r\n01.12.2016;12.5;\r\n", "обрезана"},
        {"missing file", "", false, 1, nullptr, "Не удалось открыть"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        if (!c.file.empty())
            dir.write("in.dat", c.file);
        dir.write("out.csv", "earlier");
        const auto result = convert(dir, c.partial ? std::vector<std::string>{"--partial"} : std::vector<std::string>{});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        std::string expected = c.csvAfter ? c.csvAfter : "earlier";
        // The date column's title is Windows-1251.
        if (c.csvAfter)
            expected.replace(expected.find("Date"), 4, "\xC4\xE0\xF2\xE0 \xE8 \xE2\xF0\xE5\xEC\xFF");
        EXPECT_EQ(test::readFile(dir.path() / "out.csv"), expected);
        if (c.says)
            EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        else
            EXPECT_EQ(result.err, "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.file.empty() ? 1 : 2) << "no temporary left";
    }
}

// A 22 MB file took some 400 MB when the whole table was held; rows now go
// through a block at a time.
TEST(Convert, MemoryDoesNotGrowWithTheFile)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the resident size says nothing here";
#endif
    test::TempDir dir;
    std::vector<double> dates(250'000);
    for (std::size_t r = 0; r < dates.size(); ++r)
        dates[r] = kDay2016 + static_cast<double>(r % 20000);
    dir.write("in.dat", dataFile(20, dates));
    const auto result = convert(dir);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "out.csv") > 250'000 * 20 * 5, true);
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "max RSS in KB";
}

// Ctrl-C used to be taken by the port's wake-up and ignored, as convert
// waits on no port: a big file then ran to its end.
TEST(Convert, ASignalStopsItWithoutAFile)
{
    test::TempDir dir;
    std::vector<double> dates(250'000, kDay2016);
    dir.write("in.dat", dataFile(20, dates));
    const std::string command = std::string(ORVANIC_CLI_PATH) + " convert in.dat --csv out.csv";
    const auto result =
        // The signal goes once the CSV's temporary file exists: the handler is in place by then, and a
        // background job of a script starts with SIGINT ignored until the program takes it.
        test::runProgram({"/bin/bash", "-c", command + " 2>err & p=$!; until ls out.csv.tmp-* >/dev/null 2>&1 || ! kill -0 $p 2>/dev/null; do sleep 0.02; done; "
                          "kill -INT $p; wait $p; echo $?"}, dir.path());
    EXPECT_EQ(result.out, "130\n");
    EXPECT_EQ(test::readFile(dir.path() / "err"), "Прервано; CSV не записан.\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "in.dat and err only";
}

// A FIFO as QN.cfg once hung every command.
TEST(Convert, SettingsFileThatIsAFifoIsSaidAndSkipped)
{
    test::TempDir dir;
    dir.write("in.dat", dataFile(1, {kDay2016}));
    ASSERT_EQ(::mkfifo((dir.path() / "QN.cfg").c_str(), 0600), 0);
    const auto result = convert(dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("QN.cfg"), std::string::npos) << result.err;
    EXPECT_EQ(test::splitLines(result.err).size(), 1u) << result.err;
}

}  // namespace
}  // namespace orvanic
