// What a link that fails tells. A request the line does not take whole: no
// wait for an answer that cannot come, a line failure for the caller, and
// the log says it was not sent. The reason, asked from another thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/identification.h"
#include "link/link.h"
#include "support/pseudo_terminal.h"
#include "support/temp_dir.h"
#include "support/test_port.h"

namespace orvanic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// A test port whose line takes at most `takes` bytes of a request, and then
// nothing goes at all.
struct ShortWritingPort : test::TestPort {
    std::size_t write(std::span<const std::uint8_t> bytes) override
    {
        return bytes.size() <= takes ? TestPort::write(bytes) : takes;
    }
    std::size_t takes = 0;
};

// The exchange log runs in a folder of its own.
class UnsentRequest : public ::testing::Test {
protected:
    std::string log() const { return test::readFile(m_dir.path() / "QN.log"); }

    static std::string unsentRecord(const Bytes& request)
    {
        return std::string(LogUnsentLabel.begin(), LogUnsentLabel.end()) + std::string(request.begin(), request.end())
             + "\r\n";
    }

private:
    test::TempDir m_dir;
    test::InFolder m_inDir{m_dir.path()};
};

TEST_F(UnsentRequest, EndsTheExchangeAtOnceAsALineFailure)
{
    const Bytes identify = identificationRequest(Protocol::Own, 1);
    const struct {
        const char* name;
        std::size_t takes;  // bytes the line takes of a request
        Bytes request;
    } cases[] = {
        {"refused whole", 0, identify},
        {"taken in part", 3, identify},
        {"no bytes to send", 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("QN.log");
        ShortWritingPort port;
        port.takes = c.takes;
        Link link;
        link.useTransport(port);
        link.takeSettingsFrom([] {
            ExchangeSettings settings;
            settings.port = "/dev/ttyS0";
            settings.logging = true;
            return settings;
        });
        ASSERT_TRUE(link.openPort());
        {
            auto exchange = link.begin();
            exchange.send(c.request);
            const auto before = port.now();
            EXPECT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Own)), ReceiveResult::NoAnswer);
            const double waitedMs = std::chrono::duration<double, std::milli>(port.now() - before).count();
            EXPECT_EQ(waitedMs, 0)
                << "waited for an answer to a request that never went";
            EXPECT_TRUE(exchange.lost());
        }
        EXPECT_FALSE(link.failureDetail().empty()) << "the operator is told the request did not go";
        EXPECT_EQ(log(), unsentRecord(c.request));

        // The next request that goes whole is an exchange like any other.
        port.takes = identify.size();
        auto next = link.begin();
        next.send(identify);
        EXPECT_FALSE(next.lost());
        EXPECT_TRUE(link.failureDetail().empty());
    }
}

// A pseudo-terminal whose other end has closed refuses the write: the log
// keeps the request as not sent, nothing is waited for, and the operator
// hears of a device that does not answer, as for any line that has gone.
TEST_F(UnsentRequest, APseudoTerminalWithNoOtherEnd)
{
    test::PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    Link link;
    link.takeSettingsFrom([&terminal] {
        ExchangeSettings settings;
        settings.port = terminal.path();
        settings.logging = true;
        return settings;
    });
    ASSERT_TRUE(link.openPort());
    terminal.closeFarEnd();

    const Bytes request = identificationRequest(Protocol::Modbus, 1);
    const auto start = Clock::now();
    {
        auto exchange = link.begin();
        exchange.send(request);
        EXPECT_EQ(exchange.receive(ReceiveLimits{}, identificationAnswer(Protocol::Modbus)), ReceiveResult::NoAnswer);
        EXPECT_TRUE(exchange.lost());
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    EXPECT_EQ(log(), unsentRecord(request));
    EXPECT_EQ(link.failureDetail(), "") << "a line that has gone is the usual no answer";
}

// The window asks for the reason while a worker opens the line; under
// ThreadSanitizer an unguarded reason shows here.
TEST(LinkFailureDetail, IsReadSafelyWhileTheLineIsOpened)
{
    Link link;
    int opens = 0;
    link.takeSettingsFrom([&opens] {
        ExchangeSettings settings;
        settings.port = ++opens % 2 == 0 ? "tcp://" : "tcp://host-" + std::string(40, 'x');
        return settings;
    });
    std::thread worker([&link] {
        for (int i = 0; i < 200; ++i)
            EXPECT_FALSE(link.openPort());
    });
    for (int i = 0; i < 200; ++i) {
        const std::string detail = link.failureDetail();
        EXPECT_TRUE(detail.empty() || detail.starts_with("Неверное имя порта «tcp://")) << detail;
    }
    worker.join();
}

}  // namespace
}  // namespace orvanic
