// orvanic-sim behind a loopback port: as a transparent serial server it
// gives exactly the bytes of its pseudo-terminal; as a Modbus TCP gateway it
// gives the RTU device's answers in MBAP frames, faults included; either way
// it serves one client at a time and keeps the device from one to the next.
// The clients here are plain sockets, so every byte on the wire is checked.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "link/identification.h"
#include "link/modbus.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What came in on a connection until it went quiet or closed.
struct Heard {
    Bytes bytes;
    std::vector<Clock::time_point> burstStarts;  // reads after a silence of at least kBurstGap
    Clock::time_point lastByteAt{};
    bool closed = false;
};

constexpr milliseconds kBurstGap{100};
constexpr milliseconds kQuiet{400};

// Waits up to `firstWithin` for the first byte, then until `quiet` passes
// without one.
Heard hear(int fd, milliseconds firstWithin, milliseconds quiet = kQuiet)
{
    Heard heard;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const Clock::time_point until = heard.bytes.empty() ? start + firstWithin : heard.lastByteAt + quiet;
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        if (left < 0)
            return heard;
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left) + 1) <= 0)
            continue;
        std::uint8_t chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            heard.closed = got == 0 || errno == ECONNRESET;
            if (heard.closed)
                return heard;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (heard.bytes.empty() || now - heard.lastByteAt >= kBurstGap)
            heard.burstStarts.push_back(now);
        heard.bytes.insert(heard.bytes.end(), chunk, chunk + got);
        heard.lastByteAt = now;
    }
}

