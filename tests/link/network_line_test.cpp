// Faults of the network lines over real sockets: a scripted server on
// 127.0.0.1 in place of the serial device server, the link on the other end
// with tcp://, rfc2217:// or modbus-tcp:// in its settings. What each case
// shows is how long the operator waits and what the link makes of the
// bytes, so the times are real and checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <optional>
#include <csignal>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "link/identification.h"
#include "link/link.h"
#include "link/modbus.h"
#include "session/connect_device.h"
#include "session/settings.h"
#include "support/device_link.h"
#include "support/run_program.h"
#include "support/status_print.h"
#include "support/tcp_test_server.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Server = test::TcpTestServer;
using Ms = std::chrono::milliseconds;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void configure(Link& link, const std::string& port, int speed = 9600)
{
    link.takeSettingsFrom([port, speed] {
        ExchangeSettings settings;
        settings.port = port;
        settings.speed = speed;
        return settings;
    });
}

bool contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

bool endsWith(const Bytes& bytes, const Bytes& tail)
{
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

// Interrupts the link's waits after `delay`, from a thread of its own, as
// the window does on a stop.
class DelayedInterrupt {
public:
    DelayedInterrupt(Link& link, Ms delay)
        : m_thread([&link, delay] {
            std::this_thread::sleep_for(delay);
            link.transport().interrupt();
        })
    {
    }
    ~DelayedInterrupt() { m_thread.join(); }

private:
    std::thread m_thread;
};

const Bytes kIdentify = identificationRequest(Protocol::Modbus, 1);
// A Modbus identification answer: "1234|X-A40 1|" in registers, first
// character in the low byte.
const Bytes kDescription = modbus::frame({1, modbus::kReportSlaveId, 14, '2', '1', '4', '3', 'X', '|', 'A', '-', '4',
                                          ' ', '0', '1', '|', '|'});

TEST(NetworkLine, ARefusedConnectionIsReportedAtOnceWithTheAddress)
{
    for (const char* scheme : {"tcp", "rfc2217", "modbus-tcp"}) {
        SCOPED_TRACE(scheme);
        const std::string port = std::string(scheme) + "://127.0.0.1:" + std::to_string(Server::refusingPort());
        const std::string detail = "Адрес " + port + ": в соединении отказано.";

        Link link;
        configure(link, port);
        auto start = Clock::now();
        EXPECT_FALSE(link.openPort());
        EXPECT_LT(secondsSince(start), 1.0);
        EXPECT_EQ(link.failureDetail(), detail);

        // As the operator reads it on connecting.
        test::DeviceLink meter;
        meter.line.port = port;
        meter.line.protocol = 1;  // a Modbus TCP gateway carries nothing else
        start = Clock::now();
        const ConnectOutcome outcome = meter.connect();
        EXPECT_LT(secondsSince(start), 1.0);
        EXPECT_EQ(outcome.status.code, StatusCode::PortUnavailable);
        const std::string text = "Порт либо отсутствует, либо занят другим устройством.\n" + detail;
        EXPECT_EQ(portUnavailableText(meter.link), text);
        EXPECT_EQ(outcome.message, UserMessage::error(text, "Сообщение об ошибке"));
    }
}

// A host given by name is looked up first; a name nobody knows is told as
// such, within the connection's limit.
TEST(NetworkLine, AHostNameIsLookedUp)
{
    Server server([](Server::Connection& connection) {
        connection.readTotal(kIdentify.size());
        connection.write(kDescription);
        connection.waitForClose();
    });
    Link link;
    configure(link, "tcp://localhost:" + std::to_string(server.port()));
    ASSERT_TRUE(link.openPort()) << link.failureDetail();
    {
        auto exchange = link.begin();
        exchange.send(kIdentify);
        ASSERT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::Received);
        EXPECT_EQ(Bytes(exchange.answer().begin(), exchange.answer().end()), kDescription);
    }
    link.closePort();

    const std::string unknown = "tcp://no-such-host.invalid:4001";
    configure(link, unknown);
    const auto start = Clock::now();
    EXPECT_FALSE(link.openPort());
    EXPECT_LT(secondsSince(start), 6.0);
    EXPECT_EQ(link.failureDetail().rfind("Адрес " + unknown + ": ", 0), 0u) << link.failureDetail();
}

