#include "link/serial_port.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/user_message.h"

namespace orvanic {
namespace {

bool speedConstant(int speed, speed_t& out)
{
    switch (speed) {
    case 1200: out = B1200; return true;
    case 2400: out = B2400; return true;
    case 4800: out = B4800; return true;
    case 9600: out = B9600; return true;
    case 19200: out = B19200; return true;
    case 38400: out = B38400; return true;
    case 57600: out = B57600; return true;
    case 115200: out = B115200; return true;
    default: return false;
    }
}

// A byte on the wire at `speed` bit/s: a start bit, the data bits and a stop bit.
Transport::Clock::duration byteTimeAt(int speed, const termios& tio)
{
    const tcflag_t size = tio.c_cflag & CSIZE;
    const long bits = 2 + (size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8);
    return std::chrono::duration_cast<Transport::Clock::duration>(std::chrono::nanoseconds(bits * 1'000'000'000L / speed));
}

}  // namespace

SerialPort::SerialPort(LineWake& wake)
    : DescriptorLine(wake)
{
}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const PortAddress& address, int speed, int dataBits)
{
    return open(address.path, speed, dataBits);
}

bool SerialPort::open(const std::string& path, int speed, int dataBits)
{
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    m_openRefused = fd < 0 && (errno == EACCES || errno == EPERM);
    m_outOfFiles = fd < 0 && (errno == EMFILE || errno == ENFILE);
    if (fd < 0)
        return false;
    termios tio{};
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(PARENB | CSTOPB | CRTSCTS);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (dataBits == 7 || dataBits == 8) {
        tio.c_cflag &= ~CSIZE;
        tio.c_cflag |= dataBits == 7 ? CS7 : CS8;
    }
    speed_t constant{};
    const bool speedSet = speedConstant(speed, constant);
    if (speedSet) {
        ::cfsetispeed(&tio, constant);
        ::cfsetospeed(&tio, constant);
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    ::tcflush(fd, TCIFLUSH);
    m_byteTime = speedSet ? byteTimeAt(speed, tio) : Clock::duration::zero();
    adopt(fd, Kind::Terminal);
    return true;
}

void SerialPort::close()
{
    // Exclusive mode outlives our descriptor while anyone else holds the
    // terminal open, so it is lifted explicitly.
    if (handle() >= 0)
        ::ioctl(handle(), TIOCNXCL);
    DescriptorLine::close();
}

void SerialPort::dropUnread()
{
    ::tcflush(handle(), TCIFLUSH);
}

std::string SerialPort::failureDetail() const
{
    if (m_outOfFiles)
        return std::string(text::kTooManyFilesHint);
    return m_openRefused ? std::string(text::kPortPermissionHint) : std::string();
}

}  // namespace orvanic
