// The in-memory test port keeps the serial port's read rule in its scripted
// clock, so exchanges tested over it meet the timing a real line has.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/identification.h"
#include "link/serial_port.h"
#include "support/sim_device.h"
#include "support/sim_process.h"
#include "support/test_port.h"

namespace orvanic::test {
namespace {

using Ms = TestPort::Ms;
using Clock = Transport::Clock;

double msSince(const TestPort& port, Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(port.now() - from).count();
}

const Bytes kRequest{0x01, 0x11, 0xC0, 0x2C};
const Bytes kAnswer{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// One read of up to `size` bytes right after the request: what it returns
// and how much scripted time it takes.
struct ReadCase {
    const char* name;
    TestPort::Reply reply;
    std::size_t size;
    std::size_t count;
    double ms;  // from the end of the request
    bool lost;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

// At 9600 bit/s a byte takes 1.04 ms.
constexpr double kByteMs = 10000.0 / 9600;
const ReadCase kReads[] = {
    {"NothingCostsTenMsAByteAndTen", TestPort::Reply::silence(), 500, 0, 5010, false},
    {"AllBytesAskedEndTheReadAtOnce", TestPort::Reply::answer(kAnswer, Ms(30)), 10, 10, 30 + 10 * kByteMs, false},
    {"QuietAfterTheLastByteEndsTheRead", TestPort::Reply::answer(kAnswer), 500, 10, 10 * kByteMs + 10, false},
    {"AGapLongerThanTenMsEndsThePiece", TestPort::Reply::inPieces(kAnswer, 2, Ms(40)), 500, 5, 5 * kByteMs + 10, false},
    {"ALateFirstByteIsNotWaitedForPastTheRule", TestPort::Reply::answer(kAnswer, Ms(100)), 1, 0, 20, false},
    {"ALineThatGoesEndsTheReadAtOnce", TestPort::Reply::answer({1, 2, 3}).thenLost(), 500, 3, 3 * kByteMs, true},
    {"AStreamFillsTheRead", TestPort::Reply::stream(), 500, 500, 500 * kByteMs, false},
};

class TestPortReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TestPortReads, KeepTheSerialPortsRule)
{
    const ReadCase& c = GetParam();
    TestPort port;
    port.script(c.reply);
    ASSERT_EQ(port.write(kRequest), kRequest.size());
    const Clock::time_point sent = port.now();
    std::vector<std::uint8_t> into(c.size);
    const Transport::ReadResult r = port.read(into);
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(r.count, c.count);
    EXPECT_NEAR(msSince(port, sent), c.ms, 0.01);
    EXPECT_EQ(port.lost(), c.lost);
    if (!c.reply.pieces.empty() && r.count > 0) {
        EXPECT_EQ(into[0], c.reply.pieces[0].bytes[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(TestPort, TestPortReads, ::testing::ValuesIn(kReads),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TestPort, LongSilencesCostNoRealTime)
{
    TestPort port;
    const auto realStart = Clock::now();
    port.write(kRequest);
    std::vector<std::uint8_t> into(500);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(port.read(into).count, 0u);
    EXPECT_TRUE(port.pause(Ms(60000)));
    EXPECT_GE(port.sinceStart(), Ms(100 * 5010 + 60000));
    EXPECT_LT(Clock::now() - realStart, std::chrono::seconds(5)) << "only a hang takes this long";
}

TEST(TestPort, NoReadWaitsPastItsLimit)
{
    TestPort port;
    port.script(TestPort::Reply::answer(kAnswer, Ms(100)));
    port.write(kRequest);
    std::vector<std::uint8_t> into(500);
    const Clock::time_point limit = port.now() + Ms(50);
    EXPECT_EQ(port.read(into, limit).count, 0u);
    EXPECT_EQ(port.now(), limit);
    // The answer is still on its way and comes whole to the next read.
    EXPECT_EQ(port.read(into).count, kAnswer.size());
}

// Requests are kept; each takes the next reply; what arrived before a
// request and was not read is dropped by discardInput(), and a stream stops
// at the next request.
TEST(TestPort, RepliesFollowRequestsInOrder)
{
    TestPort port;
    port.script(TestPort::Reply::stream(Ms(3000)));
    port.script(TestPort::Reply::answer({0xAA}, Ms(4500)));
    int asked = 0;
    port.setDevice([&asked](std::span<const std::uint8_t> request) {
        ++asked;
        return TestPort::Reply::answer(Bytes(request.begin(), request.end()));
    });
    std::vector<std::uint8_t> into(500);

    port.write(kRequest);
    EXPECT_TRUE(port.pause(Ms(7000)));  // stream bytes have come meanwhile
    port.discardInput();
    port.write(Bytes{0x02});
    EXPECT_EQ(port.read(std::span(into).first(1)).count, 0u) << "the stream stopped, the late answer has not come yet";
    EXPECT_TRUE(port.pause(Ms(5000)));

    port.discardInput();  // drops the late answer
    port.write(Bytes{0x03, 0x04});
    ASSERT_EQ(port.read(into).count, 2u);
    EXPECT_EQ(into[0], 0x03);
    EXPECT_EQ(asked, 1);

    const auto written = port.written();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].bytes, kRequest);
    EXPECT_EQ(written[2].bytes, (Bytes{0x03, 0x04}));
    EXPECT_LT(written[0].at, written[1].at);
}

// A stop at a scripted moment ends the wait there, keeps later bytes on the
// line, and every wait after it until resume().
TEST(TestPort, AScriptedStopEndsTheWaitAtItsMoment)
{
    TestPort port;
    port.script(TestPort::Reply::answer(kAnswer, Ms(3000)));
    port.write(kRequest);
    const Clock::time_point stop = port.now() + Ms(300);
    port.interruptAt(stop);
    std::vector<std::uint8_t> into(1);
    Transport::ReadResult r;
    do
        r = port.read(into);
    while (!r.interrupted && r.count == 0);
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(port.now(), stop);
    EXPECT_TRUE(port.interrupted());
    EXPECT_FALSE(port.pause(Ms(10)));
    EXPECT_EQ(port.now(), stop);

    port.resume();
    EXPECT_TRUE(port.pause(Ms(3000)));
    EXPECT_EQ(port.read(into).count, 1u);
    EXPECT_EQ(into[0], kAnswer[0]);
}

// As on the serial port, another thread's interrupt() ends a waiting read.
TEST(TestPort, InterruptFromAnotherThreadEndsTheWaits)
{
    TestPort port;
    std::thread stopper([&port] { port.interrupt(); });
    stopper.join();
    std::vector<std::uint8_t> into(500);
    EXPECT_TRUE(port.read(into).interrupted);
    EXPECT_FALSE(port.pause(Ms(1)));
    port.resume();
    EXPECT_FALSE(port.interrupted());
}

// What a line gives after one request, read as an exchange reads it: the
// bytes of each read that returned some, and whether the line went.
struct Heard {
    std::vector<Bytes> pieces;
    bool lost = false;
    friend bool operator==(const Heard&, const Heard&) = default;
    friend void PrintTo(const Heard& h, std::ostream* os)
    {
        *os << (h.lost ? "lost," : "");
        for (const Bytes& piece : h.pieces)
            *os << ' ' << piece.size() << " bytes";
    }
};

// Reads until the line has been quiet for `quiet` or has gone.
template <typename Port>
Heard hear(Port& port, std::chrono::milliseconds quiet, Clock::time_point (*now)(const Port&))
{
    Heard heard;
    std::vector<std::uint8_t> into(500);
    Clock::time_point last = now(port);
    while (!port.lost() && now(port) - last < quiet) {
        const std::size_t n = port.read(into, last + quiet).count;
        if (n > 0) {
            heard.pieces.emplace_back(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(n));
            last = now(port);
        }
    }
    heard.lost = port.lost();
    return heard;
}

struct LineCase {
    const char* name;
    std::string scenario;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// Faults as the simulator's scenario gives them, on the first request.
const LineCase kLines[] = {
    {"Good", ""},
    {"Garbage", "fault request=1 garbage=8\n"},
    {"Oversize", "fault request=1 oversize=600\n"},
    {"Pieces", "fault request=1 chunks=3,300\n"},
    {"Delayed", "fault request=1 delay=300\n"},
    {"AnotherAddress", "fault request=1 address=7\n"},
    {"Checksum", "fault request=1 crc\n"},
    {"Short", "fault request=1 short=6\n"},
    {"NoData", "fault request=1 nodata\n"},
    {"Silent", "fault request=1 silent\n"},
    {"VanishMidAnswer", "fault request=1 vanish\n"},
    {"VanishBeforeAnswering", "fault request=1 silent vanish\n"},
};

class TestPortAgainstTheSimulator : public ::testing::TestWithParam<LineCase> {};

// The contract of the test port with the in-memory device: what an exchange
// reads from it is what it reads from orvanic-sim over a pseudo-terminal.
TEST_P(TestPortAgainstTheSimulator, GivesTheSameBytesAndEnd)
{
    const LineCase& c = GetParam();
    for (const Protocol protocol : {Protocol::Own, Protocol::Modbus}) {
        SCOPED_TRACE(protocol == Protocol::Own ? "own" : "Modbus");
        const Bytes request = identificationRequest(protocol, 1);
        const auto quiet = std::chrono::milliseconds(1000);  // longer than any gap, and than 600 bytes take

        SimProcess sim({}, c.scenario);
        LineWake wake;
        SerialPort real(wake);
        ASSERT_TRUE(real.open(sim.portPath(), 9600, 8));
        real.write(request);
        const Heard overPty = hear<SerialPort>(real, quiet, [](const SerialPort&) { return Clock::now(); });

        SimDevice device(c.scenario);
        TestPort port;
        device.attachTo(port);
        port.write(request);
        const Heard inMemory = hear<TestPort>(port, quiet, [](const TestPort& p) { return p.now(); });

        EXPECT_EQ(inMemory, overPty);
        EXPECT_EQ(device.requestsHeard(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(TestPort, TestPortAgainstTheSimulator, ::testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TestPort, TheInMemoryDeviceKeepsTheScenariosTiming)
{
    SimDevice device("fault request=1 delay=3500\nfault request=2 chunks=3,1500\nfault request=3 stream=3000\n");
    TestPort port;
    device.attachTo(port);
    std::vector<std::uint8_t> into(500);
    // The times from the request at which reads return bytes, until 6 s of
    // quiet; each read ends 10 ms after its last byte.
    const auto readsEndAt = [&port, &into] {
        port.discardInput();
        port.write(identificationRequest(Protocol::Own, 1));
        const Clock::time_point sent = port.now();
        std::vector<double> at;
        while (port.now() - sent < std::chrono::seconds(6)) {
            if (port.read(into, sent + std::chrono::seconds(6)).count > 0)
                at.push_back(msSince(port, sent) - 10);
        }
        return at;
    };
    const auto expectNear = [](const std::vector<double>& got, const std::vector<double>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 0.01) << i;
    };
    const double b = kByteMs;
    expectNear(readsEndAt(), {3500 + 53 * b});  // the 53 bytes of the answer after 3.5 s
    expectNear(readsEndAt(), {18 * b, 18 * b + 1500 + 18 * b, 36 * b + 3000 + 17 * b});
    expectNear(readsEndAt(), {b, b + 3000});
    EXPECT_EQ(into[0], 0x55);
}

}  // namespace
}  // namespace orvanic::test
