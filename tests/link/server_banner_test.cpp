// The texts a serial device server sends instead of the line's bytes, told
// apart from the line's bytes as they come, in pieces.

#include <gtest/gtest.h>

#include "link/server_banner.h"

namespace orvanic {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(ServerGreeting, BannersAreKnownAtTheirLineEndAndLineBytesAtOnce)
{
    using enum ServerGreeting;
    struct Case {
        std::string_view start;
        ServerGreeting kind;
        std::string problem;
    };
    const Case cases[] = {
        {"Port already in use\r\n", Banner,
         "порт сервера занят: к нему уже подключён другой клиент (сервер ответил «Port already in use»)"},
        {"Port's device already in use\r\n", Banner,
         "последовательный порт сервера занят другим его подключением (сервер ответил «Port's device already in use»)"},
        {"Device open failure: Value or file not found\r\n", Banner,
         "сервер не смог открыть свой последовательный порт (сервер ответил «Device open failure: Value or file not "
         "found»)"},
        // Not yet whole: held until it is known.
        {"P", NotYetKnown, ""},
        {"Port already in use", NotYetKnown, ""},
        {"Device open failure: Permission", NotYetKnown, ""},
        {"", NotYetKnown, ""},  // a Telnet negotiation alone carries no line bytes
        // A Modbus answer of device 0x50 ('P') parts at its second byte.
        {"P\x03\x02", LineBytes, ""},
        {"\x10\x60\x01", LineBytes, ""},
        {"Port already in usX", LineBytes, ""},
    };
    for (const Case& c : cases) {
        const GreetingCheck check = checkServerGreeting(bytes(c.start));
        EXPECT_EQ(check.kind, c.kind) << c.start;
        EXPECT_EQ(check.problem, c.problem) << c.start;
    }
    // A line end that never comes: line bytes after the longest banner.
    const std::string endless = "Device open failure: " + std::string(kMaxBannerLength, 'x');
    EXPECT_EQ(checkServerGreeting(bytes(endless)).kind, LineBytes);
}

TEST(ServerGreeting, OnlyTheGatewaysOwnExceptions)
{
    EXPECT_EQ(gatewayExceptionText(0x0A), "шлюз не нашёл путь к прибору (исключение Modbus 0x0A)");
    EXPECT_EQ(gatewayExceptionText(0x0B), "прибор за шлюзом не ответил (исключение Modbus 0x0B)");
    for (const int device : {0x01, 0x02, 0x04, 0x06, 0x0C})
        EXPECT_EQ(gatewayExceptionText(static_cast<std::uint8_t>(device)), std::nullopt) << device;
}

}  // namespace
}  // namespace orvanic