TEST(NetworkLine, AModbusTcpGatewayIsNotAskedInTheOwnProtocol)
{
    test::DeviceLink meter;
    meter.line.port = "modbus-tcp://127.0.0.1:" + std::to_string(Server::refusingPort());
    meter.line.protocol = 0;
    const ConnectOutcome outcome = meter.connect();
    EXPECT_EQ(outcome.status.code, StatusCode::BadInput);
    EXPECT_EQ(outcome.message,
              UserMessage::warning("Шлюз Modbus TCP (modbus-tcp://) передаёт только протокол Modbus. Выберите протокол Modbus.",
                                   "Внимание"));
}

// A server that takes the connection and never passes an answer on (the
// device behind it is off): the first-byte limit, as on a cable, and a stop
// ends the wait at once.
TEST(NetworkLine, ASilentServerIsNoAnswerAndAStopEndsTheWait)
{
    Server server([](Server::Connection& c) { c.waitForClose(); });
    Link link;
    configure(link, server.url("tcp"));
    ASSERT_TRUE(link.openPort()) << link.failureDetail();
    {
        auto exchange = link.begin();
        exchange.send(kIdentify);
        const DelayedInterrupt stop(link, Ms(200));
        const auto start = Clock::now();
        EXPECT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::Interrupted);
        EXPECT_LT(secondsSince(start), 1.0);
    }
    link.transport().resume();
    {
        auto exchange = link.begin();
        exchange.send(kIdentify);
        const auto start = Clock::now();
        EXPECT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::NoAnswer);
        const double seconds = secondsSince(start);
        EXPECT_GE(seconds, 3.9);
        EXPECT_LT(seconds, 5.0);
        EXPECT_FALSE(exchange.lost()) << "a silent device is no broken connection";
    }
    EXPECT_EQ(link.failureDetail(), "");
    // tcp:// carries the requests as they are, over the one connection.
    Bytes both = kIdentify;
    both.insert(both.end(), kIdentify.begin(), kIdentify.end());
    EXPECT_EQ(server.received(0), both);
    EXPECT_EQ(server.accepted(), 1);
}

// A peer that sends without pause (a device server echoing a noisy line)
// holds no request back: the identification ends within its answer limit,
// and at once on a stop.
TEST(NetworkLine, AFastSendingPeerEndsTheIdentificationWithinItsLimitOrOnAStop)
{
    const Bytes noise(4096, 0x55);
    Server server([&](Server::Connection& c) {
        while (c.write(noise)) {
        }
    });
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "left to its limit");
        test::DeviceLink meter;
        meter.line = withSettings(meter.line, Settings{server.url("tcp"), "9600", 8, 0, 0, false});
        std::optional<DelayedInterrupt> interrupt;
        if (stop)
            interrupt.emplace(meter.link, Ms(300));
        const auto start = Clock::now();
        const ConnectOutcome outcome = meter.connect();
        EXPECT_EQ(outcome.status.code, stop ? StatusCode::Stopped : StatusCode::Garbled);  // noise, never a frame
        EXPECT_LT(secondsSince(start), stop ? 1.5 : 10.0);
        interrupt.reset();
        meter.link.closePort();
    }
    // The program itself, on Ctrl-C once it is connected (however slowly it started).
    test::TempDir dir;
    const int connectedBefore = server.accepted();
    const std::string script = "echo $$ >pid; exec " + std::string(ORVANIC_CLI_PATH) + " --port " + server.url("tcp")
        + " identify >/dev/null 2>&1";
    test::ProgramResult stopped;
    std::thread program([&] { stopped = test::runProgram({"/bin/bash", "-c", script}, dir.path()); });
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while ((server.accepted() == connectedBefore || test::readFile(dir.path() / "pid").empty()) && Clock::now() < deadline)
        std::this_thread::sleep_for(Ms(10));
    const auto start = Clock::now();
    ::kill(std::stoi(test::readFile(dir.path() / "pid")), SIGINT);
    program.join();
    EXPECT_LT(secondsSince(start), 1.5);
    EXPECT_NE(stopped.exitCode, 0);
}

