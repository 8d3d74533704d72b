// The command-line reader through a serial device server we did not write:
// ser2net in front of the simulator's pseudo-terminal, reached as tcp://
// (the line's bytes as they are) and as rfc2217:// (Telnet with the COM-port
// option). What the device says must come out exactly as it does over the
// pseudo-terminal itself, and over Telnet the speed the program asks for
// must reach the remote port.

#include <gtest/gtest.h>

#include <chrono>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <future>
#include <regex>
#include <set>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support/run_program.h"
#include "support/ser2net_process.h"
#include "support/sim_process.h"

namespace orvanic {
namespace {

using test::Ser2netProcess;

enum class Form { Tcp, Rfc2217 };

std::string nameFor(const Ser2netProcess& server, Form form)
{
    return form == Form::Tcp ? server.tcpName() : server.rfc2217Name();
}

const char* formText(Form form) { return form == Form::Tcp ? "tcp" : "rfc2217"; }

void skipWithoutSer2net()
{
    if (!Ser2netProcess::installed())
        GTEST_SKIP() << Ser2netProcess::kPath << " is missing (Debian package ser2net)";
}

// ---------------------------------------------------------------------------

struct ReadCase {
    const char* protocol;
    Form form;
};

// How a row is named in the test list.
void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.protocol << " over " << formText(row.form); }

class Ser2netReads : public testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override { skipWithoutSer2net(); }
};

TEST_P(Ser2netReads, DeviceCommandsGiveWhatThePortItselfGives)
{
    const auto [protocol, form] = GetParam();
    const bool modbus = std::string(protocol) == "modbus";
    test::SimProcess sim({}, "clock 29.02.2024 13:05:00\n");
    test::TempDir dir;
    auto run = [&](const std::string& port, std::vector<std::string> command) {
        command.insert(command.begin(), {ORVANIC_CLI_PATH, "--port", port, "--protocol", protocol});
        return test::runProgram(command, dir.path());
    };
    const std::vector<std::string> identify = {"identify"};
    const std::vector<std::string> march = {"archive", "daily", "--from", "01.03.2017", "--to", "31.03.2017"};

    // The pseudo-terminal first: ser2net opens it only once a client comes.
    const auto directIdentity = run(sim.portPath(), identify);
    const auto directMarch = run(sim.portPath(), march);
    ASSERT_EQ(directIdentity.exitCode, 0) << directIdentity.err;
    ASSERT_EQ(directMarch.exitCode, 0) << directMarch.err;
    const auto marchRows = test::splitLines(directMarch.out);
    ASSERT_EQ(marchRows.size(), 32u) << directMarch.out;  // the caption and 31 days
    EXPECT_TRUE(marchRows[5].starts_with("05.03.2017\t1305\t2305\t3305\t24:00:00\tОбрыв")) << marchRows[5];

    Ser2netProcess server(sim.portPath());
    const std::string port = nameFor(server, form);

    const auto identity = run(port, identify);
    EXPECT_EQ(identity.exitCode, 0) << identity.err;
    EXPECT_EQ(identity.err, "");
    EXPECT_EQ(identity.out, directIdentity.out);

    const auto archive = run(port, march);
    EXPECT_EQ(archive.exitCode, 0) << archive.err;
    EXPECT_EQ(archive.err, "");
    EXPECT_EQ(archive.out, directMarch.out);

    // Current data moves on with every answer, so it is checked against the
    // simulator's values for its first two answers rather than a second run.
    const auto current = run(port, {"current", "--count", "2"});
    ASSERT_EQ(current.exitCode, 0) << current.err;
    const auto rows = test::splitLines(current.out);
    ASSERT_EQ(rows.size(), 3u) << current.out;
    const std::string extras[2] = {modbus ? "\t13\t0" : "", modbus ? "\t13\t1" : ""};
    EXPECT_EQ(rows[1].substr(rows[1].find('\t')), "\t100\t200\t300\t01:00:00\t" + extras[0]);
    EXPECT_EQ(rows[2].substr(rows[2].find('\t')), "\t100.5\t200.5\t300.5\t02:00:00\tОбрыв" + extras[1]);

    const auto clock = run(port, {"clock"});
    EXPECT_EQ(clock.exitCode, 0) << clock.err;
    EXPECT_TRUE(std::regex_match(clock.out, std::regex(R"(29\.02\.2024 13:0\d:\d\d\n)"))) << clock.out;
}

INSTANTIATE_TEST_SUITE_P(Ser2net, Ser2netReads,
                         testing::Values(ReadCase{"own", Form::Tcp}, ReadCase{"own", Form::Rfc2217},
                                         ReadCase{"modbus", Form::Tcp}, ReadCase{"modbus", Form::Rfc2217}),
                         [](const testing::TestParamInfo<ReadCase>& row) {
                             return std::string(row.param.protocol) + "_" + formText(row.param.form);
                         });

// ---------------------------------------------------------------------------

