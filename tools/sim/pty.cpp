/*
 * Opens a pseudo-terminal pair and keeps both ends, so the serving loop reads and writes the
 * master while clients open the slave by its path. The constructor sets the slave to raw mode and
 * makes the master non-blocking. linkAs can add a symbolic link to the slave path, and the
 * destructor removes that link only if it still points there. The destructor then closes both
 * descriptors.
 */
#include "pty.h"

#include "system_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace orvanic::sim {

PseudoTerminal::PseudoTerminal()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        throw systemError("posix_openpt");
    const char* name = nullptr;
    // grantpt and unlockpt must both succeed before the slave can be opened; the chain stops at
    // the first failure, so name stays null unless all three calls succeed.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || (name = ptsname(m_master)) == nullptr) {
        // The error is built before close because close may itself change errno.
        const auto error = systemError("cannot prepare the pseudo-terminal");
        close(m_master);
        throw error;
    }
    m_slavePath = name;

    m_slave = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    // A failed open leaves m_slave negative, so only the master needs closing here.
    if (m_slave < 0 || tcgetattr(m_slave, &raw) != 0) {
        const auto error = systemError("cannot open " + m_slavePath);
        if (m_slave >= 0)
            close(m_slave);
        close(m_master);
        throw error;
    }
    // No echo and no line editing, or answers would come back as requests.
    cfmakeraw(&raw);
    tcsetattr(m_slave, TCSANOW, &raw);

    // The loop waits with poll and must never block in read or write.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal()
{
    if (!m_link.empty()) {
        // Only remove the link if it is still ours.
        char target[4096];
        const ssize_t length = readlink(m_link.c_str(), target, sizeof target);
        // readlink does not add a terminator, so the target is built from the returned length.
        if (length >= 0 && std::string(target, static_cast<std::size_t>(length)) == m_slavePath)
            unlink(m_link.c_str());
    }
    close(m_slave);
    close(m_master);
}

void PseudoTerminal::linkAs(const std::string& path)
{
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            throw std::runtime_error(path + " exists and is not a symbolic link");
        if (unlink(path.c_str()) != 0)
            throw systemError("cannot replace " + path);
    }
    if (symlink(m_slavePath.c_str(), path.c_str()) != 0)
        throw systemError("cannot create link " + path);
    m_link = path;
}

std::size_t PseudoTerminal::read(std::span<std::uint8_t> into)
{
    const ssize_t got = ::read(m_master, into.data(), into.size());
    // On the non-blocking master, an empty line gives -1, and that and 0 both become 0; this ends
    // the read loop in Simulator::receive.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

ssize_t PseudoTerminal::write(std::span<const std::uint8_t> bytes) { return ::write(m_master, bytes.data(), bytes.size()); }

void PseudoTerminal::dropStalledReader() { tcflush(m_slave, TCIFLUSH); }

int PseudoTerminal::unreadCount() const
{
    int count = 0;
    // Counts the bytes waiting on the slave, which are those written to the master that no client
    // has read yet; if the ioctl fails, the count is 0.
    return ioctl(m_slave, TIOCINQ, &count) == 0 ? count : 0;
}

}  // namespace orvanic::sim
