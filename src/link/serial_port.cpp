/*
 * Opens a serial device exclusively in raw mode at one of the standard speeds, and lifts the
 * exclusive mode again on close. kSpeeds is the single list of speeds: settableSpeeds,
 * isSettableSpeed, settableSpeedsRule and open all read it, so a speed added there is accepted,
 * listed and set at once. open also records why an open failed, for failureDetail.
 */
#include "link/serial_port.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/user_message.h"

namespace orvanic {
namespace {

struct SpeedConstant {
    int speed;
    speed_t constant;
};
constexpr std::array kSpeeds = {SpeedConstant{1200, B1200},   SpeedConstant{2400, B2400},   SpeedConstant{4800, B4800},
                                 SpeedConstant{9600, B9600},   SpeedConstant{19200, B19200}, SpeedConstant{38400, B38400},
                                 SpeedConstant{57600, B57600}, SpeedConstant{115200, B115200}};
// Built at compile time, so settableSpeeds can hand out a span of plain ints in the table's order.
constexpr auto kSpeedValues = [] {
    std::array<int, kSpeeds.size()> values{};
    for (std::size_t i = 0; i < kSpeeds.size(); ++i)
        values[i] = kSpeeds[i].speed;
    return values;
}();

bool speedConstant(int speed, speed_t& out)
{
    for (const SpeedConstant& s : kSpeeds) {
        if (s.speed == speed) {
            out = s.constant;
            return true;
        }
    }
    return false;
}

// A byte on the wire at `speed` bit/s: a start bit, the data bits and a stop bit.
Transport::Clock::duration byteTimeAt(int speed, const termios& tio)
{
    // CSIZE is read from the settings about to be applied, so when the data bits are left as the
    // port had them, the port's own size counts. At 9600 bit/s with CS8: 10 bits × 1e9 / 9600 =
    // 1,041,666 ns.
    const tcflag_t size = tio.c_cflag & CSIZE;
    const long bits = 2 + (size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8);
    return std::chrono::duration_cast<Transport::Clock::duration>(std::chrono::nanoseconds(bits * 1'000'000'000L / speed));
}

}  // namespace

std::span<const int> settableSpeeds()
{
    return kSpeedValues;
}

bool isSettableSpeed(int speed)
{
    speed_t constant{};
    return speedConstant(speed, constant);
}

std::string settableSpeedsRule()
{
    std::string text = "нужна скорость, которую умеет порт: ";
    for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
        // ", " goes between speeds and " или " goes before the last one.
        if (i > 0)
            text += i + 1 == kSpeeds.size() ? " или " : ", ";
        text += std::to_string(kSpeeds[i].speed);
    }
    return text + " бит/с.";
}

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
    // Both reasons are set anew at each open and cleared by any open that gets a descriptor.
    m_openRefused = fd < 0 && (errno == EACCES || errno == EPERM);
    m_outOfFiles = fd < 0 && (errno == EMFILE || errno == ENFILE);
    if (fd < 0)
        return false;
    // Exclusive mode belongs to the terminal, not to this descriptor: left
    // set by an open that fails, it would lock out the program holding the port.
    const auto refuse = [fd] {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    };
    termios tio{};
    // A non-terminal, a port already exclusive or flocked elsewhere, or settings that cannot be
    // read each end in refuse().
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::tcgetattr(fd, &tio) != 0)
        return refuse();
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem lines and CREAD turns the receiver on.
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
    // With VMIN 0 and VTIME 0, a read returns at once with whatever has arrived, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return refuse();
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