// A listener whose queue is full takes no more connections and does not
// refuse them either: the attempt waits, as for a server that is not there
// (a GSM modem out of reach), whatever the machine's own network is like.
class StalledListener {
public:
    StalledListener()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("listener on 127.0.0.1");
        m_port = ntohs(a.sin_port);
        // The one place in the queue, taken and never accepted.
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&a), size) != 0)
            throw std::runtime_error("connect to the listener");
    }
    ~StalledListener()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    std::string url() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_filler = -1;
    std::uint16_t m_port = 0;
};

TEST(NetworkLine, AConnectionThatIsNeverMadeEndsWithinItsLimitOrOnAStop)
{
    StalledListener listener;
    Link link;
    configure(link, listener.url());
    {
        const DelayedInterrupt stop(link, Ms(200));
        const auto start = Clock::now();
        EXPECT_FALSE(link.openPort());
        EXPECT_LT(secondsSince(start), 1.0);
    }
    link.transport().resume();
    const auto start = Clock::now();
    EXPECT_FALSE(link.openPort());
    const double seconds = secondsSince(start);
    EXPECT_GE(seconds, 4.9);
    EXPECT_LT(seconds, 6.0);
    EXPECT_EQ(link.failureDetail(), "Адрес " + listener.url() + ": нет ответа за отведённое время.");
}

// The server goes away in the middle of an answer, or before it: the wait
// ends at once with what came, and the next request connects again.
TEST(NetworkLine, AConnectionLostMidAnswerEndsTheWaitAndTheNextRequestReconnects)
{
    struct Case {
        const char* what;
        std::size_t sent;  // bytes of the answer before the server goes
        bool reset;
        ReceiveResult result;
        const char* reason;
    };
    const Case cases[] = {
        {"closed mid-answer", 10, false, ReceiveResult::Received, "соединение закрыто другой стороной"},
        {"reset mid-answer", 10, true, ReceiveResult::Received, "соединение сброшено другой стороной"},
        {"closed before answering", 0, false, ReceiveResult::NoAnswer, "соединение закрыто другой стороной"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server([&c](Server::Connection& connection) {
            connection.readTotal(kIdentify.size());
            if (connection.index() > 0) {
                connection.write(kDescription);
                connection.waitForClose();
                return;
            }
            connection.write(Bytes(kDescription.begin(), kDescription.begin() + static_cast<std::ptrdiff_t>(c.sent)));
            // Let the bytes leave before a reset, which would throw them away.
            connection.pause(Ms(50));
            connection.close(c.reset);
        });
        Link link;
        configure(link, server.url("tcp"));
        ASSERT_TRUE(link.openPort()) << link.failureDetail();
        {
            auto exchange = link.begin();
            exchange.send(kIdentify);
            const auto start = Clock::now();
            EXPECT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), c.result);
            EXPECT_LT(secondsSince(start), 1.0);
            EXPECT_TRUE(exchange.lost());
            if (c.result == ReceiveResult::Received) {
                EXPECT_EQ(checkIdentificationAnswer(Protocol::Modbus, exchange.answer()), AnswerCheck::BadChecksum);
            }
        }
        EXPECT_EQ(link.failureDetail(), "Адрес " + server.url("tcp") + ": " + c.reason + ".");

        auto exchange = link.begin();
        exchange.send(kIdentify);
        ASSERT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::Received);
        EXPECT_EQ(Bytes(exchange.answer().begin(), exchange.answer().end()), kDescription);
        EXPECT_FALSE(exchange.lost());
        EXPECT_EQ(link.failureDetail(), "");
        EXPECT_EQ(server.accepted(), 2);
    }
}

