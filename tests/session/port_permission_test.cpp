// The dialout hint: only a port the system refuses to the user gets it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/user_message.h"
#include "session/connect_device.h"
#include "support/device_link.h"

namespace orvanic {
namespace {

bool hasHint(const std::string& text)
{
    return text.find(text::kPortPermissionHint) != std::string::npos;
}

TEST(PortPermission, RefusedPortGetsTheDialoutHintUnderTheUsualText)
{
    // A pseudo-terminal gives a real device node whose mode the test sets; mode 0 makes every open
    // by a non-root user fail with a permission error.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    ASSERT_EQ(::chmod(slave.c_str(), 0), 0);

    // Root may open anything, so the refusal is tried as an ordinary user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only a root runner changes ids. The child reports through its exit code, because gtest
        // assertions in a forked child would not reach the parent.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        test::DeviceLink meter;
        meter.line.port = slave;
        if (meter.link.openPort())
            ::_exit(4);
        const std::string text = portUnavailableText(meter.link);
        // rfind at position 0 requires the usual text to open the message, so the hint must come
        // after it.
        const bool good = text.rfind(text::kPortUnavailable, 0) == 0 && hasHint(text);
        ::_exit(good ? 0 : 5);
    }
    int status = 0;
    // The master stays open until the child has finished, so the slave node still exists when the
    // child tries to open it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not drop privileges, 4: port opened, 5: wrong text";
}

TEST(PortPermission, MissingPortGetsTheUsualTextOnly)
{
    test::DeviceLink meter;
    // A path that does not exist fails for another reason than permission, so the text must equal
    // the usual text with nothing added.
    meter.line.port = "/dev/orvanic-no-such-port";
    ASSERT_FALSE(meter.link.openPort());
    EXPECT_EQ(portUnavailableText(meter.link), text::kPortUnavailable);
}

}  // namespace
}  // namespace orvanic
