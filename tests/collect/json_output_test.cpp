#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collect/json_output.h"
#include "collect/json_row.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic::collect {
namespace {

using std::chrono::milliseconds;

CollectedRow row(const std::string& meter, const std::string& period, double energy)
{
    CollectedRow r;
    r.meter = meter;
    r.deviceNumber = "1234";
    r.kind = ReadKind::Daily;
    r.period = period;
    r.values = {{"W1 [ГДж]", energy, ""}};
    return r;
}

// Each line is in the file as soon as write() returns, before finish(), for
// a reader following the file; a second run adds to what the first wrote.
TEST(JsonOutput, EachRowIsInTheFileAtOnceAndRunsAppend)
{
    test::TempDir dir;
    const auto file = dir.path() / "rows.jsonl";
    const std::vector<CollectedRow> rows = {row("a", "2026-11-01T00:00:00", 1.5), row("b", "2026-11-02T00:00:00", 2),
                                            row("c", "2026-11-03T00:00:00", 3.25)};
    std::string expected;
    {
        JsonOutput output(file);
        ASSERT_EQ(output.failure(), std::nullopt);
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_TRUE(output.write(rows[k]));
            expected += jsonLine(rows[k]) + '\n';
            EXPECT_EQ(test::readFile(file), expected);
        }
        EXPECT_TRUE(output.finish(milliseconds(0)));
    }
    JsonOutput again(file);
    ASSERT_TRUE(again.write(rows[2]));
    expected += jsonLine(rows[2]) + '\n';
    EXPECT_EQ(test::readFile(file), expected);
    EXPECT_TRUE(again.finish(milliseconds(0)));
    EXPECT_EQ(again.failure(), std::nullopt);
}

TEST(JsonOutput, DashIsTheStandardOutput)
{
    test::TempDir dir;
    const auto file = dir.path() / "stdout";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    bool written = false, finished = false;
    {
        JsonOutput output("-");
        written = output.write(row("a", "2026-11-01T00:00:00", 1));
        // Not waiting for the end: what a pipe reader sees now.
        const std::string seen = test::readFile(file);
        finished = output.finish(milliseconds(0));
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        EXPECT_EQ(seen, jsonLine(row("a", "2026-11-01T00:00:00", 1)) + '\n');
    }
    EXPECT_TRUE(written);
    EXPECT_TRUE(finished);
}

// A file that cannot be opened fails the output before any row; one that
// cannot be written fails it on the row that hits it, and every row after.
TEST(JsonOutput, FilesThatCannotBeOpenedOrWritten)
{
    test::TempDir dir;
    struct Case {
        std::filesystem::path file;
        bool opens;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {dir.path() / "no-such-folder" / "rows.jsonl", false,
         "Не удалось открыть файл JSON «" + (dir.path() / "no-such-folder" / "rows.jsonl").string()
             + "»: нет такого файла или папки"},
        {dir.path(), false, "Не удалось открыть файл JSON «" + dir.path().string() + "»: это папка"},
        // A device or a FIFO is no file of lines; a FIFO would hold the open for good.
        {"/dev/full", false, "Не удалось открыть файл JSON «/dev/full»: это не обычный файл (канал или устройство)"},
        {dir.path() / "fifo", false,
         "Не удалось открыть файл JSON «" + (dir.path() / "fifo").string() + "»: это не обычный файл (канал или устройство)"},
    };
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        JsonOutput output(c.file);
        EXPECT_EQ(output.failure().has_value(), !c.opens);
        EXPECT_FALSE(output.write(row("a", "2026-11-01T00:00:00", 1)));
        EXPECT_FALSE(output.write(row("a", "2026-11-02T00:00:00", 2)));
        EXPECT_FALSE(output.finish(milliseconds(0)));
        EXPECT_EQ(output.failure(), c.failure);
    }
}

// A line is in the file whole or not at all: the one a full disk cuts short
// is taken back, and a torn last line an earlier run left is cut off, so
// every line a reader finds is a whole object.
TEST(JsonOutput, ALineIsWrittenWholeOrNotAtAll)
{
    test::TempDir dir;
    const auto file = dir.path() / "rows.jsonl";
    const CollectedRow first = row("a", "2026-11-01T00:00:00", 1.5);
    const std::string firstLine = jsonLine(first) + '\n';
    const std::string torn = jsonLine(row("b", "2026-11-02T00:00:00", 2)).substr(0, 20);
    dir.write("rows.jsonl", firstLine + torn);

    // The file size limit stands in for a full disk: a write past it is cut
    // short, the next one fails.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = firstLine.size() * 2 + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool fitted = false, overflowed = true;
    std::string failure;
    {
        JsonOutput output(file);
        fitted = output.write(first);
        overflowed = output.write(row("c", "2026-11-03T00:00:00", 3));
        failure = output.failure().value_or("");
        output.finish(milliseconds(0));
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_TRUE(fitted);
    EXPECT_FALSE(overflowed);
    EXPECT_EQ(failure.rfind("Не удалось записать в файл JSON «" + file.string() + "»: ", 0), 0u) << failure;
    EXPECT_EQ(test::readFile(file), firstLine + firstLine);
}

}  // namespace
}  // namespace orvanic::collect