// Serial device servers close connections that stay idle, and restart: the
// request after such a drop finds the connection gone only as it goes out,
// and must make it again rather than fail.
TEST(NetworkLine, AConnectionDroppedWhileIdleIsMadeAgainByTheNextRequest)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        Server server([reset](Server::Connection& connection) {
            connection.readTotal(kIdentify.size());
            connection.write(kDescription);
            if (connection.index() > 0) {
                connection.waitForClose();
                return;
            }
            // Well after the answer, while the line is idle.
            connection.pause(Ms(100));
            connection.close(reset);
        });
        Link link;
        configure(link, server.url("tcp"));
        ASSERT_TRUE(link.openPort()) << link.failureDetail();
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            if (k == 1) {
                // The drop has reached us, and nothing has read it yet.
                ASSERT_TRUE(server.waitForScripts(1));
                std::this_thread::sleep_for(Ms(50));
            }
            auto exchange = link.begin();
            exchange.send(kIdentify);
            const auto start = Clock::now();
            ASSERT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::Received);
            EXPECT_LT(secondsSince(start), 1.0);
            EXPECT_EQ(Bytes(exchange.answer().begin(), exchange.answer().end()), kDescription);
            EXPECT_FALSE(exchange.lost());
        }
        EXPECT_EQ(server.accepted(), 2);
        EXPECT_EQ(link.failureDetail(), "");
    }
}

// A server that has gone altogether: the next request cannot connect again,
// and its exchange ends at once, telling why, instead of waiting out the
// first-byte limit; a later request tries again.
TEST(NetworkLine, AServerGoneForGoodEndsTheNextExchangeAtOnce)
{
    std::string url;
    Link link;
    {
        Server server([](Server::Connection& connection) {
            connection.readTotal(kIdentify.size());
            connection.write(kDescription);
            connection.pause(Ms(50));
        });
        url = server.url("tcp");
        configure(link, url);
        ASSERT_TRUE(link.openPort()) << link.failureDetail();
        auto exchange = link.begin();
        exchange.send(kIdentify);
        ASSERT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::Received);
    }
    for (int k = 0; k < 2; ++k) {
        auto exchange = link.begin();
        exchange.send(kIdentify);
        const auto start = Clock::now();
        EXPECT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::NoAnswer);
        EXPECT_LT(secondsSince(start), 1.0);
        EXPECT_TRUE(exchange.lost());
    }
    EXPECT_EQ(link.failureDetail(), "Адрес " + url + ": в соединении отказано.");
}

namespace telnet_bytes {
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WILL = 251, SB = 250, NOP = 241, SE = 240;
constexpr std::uint8_t kEcho = 1, kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
}  // namespace telnet_bytes

// How a scripted serial device server takes the opening of rfc2217://.
struct ServerOpening {
    bool agree = true;         // to the COM-port option
    bool confirm = true;       // the settings, once they come
    std::uint32_t speed = 0;   // the speed it says is in force
    std::uint8_t dataBits = 8; // and the data bits
};

// Plays the server's side of the opening; false when the client did not
// send what it must.
bool answerOpening(Server::Connection& c, const ServerOpening& opening)
{
    using namespace telnet_bytes;
    if (!c.readUntil([](const Bytes& got) { return contains(got, {IAC, WILL, kComPort}); }))
        return false;
    if (!opening.agree) {
        c.write({IAC, DONT, kComPort});
        return true;
    }
    c.write({IAC, DO, kComPort});
    // The last of the settings: no flow control.
    if (!c.readUntil([](const Bytes& got) { return contains(got, {IAC, SB, kComPort, 5, 1, IAC, SE}); }))
        return false;
    if (opening.confirm) {
        const std::uint32_t speed = opening.speed;
        c.write({IAC, SB, kComPort, 101, static_cast<std::uint8_t>(speed >> 24), static_cast<std::uint8_t>(speed >> 16),
                 static_cast<std::uint8_t>(speed >> 8), static_cast<std::uint8_t>(speed), IAC, SE,
                 IAC, SB, kComPort, 102, opening.dataBits, IAC, SE});
    }
    return true;
}

