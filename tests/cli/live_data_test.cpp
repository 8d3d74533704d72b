/*
 * Reads live data through the CLI against the device simulator: current rows, the device clock,
 * screen rows, and setting the clock. Rows are checked by pattern because the simulator's values
 * and clock move between polls and runs. A bad date or a zero count must give status 2, and
 * set-clock without arguments must leave the device within two seconds of the computer's time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <regex>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

TEST(CliLiveData, CurrentRowsAndClockOverBothProtocols)
{
    // The simulator's clock starts on a leap day, which the clock command must read back.
    test::SimProcess sim({}, "clock 29.02.2024 13:05:00\n");
    test::TempDir dir;
    for (const char* protocol : {"own", "modbus"}) {
        const bool modbus = std::string(protocol) == "modbus";
        const auto current = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", protocol, "current", "--count", "3"},
                                              dir.path());
        ASSERT_EQ(current.exitCode, 0) << current.err;
        const auto rows = test::splitLines(current.out);
        // The header plus the three rows asked for.
        ASSERT_EQ(rows.size(), 4u) << current.out;
        // The Modbus header has two more columns than the own-protocol one.
        EXPECT_EQ(rows[0], std::string("Дата и время\tW1 [ГДж]\tV1 [м3]\tT1 [°С]\ttраб\tСтатус")
                               + (modbus ? "\tТекущий час запроса\tСчетчик опросов датчика" : ""));
        // Values move on by half a unit a poll; the status bit comes and goes.
        const std::regex row(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\t\d+(\.5)?\t.*)");
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_TRUE(std::regex_match(rows[i], row)) << rows[i];
        // Over three polls the status shows on one or two rows, never none and never all.
        const auto withStatus = std::count_if(rows.begin() + 1, rows.end(), [](const std::string& r) { return r.find("\tОбрыв") != std::string::npos; });
        EXPECT_GE(withStatus, 1) << current.out;
        EXPECT_LE(withStatus, 2) << current.out;

        const auto clock = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", protocol, "clock"}, dir.path());
        ASSERT_EQ(clock.exitCode, 0) << clock.err;
        // Only the tens of seconds are fixed, as the clock runs on between runs.
        EXPECT_TRUE(std::regex_match(clock.out, std::regex("29\\.02\\.2024 13:05:0\\d\n"))) << clock.out;
    }
}

// Noise before a Modbus clock answer shifts its bytes into another valid
// date and time (10.06.2003 17:00:05 here); a garbled answer is refused.
TEST(CliLiveData, GarbledClockAnswerIsNoClock)
{
    test::SimProcess sim({}, "clock 05.03.2017 10:05:00\nfault request=1 garbage=1\n");
    test::TempDir dir;
    const auto clock = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", "modbus", "clock"}, dir.path());
    EXPECT_EQ(clock.exitCode, 1);
    EXPECT_EQ(clock.out, "");
    EXPECT_EQ(clock.err, "Ошибка CRC\n");
}

TEST(CliLiveData, SetClockAndScreen)
{
    test::SimProcess sim({"--protocol", "modbus"});
    test::TempDir dir;
    const std::string port = sim.portPath();
    auto run = [&](std::vector<std::string> args) {
        // Port and protocol go before the command words given by each call.
        args.insert(args.begin(), {ORVANIC_CLI_PATH, "--port", port, "--protocol", "modbus"});
        return test::runProgram(args, dir.path());
    };
    EXPECT_EQ(run({"set-clock", "16.10.2016", "16:16:16"}).exitCode, 0);
    // The same ten-second window, allowing for the time between the two runs.
    EXPECT_TRUE(std::regex_match(run({"clock"}).out, std::regex("16\\.10\\.2016 16:16:1\\d\n")));
    // Month 13 is refused as a usage error.
    EXPECT_EQ(run({"set-clock", "31.13.2016", "16:16:16"}).exitCode, 2);

    const auto screen = run({"screen", "--count", "2"});
    ASSERT_EQ(screen.exitCode, 0) << screen.err;
    const auto rows = test::splitLines(screen.out);
    ASSERT_EQ(rows.size(), 3u);
    // From the first screen row to the second, each value rises by 0.25, the hour field goes from
    // 02:00:00 to 04:00:00, and the last column goes from 0 to 1.
    EXPECT_NE(rows[1].find("\t1000\t2000\t3000\t02:00:00\t\t16\t0"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("\t1000.25\t2000.25\t3000.25\t04:00:00\t\t16\t1"), std::string::npos) << rows[2];
    // A count of zero is refused with status 2.
    EXPECT_EQ(run({"current", "--count", "0"}).exitCode, 2);

    // Without a date and time: the computer's, as it was when the frame went
    // (last, as the screen rows above carry the device's hour).
    const auto setNow = run({"set-clock"});
    ASSERT_EQ(setNow.exitCode, 0) << setNow.err;
    // Taken after set-clock returned; the device time read next must be within 2 s of it.
    const std::time_t readAt = std::time(nullptr);
    const auto clock = run({"clock"});
    std::tm device{};
    ASSERT_TRUE(strptime(clock.out.c_str(), "%d.%m.%Y %H:%M:%S", &device)) << clock.out;
    // Set to -1 so mktime works out daylight saving itself instead of taking the 0 from device{}.
    device.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&device), readAt)), 2.0) << clock.out;
}

}  // namespace
}  // namespace orvanic
