/*
 * Runs the identify command against the device simulator and checks its stdout, stderr and exit
 * status. The device's self-description must come out the same over both protocols. Options left
 * off the command line are taken from QN.cfg in the working folder. A missing port, a silent
 * device and a refused network address are reported on stderr with a non-zero status, and port
 * names or speeds the program cannot use are refused with status 2 before any line is opened.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

// Tab-separated lines: number, device, model, the field names with units, then the names of the
// states.
const char* const kExampleOutput =
    "Номер\t1234\n"
    "Прибор\tX-A40 1\n"
    "Модель\tA40\n"
    "Поля\tДата и время\tW1 [ГДж]\tV1 [м3]\tT1 [°С]\ttраб\tСтатус\n"
    "Состояния\tОбрыв\tПерегрузка\n";

TEST(CliIdentify, PrintsTheSelfDescriptionOverBothProtocols)
{
    test::SimProcess sim;
    test::TempDir dir;
    // One simulator, started without a protocol option, is asked over both protocols, and the
    // output must not differ.
    for (const char* protocol : {"own", "modbus"}) {
        const auto r = test::runProgram({ORVANIC_CLI_PATH, "--port", sim.portPath(), "--protocol", protocol, "identify"}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << protocol << ": " << r.err;
        EXPECT_EQ(r.out, kExampleOutput) << protocol;
    }
}

TEST(CliIdentify, TakesLeftOutOptionsFromTheSettingsFile)
{
    test::SimProcess sim({"--protocol", "modbus"});
    test::TempDir dir;
    // Lines end in CRLF. Communication supplies the port, since none is on the command line, and
    // Protocol=1 has to match the simulator's Modbus-only mode.
    dir.write("QN.cfg", "[Application]\r\nCommunication=" + sim.portPath()
                            + ";\r\nBitrate=115200;\r\nBits=8;\r\nProtocol=1;\r\nEnergy=1;\r\nLog=1;\r\n");
    const auto r = test::runProgram({ORVANIC_CLI_PATH, "identify"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The default output shows W1 in ГДж, so Гкал here shows Energy=1 from the settings file took
    // effect.
    EXPECT_NE(r.out.find("W1 [Гкал]"), std::string::npos) << r.out;
    // The exchange log was written: its first 11 bytes must equal this fixed prefix.
    EXPECT_EQ(test::readFile(dir.path() / "QN.log").substr(0, 11), "\xCF\xE5\xF0\xE5\xE4\xE0\xED\xEE:\r\n");
}

TEST(CliIdentify, FailuresGoToStderrWithNonZeroStatus)
{
    test::TempDir dir;
    // A name in the empty temp folder, so no such port exists.
    const auto missing = test::runProgram({ORVANIC_CLI_PATH, "--port", (dir.path() / "ttyNone").string(), "identify"}, dir.path());
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.err, "Порт либо отсутствует, либо занят другим устройством.\n");
    EXPECT_EQ(missing.out, "");

    test::SimProcess silent({}, "fault request=* silent\n");
    const auto noAnswer = test::runProgram({ORVANIC_CLI_PATH, "--port", silent.portPath(), "identify"}, dir.path());
    EXPECT_NE(noAnswer.exitCode, 0);
    EXPECT_EQ(noAnswer.err, "Устройство не отвечает.\n");

    // An unknown protocol name is a usage error, status 2, even with no port given.
    const auto usage = test::runProgram({ORVANIC_CLI_PATH, "--protocol", "rtu", "identify"}, dir.path());
    EXPECT_EQ(usage.exitCode, 2);

    // A network line's address and reason stay on the message's one line.
    const auto refused = test::runProgram({ORVANIC_CLI_PATH, "--port", "tcp://127.0.0.1:1", "identify"}, dir.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Порт либо отсутствует, либо занят другим устройством. "
                           "Адрес tcp://127.0.0.1:1: в соединении отказано.\n");
}

// Port names and speeds the program cannot use are refused before any line
// is opened.
TEST(CliIdentify, RefusesPortNamesItCannotServe)
{
    test::TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{"--port", "udp://127.0.0.1:502"}, "Неверный параметр: --port udp://127.0.0.1:502."},
        {{"--port", "tcp://127.0.0.1"}, "Неверный параметр: --port tcp://127.0.0.1."},
        {{"--speed", "14400"},
         "Неверный параметр: --speed 14400: нужна скорость, которую умеет порт: 1200, 2400, 4800, 9600, 19200, 38400, 57600 "
         "или 115200 бит/с."},
        {{"--port", "modbus-tcp://127.0.0.1:1", "--protocol", "own"},
         "Шлюз Modbus TCP (modbus-tcp://) передаёт только протокол Modbus. Выберите протокол Modbus."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {ORVANIC_CLI_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("identify");
        const auto r = test::runProgram(args, dir.path());
        EXPECT_EQ(r.exitCode, 2) << c.firstLine;
        // Only the first stderr line is compared; anything after it is not checked.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    }
}

}  // namespace
}  // namespace orvanic
