#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/port_name.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

struct NameCase {
    const char* name;
    PortKind kind;
    const char* pathOrHost;
    std::uint16_t port;
};

TEST(PortName, EachFormNamesItsPort)
{
    // Each row holds the written name, the kind, the path or host, and the port, which is 0 for
    // serial forms. COM numbers drop by one (COM12 gives ttyS11), but COM0 only gains the /dev
    // prefix. Bracketed IPv6 hosts are stored without their brackets.
    const NameCase cases[] = {
        {"COM1", PortKind::Serial, "/dev/ttyS0", 0},
        {"com12", PortKind::Serial, "/dev/ttyS11", 0},
        {"COM0", PortKind::Serial, "/dev/COM0", 0},
        {"ttyUSB0", PortKind::Serial, "/dev/ttyUSB0", 0},
        {"/tmp/sim-port", PortKind::Serial, "/tmp/sim-port", 0},
        {"tcp://192.168.1.50:4001", PortKind::Tcp, "192.168.1.50", 4001},
        {"TCP://gateway.local:23", PortKind::Tcp, "gateway.local", 23},
        {"rfc2217://moxa-3:950", PortKind::Rfc2217, "moxa-3", 950},
        {"modbus-tcp://10.0.0.7:502", PortKind::ModbusTcp, "10.0.0.7", 502},
        {"tcp://[::1]:65535", PortKind::Tcp, "::1", 65535},
        {"modbus-tcp://[fe80::1]:502", PortKind::ModbusTcp, "fe80::1", 502},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto address = parsePortName(c.name);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->kind, c.kind);
        // Network kinds are compared by host and serial kinds by path, so one column serves both.
        EXPECT_EQ(address->isNetwork() ? address->host : address->path, c.pathOrHost);
        EXPECT_EQ(address->port, c.port);
        // Written back as the operator writes it, the scheme in small letters.
        if (address->isNetwork()) {
            // The round trip must put the brackets back, or an IPv6 host would not parse a second
            // time.
            EXPECT_EQ(parsePortName(portName(*address))->host, address->host);
        }
    }
    EXPECT_EQ(portName(*parsePortName("TCP://[::1]:4001")), "tcp://[::1]:4001");
    EXPECT_EQ(portName(*parsePortName("modbus-tcp://gw:502")), "modbus-tcp://gw:502");
}

TEST(PortName, NamesThatFitNoFormAreRefused)
{
    // These are refused: stray characters or spaces, unknown schemes, a missing host or port, port
    // 0 or above 65535, non-digit ports, and IPv6 hosts that are unbracketed, unclosed, empty or
    // not hexadecimal.
    for (const char* name : {"", "COM1;", "tty\tS0", "udp://host:1", "tcp://", "tcp://host", "tcp://host:",
                             "tcp://:4001", "tcp://host:0", "tcp://host:65536", "tcp://host:40x1", "tcp://ho st:1",
                             "tcp://[::1:502", "tcp://[::1]", "tcp://[::1]502", "tcp://[]:502", "tcp://[g::1]:502",
                             "tcp://::1:502"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parsePortName(name).has_value());
    }
}

// Two ways of writing one line give one text, so the collector never puts two
// workers on one line; different lines stay apart.
TEST(PortName, OneLineWrittenTwoWaysIsOneCanonicalName)
{
    test::TempDir dir;
    const std::filesystem::path device = dir.path() / "ttyFake";
    { std::ofstream(device.string()) << ""; }
    std::filesystem::create_symlink(device, dir.path() / "by-id");
    // The expected path is itself canonicalised, because the temporary directory may lie behind a
    // symlink.
    const std::string real = std::filesystem::canonical(device).string();
    const std::pair<std::string, std::string> same[] = {
        {(dir.path() / "by-id").string(), real},
        {(dir.path() / "." / "ttyFake").string(), real},
        {"COM2", "/dev/ttyS1"},
        {"TCP://LocalHost:4001", "tcp://localhost:4001"},
        {"rfc2217://[0:0::1]:950", "rfc2217://[::1]:950"},
        {"modbus-tcp://10.0.0.7:502", "modbus-tcp://10.0.0.7:502"},
        {"bad name;", "bad name;"},
    };
    // An unparseable name comes back unchanged. A long IPv6 form is shortened and upper-case
    // letters are lowered.
    for (const auto& [written, canonical] : same) {
        EXPECT_EQ(canonicalPortName(written), canonical) << written;
    }
    // The same host and port under another scheme, or another port, stays distinct.
    EXPECT_NE(canonicalPortName("tcp://10.0.0.7:502"), canonicalPortName("modbus-tcp://10.0.0.7:502"));
    EXPECT_NE(canonicalPortName("tcp://10.0.0.7:502"), canonicalPortName("tcp://10.0.0.7:503"));
}

}  // namespace
}  // namespace orvanic
