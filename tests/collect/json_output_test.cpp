#include <gtest/gtest.h>

#include <fcntl.h>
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
        {"/dev/full", true, "Не удалось записать в файл JSON «/dev/full»: нет места на диске"},
    };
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

}  // namespace
}  // namespace orvanic::collect
