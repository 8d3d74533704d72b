// Several simulated devices on the simulator's one line, as on an RS-485 bus:
// each answers at its own address only, under its own number, and keeps its
// own request count. Read with the command-line reader, so the program's own
// addressing is what picks a device out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

// The first line of `identify`: "Номер\t<device number>".
std::string numberLine(const std::string& number) { return "Номер\t" + number + "\n"; }

test::ProgramResult identify(const test::SimProcess& sim, const std::vector<std::string>& cliOptions, int address)
{
    test::TempDir dir;
    std::vector<std::string> args = {ORVANIC_CLI_PATH, "--port", sim.address(), "--address", std::to_string(address)};
    args.insert(args.end(), cliOptions.begin(), cliOptions.end());
    args.push_back("identify");
    return test::runProgram(args, dir.path());
}

struct BusLine {
    const char* name;
    std::vector<std::string> simOptions;
    std::vector<std::string> cliOptions;
    friend void PrintTo(const BusLine& c, std::ostream* os) { *os << c.name; }
};

const BusLine kLines[] = {
    {"Pty", {}, {}},
    {"PtyModbus", {}, {"--protocol", "modbus"}},
    {"Tcp", {"--tcp", "0"}, {}},
    {"ModbusTcp", {"--modbus-tcp", "0"}, {"--protocol", "modbus"}},
};

class SimBus : public ::testing::TestWithParam<BusLine> {};

TEST_P(SimBus, EachDeviceAnswersAtItsOwnAddressOnlyUnderItsOwnNumber)
{
    // Numbers count on from the description's unless given.
    test::SimProcess sim(GetParam().simOptions, "device 17\ndevice 18\ndevice 40 5678\n");
    const struct {
        int address;
        std::string number;
    } devices[] = {{17, "1234"}, {18, "1235"}, {40, "5678"}, {18, "1235"}, {17, "1234"}};
    for (const auto& d : devices) {
        const test::ProgramResult r = identify(sim, GetParam().cliOptions, d.address);
        EXPECT_EQ(r.exitCode, 0) << d.address << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), numberLine(d.number)) << d.address;
    }

    // An address without a device stays silent.
    const test::ProgramResult nobody = identify(sim, GetParam().cliOptions, 19);
    EXPECT_NE(nobody.exitCode, 0);
    EXPECT_EQ(nobody.err, "Устройство не отвечает.\n");
    EXPECT_EQ(nobody.out, "");
    EXPECT_EQ(sim.requestsHeard(), 5);
}

INSTANTIATE_TEST_SUITE_P(Sim, SimBus, ::testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SimBusFaults, EachDeviceCountsItsOwnRequests)
{
    // Every device's first request goes unanswered: one count for the line
    // would silence only the first device asked.
    test::SimProcess sim({}, "device 1\ndevice 2\nfault request=1 silent\n");
    for (int address : {1, 2}) {
        EXPECT_NE(identify(sim, {}, address).exitCode, 0) << address;
        const test::ProgramResult second = identify(sim, {}, address);
        EXPECT_EQ(second.exitCode, 0) << address << ": " << second.err;
        EXPECT_EQ(second.out.substr(0, second.out.find('\n') + 1), numberLine(std::to_string(1233 + address)));
    }
}

TEST(SimBusScenario, RefusesDeviceLinesThatCannotBe)
{
    test::TempDir dir;
    const struct {
        const char* scenario;
        const char* message;
    } cases[] = {
        {"address 5\ndevice 6\n", "address and device exclude each other"},
        {"device 6\naddress 5\n", "address and device exclude each other"},
        {"device 6\ndevice 6 99\n", "a second device at address 6"},
        {"device 256\n", "bad address '256'"},
        {"device 6 12a\n", "bad device number '12a'"},
        {"device\n", "expected: device ADDRESS [NUMBER]"},
        {"description A1|X-A40 1|W1|S|Обрыв\ndevice 6 77\ndevice 7\n", "device at address 7 needs a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const auto file = dir.write("scenario.txt", c.scenario);
        const test::ProgramResult r = test::runProgram({ORVANIC_SIM_PATH, "--scenario", file.string()}, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace orvanic
