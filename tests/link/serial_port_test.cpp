// The serial port's exclusive open, over a pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link/line_wake.h"
#include "link/serial_port.h"
#include "support/pseudo_terminal.h"

namespace orvanic {
namespace {

// Whether a process other than root can open `path` now: root passes over
// the terminal's exclusive mode, so the open is tried as an ordinary user.
bool openableByAnotherUser(const std::string& path)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : 4);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A port another program holds under its lock is refused, and the refusal
// leaves the terminal as it was: the holder and anyone after it can still
// open it.
TEST(SerialPort, APortLockedByAnotherProgramIsLeftOpenToOthers)
{
    const test::PseudoTerminal terminal;
    const std::string& slave = terminal.path();
    ASSERT_FALSE(slave.empty());
    ASSERT_EQ(::chmod(slave.c_str(), 0666), 0);
    const int holder = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(openableByAnotherUser(slave)) << "open to others before";

    LineWake wake;
    SerialPort port(wake);
    EXPECT_FALSE(port.open(slave, 9600, 8));

    int exclusive = -1;
    ASSERT_EQ(::ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "exclusive mode left set by the refused open";
    EXPECT_TRUE(openableByAnotherUser(slave));
    ::close(holder);
}

}  // namespace
}  // namespace orvanic
