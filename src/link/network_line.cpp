#include "link/network_line.h"

#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/network_framings.h"
#include "link/poll_until.h"
#include "link/server_banner.h"
#include "link/tcp_connect.h"

namespace orvanic {
namespace {

void keepConnectionLively(int fd)
{
    const int on = 1;
    // A request is one small write; waiting to gather more would only delay it.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A server that vanished without a word (a GSM link gone) is found out
    // even while the line is idle.
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

}  // namespace

NetworkLine::NetworkLine(LineWake& wake)
    : DescriptorLine(wake)
{
}

NetworkLine::~NetworkLine()
{
    close();
}

bool NetworkLine::open(const PortAddress& address, int speed, int dataBits)
{
    close();
    m_address = address;
    m_speed = speed;
    m_dataBits = dataBits;
    m_framing = framingFor(address.kind);
    return connect();
}

bool NetworkLine::connect()
{
    const auto deadline = Clock::now() + kConnectLimit;
    TcpConnection c = connectTcp(m_address.host, m_address.port, deadline, wake());
    if (c.fd < 0) {
        setProblem(c.reason);
        return false;
    }
    keepConnectionLively(c.fd);
    adopt(c.fd, Kind::Socket);
    setProblem({});
    // A Modbus TCP gateway's refusals come framed; a transparent or Telnet
    // server's come as text where the line's bytes would.
    m_greetingKnown = m_address.kind == PortKind::ModbusTcp;
    m_greeting.clear();
    const auto opening = m_framing->opening(m_speed, m_dataBits);
    if (!opening.empty() && !writeRaw(opening, deadline)) {
        setProblem("сервер не принял настройку порта");
        DescriptorLine::close();
        return false;
    }
    if (!awaitSetup(deadline)) {
        DescriptorLine::close();
        return false;
    }
    return true;
}

bool NetworkLine::awaitSetup(Clock::time_point deadline)
{
    std::array<std::uint8_t, 512> raw{};
    std::vector<std::uint8_t> scrap;  // line bytes before any request are no answer
    while (m_framing->setup() == NetworkFraming::Setup::Waiting) {
        pollfd fds[2] = {{wake().handle(), POLLIN, 0}, {handle(), POLLIN, 0}};
        const int r = pollUntil(fds, 2, deadline);
        if (r < 0 && errno == EINTR)
            continue;
        if (r > 0 && (fds[0].revents & POLLIN)) {
            setProblem("настройка порта прервана");
            return false;
        }
        if (r <= 0) {
            setProblem(m_framing->setupProblem() + " за " + std::to_string(kConnectLimit.count()) + " с");
            return false;
        }
        const ssize_t n = ::recv(handle(), raw.data(), raw.size(), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            setProblem(n == 0 ? "соединение закрыто другой стороной" : socketErrorText(errno));
            return false;
        }
        if (n > 0) {
            // The replies, and the settings once the option is agreed, go at once.
            decode(std::span(raw).first(static_cast<std::size_t>(n)), scrap);
            scrap.clear();
            // A server that turns the connection away says so in its first
            // line bytes, before any confirmation of the settings.
            if (m_serverRefused)
                return false;
        }
    }
    if (m_framing->setup() == NetworkFraming::Setup::Failed) {
        setProblem(m_framing->setupProblem());
        return false;
    }
    return true;
}

void NetworkLine::close()
{
    // Closed on purpose: no later request makes the connection again.
    DescriptorLine::close();
    m_framing.reset();
    m_reconnectFailed = false;
}

std::size_t NetworkLine::write(std::span<const std::uint8_t> bytes)
{
    m_serverRefused = false;
    // A connection that dropped (a server restarted, a GSM link lost) is
    // made again for the next request, as a cable plugged back would be.
    if (m_framing && (lost() || !isOpen())) {
        DescriptorLine::close();
        m_reconnectFailed = !connect();
        if (m_reconnectFailed)
            return 0;
    }
    return DescriptorLine::write(bytes);
}

std::vector<std::uint8_t> NetworkLine::encode(std::span<const std::uint8_t> request)
{
    return m_framing->encode(request);
}

void NetworkLine::decode(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& line)
{
    std::vector<std::uint8_t> replies;
    const std::size_t from = line.size();
    m_framing->decode(raw, line, replies);
    if (!replies.empty())
        writeRaw(replies, Clock::now() + std::chrono::milliseconds(100));
    if (std::string refusal = m_framing->takeServerRefusal(); !refusal.empty()) {
        setProblem(std::move(refusal));
        m_serverRefused = true;
    }
    if (!m_greetingKnown)
        checkGreeting(line, from);
}

void NetworkLine::checkGreeting(std::vector<std::uint8_t>& line, std::size_t from)
{
    m_greeting.insert(m_greeting.end(), line.begin() + static_cast<std::ptrdiff_t>(from), line.end());
    line.resize(from);
    GreetingCheck check = checkServerGreeting(m_greeting);
    if (check.kind == ServerGreeting::NotYetKnown)
        return;
    m_greetingKnown = true;
    if (check.kind == ServerGreeting::Banner) {
        setProblem(std::move(check.problem));
        m_serverRefused = true;
        markLost(0);
        return;
    }
    line.insert(line.end(), m_greeting.begin(), m_greeting.end());
    m_greeting.clear();
}

void NetworkLine::dropUnread()
{
    // What is unread still goes through the framing, so that a Telnet
    // negotiation in it is answered; the line's bytes in it are dropped.
    std::array<std::uint8_t, 512> raw{};
    std::vector<std::uint8_t> scrap;
    const auto deadline = Clock::now() + kDropTimeLimit;
    std::size_t dropped = 0;
    while (dropped < kDropBytesLimit && Clock::now() < deadline && !interrupted()) {
        const ssize_t r = ::recv(handle(), raw.data(), raw.size(), MSG_DONTWAIT);
        if (r > 0) {
            dropped += static_cast<std::size_t>(r);
            decode(std::span(raw).first(static_cast<std::size_t>(r)), scrap);
            scrap.clear();
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // A server that closed the connection while the line was idle (its
        // idle time-out, a restart) is found here, before the request goes
        // out, so that write() makes the connection again for it.
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            markLost(r == 0 ? 0 : errno);
        break;
    }
}

void NetworkLine::onLost(int error)
{
    if (m_serverRefused)
        return;  // the server said why itself
    if (error == 0) {
        socklen_t size = sizeof error;
        ::getsockopt(handle(), SOL_SOCKET, SO_ERROR, &error, &size);
    }
    setProblem(error == 0 ? "соединение закрыто другой стороной" : socketErrorText(error));
}

void NetworkLine::setProblem(std::string problem)
{
    const std::lock_guard lock(m_problemMutex);
    m_problem = std::move(problem);
}

std::string NetworkLine::failureDetail() const
{
    const std::lock_guard lock(m_problemMutex);
    if (m_problem.empty())
        return {};
    return "Адрес " + portName(m_address) + ": " + m_problem + ".";
}

std::vector<std::uint8_t> NetworkLine::asCarried(FrameDirection direction, std::span<const std::uint8_t> frame) const
{
    return m_framing ? m_framing->asCarried(direction, frame) : std::vector<std::uint8_t>(frame.begin(), frame.end());
}

std::unique_ptr<NetworkFraming> framingFor(PortKind kind)
{
    switch (kind) {
    case PortKind::Rfc2217: return std::make_unique<TelnetComPortFraming>();
    case PortKind::ModbusTcp: return std::make_unique<ModbusTcpFraming>();
    default: return std::make_unique<NetworkFraming>();
    }
}

}  // namespace orvanic