void sendAll(int fd, const Bytes& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A client's end: a socket, or the simulator's terminal opened raw.
class Endpoint {
public:
    explicit Endpoint(int fd)
        : m_fd(fd)
    {
    }
    ~Endpoint() { ::close(m_fd); }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    int fd() const { return m_fd; }
    Heard exchange(const Bytes& request, milliseconds firstWithin = kQuiet)
    {
        sendAll(m_fd, request);
        return hear(m_fd, firstWithin);
    }

private:
    int m_fd;
};

class Connection : public Endpoint {
public:
    explicit Connection(int port)
        : Endpoint(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd() < 0 || ::connect(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
};

// What a client program makes of the simulator's terminal: raw, 8 bits.
class Terminal : public Endpoint {
public:
    explicit Terminal(const std::string& path)
        : Endpoint(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        termios raw{};
        if (fd() < 0 || ::tcgetattr(fd(), &raw) != 0)
            throw std::runtime_error("cannot open " + path);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd(), TCSANOW, &raw);
    }
};

// ---------------------------------------------------------------------------
// --tcp: the terminal's bytes in a TCP stream.

struct LineCase {
    const char* name;
    std::string scenario;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

const LineCase kLines[] = {
    {"Good", ""},
    {"Garbage", "fault request=1 garbage=8\n"},
    {"Checksum", "fault request=1 crc\n"},
    {"Short", "fault request=1 short=6\n"},
    {"Oversize", "fault request=1 oversize=40\n"},
    {"AnotherAddress", "fault request=1 address=7\n"},
    {"NoData", "fault request=1 nodata\n"},
    {"Silent", "fault request=1 silent\n"},
};

class TransparentTcp : public ::testing::TestWithParam<LineCase> {};

TEST_P(TransparentTcp, GivesTheTerminalsAnswerBytes)
{
    for (const Protocol protocol : {Protocol::Own, Protocol::Modbus}) {
        SCOPED_TRACE(protocol == Protocol::Own ? "own" : "Modbus");
        const Bytes request = identificationRequest(protocol, 1);

        test::SimProcess onTerminal({}, GetParam().scenario);
        Terminal terminal(onTerminal.portPath());
        const Heard overPty = terminal.exchange(request);

        test::SimProcess onTcp({"--tcp", "0"}, GetParam().scenario);
        ASSERT_EQ(onTcp.address(), "tcp://127.0.0.1:" + std::to_string(onTcp.tcpPort()));
        Connection client(onTcp.tcpPort());
        const Heard overTcp = client.exchange(request);

        EXPECT_EQ(overTcp.bytes, overPty.bytes);
        EXPECT_FALSE(overTcp.closed);
        EXPECT_EQ(onTcp.requestsHeard(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, TransparentTcp, ::testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TransparentTcpPacing, AnswersNoFasterThanTheLineSpeed)
{
    constexpr int speed = 1200;
    test::SimProcess sim({"--tcp", "0", "--pace", "--speed", std::to_string(speed)});
    Connection client(sim.tcpPort());
    const auto sentAt = Clock::now();
    const Heard heard = client.exchange(identificationRequest(Protocol::Modbus, 1));
    // The Modbus description answer: address, function, count, 46 bytes, checksum.
    ASSERT_EQ(heard.bytes.size(), 51u);
    const auto lineTime = milliseconds(51 * 10 * 1000 / speed);
    EXPECT_GE(heard.lastByteAt - sentAt, lineTime * 95 / 100);
}

// ---------------------------------------------------------------------------
// --modbus-tcp: the RTU device behind a Modbus TCP gateway.

Bytes mbap(std::uint16_t transaction, const Bytes& unitAndPdu)
{
    Bytes frame{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction), 0, 0,
                static_cast<std::uint8_t>(unitAndPdu.size() >> 8), static_cast<std::uint8_t>(unitAndPdu.size())};
    frame.insert(frame.end(), unitAndPdu.begin(), unitAndPdu.end());
    return frame;
}

Bytes withoutChecksum(const Bytes& rtu) { return Bytes(rtu.begin(), rtu.end() - 2); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kReportSlaveId = {1, 0x11};

TEST(ModbusTcpGateway, AnswersAreTheRtuDevicesAnswersInMbapFrames)
{
    struct Step {
        const char* what;
        Bytes unitAndPdu;
        bool answered = true;
    };
    const Step steps[] = {
        {"report slave id", kReportSlaveId},
        {"current data", {1, 0x03, 0x00, 100, 0x00, 14}},
        {"select an archive hour", {1, 0x10, 0x00, 0x0A, 0x00, 0x03, 0x06, 17, 0x0A, 5, 3, 0xFF, 13}},
        {"its archive record", {1, 0x03, 0x01, 0x00, 0x00, 14}},
        {"a register the device lacks", {1, 0x03, 0x01, 0x2C, 0x00, 2}},
        {"a function the device lacks", {1, 0x2B, 0x0E, 0x01, 0x00}},
        {"another unit", {5, 0x11}, false},
        {"the current data once more", {1, 0x03, 0x00, 100, 0x00, 14}},
    };
    // At one address, so that another unit goes unanswered.
    test::SimProcess rtu({"--tcp", "0", "--protocol", "modbus"}, "address 1\n");
    test::SimProcess gateway({"--modbus-tcp", "0"}, "address 1\n");
    EXPECT_EQ(gateway.address(), "modbus-tcp://127.0.0.1:" + std::to_string(gateway.tcpPort()));
    Connection rtuClient(rtu.tcpPort());
    Connection client(gateway.tcpPort());

    std::uint16_t transaction = 0xFFFE;  // runs over to 0
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Bytes rtuAnswer = rtuClient.exchange(modbus::frame(step.unitAndPdu)).bytes;
        const Bytes answer = client.exchange(mbap(transaction, step.unitAndPdu)).bytes;
        if (!step.answered) {
            EXPECT_TRUE(rtuAnswer.empty());
            EXPECT_TRUE(answer.empty());
        } else {
            ASSERT_GE(rtuAnswer.size(), 5u);
            EXPECT_EQ(answer, mbap(transaction, withoutChecksum(rtuAnswer)));
        }
        ++transaction;
    }

    // Requests sent together are answered in turn, each with its own transaction.
    const Bytes both = mbap(0x0102, kReportSlaveId) + mbap(0xA0B0, {1, 0x03, 0x01, 0x2C, 0x00, 2});
    const Bytes slaveId = withoutChecksum(rtuClient.exchange(modbus::frame(kReportSlaveId)).bytes);
    EXPECT_EQ(client.exchange(both).bytes, mbap(0x0102, slaveId) + mbap(0xA0B0, {1, 0x83, 0x02}));

    // A header that is not Modbus TCP is dropped up to the next frame.
    const Bytes notModbus = {0x00, 0x07, 0x00, 0x01, 0x00, 0x02, 0x01, 0x11};
    EXPECT_EQ(client.exchange(notModbus + mbap(7, kReportSlaveId)).bytes, mbap(7, slaveId));
}

struct GatewayFault {
    const char* name;
    std::string fault;  // on the second request; the first gives the good answer
    // What the faulty answer should be, made from the good one.
    std::function<Bytes(const Bytes& good)> expected;
    milliseconds delay{0};
    std::size_t bursts = 1;
    bool closes = false;
    friend void PrintTo(const GatewayFault& c, std::ostream* os) { *os << c.name; }
};

// The good answer: the MBAP header (6), unit, function, byte count, 46 bytes of description.
constexpr std::size_t kGoodLength = 55;
constexpr std::size_t kRtuLength = 51;

const GatewayFault kGatewayFaults[] = {
    {"Silent", "silent", [](const Bytes&) { return Bytes{}; }, milliseconds(0), 0},
    {"Delayed", "delay=400", [](const Bytes& good) { return good; }, milliseconds(400)},
    {"Pieces", "chunks=3,250", [](const Bytes& good) { return good; }, milliseconds(0), 3},
    // No checksum in MBAP: the answer goes whole.
    {"Checksum", "crc", [](const Bytes& good) { return good; }},
    // It lacks what the RTU answer would lack, its length still the full one.
    {"Short", "short=6", [](const Bytes& good) { return Bytes(good.begin(), good.end() - (kRtuLength - 6)); }},
    {"Oversize", "oversize=5", [](const Bytes& good) { return good + Bytes(5, 0xAA); }},
    {"AnotherAddress", "address=7",
     [](const Bytes& good) {
         Bytes answer = good;
         answer[6] = 7;
         return answer;
     }},
    {"NoData", "nodata", [](const Bytes& good) { return Bytes(good.begin(), good.begin() + 4) + Bytes{0, 3, 1, 0x91, 2}; }},
    // Half the RTU answer's length missing, then the device is gone.
    {"Vanish", "vanish", [](const Bytes& good) { return Bytes(good.begin(), good.end() - (kRtuLength - kRtuLength / 2)); },
     milliseconds(0), 1, true},
};

class ModbusTcpGatewayFaults : public ::testing::TestWithParam<GatewayFault> {};

TEST_P(ModbusTcpGatewayFaults, ReachTheClientInMbapTerms)
{
    const GatewayFault& c = GetParam();
    test::SimProcess sim({"--modbus-tcp", "0"}, "fault request=2 " + c.fault + "\n");
    Connection client(sim.tcpPort());
    const Bytes good = client.exchange(mbap(0x0101, kReportSlaveId)).bytes;
    ASSERT_EQ(good.size(), kGoodLength);
    ASSERT_EQ(Bytes(good.begin(), good.begin() + 9), (Bytes{0x01, 0x01, 0, 0, 0, 49, 1, 0x11, 46}));

    const Bytes request = mbap(0x0101, kReportSlaveId);
    const auto sentAt = Clock::now();
    sendAll(client.fd(), request);
    const Heard heard = hear(client.fd(), c.delay + milliseconds(600));
    EXPECT_EQ(heard.bytes, c.expected(good));
    EXPECT_EQ(heard.burstStarts.size(), c.bursts);
    if (!heard.burstStarts.empty()) {
        EXPECT_GE(heard.burstStarts.front() - sentAt, c.delay);
    }
    EXPECT_EQ(heard.closed, c.closes);
    if (!c.closes) {  // the next request is answered as ever
        EXPECT_EQ(client.exchange(mbap(0x0303, kReportSlaveId)).bytes.size(), kGoodLength);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, ModbusTcpGatewayFaults, ::testing::ValuesIn(kGatewayFaults),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Both network modes: one client at a time, the device kept between them.

TEST(NetworkSimulator, ServesOneClientAtATimeAndKeepsTheDeviceBetweenThem)
{
    // The third request gets the no-data answer (exception 2), so the request
    // count shows that it carried over; the fourth comes in three pieces.
    test::SimProcess sim({"--modbus-tcp", "0"}, "fault request=3 nodata\nfault request=4 chunks=3,300\n");
    const Bytes noData = {0, 3, 1, 0x91, 2};

    auto first = std::make_unique<Connection>(sim.tcpPort());
    EXPECT_EQ(first->exchange(mbap(1, kReportSlaveId)).bytes.size(), kGoodLength);

    // The second client connects, but is not served while the first stays.
    Connection second(sim.tcpPort());
    EXPECT_TRUE(second.exchange(mbap(2, kReportSlaveId), milliseconds(300)).bytes.empty());
    EXPECT_EQ(first->exchange(mbap(3, kReportSlaveId)).bytes.size(), kGoodLength);

    // Once the first has gone, the second's waiting request is the third.
    first.reset();
    const Heard waited = hear(second.fd(), milliseconds(2000));
    EXPECT_EQ(waited.bytes, Bytes({0, 2, 0, 0}) + noData);

    // A client leaving part-way through an answer does not upset the simulator.
    sendAll(second.fd(), mbap(5, kReportSlaveId));
    const Heard firstPiece = hear(second.fd(), milliseconds(2000), milliseconds(150));
    EXPECT_EQ(firstPiece.bytes.size(), (kGoodLength + 2) / 3);
    ::shutdown(second.fd(), SHUT_RDWR);

    Connection third(sim.tcpPort());
    // Served once the simulator has noticed that the second has gone.
    EXPECT_EQ(third.exchange(mbap(6, kReportSlaveId), milliseconds(3000)).bytes.size(), kGoodLength);
    EXPECT_EQ(sim.requestsHeard(), 5);
    // A stop ends it cleanly while a client is connected.
    EXPECT_EQ(sim.stop(), 0);
}

TEST(NetworkSimulator, ListensOnTheGivenPort)
{
    // A port that was free a moment ago.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    // While another program listens there, the simulator cannot.
    ASSERT_EQ(::listen(probe, 1), 0);
    test::TempDir dir;
    const test::ProgramResult busy = test::runProgram({ORVANIC_SIM_PATH, "--tcp", port}, dir.path());
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("127.0.0.1:" + port), std::string::npos) << busy.err;
    ::close(probe);

    test::SimProcess sim({"--tcp", port});
    EXPECT_EQ(sim.address(), "tcp://127.0.0.1:" + port);
    Connection client(sim.tcpPort());
    EXPECT_FALSE(client.exchange(identificationRequest(Protocol::Own, 1)).bytes.empty());
}

TEST(NetworkSimulator, RefusesOptionsThatDoNotGoTogether)
{
    test::TempDir dir;
    const std::vector<std::vector<std::string>> refused = {
        {"--tcp", "0", "--link", (dir.path() / "port").string()},
        {"--link", (dir.path() / "port").string(), "--modbus-tcp", "0"},
        {"--tcp", "0", "--modbus-tcp", "0"},
        {"--modbus-tcp", "0", "--protocol", "own"},
        {"--tcp", "65536"},
        {"--modbus-tcp", "port"},
    };
    for (const auto& options : refused) {
        std::vector<std::string> args = {ORVANIC_SIM_PATH};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE(args[1] + " " + args[2] + " " + (args.size() > 3 ? args[3] : ""));
        const test::ProgramResult r = test::runProgram(args, dir.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "port"));
}

}  // namespace
}  // namespace orvanic
