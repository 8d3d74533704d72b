#include "tcp_server.h"

#include "stop_signal.h"
#include "system_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanic::sim {

namespace {

// Enough for a few clients to queue up behind the one being served.
constexpr int kBacklog = 8;

}  // namespace

TcpClient::TcpClient(int fd)
    : m_fd(fd)
{
    // Pieces and paced bytes must leave when written, not when Nagle allows.
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TcpClient::~TcpClient() { close(m_fd); }

std::size_t TcpClient::read(std::span<std::uint8_t> into)
{
    const ssize_t got = recv(m_fd, into.data(), into.size(), 0);
    if (got > 0)
        return static_cast<std::size_t>(got);
    // End of stream, or a reset: the client has gone.
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        m_closed = true;
    return 0;
}

ssize_t TcpClient::write(std::span<const std::uint8_t> bytes)
{
    // No SIGPIPE: a client that left is simply not served any more.
    const ssize_t written = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        m_closed = true;
    return written;
}

int TcpClient::unreadCount() const
{
    int count = 0;
    return ioctl(m_fd, SIOCOUTQ, &count) == 0 ? count : 0;
}

TcpListener::TcpListener(std::uint16_t port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw systemError("socket");
    // A simulator restarted on the same port must not wait out TIME_WAIT.
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(m_fd, kBacklog) != 0
        || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const auto error = systemError("cannot listen on 127.0.0.1:" + std::to_string(port));
        close(m_fd);
        throw error;
    }
    m_port = ntohs(address.sin_port);
}

TcpListener::~TcpListener() { close(m_fd); }

std::unique_ptr<TcpClient> TcpListener::accept()
{
    while (!stopRequested()) {
        if ((waitForFd(m_fd, POLLIN, std::nullopt) & POLLIN) == 0)
            continue;
        const int client = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0)
            return std::make_unique<TcpClient>(client);
        // A client that gave up while it was queued: wait for the next.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED && errno != EPROTO)
            throw systemError("accept");
    }
    return nullptr;
}

}  // namespace orvanic::sim