struct SpeedCase {
    Form form;
    int asked;  // --speed
    int seen;   // what the remote port must be set to meanwhile
};

void PrintTo(const SpeedCase& row, std::ostream* out) { *out << "--speed " << row.asked << " over " << formText(row.form); }

class Ser2netLineSpeed : public testing::TestWithParam<SpeedCase> {
protected:
    void SetUp() override { skipWithoutSer2net(); }
};

int baud(speed_t constant)
{
    switch (constant) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    default: return -1;
    }
}

// ser2net puts the device's settings back when the client leaves, so the
// speed is watched on the pseudo-terminal while the program is connected:
// two current-data polls keep it there for the poll interval.
TEST_P(Ser2netLineSpeed, TelnetSetsTheRemotePortAndRawLeavesIt)
{
    const auto [form, asked, seen] = GetParam();
    test::SimProcess sim;
    Ser2netProcess server(sim.portPath());
    test::TempDir dir;
    const int fd = ::open(sim.portPath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    auto program = std::async(std::launch::async, [&] {
        return test::runProgram({ORVANIC_CLI_PATH, "--port", nameFor(server, form), "--speed", std::to_string(asked), "--protocol",
                                 "own", "current", "--count", "2"},
                                dir.path());
    });
    std::set<int> speeds;
    do {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0)
            speeds.insert(baud(::cfgetospeed(&tio)));
    } while (program.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready);
    ::close(fd);

    const auto result = program.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(speeds.contains(seen)) << "speeds seen: " << testing::PrintToString(speeds);
    if (seen != asked) {
        EXPECT_FALSE(speeds.contains(asked)) << "speeds seen: " << testing::PrintToString(speeds);
    }
}

INSTANTIATE_TEST_SUITE_P(Ser2net, Ser2netLineSpeed,
                         testing::Values(SpeedCase{Form::Rfc2217, 19200, 19200}, SpeedCase{Form::Rfc2217, 4800, 4800},
                                         SpeedCase{Form::Tcp, 19200, Ser2netProcess::kSpeed}),
                         [](const testing::TestParamInfo<SpeedCase>& row) {
                             return std::string(formText(row.param.form)) + "_" + std::to_string(row.param.asked);
                         });

// A Telnet server that does not take the COM-port option cannot set the
// speed asked for: the program says so instead of reading at the server's
// speed, and sends no request.
TEST(Ser2netTelnet, AServerWithoutTheComPortOptionIsToldAndNotUsed)
{
    skipWithoutSer2net();
    test::SimProcess sim;
    Ser2netProcess server(sim.portPath());
    test::TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    const auto result = test::runProgram({ORVANIC_CLI_PATH, "--port", server.plainTelnetName(), "--speed", "19200", "--protocol",
                                          "own", "identify"},
                                         dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("Адрес " + server.plainTelnetName() + ": сервер порта"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("19200 бит/с"), std::string::npos) << result.err;
    EXPECT_EQ(sim.requestsHeard(), 0);
}

// ser2net serves one client at a time and opens its serial device only
// when one connects: what it sends instead of the line's bytes is told as
// the server's word, not as a device that garbles or ignores requests.
TEST(Ser2netBanners, BusyAndOpenFailureAreToldAsTheServers)
{
    skipWithoutSer2net();
    test::SimProcess sim;
    Ser2netProcess server(sim.portPath());
    Ser2netProcess noDevice("/dev/ttyNone-orvanic");
    test::TempDir dir;
    const auto identify = [&](const std::string& port) {
        return test::runProgram({ORVANIC_CLI_PATH, "--port", port, "--protocol", "own", "identify"}, dir.path());
    };
    {
        // The first client holds the line.
        const std::string held = server.tcpName();
        const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(held.substr(held.rfind(':') + 1))));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(first, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Over Telnet the server's word comes while the port is still being
        // set up, so the port is told as busy; a raw connection's comes as
        // the answer to the first request.
        struct Case {
            std::string port;
            std::string headline;
            std::string told;
        };
        const Case cases[] = {
            {server.tcpName(), "Устройство не отвечает.",
             "порт сервера занят: к нему уже подключён другой клиент (сервер ответил «Port already in use»)"},
            {server.rfc2217Name(), "Порт либо отсутствует, либо занят другим устройством.",
             "последовательный порт сервера занят другим его подключением (сервер ответил «Port's device already in use»)"},
        };
        for (const Case& c : cases) {
            const auto result = identify(c.port);
            EXPECT_EQ(result.exitCode, 1) << c.port;
            EXPECT_EQ(result.err, c.headline + " Адрес " + c.port + ": " + c.told + ".\n") << c.port;
        }
        ::close(first);
    }
    const auto failed = identify(noDevice.tcpName());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("сервер не смог открыть свой последовательный порт (сервер ответил «Device open failure: "),
              std::string::npos)
        << failed.err;
    // Once the line is free, the device is read as ever.
    EXPECT_EQ(identify(server.tcpName()).exitCode, 0);
}

}  // namespace
}  // namespace orvanic
