// The bus search over a pseudo-terminal, against the simulated device set to
// one address.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "session/bus_scan.h"
#include "support/device_link.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Clock = std::chrono::steady_clock;

// Measures real elapsed time on the steady clock, since the scan runs against a real
// pseudo-terminal.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Records the scan's result along with every found and progress callback in the order they were
// called.
struct Search {
    ScanOutcome outcome;
    std::vector<FoundDevice> found;
    std::vector<std::pair<int, int>> progress;
};

// The first callback runs for each device found, the second with the count of steps done and the
// total.
Search search(test::DeviceLink& meter, const ScanRequest& request)
{
    Search s;
    s.outcome = scanBus(meter.link, meter.line.port, request,
                        {[&](const FoundDevice& d) { s.found.push_back(d); },
                         [&](int done, int total) { s.progress.emplace_back(done, total); }});
    return s;
}

// Address 3 and protocol 1 are set only so the tests can check afterwards that the scan left the
// operator's settings as they were.
void usePort(test::DeviceLink& meter, const std::string& path)
{
    meter.line.port = path;
    meter.line.address = 3;
    meter.line.protocol = 1;
}

TEST(BusScan, FindsTheDeviceAtItsAddressOnceWithTheProtocolsItAnswers)
{
    struct Case {
        const char* simProtocol;
        std::vector<Protocol> protocols;
    };
    // The simulator's "auto" answers both: still one device.
    for (const Case& c : {Case{"own", {Protocol::Own}}, Case{"modbus", {Protocol::Modbus}},
                          Case{"auto", {Protocol::Own, Protocol::Modbus}}}) {
        // The simulator answers only at address 17, in the protocol chosen by the arguments.
        test::SimProcess sim({"--protocol", c.simProtocol}, "address 17\n");
        test::DeviceLink meter;
        usePort(meter, sim.portPath());
        // Addresses 15 through 18 inclusive are four, and with both protocols the test expects 8
        // progress steps, one for each address and protocol.
        const Search s = search(meter, {15, 18, ScanProtocols::Both});

        EXPECT_EQ(s.outcome.end, ScanEnd::Completed) << c.simProtocol;
        // When both protocols answer at 17, they are merged into one device entry that lists both.
        EXPECT_EQ(s.found, (std::vector<FoundDevice>{{17, c.protocols, "X-A40 1", "1234"}})) << c.simProtocol;
        EXPECT_EQ(s.outcome.found, 1) << c.simProtocol;
        EXPECT_EQ(s.outcome.garbled, 0) << c.simProtocol;
        ASSERT_EQ(s.progress.size(), 8u);
        EXPECT_EQ(s.progress.back(), (std::pair{8, 8}));
        // The connection settings are the operator's, and the port is free.
        EXPECT_EQ(meter.line.address, 3);
        EXPECT_EQ(meter.line.protocol, 1);
        // The scan closes the link when it ends.
        EXPECT_FALSE(meter.link.isOpen());
    }
}

TEST(BusScan, AnswersThatFailTheirCheckAreCountedNotFound)
{
    struct Case {
        const char* protocol;
        const char* fault;
    };
    // A bad checksum costs the silence after it (seconds), so one address is
    // asked. A Modbus answer from another address may be a late one meant
    // for the address asked before.
    for (const Case c : {Case{"own", "crc"}, Case{"modbus", "address=7"}}) {
        // "request=*" applies the fault to every request the simulator hears.
        test::SimProcess sim({"--protocol", c.protocol}, std::string("address 17\nfault request=* ") + c.fault + "\n");
        test::DeviceLink meter;
        usePort(meter, sim.portPath());
        // A single address asked in both protocols still counts as one garbled answer.
        const Search s = search(meter, {17, 17, ScanProtocols::Both});
        EXPECT_EQ(s.outcome.end, ScanEnd::Completed) << c.protocol << ' ' << c.fault;
        EXPECT_TRUE(s.found.empty()) << c.protocol << ' ' << c.fault;
        EXPECT_EQ(s.outcome.garbled, 1) << c.protocol << ' ' << c.fault;
    }
}

TEST(BusScan, ASilentAddressCostsOnlyTheShortLimit)
{
    // The wait for a first byte shrinks as the speed rises: under 250 ms at 9600 and under 350 ms
    // at 1200.
    EXPECT_LT(scanFirstByteLimit(9600), std::chrono::milliseconds(250));
    EXPECT_LT(scanFirstByteLimit(1200), std::chrono::milliseconds(350));
    EXPECT_GT(scanFirstByteLimit(1200), scanFirstByteLimit(115200));

    test::SimProcess silent({}, "fault request=* silent\n");
    test::DeviceLink meter;
    usePort(meter, silent.portPath());
    const auto start = Clock::now();
    const Search s = search(meter, {0, 3, ScanProtocols::Own});
    // Four silent addresses, each bounded by the limit, stay under 4 × 0.35 s.
    EXPECT_LT(secondsSince(start), 4 * 0.35);
    EXPECT_TRUE(s.found.empty());
    EXPECT_EQ(s.progress.size(), 4u);
}

TEST(BusScan, AnInterruptEndsTheSearchAtOnce)
{
    test::SimProcess silent({}, "fault request=* silent\n");
    test::DeviceLink meter;
    usePort(meter, silent.portPath());
    // Atomic because the scan thread writes it while this thread polls it.
    std::atomic<int> done = 0;
    Search s;
    auto running = std::async(std::launch::async, [&] {
        return scanBus(meter.link, meter.line.port, {0, 255, ScanProtocols::Both},
                       {[&](const FoundDevice& d) { s.found.push_back(d); },
                        [&](int n, int total) {
                            s.progress.emplace_back(n, total);
                            done = n;
                        }});
    });
    // Stopped once it is under way; the rest of the search would take minutes.
    while (done == 0 && running.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout) {
    }
    const auto stop = Clock::now();
    // Interrupting the link's transport from this thread ends the scan's current wait.
    meter.link.transport().interrupt();
    s.outcome = running.get();
    EXPECT_LT(secondsSince(stop), 2.0);
    EXPECT_EQ(s.outcome.end, ScanEnd::Interrupted);
    EXPECT_FALSE(s.progress.empty());
    // Interrupted after its first step, the scan reports far fewer steps than the 512 a full run
    // would take.
    EXPECT_LT(s.progress.size(), 10u);
    EXPECT_FALSE(meter.link.isOpen());
}

TEST(BusScan, AMissingPortGivesTheUsualMessage)
{
    test::TempDir dir;
    test::DeviceLink meter;
    // A path inside the temporary folder that is never created.
    usePort(meter, (dir.path() / "ttyNone").string());
    const Search s = search(meter, {0, 255, ScanProtocols::Both});
    EXPECT_EQ(s.outcome.end, ScanEnd::PortUnavailable);
    ASSERT_TRUE(s.outcome.message);
    EXPECT_EQ(s.outcome.message->text, "Порт либо отсутствует, либо занят другим устройством.");
    // No address is tried when the port cannot be opened.
    EXPECT_TRUE(s.progress.empty());
}

}  // namespace
}  // namespace orvanic
