// The memory and time `orvanic-cli convert` takes for a big data file: it
// writes a file of ROWS daily rows x 20 value columns (2,380,000 rows, about
// 200 MB, unless given), converts it to CSV and prints the child's maximum
// resident size, as /usr/bin/time -v would.
// Run: build/bench/bench_convert_memory [ROWS]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/data_file_bytes.h"
#include "files/data_file_dates.h"
#include "files/data_file_format.h"

using namespace orvanic;

namespace {

// The file gets 20 value columns, each titled with a "V" name and a unit, and every value in every
// row is the same word.
constexpr int kColumns = 20;
constexpr std::int32_t kFirstDay = 36526;  // 01.01.2000
constexpr std::int32_t kDays = 36000;      // dates stay within 2000..2099
// Rows are encoded into one ByteWriter and flushed to the stream every 10,000 rows, so the writer
// holds at most one block however large ROWS is.
constexpr long kRowsPerBlock = 10000;

void writeDataFile(const std::filesystem::path& file, long rows)
{
    // The head declares a date range of exactly kDays days from kFirstDay, which the cycling row
    // dates below never leave.
    DataFileHead head{"X-A40 1", "5", {}, {}, kDailyArchive, {kFirstDay, 0}, {kFirstDay + kDays - 1, 0}};
    for (int j = 0; j < kColumns; ++j)
        head.fields.push_back(FieldRecord{"V" + std::to_string(j) + " [\xEC\x33]", 0});  // "[м3]" in Windows-1251
    std::ofstream out(file, std::ios::binary);
    ByteWriter bytes;
    writeHead(bytes, head);
    const std::vector<std::uint32_t> words(kColumns, 0x41200000u);  // 10.0 as a single
    for (long r = 0; r < rows; ++r) {
        // Row dates cycle through r % kDays, so more rows than days repeat dates instead of
        // running past the head's range: row 36,000 is dated kFirstDay again.
        writeRowRecord(bytes, kFirstDay + static_cast<double>(r % kDays), words);
        // A block is written when its 10,000th row is added or when the last row is, so a final
        // partial block is not lost; clearing the buffer afterwards starts the next block empty.
        if ((r + 1) % kRowsPerBlock == 0 || r + 1 == rows) {
            out.write(bytes.text().data(), static_cast<std::streamsize>(bytes.text().size()));
            bytes.text().clear();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Without an argument the file gets 2,380,000 rows; atol yields 0 for a non-number, which
    // writes a head with no rows.
    const long rows = argc > 1 ? std::atol(argv[1]) : 2'380'000;
    // The folder name carries the process id, so two runs at once do not share files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench-convert-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path dataFile = folder / "big.dat";
    writeDataFile(dataFile, rows);

    const auto start = std::chrono::steady_clock::now();
    // Timing starts before fork, so the wall time includes starting the child as well as the
    // conversion.
    const pid_t child = ::fork();
    // The child changes into the folder so the relative names big.dat and big.csv resolve there,
    // then replaces itself with the CLI.
    if (child == 0) {
        ::chdir(folder.c_str());
        ::execl(ORVANIC_CLI_PATH, ORVANIC_CLI_PATH, "convert", "big.dat", "--csv", "big.csv", static_cast<char*>(nullptr));
        // This runs only if execl returns, that is, fails; _Exit skips the stdio flushing that
        // would repeat the parent's buffered output.
        std::_Exit(127);
    }
    int status = 0;
    // wait4 fills this with the child's own resource use, so ru_maxrss is the converter's peak and
    // not the benchmark's.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("data file      %.1f MB, %ld rows x %d value columns\n",
                static_cast<double>(std::filesystem::file_size(dataFile)) / 1e6, rows, kColumns);
    std::printf("CSV            %.1f MB\n", static_cast<double>(std::filesystem::file_size(folder / "big.csv")) / 1e6);
    // A child killed by a signal has no exit code and prints as -1.
    std::printf("exit status    %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    std::printf("max resident   %.1f MB (target < 64 MB)\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("wall time      %.1f s\n", seconds);
    std::filesystem::remove_all(folder);
    // The benchmark fails unless the converter exited normally with code 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
