/*
 * Checks the stored list of network port addresses. parseNetworkPorts keeps only well-formed tcp,
 * rfc2217 and modbus-tcp addresses, drops repeats that differ only in letter case, and caps the
 * list at ten. withNetworkPort moves a used address to the front and ignores names that are not
 * network addresses. The file functions give an empty list when the file is missing or cannot be
 * read, and report failure when it cannot be written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "session/network_ports.h"
#include "support/temp_dir.h"

namespace orvanic {
namespace {

using Ports = std::vector<std::string>;

TEST(NetworkPorts, FileTextKeepsOnlyNetworkAddressesOnce)
{
    struct Case {
        std::string text;
        Ports expected;
    };
    // Dropped lines include COM names, device paths, blank lines, udp and port 0. CRLF endings
    // work, and a last line without a newline is still kept. Of eleven addresses, only the first
    // ten are kept.
    const Case cases[] = {
        {"", {}},
        {"tcp://192.168.1.50:4001\nrfc2217://[fe80::1]:4002\nmodbus-tcp://gw.local:502\n",
         {"tcp://192.168.1.50:4001", "rfc2217://[fe80::1]:4002", "modbus-tcp://gw.local:502"}},
        {"tcp://a:1\r\nCOM1\r\n/dev/ttyUSB0\r\n\r\nudp://a:1\r\ntcp://a:0\r\ntcp://b:2", {"tcp://a:1", "tcp://b:2"}},
        // The same place however it is spelt; the same host on another port or scheme is another place.
        {"tcp://Host:1\nTCP://host:1\ntcp://host:2\nrfc2217://host:1\n", {"tcp://Host:1", "tcp://host:2", "rfc2217://host:1"}},
        {"tcp://h:1\ntcp://h:2\ntcp://h:3\ntcp://h:4\ntcp://h:5\ntcp://h:6\ntcp://h:7\ntcp://h:8\ntcp://h:9\n"
         "tcp://h:10\ntcp://h:11\n",
         {"tcp://h:1", "tcp://h:2", "tcp://h:3", "tcp://h:4", "tcp://h:5", "tcp://h:6", "tcp://h:7", "tcp://h:8",
          "tcp://h:9", "tcp://h:10"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseNetworkPorts(c.text), c.expected) << c.text;
        // Formatting and then parsing must give back the same list.
        EXPECT_EQ(parseNetworkPorts(formatNetworkPorts(c.expected)), c.expected);
    }
}

TEST(NetworkPorts, UsedAddressGoesToTheFront)
{
    struct Case {
        Ports before;
        std::string name;
        Ports expected;
    };
    const Ports ten = {"tcp://h:1", "tcp://h:2", "tcp://h:3", "tcp://h:4", "tcp://h:5",
                       "tcp://h:6", "tcp://h:7", "tcp://h:8", "tcp://h:9", "tcp://h:10"};
    // A new address pushes out the last of ten entries. A repeat is moved to the front and takes
    // the spelling just used. A name that is not a network address, or one with no port, leaves
    // the list unchanged.
    const Case cases[] = {
        {{}, "tcp://192.168.1.50:4001", {"tcp://192.168.1.50:4001"}},
        {{"tcp://a:1", "tcp://b:2"}, "tcp://b:2", {"tcp://b:2", "tcp://a:1"}},
        {{"tcp://a:1", "tcp://b:2"}, "TCP://B:2", {"TCP://B:2", "tcp://a:1"}},
        {ten, "modbus-tcp://gw:502", {"modbus-tcp://gw:502", "tcp://h:1", "tcp://h:2", "tcp://h:3", "tcp://h:4",
                                      "tcp://h:5", "tcp://h:6", "tcp://h:7", "tcp://h:8", "tcp://h:9"}},
        {{"tcp://a:1"}, "COM3", {"tcp://a:1"}},
        {{"tcp://a:1"}, "tcp://a", {"tcp://a:1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withNetworkPort(c.before, c.name), c.expected) << c.name;
}

TEST(NetworkPorts, FileMissingUnreadableOrUnwritableMeansNone)
{
    test::TempDir dir;
    const auto file = dir.path() / "network-ports.txt";
    EXPECT_EQ(readNetworkPorts(file), Ports{});
    ASSERT_TRUE(rememberNetworkPort(file, "tcp://a:1"));
    ASSERT_TRUE(rememberNetworkPort(file, "rfc2217://b:2"));
    // The most recently remembered address is written first.
    EXPECT_EQ(test::readFile(file), "rfc2217://b:2\ntcp://a:1\n");
    EXPECT_EQ(readNetworkPorts(dir.path()), Ports{}) << "a folder under the name";
    EXPECT_FALSE(rememberNetworkPort(dir.path() / "missing" / "network-ports.txt", "tcp://a:1"));
    // Root reads the file despite mode 0, so this check runs only for other users.
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0);
        EXPECT_EQ(readNetworkPorts(file), Ports{});
        ::chmod(file.c_str(), 0600);
    }
}

}  // namespace
}  // namespace orvanic
