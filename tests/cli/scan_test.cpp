/*
 * Runs the scan command against a simulator at address 17, taking the port from a QN.cfg written
 * in the working folder. A device found in the range is printed once, with every protocol it
 * answered. An empty range gives status 1 and a message on stderr. Bad ranges or options are usage
 * errors with status 2.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

// Writes QN.cfg with CRLF lines so scan, which gets no --port, takes the port from it.
void writeSettings(test::TempDir& dir, const std::string& port)
{
    dir.write("QN.cfg", "[Application]\r\nCommunication=" + port
                            + ";\r\nBitrate=9600;\r\nBits=8;\r\nProtocol=0;\r\nEnergy=0;\r\nLog=0;\r\n");
}

TEST(CliScan, PrintsTheDeviceFoundInTheRangeOnceWithItsProtocols)
{
    // A Modbus-only simulator is listed with modbus alone. One in auto mode answers both and still
    // gets a single line.
    for (const auto& [simProtocol, line] : {std::pair{"modbus", "17\tmodbus\tX-A40 1\t1234\n"},
                                            std::pair{"auto", "17\town,modbus\tX-A40 1\t1234\n"}}) {
        test::SimProcess sim({"--protocol", simProtocol}, "address 17\n");
        test::TempDir dir;
        writeSettings(dir, sim.portPath());
        const auto r = test::runProgram({ORVANIC_CLI_PATH, "scan", "--from", "15", "--to", "18"}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << simProtocol << ' ' << r.err;
        EXPECT_EQ(r.out, line) << simProtocol;
    }
}

TEST(CliScan, NothingFoundIsStatusOne)
{
    test::SimProcess sim({"--protocol", "own"}, "address 17\n");
    test::TempDir dir;
    writeSettings(dir, sim.portPath());
    // 18–19 leaves out address 17, so nothing is found.
    const auto r = test::runProgram({ORVANIC_CLI_PATH, "scan", "--from", "18", "--to", "19", "--protocol", "own"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Приборы не найдены.\n");
}

TEST(CliScan, BadArgumentsAreUsageErrors)
{
    test::TempDir dir;
    // Out-of-range, non-number and reversed bounds, an unknown protocol, --to with no value, and
    // --address, all refused.
    const std::vector<std::vector<std::string>> cases = {
        {"--from", "256"}, {"--to", "-1"}, {"--from", "x"}, {"--from", "20", "--to", "10"},
        {"--protocol", "rtu"}, {"--to"}, {"--address", "1"},
    };
    for (const auto& arguments : cases) {
        // The port does not exist, so status 2 rather than 1 shows the arguments were refused
        // before any port was opened.
        std::vector<std::string> args = {ORVANIC_CLI_PATH, "--port", (dir.path() / "ttyNone").string(), "scan"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const auto r = test::runProgram(args, dir.path());
        EXPECT_EQ(r.exitCode, 2) << arguments[0];
        EXPECT_FALSE(r.err.empty()) << arguments[0];
        EXPECT_EQ(r.out, "") << arguments[0];
    }
}

}  // namespace
}  // namespace orvanic
