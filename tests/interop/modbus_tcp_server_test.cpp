// modbus-tcp:// against a Modbus TCP server we did not write: libmodbus
// answers the requests the program makes, sent over a link as MBAP frames,
// and each answer must come back as the RTU frame the program's checks and
// decoders take, at once rather than after a silence.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <modbus.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <span>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "acquire/device_clock.h"
#include "acquire/poll_exchange.h"
#include "archive/archive_exchange.h"
#include "archive/parameter_read.h"
#include "link/identification.h"
#include "link/link.h"
#include "link/modbus.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Registers = std::vector<std::uint16_t>;
using Clock = std::chrono::steady_clock;

std::uint16_t word(int high, int low) { return static_cast<std::uint16_t>(((high & 0xFF) << 8) | (low & 0xFF)); }

// The clock registers hold 29.02.2024 13:05:07 as the device lays it out:
// month and year, hour and day, second and minute.
const Registers kClock = {word(2, 24), word(13, 29), word(7, 5)};

// A libmodbus TCP server on 127.0.0.1, on a port the kernel picks, taking
// one connection after another on a thread of its own.
class LibmodbusTcpServer {
public:
    static constexpr int kRegisterCount = 400;

    // With `gatewayException`, every request is answered with that
    // exception, as a gateway that cannot reach the device answers.
    explicit LibmodbusTcpServer(std::optional<unsigned> gatewayException = std::nullopt)
        : m_exception(gatewayException)
    {
        m_map = modbus_mapping_new(0, 0, kRegisterCount, 0);
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        if (m_map == nullptr || m_ctx == nullptr)
            throw std::runtime_error("libmodbus TCP server");
        for (int r = 0; r < kRegisterCount; ++r)
            m_map->tab_registers[r] = initialValue(r);
        m_listener = modbus_tcp_listen(m_ctx, 1);
        sockaddr_in a{};
        socklen_t size = sizeof a;
        if (m_listener < 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error(std::string("modbus_tcp_listen: ") + modbus_strerror(errno));
        m_port = ntohs(a.sin_port);
        // Short waits, so that the loop notices the stop request soon.
        modbus_set_indication_timeout(m_ctx, 0, 100000);
        m_thread = std::thread([this] { serve(); });
    }
    ~LibmodbusTcpServer()
    {
        m_stop = true;
        m_thread.join();
        modbus_close(m_ctx);
        ::close(m_listener);
        modbus_free(m_ctx);
        modbus_mapping_free(m_map);
    }
    LibmodbusTcpServer(const LibmodbusTcpServer&) = delete;
    LibmodbusTcpServer& operator=(const LibmodbusTcpServer&) = delete;

    std::string url() const { return "modbus-tcp://127.0.0.1:" + std::to_string(m_port); }

    // High and low bytes differ and each register is unique, so byte order
    // and offset faults show.
    static std::uint16_t initialValue(int r)
    {
        return r < static_cast<int>(kClock.size()) ? kClock[static_cast<std::size_t>(r)]
                                                   : static_cast<std::uint16_t>(0xA000 + r);
    }
    std::uint16_t reg(int r) const
    {
        const std::lock_guard lock(m_mapMutex);
        return m_map->tab_registers[r];
    }
    int connections() const { return m_connections; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd pfd{m_listener, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            int listener = m_listener;
            if (modbus_tcp_accept(m_ctx, &listener) < 0)
                continue;
            ++m_connections;
            std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            while (!m_stop) {
                const int rc = modbus_receive(m_ctx, query);
                if (rc > 0 && m_exception) {
                    modbus_reply_exception(m_ctx, query, *m_exception);
                } else if (rc > 0) {
                    const std::lock_guard lock(m_mapMutex);
                    modbus_reply(m_ctx, query, rc, m_map);
                } else if (rc < 0 && errno != ETIMEDOUT) {
                    break;  // the client went; wait for the next one
                }
            }
            modbus_close(m_ctx);
        }
    }

    std::optional<unsigned> m_exception;
    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    mutable std::mutex m_mapMutex;  // the test reads what our writes left
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// The mapped registers, as a read of them should return them.
Registers mapped(int start, int count)
{
    Registers regs;
    for (int r = start; r < start + count; ++r)
        regs.push_back(LibmodbusTcpServer::initialValue(r));
    return regs;
}

Registers registersOf(std::span<const std::uint8_t> answer)
{
    Registers regs;
    for (std::size_t k = modbus::kDataOffset; k + 3 < answer.size(); k += 2)
        regs.push_back(word(answer[k], answer[k + 1]));
    return regs;
}

// The register bytes with each pair swapped: the program reads a text from
// registers first character low.
std::string swapPairs(std::string bytes)
{
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        std::swap(bytes[k], bytes[k + 1]);
    return bytes;
}

constexpr std::uint8_t kAddress = 1;
constexpr std::uint8_t kFields = 6;  // 14 registers a record
constexpr int kRecordRegisters = 2 * kFields + 2;

struct Fixture {
    Fixture()
    {
        link.takeSettingsFrom([port = server.url()] {
            ExchangeSettings settings;
            settings.port = port;
            settings.protocol = 1;
            settings.address = kAddress;
            return settings;
        });
        if (!link.openPort())
            throw std::runtime_error(link.failureDetail());
    }

    // One exchange; the answer, empty for none. Each must end as soon as
    // the answer is whole.
    Bytes exchange(const Bytes& request, const ExpectedAnswer& expected)
    {
        auto exchange = link.begin();
        exchange.send(request);
        const auto start = Clock::now();
        const ReceiveResult received = exchange.receive(ReceiveLimits{}, expected);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0)
            << "the answer was not recognised as whole";
        if (received != ReceiveResult::Received)
            return {};
        return {exchange.answer().begin(), exchange.answer().end()};
    }

    LibmodbusTcpServer server;
    Link link;
};

void expectRtuFrame(const Bytes& answer, std::uint8_t address, std::uint8_t function)
{
    ASSERT_GE(answer.size(), modbus::kMinAnswerLength) << "no answer";
    EXPECT_EQ(answer[0], address);
    EXPECT_EQ(answer[1], function) << "exception " << int(answer[2]);
    EXPECT_EQ(answer.size(), modbus::expectedAnswerLength(answer, function));
    EXPECT_TRUE(modbus::checksumMatches(answer));
}

TEST(ModbusTcpServer, AnswersTheProgramsReadsAsRtuFrames)
{
    Fixture f;
    struct Case {
        const char* what;
        Bytes request;
        ExpectedAnswer expected;
        Registers registers;
    };
    const Case cases[] = {
        {"current data", pollRequest(Protocol::Modbus, PollKind::Current, kAddress, kFields), pollAnswer(Protocol::Modbus, kFields),
         mapped(100, kRecordRegisters)},
        {"screen data", pollRequest(Protocol::Modbus, PollKind::Screen, kAddress, kFields), pollAnswer(Protocol::Modbus, kFields),
         mapped(20, kRecordRegisters)},
        {"clock", clockReadRequest(Protocol::Modbus, kAddress), clockReadAnswer(Protocol::Modbus), kClock},
        // The start's high byte is not zero here.
        {"archive record", modbusArchiveRead(kAddress, kFields), archiveAnswer(Protocol::Modbus, kFields),
         mapped(256, kRecordRegisters)},
        {"parameters", parameterReadRequest(kAddress, kFields), parameterReadAnswer(), mapped(0, kRecordRegisters)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes answer = f.exchange(c.request, c.expected);
        expectRtuFrame(answer, kAddress, modbus::kReadHoldingRegisters);
        EXPECT_EQ(registersOf(answer), c.registers);
    }

    // The program's own readings of those answers.
    const Bytes clock = f.exchange(clockReadRequest(Protocol::Modbus, kAddress), clockReadAnswer(Protocol::Modbus));
    EXPECT_TRUE(clockAnswerIntact(Protocol::Modbus, clock));
    const DeviceClock decoded = decodeClockAnswer(Protocol::Modbus, clock, 2024);
    EXPECT_EQ(decoded.date, (CalendarDate{2024, 2, 29}));
    EXPECT_EQ(decoded.time, (TimeOfDay{13, 5, 7}));
    const Bytes parameters = f.exchange(parameterReadRequest(kAddress, kFields), parameterReadAnswer());
    EXPECT_EQ(checkParameterReadAnswer(parameters, kAddress, kRecordRegisters).outcome, StatusCode::Ok);

    // Beyond the server's registers: its exception, in the RTU form.
    const Bytes refused = f.exchange(modbus::readHoldingRegisters(kAddress, 390, kRecordRegisters), parameterReadAnswer());
    ASSERT_EQ(refused.size(), 5u);
    EXPECT_EQ(refused[1], modbus::kReadHoldingRegisters | modbus::kExceptionFlag);
    EXPECT_EQ(refused[2], MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    EXPECT_TRUE(modbus::checksumMatches(refused));
    EXPECT_EQ(checkParameterReadAnswer(refused, kAddress, kRecordRegisters).outcome, StatusCode::Refused);

    // The unit id is the device's address, and the answer carries it back.
    const Bytes other = f.exchange(modbus::readHoldingRegisters(42, 100, 2), parameterReadAnswer());
    expectRtuFrame(other, 42, modbus::kReadHoldingRegisters);
    EXPECT_EQ(f.server.connections(), 1);
}

TEST(ModbusTcpServer, AnswersTheIdentificationRequest)
{
    Fixture f;
    const Bytes answer = f.exchange(identificationRequest(Protocol::Modbus, kAddress), identificationAnswer(Protocol::Modbus));
    expectRtuFrame(answer, kAddress, modbus::kReportSlaveId);
    EXPECT_EQ(checkIdentificationAnswer(Protocol::Modbus, answer), AnswerCheck::Good);
    // libmodbus sends its id 0xB4, "run" 0xFF and its name.
    const std::string libmodbusId = std::string("\xB4\xFF") + "LMB" + LIBMODBUS_VERSION_STRING;
    ASSERT_EQ(libmodbusId.size() % 2, 0u) << "this libmodbus gives an odd id length; pick another check";
    EXPECT_EQ(descriptionBytes(Protocol::Modbus, answer), swapPairs(libmodbusId));
}

// A gateway's own exceptions (no path to the device, no answer from it)
// are told as the gateway's, like a device that does not answer; they are
// not the device refusing the request.
TEST(ModbusTcpServer, GatewayExceptionsAreToldAsTheGateways)
{
    struct Case {
        unsigned code;
        const char* told;
    };
    const Case cases[] = {
        {MODBUS_EXCEPTION_GATEWAY_PATH, "шлюз не нашёл путь к прибору (исключение Modbus 0x0A)"},
        {MODBUS_EXCEPTION_GATEWAY_TARGET, "прибор за шлюзом не ответил (исключение Modbus 0x0B)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LibmodbusTcpServer server(c.code);
        test::TempDir dir;
        const auto started = Clock::now();
        for (const char* command : {"identify", "clock"}) {
            const auto result = test::runProgram(
                {ORVANIC_CLI_PATH, "--port", server.url(), "--protocol", "modbus", "--address", "1", command}, dir.path());
            EXPECT_EQ(result.exitCode, 1) << command;
            EXPECT_EQ(result.err, "Устройство не отвечает. Адрес " + server.url() + ": " + c.told + ".\n") << command;
        }
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(4)) << "told at once, not after the answer limit";
    }
}

TEST(ModbusTcpServer, TakesTheProgramsWrites)
{
    Fixture f;
    ArchiveWalk walk;
    walk.arcYear = 17;
    walk.arcMonth = 3;
    walk.arcDay = 5;
    walk.arcHour = 13;
    struct Case {
        const char* what;
        Bytes request;
        Registers held;  // from register 10 on, after the write
    };
    const Case cases[] = {
        {"select an archive period", modbusArchiveSelect(kAddress, walk), {word(17, 0x0A), word(5, 3), word(0xFF, 13)}},
        {"set the clock",
         setClockRequest(Protocol::Modbus, kAddress, CalendarDate{2025, 11, 17}, TimeOfDay{21, 42, 7}),
         {word(25, 0x01), word(17, 11), word(42, 21), word(0xFF, 7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes answer = f.exchange(c.request, setClockAnswer(Protocol::Modbus));
        expectRtuFrame(answer, kAddress, modbus::kWriteMultipleRegisters);
        // The echo of start and count.
        ASSERT_GE(answer.size(), 6u);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 6), Bytes(c.request.begin(), c.request.begin() + 6));
        Registers held;
        for (std::size_t k = 0; k <= c.held.size(); ++k)
            held.push_back(f.server.reg(10 + static_cast<int>(k)));
        Registers expected = c.held;
        expected.push_back(LibmodbusTcpServer::initialValue(10 + static_cast<int>(c.held.size())));
        EXPECT_EQ(held, expected) << "the registers written, and none past them";
    }
}

}  // namespace
}  // namespace orvanic