// A serial device server speaking Telnet negotiates while the device's
// answer passes through it: its commands are taken out wherever they fall,
// even split between two segments, and the line's 0xFF bytes come doubled.
TEST(NetworkLine, Rfc2217AnswersArriveWholeThroughTheServersTelnetCommands)
{
    using namespace telnet_bytes;
    // Read 14 registers from 255: a 0xFF in the request.
    const Bytes request = modbus::readHoldingRegisters(1, 0x00FF, 14);
    const Bytes requestOnWire = {0x01, 0x03, 0x00, 0xFF, 0xFF, 0x00, 0x0E, 0xF4, 0x3E};
    ASSERT_EQ(request, Bytes({0x01, 0x03, 0x00, 0xFF, 0x00, 0x0E, 0xF4, 0x3E}));
    Bytes data;
    for (int r = 0; r < 14; ++r) {
        const int value = r % 3 == 0 ? 0xFFFF : r % 3 == 1 ? 0x00FF : 0xFF00 + r;
        data.push_back(static_cast<std::uint8_t>(value >> 8));
        data.push_back(static_cast<std::uint8_t>(value));
    }
    Bytes body = {1, modbus::kReadHoldingRegisters, static_cast<std::uint8_t>(data.size())};
    body.insert(body.end(), data.begin(), data.end());
    const Bytes answer = modbus::frame(body);
    // The answer as the server sends it: 0xFF doubled, and split in two
    // between the halves of the doubled 0xFF at byte 3.
    Bytes first = {IAC, DO, kComPort, IAC, WILL, kSuppressGoAhead, IAC, DO, kBinary, IAC, WILL, kBinary};
    Bytes second = {IAC};
    for (std::size_t k = 0; k < answer.size(); ++k) {
        Bytes& part = k < 4 ? first : second;
        part.push_back(answer[k]);
        if (answer[k] == IAC && k != 3)
            part.push_back(IAC);
        if (k == 10) {
            // The server's word on the speed, an option of its own, a no-op.
            part.insert(part.end(), {IAC, SB, kComPort, 101, 0x00, 0x00, 0x4B, 0x00, IAC, SE});
            part.insert(part.end(), {IAC, WILL, kEcho, IAC, NOP});
        }
    }
    const Bytes refuseEcho = {IAC, DONT, kEcho};
    Server server([&](Server::Connection& c) {
        if (!answerOpening(c, {true, true, 19200, 8}))
            return;
        if (!c.readUntil([&](const Bytes& got) { return endsWith(got, requestOnWire); }))
            return;
        c.write(first);
        c.pause(Ms(30));
        c.write(second);
        c.readUntil([&](const Bytes& got) { return endsWith(got, refuseEcho); });
    });

    Link link;
    configure(link, server.url("rfc2217"), 19200);
    ASSERT_TRUE(link.openPort()) << link.failureDetail();
    {
        auto exchange = link.begin();
        exchange.send(request);
        ASSERT_EQ(exchange.receive(ReceiveLimits{}, ExpectedAnswer::modbus(modbus::kReadHoldingRegisters)),
                  ReceiveResult::Received);
        EXPECT_EQ(Bytes(exchange.answer().begin(), exchange.answer().end()), answer);
    }
    ASSERT_TRUE(server.waitForScripts(1));
    const Bytes got = server.received(0);
    // Our opening first: the COM-port option, then the settings' speed and data bits.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), Bytes({IAC, WILL, kComPort}));
    EXPECT_TRUE(contains(got, {IAC, SB, kComPort, 1, 0x00, 0x00, 0x4B, 0x00, IAC, SE}));
    EXPECT_TRUE(contains(got, {IAC, SB, kComPort, 2, 8, IAC, SE}));
    // Then the request, and after it only the refusal of the server's echo:
    // what the server confirmed of our own requests needs no answer.
    Bytes tail = requestOnWire;
    tail.insert(tail.end(), refuseEcho.begin(), refuseEcho.end());
    EXPECT_TRUE(endsWith(got, tail)) << "the request is not followed by exactly IAC DONT ECHO";
    EXPECT_FALSE(contains(Bytes(got.begin(), got.end() - static_cast<std::ptrdiff_t>(tail.size())), requestOnWire))
        << "the request went out twice";
}

// The settings go once the server has agreed to the COM-port option, and the
// line is used only once the server has confirmed them: a refusal, another
// speed or data size, or no word at all fail the opening and say why.
TEST(NetworkLine, Rfc2217OpensOnlyOnceTheServerHasSetThePort)
{
    struct Case {
        const char* what;
        ServerOpening opening;
        std::string problem;  // after "Адрес ...: "; empty when the line opens
    };
    const Case cases[] = {
        {"agreed and confirmed", {true, true, 19200, 8}, ""},
        {"option refused", {false, false, 0, 0},
         "сервер порта отказался от настройки порта (RFC 2217), скорость 19200 бит/с не установлена; настройте порт на самом "
         "сервере и выберите tcp://."},
        {"another speed", {true, true, 9600, 8}, "сервер порта не установил скорость 19200 бит/с (у него 9600 бит/с)."},
        {"another data size", {true, true, 19200, 7}, "сервер порта не установил 8 бит данных (у него 7)."},
        {"no word on the settings", {true, false, 0, 0}, "сервер порта не подтвердил скорость 19200 бит/с за 5 с."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server([&](Server::Connection& connection) {
            if (answerOpening(connection, c.opening))
                connection.waitForClose();
        });
        Link link;
        configure(link, server.url("rfc2217"), 19200);
        const auto start = Clock::now();
        EXPECT_EQ(link.openPort(), c.problem.empty());
        EXPECT_LT(secondsSince(start), 5.5);
        EXPECT_EQ(link.failureDetail(), c.problem.empty() ? "" : "Адрес " + server.url("rfc2217") + ": " + c.problem);
        link.closePort();
        ASSERT_TRUE(server.waitForScripts(1, Ms(6000)));
        // Nothing of the settings before the server's agreement.
        const Bytes got = server.received(0);
        if (!c.opening.agree) {
            EXPECT_FALSE(contains(got, {telnet_bytes::IAC, telnet_bytes::SB})) << "settings sent to a server that refused them";
        }
    }
}

// ---------------------------------------------------------------------------
// modbus-tcp:// against a scripted gateway.

constexpr std::uint8_t kUnit = 5;
constexpr std::size_t kMbapHeader = 7;

Bytes mbapFrame(std::uint16_t transaction, std::uint16_t protocol, std::uint16_t length, const Bytes& unitAndPdu)
{
    Bytes frame = {static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction),
                   static_cast<std::uint8_t>(protocol >> 8), static_cast<std::uint8_t>(protocol),
                   static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    frame.insert(frame.end(), unitAndPdu.begin(), unitAndPdu.end());
    return frame;
}

Bytes mbapAnswer(std::uint16_t transaction, const Bytes& unitAndPdu)
{
    return mbapFrame(transaction, 0, static_cast<std::uint16_t>(unitAndPdu.size()), unitAndPdu);
}

// The unit id and PDU of an answer to a read of 14 registers, each register
// telling `tag` and its number apart.
Bytes registersAnswer(std::uint8_t tag)
{
    Bytes out = {kUnit, modbus::kReadHoldingRegisters, 28};
    for (std::uint8_t r = 0; r < 14; ++r)
        out.insert(out.end(), {tag, r});
    return out;
}

Bytes withChecksum(const Bytes& unitAndPdu)
{
    return modbus::frame(unitAndPdu);
}

// Reads the next MBAP request after `offset` whole; empty when none came.
Bytes readMbapRequest(Server::Connection& c, std::size_t& offset)
{
    const auto whole = [&](const Bytes& got) {
        return got.size() >= offset + kMbapHeader
            && got.size() >= offset + 6 + (got[offset + 4] << 8 | got[offset + 5]);
    };
    if (!c.readUntil(whole))
        return {};
    const Bytes got = c.received();
    const std::size_t size = 6 + static_cast<std::size_t>(got[offset + 4] << 8 | got[offset + 5]);
    Bytes request(got.begin() + static_cast<std::ptrdiff_t>(offset), got.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
    return request;
}

std::uint16_t transactionOf(const Bytes& request)
{
    return static_cast<std::uint16_t>(request[0] << 8 | request[1]);
}

TEST(NetworkLine, ModbusTcpAnswersComeBackAsRtuFramesAndBadOnesAreNotTaken)
{
    enum class Outcome { Good, BadChecksum };
    struct Case {
        const char* what;
        // What the gateway sends for a request with this transaction id.
        std::function<void(Server::Connection&, std::uint16_t)> answer;
        Outcome outcome;
        Bytes beforeNextAnswer = {};  // what the gateway sends ahead of the next answer
    };
    const Bytes good = registersAnswer(0xA1);
    // A repeat of the first answer, cut after five bytes of its header; the
    // rest comes only after the next request has gone.
    const Bytes repeat = mbapAnswer(1, registersAnswer(0xEE));
    const Bytes repeatHead(repeat.begin(), repeat.begin() + 5);
    const Bytes repeatTail(repeat.begin() + 5, repeat.end());
    const Case cases[] = {
        {"in one piece", [&](Server::Connection& c, std::uint16_t id) { c.write(mbapAnswer(id, good)); }, Outcome::Good},
        {"split inside the header",
         [&](Server::Connection& c, std::uint16_t id) {
             const Bytes frame = mbapAnswer(id, good);
             c.write(Bytes(frame.begin(), frame.begin() + 3));
             c.pause(Ms(30));
             c.write(Bytes(frame.begin() + 3, frame.end()));
         },
         Outcome::Good},
        {"a late answer to the request before, then the right one",
         [&](Server::Connection& c, std::uint16_t id) {
             Bytes both = mbapAnswer(static_cast<std::uint16_t>(id - 1), registersAnswer(0xEE));
             const Bytes right = mbapAnswer(id, good);
             both.insert(both.end(), right.begin(), right.end());
             c.write(both);
         },
         Outcome::Good},
        {"the right one, then part of a repeat whose rest follows the next request",
         [&](Server::Connection& c, std::uint16_t id) {
             Bytes both = mbapAnswer(id, good);
             both.insert(both.end(), repeatHead.begin(), repeatHead.end());
             c.write(both);
         },
         Outcome::Good, repeatTail},
        {"protocol id 1", [&](Server::Connection& c, std::uint16_t id) { c.write(mbapFrame(id, 1, 31, good)); },
         Outcome::BadChecksum},
        {"length past a PDU's 253 bytes", [&](Server::Connection& c, std::uint16_t id) { c.write(mbapFrame(id, 0, 300, good)); },
         Outcome::BadChecksum},
        {"length without a function code", [&](Server::Connection& c, std::uint16_t id) { c.write(mbapFrame(id, 0, 1, good)); },
         Outcome::BadChecksum},
    };
    const Bytes request = modbus::readHoldingRegisters(kUnit, 100, 14);
    const ExpectedAnswer expected = ExpectedAnswer::modbus(modbus::kReadHoldingRegisters);
    const Bytes next = registersAnswer(0xB2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server([&](Server::Connection& connection) {
            std::size_t offset = 0;
            const Bytes first = readMbapRequest(connection, offset);
            if (first.empty())
                return;
            c.answer(connection, transactionOf(first));
            const Bytes second = readMbapRequest(connection, offset);
            if (second.empty())
                return;
            Bytes answer = c.beforeNextAnswer;
            const Bytes nextFrame = mbapAnswer(transactionOf(second), next);
            answer.insert(answer.end(), nextFrame.begin(), nextFrame.end());
            connection.write(answer);
            connection.waitForClose();
        });
        Link link;
        configure(link, server.url("modbus-tcp"));
        ASSERT_TRUE(link.openPort()) << link.failureDetail();
        {
            auto exchange = link.begin();
            exchange.send(request);
            const auto start = Clock::now();
            ASSERT_EQ(exchange.receive(ReceiveLimits{}, expected), ReceiveResult::Received);
            EXPECT_LT(secondsSince(start), 1.0);
            const Bytes answer(exchange.answer().begin(), exchange.answer().end());
            if (c.outcome == Outcome::Good) {
                EXPECT_EQ(answer, withChecksum(good));
            } else {
                EXPECT_FALSE(answer.size() >= modbus::kMinAnswerLength && modbus::checksumMatches(answer));
            }
        }
        {
            auto exchange = link.begin();
            exchange.send(request);
            ASSERT_EQ(exchange.receive(ReceiveLimits{}, expected), ReceiveResult::Received);
            EXPECT_EQ(Bytes(exchange.answer().begin(), exchange.answer().end()), withChecksum(next));
        }
        // Both requests as MBAP frames on the one connection: transaction
        // ids 1 and 2, protocol 0, length 6, the unit id, the PDU without
        // the checksum.
        EXPECT_EQ(server.received(0), Bytes({0, 1, 0, 0, 0, 6, kUnit, 3, 0, 100, 0, 14,  //
                                             0, 2, 0, 0, 0, 6, kUnit, 3, 0, 100, 0, 14}));
        EXPECT_EQ(server.accepted(), 1);
    }
}

}  // namespace
}  // namespace orvanic
